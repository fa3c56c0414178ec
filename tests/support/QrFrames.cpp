/*
 * Makes test pictures of QR codes. The qrencode program renders the code; held and inScene project
 * it in perspective onto a plain or a cluttered frame and finish with camera's blur and noise,
 * while frame puts it flat on white for tilted, rotated and blurred to vary. Random values are
 * seeded from the variant, so the same arguments repeat the same picture. A code that cannot be
 * rendered gives a null image.
 */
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

// The result keeps the frame's size: parts moved outside are cut off, and uncovered areas stay
// white.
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
    // Qt applies the left factor first: the middle moves to the origin, the turn happens there,
    // and the middle moves back. In a 320 x 240 frame (160, 120) stays put.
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
    // waitForFinished is also false when the program could not be started, so a missing qrencode
    // ends here too.
    if (!qrencode.waitForFinished(30000) || qrencode.exitCode() != 0)
        return QImage();
    // The file is read before dir goes out of scope and deletes it.
    return QImage(png).convertToFormat(QImage::Format_RGB32);
}

// The corners of a square of the given half side, centred at (cx, cy), turned by
// turn degrees in its plane, then tilted away by tilt degrees about the axis,
// as a camera of about 53 degrees across (focal length: the frame's width) sees it.
QPolygonF heldCorners(double half, double cx, double cy, double width, double tilt, Qt::Axis axis,
                      double turn)
{
    const double focal = width;
    const double t = tilt * M_PI / 180;
    const double r = turn * M_PI / 180;
    QPolygonF corners;
    // The corners run in the same order as the square in drawOnto, since quadToQuad pairs them by
    // index.
    for (const QPointF& c : {QPointF(-half, -half), QPointF(half, -half), QPointF(half, half), QPointF(-half, half)}) {
        double x = c.x() * std::cos(r) - c.y() * std::sin(r);
        double y = c.x() * std::sin(r) + c.y() * std::cos(r);
        double z = 0;
        if (axis == Qt::XAxis) {
            z = y * std::sin(t);
            y = y * std::cos(t);
        } else {
            // Every axis but X ends up here, so Z would tilt like Y.
            z = x * std::sin(t);
            x = x * std::cos(t);
        }
        // Positive z is farther away and shrinks towards (cx, cy). With width 320, half 50, no
        // turn and a tilt of 30 about Y, the right edge has x = 43.3, z = 25 and scale 320 / 345,
        // so it lands 40.2 pixels from cx; the left edge, with scale 320 / 295, lands 47.0 away.
        const double scale = focal / (focal + z);
        corners << QPointF(cx + x * scale, cy + y * scale);
    }
    return corners;
}

// Draws the image onto the quadrilateral of the frame, in perspective.
bool drawOnto(QImage& frame, const QImage& image, const QPolygonF& corners)
{
    QPolygonF square;
    square << QPointF(0, 0) << QPointF(image.width(), 0) << QPointF(image.width(), image.height())
           << QPointF(0, image.height());
    QTransform projection;
    // Without a valid mapping the frame stays untouched, and the callers give a null image.
    if (!QTransform::quadToQuad(square, corners, projection))
        return false;
    QPainter p(&frame);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::Antialiasing);
    p.setTransform(projection);
    p.drawImage(QPoint(0, 0), image);
    return true;
}

// The lens's slight blur (sigma in pixels) and the sensor's noise.
void camera(QImage& frame, double sigma, int variant)
{
    // The Mat lies directly over the frame's pixels, so the results land in the image without a
    // copy back; this needs a format with four bytes a pixel.
    cv::Mat pixels(frame.height(), frame.width(), CV_8UC4, frame.bits(), size_t(frame.bytesPerLine()));
    cv::GaussianBlur(pixels, pixels, cv::Size(0, 0), sigma, sigma, cv::BORDER_REPLICATE);
    cv::Mat noise(pixels.size(), CV_16SC4);
    cv::RNG rng(quint64(variant) + 1);
    rng.fill(noise, cv::RNG::NORMAL, 0, 4);
    cv::Mat wide;
    // Signed 16-bit values hold sums outside 0 to 255: 2 - 5 stays -3 until the conversion back
    // clamps it to 0.
    pixels.convertTo(wide, CV_16SC4);
    wide += noise;
    // Size and type already match, so OpenCV writes into the existing buffer, which is the
    // frame's.
    wide.convertTo(pixels, CV_8UC4);
}

