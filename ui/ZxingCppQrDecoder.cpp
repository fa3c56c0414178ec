// Results give their text as UTF-8 (std::string).
#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

#include "ZxingCppQrDecoder.h"

QString ZxingCppQrDecoder::decode(const QImage& frame)
{
    if (frame.isNull())
        return QString();
    const QImage grey = frame.convertToFormat(QImage::Format_Grayscale8);
    const ZXing::ImageView view(grey.constBits(), grey.width(), grey.height(), ZXing::ImageFormat::Lum,
                                int(grey.bytesPerLine()));
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    hints.setTryHarder(true);
    hints.setTryRotate(true);
    const ZXing::Result result = ZXing::ReadBarcode(view, hints);
    if (!result.isValid())
        return QString();
    return QString::fromStdString(result.text());
}
