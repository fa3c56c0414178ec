#include "QrFrames.h"

#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTransform>

#include <opencv2/imgproc.hpp>

namespace {

QImage transformed(const QImage& frame, const QTransform& transform)
{
    QImage out(frame.size(), QImage::Format_RGB32);
    out.fill(Qt::white);
    QPainter p(&out);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::Antialiasing);
    p.setTransform(transform);
    p.drawImage(QPoint(0, 0), frame);
    p.end();
    return out;
}

QTransform aboutMiddle(const QImage& frame, double degrees, Qt::Axis axis)
{
    const qreal cx = frame.width() / 2.0;
    const qreal cy = frame.height() / 2.0;
    return QTransform().translate(-cx, -cy) * QTransform().rotate(degrees, axis) * QTransform().translate(cx, cy);
}

} // namespace

QImage QrFrames::frame(const QString& text)
{
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("qr.png"));
    QProcess qrencode;
    // The text goes in as an argument of its own: nothing of it is read by a shell.
    qrencode.start(QStringLiteral("qrencode"),
                   {QStringLiteral("-o"), png, QStringLiteral("-s"), QStringLiteral("4"), QStringLiteral("-m"),
                    QStringLiteral("2"), QStringLiteral("-8"), QStringLiteral("--"), text});
    if (!qrencode.waitForFinished(30000) || qrencode.exitCode() != 0)
        return QImage();
    const QImage code(png);
    if (code.isNull())
        return QImage();
    QImage out(320, 240, QImage::Format_RGB32);
    out.fill(Qt::white);
    QPainter p(&out);
    p.drawImage(QPoint((320 - code.width()) / 2, (240 - code.height()) / 2), code);
    p.end();
    return out;
}

QImage QrFrames::tilted(const QImage& frame, double degrees)
{
    return transformed(frame, aboutMiddle(frame, degrees, Qt::YAxis));
}

QImage QrFrames::rotated(const QImage& frame, double degrees)
{
    return transformed(frame, aboutMiddle(frame, degrees, Qt::ZAxis));
}

QImage QrFrames::blurred(const QImage& frame, double sigma)
{
    QImage out = frame.convertToFormat(QImage::Format_RGB32);
    cv::Mat pixels(out.height(), out.width(), CV_8UC4, out.bits(), size_t(out.bytesPerLine()));
    cv::GaussianBlur(pixels, pixels, cv::Size(0, 0), sigma, sigma, cv::BORDER_REPLICATE);
    return out;
}