const QImage& cachedCode(const QString& text)
{
    static QHash<QString, QImage> codes;
    // qrencode runs once for each text in the process. A failed run is kept as a null image and
    // not tried again.
    if (!codes.contains(text))
        codes.insert(text, codeImage(text, 8));
    return codes[text];
}

// Lines of print on a poster: short dark blocks in rows.
void print(QPainter& p, const QRectF& poster, QRandomGenerator& random)
{
    // bounded(5) gives 0 to 4, so lines are 4 to 8 pixels high; at 5 the rows start 9 pixels
    // apart.
    const double lineHeight = 4 + random.bounded(5);
    for (double y = poster.top() + 6; y + lineHeight < poster.bottom() - 4; y += lineHeight * 1.8) {
        double x = poster.left() + 4;
        while (x < poster.right() - 8) {
            const double word = 3 + random.bounded(16);
            if (x + word > poster.right() - 4)
                break;
            p.fillRect(QRectF(x, y, word, lineHeight), QColor(30 + random.bounded(60), 30, 40));
            x += word + 2 + random.bounded(4);
        }
    }
}

QImage sceneWithoutCamera(QSize size, int variant)
{
    // One generator feeds all shapes in turn, so adding, removing or reordering a draw changes
    // whatever follows it in each variant.
    QRandomGenerator random(quint32(variant) * 104729u + 3u);
    const double w = size.width();
    const double h = size.height();
    QImage out(size, QImage::Format_RGB32);
    QPainter p(&out);
    QLinearGradient light(0, 0, w * random.generateDouble(), h);
    light.setColorAt(0, QColor::fromHsv(30, 20, 150 + random.bounded(80)));
    light.setColorAt(1, QColor::fromHsv(30, 20, 70 + random.bounded(60)));
    // The new image holds undefined pixels until this fill covers it completely.
    p.fillRect(out.rect(), light);
    // A door and pieces of furniture.
    for (int i = 0; i < 4; ++i) {
        const QRectF r(w * random.generateDouble() - w / 8, h * random.generateDouble() - h / 8,
                       w * (0.1 + 0.4 * random.generateDouble()), h * (0.2 + 0.8 * random.generateDouble()));
        // grey is at least 40 and loses at most 29, so each channel stays in range.
        const int grey = 40 + random.bounded(180);
        p.fillRect(r, QColor(grey, grey - random.bounded(20), grey - random.bounded(30)));
        p.setPen(QPen(QColor(20, 20, 20), 1 + random.bounded(3)));
        p.drawRect(r);
    }
    // Posters with print.
    for (int i = 0; i < 2; ++i) {
        const QRectF poster(w * random.generateDouble() * 0.8, h * random.generateDouble() * 0.6,
                            w * (0.12 + 0.15 * random.generateDouble()), h * (0.2 + 0.25 * random.generateDouble()));
        p.fillRect(poster, QColor(225, 225, 215));
        print(p, poster, random);
    }
    // Blinds: light and dark slats.
    const QRectF blinds(w * random.generateDouble() * 0.7, 0, w * 0.25, h * 0.4);
    // Only the dark slats are painted; stepping by two slats lets the background show through as
    // the light ones.
    const double slat = 3 + random.bounded(8);
    for (double y = blinds.top(); y < blinds.bottom(); y += slat * 2)
        p.fillRect(QRectF(blinds.left(), y, blinds.width(), slat), QColor(60, 60, 60));
    // Now and then somebody passing by.
    if (random.bounded(2) == 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(35 + random.bounded(40), 30, 30));
        const double x = w * random.generateDouble();
        p.drawEllipse(QPointF(x, h * 0.3), w * 0.07, h * 0.12);
        p.drawRoundedRect(QRectF(x - w * 0.15, h * 0.42, w * 0.3, h * 0.6), w * 0.05, w * 0.05);
    }
    return out;
}

} // namespace

// Shows the background that inScene uses for the same size and variant, without a code.
QImage QrFrames::scene(QSize size, int variant)
{
    QImage out = sceneWithoutCamera(size, variant);
    camera(out, 0.6, variant);
    return out;
}

