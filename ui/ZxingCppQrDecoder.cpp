// Results give their text as UTF-8 (std::string).
#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

#include "ZxingCppQrDecoder.h"

#include <QPainter>

#include <initializer_list>

namespace {

// A module narrower than this is read poorly: a frame is never halved below it.
const double MIN_MODULE_PX = 3;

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
    // strongly tilted code. Those retries cost a dozen reads, so they are
    // made only where a quick scan sees a finder pattern: a frame without a
    // code costs one read and the scan. They read the frame at the size the
    // camera gives, or at half of it when even the smallest pattern seen has
    // modules of 6 pixels or more (3 once halved), which keeps the retries
    // on a large frame cheap. Every text still passes the code's own error
    // correction: a try that reads nothing costs time, never a wrong text.
    const QVector<QrFinderScan::Finder> finders = mScan.find(grey);
    if (finders.isEmpty())
        return QString();
    double module = finders.first().module;
    for (const QrFinderScan::Finder& f : finders)
        module = qMin(module, f.module);
    const QImage base = grey.width() >= 480 && module >= 2 * MIN_MODULE_PX
            ? grey.scaled(grey.size() / 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
            : grey;
    const std::initializer_list<double> turns{15.0, -15.0, 30.0, -30.0, 45.0};
    for (const ZXing::Binarizer binarizer : {ZXing::Binarizer::LocalAverage, ZXing::Binarizer::GlobalHistogram}) {
        if (base.size() != grey.size() || binarizer != ZXing::Binarizer::LocalAverage) {
            text = read(base, binarizer);
            if (!text.isEmpty())
                return text;
        }
        for (const double degrees : turns) {
            text = read(turned(base, degrees), binarizer);
            if (!text.isEmpty())
                return text;
        }
    }
    return QString();
}
