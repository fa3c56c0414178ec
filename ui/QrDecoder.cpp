#include "QrDecoder.h"

#include "ZXingQrDecoder.h"
#include "ZxingCppQrDecoder.h"

#include <QDebug>

QrDecoder* QrDecoder::create(const QString& name, QObject* parent)
{
    if (name == QLatin1String("qzxing"))
        return new ZXingQrDecoder(parent);
    if (name != QLatin1String("zxing-cpp"))
        qWarning().noquote() << "qr/decoder: unknown decoder" << name << "- using zxing-cpp";
    return new ZxingCppQrDecoder(parent);
}
