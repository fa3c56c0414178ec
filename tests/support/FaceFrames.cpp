/*
 * Makes repeatable camera pictures of faces, mostly 320 x 240, from stored portraits and from
 * pictures installed with system packages. A Variant shifts, scales and brightens a face, so one
 * portrait yields many differing frames. window() cuts a frame out of a scaled portrait, while
 * placed() sets a cut-out region on a grey ground; both finish with brighter().
 */
#include "FaceFrames.h"

#include <QDir>
#include <QPainter>

namespace {
// RGB32 is needed because brighter() reads each pixel as a QRgb.
QImage load(const QString& name)
{
    QImage image(QStringLiteral(TEV_SOURCE_DIR "/tests/data/faces/") + name);
    return image.convertToFormat(QImage::Format_RGB32);
}

QImage brighter(QImage image, int delta)
{
    if (delta == 0)
        return image;
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = line[x];
            // Each channel is held within 0 to 255: 250 with a delta of 20 gives 255 and does not
            // wrap round.
            line[x] = qRgb(qBound(0, qRed(p) + delta, 255), qBound(0, qGreen(p) + delta, 255),
                           qBound(0, qBlue(p) + delta, 255));
        }
    }
    return image;
}

// A w x h window of the scaled source, centred on the face plus a shift.
QImage window(FaceFrames::Person face, const FaceFrames::Variant& v, int w, int h)
{
    const QImage src = FaceFrames::source(face);
    const QImage scaled = v.scale == 1.0 ? src
        : src.scaled(qRound(src.width() * v.scale), qRound(src.height() * v.scale), Qt::IgnoreAspectRatio,
                     Qt::SmoothTransformation);
    // The shift is subtracted because moving the cut left moves the face right. With a scaled
    // width of 400, w = 320 and dx = 6, the cut starts at 40 - 6 = 34.
    const QRect cut((scaled.width() - w) / 2 - v.dx, (scaled.height() - h) / 2 - v.dy, w, h);
    QImage out(w, h, QImage::Format_RGB32);
    // Shows wherever the cut reaches past the scaled source, as with small scales or large shifts.
    out.fill(Qt::gray);
    QPainter p(&out);
    p.drawImage(QPoint(0, 0), scaled, cut);
    p.end();
    return brighter(out, v.brightness);
}
} // namespace

QImage FaceFrames::source(Person face)
{
    // Each portrait is read from disk once, at the first call, and shared afterwards.
    static const QImage a = load(QStringLiteral("face-a.png"));
    static const QImage b = load(QStringLiteral("face-b.png"));
    static const QImage c = load(QStringLiteral("face-c.png"));
    return face == A ? a : face == B ? b : c;
}

QImage FaceFrames::frame(Person face, const Variant& variant)
{
    return window(face, variant, 320, 240);
}

QList<FaceFrames::Variant> FaceFrames::trainingVariants()
{
    return {{0, 0, 1.0, 0}, {6, 0, 1.0, 0}, {-6, 4, 1.0, 0}, {0, -5, 1.05, 0}, {3, 3, 0.95, 0}, {0, 0, 1.0, 20},
            {-4, -3, 1.0, -20}, {5, -4, 1.02, 10}};
}

// None of these equals a training variant, so a recogniser is tested on frames it has not seen.
// Scale and brightness stay within the training range.
QList<FaceFrames::Variant> FaceFrames::testVariants()
{
    return {{2, 2, 1.0, 0}, {-3, 5, 1.03, 5}, {4, -2, 0.97, -10}};
}

// Each face gets a window of half the width, A on the left and B on the right, at slightly
// different scales.
QImage FaceFrames::bothFaces()
{
    QImage out(320, 240, QImage::Format_RGB32);
    QPainter p(&out);
    p.drawImage(QPoint(0, 0), window(A, Variant{0, 0, 0.8, 0}, 160, 240));
    p.drawImage(QPoint(160, 0), window(B, Variant{0, 0, 0.85, 0}, 160, 240));
    p.end();
    return out;
}

QImage FaceFrames::blank()
{
    QImage out(320, 240, QImage::Format_RGB32);
    out.fill(QColor(128, 128, 128));
    return out;
}

