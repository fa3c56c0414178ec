#include "QrFrames.h"

#include <QHash>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTransform>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>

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


// The code of the text at size pixels a module, with a margin of two modules.
QImage codeImage(const QString& text, int size)
{
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("qr.png"));
    QProcess qrencode;
    // The text goes in as an argument of its own: nothing of it is read by a shell.
    qrencode.start(QStringLiteral("qrencode"),
                   {QStringLiteral("-o"), png, QStringLiteral("-s"), QString::number(size), QStringLiteral("-m"),
                    QStringLiteral("2"), QStringLiteral("-8"), QStringLiteral("--"), text});
    if (!qrencode.waitForFinished(30000) || qrencode.exitCode() != 0)
        return QImage();
    return QImage(png).convertToFormat(QImage::Format_RGB32);
}

} // namespace

QImage QrFrames::held(const QString& text, QSize size, double tilt, Qt::Axis axis, double turn, int variant)
{
    static QHash<QString, QImage> codes;
    if (!codes.contains(text))
        codes.insert(text, codeImage(text, 8));
    const QImage code = codes.value(text);
    if (code.isNull())
        return QImage();
    QRandomGenerator random(quint32(variant) * 7919u + 17u);
    auto between = [&random](double low, double high) { return low + (high - low) * random.generateDouble(); };
    const double width = size.width();
    const double height = size.height();
    // A camera of about 53 degrees across: the focal length is the frame's width.
    const double focal = width;
    const double half = width * 0.31 * between(0.95, 1.05) / 2;
    const double cx = width / 2 + between(-0.08, 0.08) * width;
    const double cy = height / 2 + between(-0.08, 0.08) * height;
    const double t = tilt * M_PI / 180;
    const double r = turn * M_PI / 180;
    QPolygonF corners;
    for (const QPointF& c : {QPointF(-half, -half), QPointF(half, -half), QPointF(half, half), QPointF(-half, half)}) {
        double x = c.x() * std::cos(r) - c.y() * std::sin(r);
        double y = c.x() * std::sin(r) + c.y() * std::cos(r);
        double z = 0;
        if (axis == Qt::XAxis) {
            z = y * std::sin(t);
            y = y * std::cos(t);
        } else {
            z = x * std::sin(t);
            x = x * std::cos(t);
        }
        const double scale = focal / (focal + z);
        corners << QPointF(cx + x * scale, cy + y * scale);
    }
    QPolygonF square;
    square << QPointF(0, 0) << QPointF(code.width(), 0) << QPointF(code.width(), code.height())
           << QPointF(0, code.height());
    QTransform projection;
    if (!QTransform::quadToQuad(square, corners, projection))
        return QImage();
    QImage out(size, QImage::Format_RGB32);
    const int paper = 235 + int(between(-10, 10));
    out.fill(QColor(paper, paper, paper));
    QPainter p(&out);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::Antialiasing);
    p.setTransform(projection);
    p.drawImage(QPoint(0, 0), code);
    p.end();
    cv::Mat pixels(out.height(), out.width(), CV_8UC4, out.bits(), size_t(out.bytesPerLine()));
    const double sigma = between(0.4, 0.9) * width / 320;
    cv::GaussianBlur(pixels, pixels, cv::Size(0, 0), sigma, sigma, cv::BORDER_REPLICATE);
    cv::Mat noise(pixels.size(), CV_16SC4);
    cv::RNG rng(quint64(variant) + 1);
    rng.fill(noise, cv::RNG::NORMAL, 0, 4);
    cv::Mat wide;
    pixels.convertTo(wide, CV_16SC4);
    wide += noise;
    wide.convertTo(pixels, CV_8UC4);
    return out;
}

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
