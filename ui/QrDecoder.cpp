/*
 * Maps the configured name to a decoder class by an exact, case-sensitive match; the parent passed
 * in owns the decoder, or the caller when it is null.
 */
#include "QrDecoder.h"

#include "LogUnit.h"
#include "ZXingQrDecoder.h"
#include "ZxingCppQrDecoder.h"

#include <QDebug>

TEV_LOG_UNIT(lcQrDecoder, "tev.qrdecoder")

QrDecoder* QrDecoder::create(const QString& name, QObject* parent)
{
    if (name == QLatin1String("qzxing"))
        return new ZXingQrDecoder(parent);
    if (name != QLatin1String("zxing-cpp"))
        qCWarning(lcQrDecoder).noquote() << "qr/decoder: unknown decoder" << name << "- using zxing-cpp";
    return new ZxingCppQrDecoder(parent);
}
