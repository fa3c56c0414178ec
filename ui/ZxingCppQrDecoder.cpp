// Results give their text as UTF-8 (std::string).
#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

#include "ZxingCppQrDecoder.h"

#include <QPainter>

#include <initializer_list>

namespace {

QString read(const QImage& grey, ZXing::Binarizer binarizer)
{
    const ZXing::ImageView view(grey.constBits(), grey.width(), grey.height(), ZXing::ImageFormat::Lum,
                                int(grey.bytesPerLine()));
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    hints.setTryHarder(true);
    hints.setTryRotate(true);
    hints.setBinarizer(binarizer);
    const ZXing::Result result = ZXing::ReadBarcode(view, hints);
    return result.isValid() ? QString::fromStdString(result.text()) : QString();
}

// The frame turned in its plane about its middle, the corners filled with the
// frame's own top-left grey.
QImage turned(const QImage& grey, double degrees)
{
    QImage out(grey.size(), QImage::Format_RGB32);
    out.fill(QColor(grey.pixelColor(0, 0)));
    QPainter p(&out);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.translate(grey.width() / 2.0, grey.height() / 2.0);
    p.rotate(degrees);
    p.translate(-grey.width() / 2.0, -grey.height() / 2.0);
    p.drawImage(0, 0, grey);
    p.end();
    return out.convertToFormat(QImage::Format_Grayscale8);
}

} // namespace

QString ZxingCppQrDecoder::decode(const QImage& frame)
{
    if (frame.isNull())
        return QString();
    const QImage grey = frame.convertToFormat(QImage::Format_Grayscale8);
    QString text = read(grey, ZXing::Binarizer::LocalAverage);
    if (!text.isEmpty())
        return text;
    // The decoder's finder patterns are found poorly in a code held upright
    // but tilted away (in perspective), and well in the same code turned in
    // its plane: the frame is read again turned a few ways, then with the
    // global binarizer, which copes better with the uneven modules of a
    // strongly tilted code. A large frame is read at half its size first,
    // which is enough for a card held at the usual distance and keeps the
    // further tries cheap. Every text still passes the code's own error
    // correction: a try that reads nothing costs time, never a wrong text.
    QImage base = grey;
    if (grey.width() >= 480) {
        base = grey.scaled(grey.size() / 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        text = read(base, ZXing::Binarizer::LocalAverage);
        if (!text.isEmpty())
            return text;
    }
    const std::initializer_list<double> turns{15.0, -15.0, 30.0, -30.0, 45.0};
    for (const double degrees : turns) {
        text = read(turned(base, degrees), ZXing::Binarizer::LocalAverage);
        if (!text.isEmpty())
            return text;
    }
    text = read(base, ZXing::Binarizer::GlobalHistogram);
    if (!text.isEmpty())
        return text;
    for (const double degrees : turns) {
        text = read(turned(base, degrees), ZXing::Binarizer::GlobalHistogram);
        if (!text.isEmpty())
            return text;
    }
    return QString();
}