// modulePx is the module size before tilting. A code image 232 pixels wide has 29 modules with its
// margins; at modulePx 3 it spans 87 pixels, varied by 3 percent to between 84.4 and 89.6.
QImage QrFrames::inScene(const QString& text, QSize size, double modulePx, double tilt, Qt::Axis axis,
                         double turn, int variant)
{
    const QImage& code = cachedCode(text);
    if (code.isNull())
        return QImage();
    // This generator is separate from the background's, so changed scenery leaves the code's place
    // and size alone.
    QRandomGenerator random(quint32(variant) * 7919u + 17u);
    auto between = [&random](double low, double high) { return low + (high - low) * random.generateDouble(); };
    const double width = size.width();
    const double height = size.height();
    // The code image has 8 pixels a module.
    const double half = code.width() / 8.0 * modulePx * between(0.97, 1.03) / 2;
    const double cx = width / 2 + between(-0.06, 0.06) * width;
    const double cy = height / 2 + between(-0.06, 0.06) * height;
    QImage out = sceneWithoutCamera(size, variant);
    // The card's white around the code, then the code on it.
    QImage card(code.size() * 1.4, QImage::Format_RGB32);
    const int paper = 225 + int(between(-10, 10));
    card.fill(QColor(paper, paper, paper - 5));
    // Card and code share centre, tilt and turn, so they lie in one plane. The card goes first, as
    // the code must cover it; the factor 1.4 leaves a rim of 0.2 code widths on each side.
    if (!drawOnto(out, card, heldCorners(half * 1.4, cx, cy, width, tilt, axis, turn))
        || !drawOnto(out, code, heldCorners(half, cx, cy, width, tilt, axis, turn)))
        return QImage();
    // The camera effects come last so that scene, card and code are blurred and get noise alike.
    camera(out, between(0.4, 0.9), variant);
    return out;
}

QImage QrFrames::held(const QString& text, QSize size, double tilt, Qt::Axis axis, double turn, int variant)
{
    const QImage& code = cachedCode(text);
    if (code.isNull())
        return QImage();
    QRandomGenerator random(quint32(variant) * 7919u + 17u);
    auto between = [&random](double low, double high) { return low + (high - low) * random.generateDouble(); };
    const double width = size.width();
    const double height = size.height();
    // The code with its margin takes about 31 percent of the width whatever its text: 99.2 pixels
    // of 320, varied to between 94.2 and 104.2. A longer text therefore gets smaller modules.
    const double half = width * 0.31 * between(0.95, 1.05) / 2;
    const double cx = width / 2 + between(-0.08, 0.08) * width;
    const double cy = height / 2 + between(-0.08, 0.08) * height;
    QImage out(size, QImage::Format_RGB32);
    const int paper = 235 + int(between(-10, 10));
    out.fill(QColor(paper, paper, paper));
    if (!drawOnto(out, code, heldCorners(half, cx, cy, width, tilt, axis, turn)))
        return QImage();
    // The blur grows with the width to stay the same share of the picture: sigma is 0.4 to 0.9 at
    // 320 pixels and 0.8 to 1.8 at 640.
    camera(out, between(0.4, 0.9) * width / 320, variant);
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
    // The code is drawn unscaled at 4 pixels a module: 29 modules with margins make 116 pixels,
    // placed at (102, 62). One taller than the frame gets a negative offset and is cut at top and
    // bottom.
    p.drawImage(QPoint((320 - code.width()) / 2, (240 - code.height()) / 2), code);
    p.end();
    return out;
}

QImage QrFrames::tilted(const QImage& frame, double degrees)
{
    // For the Y axis Qt's rotate projects in perspective, so one side of the frame comes out
    // smaller than the other.
    return transformed(frame, aboutMiddle(frame, degrees, Qt::YAxis));
}

QImage QrFrames::rotated(const QImage& frame, double degrees)
{
    return transformed(frame, aboutMiddle(frame, degrees, Qt::ZAxis));
}

QImage QrFrames::blurred(const QImage& frame, double sigma)
{
    // The conversion gives the four bytes a pixel that CV_8UC4 expects. bits() then detaches data
    // still shared with the argument, so the caller's frame is not blurred.
    QImage out = frame.convertToFormat(QImage::Format_RGB32);
    cv::Mat pixels(out.height(), out.width(), CV_8UC4, out.bits(), size_t(out.bytesPerLine()));
    cv::GaussianBlur(pixels, pixels, cv::Size(0, 0), sigma, sigma, cv::BORDER_REPLICATE);
    return out;
}