QImage FaceFrames::sized(const QSize& size)
{
    return frame(A).scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QStringList FaceFrames::writeFrames(const QList<QImage>& frames, const QString& dir, const QString& prefix)
{
    QDir().mkpath(dir);
    QStringList paths;
    for (int i = 0; i < frames.size(); ++i) {
        const QString path = QDir(dir).filePath(QStringLiteral("%1-%2.png").arg(prefix).arg(i));
        frames[i].save(path);
        paths << path;
    }
    return paths;
}

// The region is scaled to the given height times v.scale, keeping its proportions, and then
// centred. A region of 80 x 100 with height 230 and scale 0.9 becomes 166 x 207 and starts at x =
// 77 before the shift.
QImage FaceFrames::placed(const QImage& picture, const QRect& region, int height, const Variant& v)
{
    const QImage cut = picture.copy(region).convertToFormat(QImage::Format_RGB32);
    const int h = qRound(height * v.scale);
    const QImage scaled = cut.scaled(qRound(double(cut.width()) * h / cut.height()), h, Qt::IgnoreAspectRatio,
                                     Qt::SmoothTransformation);
    QImage out(320, 240, QImage::Format_RGB32);
    out.fill(QColor(128, 128, 128));
    QPainter p(&out);
    p.drawImage(QPoint((320 - scaled.width()) / 2 + v.dx, (240 - scaled.height()) / 2 + v.dy), scaled);
    p.end();
    return brighter(out, v.brightness);
}

namespace {
const int PLACED_HEIGHT = 230;

// Cells are taken row by row: with 5 columns, i = 7 is column 2 of row 1, both from zero. A count
// below columns * rows leaves out the last cells, and an unreadable file gives an empty list.
QList<QImage> tiles(const QString& file, int columns, int rows, int count, int height = PLACED_HEIGHT)
{
    QList<QImage> frames;
    const QImage grid(file);
    if (grid.isNull())
        return frames;
    const int w = grid.width() / columns, h = grid.height() / rows;
    for (int i = 0; i < count; ++i)
        frames << FaceFrames::placed(grid, QRect((i % columns) * w, (i / columns) * h, w, h), height);
    return frames;
}

// The face at centre (cx, cy) and about width w wide, cut as the tiles of the
// grids show theirs, in four frames.
QList<QImage> portrait(const QString& file, double cx, double cy, double w)
{
    QList<QImage> frames;
    const QImage photo(file);
    if (photo.isNull())
        return frames;
    // The cut is 1.6 w wide and 1.9 w high. For centre (245.5, 112.5) and w = 39 it is 62 x 74
    // pixels at (214, 75).
    const QRect region(qRound(cx - 0.8 * w), qRound(cy - 0.95 * w), qRound(1.6 * w), qRound(1.9 * w));
    for (const FaceFrames::Variant& v : QList<FaceFrames::Variant>{{0, 0, 1.0, 0}, {8, -5, 1.0, 0}, {0, 0, 0.9, 0},
                                                                   {-5, 4, 1.0, -30}})
        frames << FaceFrames::placed(photo, region, PLACED_HEIGHT, v);
    return frames;
}
} // namespace

QList<FaceFrames::PhotoPerson> FaceFrames::packagePeople()
{
    const QString html = QStringLiteral("/usr/share/doc/opencv-doc/opencv4/html/");
    QList<PhotoPerson> people{
        {QStringLiteral("eigenface grid"), tiles(html + "eigenface_reconstruction_opencv.png", 5, 4, 20)},
        {QStringLiteral("fisherface grid"), tiles(html + "fisherface_reconstruction_opencv.png", 5, 3, 14)},
        {QStringLiteral("Yale strip"), tiles(html + "lbp_yale.jpg", 4, 2, 4, 150)},
    };
    // All or nothing: one missing picture empties the whole list, so a caller never gets a partial
    // set.
    for (const PhotoPerson& p : people)
        if (p.frames.isEmpty())
            return {};
    return people;
}

QList<FaceFrames::PhotoPerson> FaceFrames::packageStrangers()
{
    QList<PhotoPerson> strangers{
        {QStringLiteral("messi5.jpg"), portrait("/usr/share/doc/opencv-doc/examples/data/messi5.jpg", 245.5, 112.5, 39)},
        {QStringLiteral("astronaut"), portrait("/usr/lib/python3/dist-packages/skimage/data/astronaut.png", 224.5, 114.5, 95)},
        {QStringLiteral("grace_hopper.jpg"),
         portrait("/usr/share/matplotlib/mpl-data/sample_data/grace_hopper.jpg", 260, 225, 180)},
    };
    // The same rule as for packagePeople(), although these pictures come from three different
    // places.
    for (const PhotoPerson& p : strangers)
        if (p.frames.isEmpty())
            return {};
    return strangers;
}
