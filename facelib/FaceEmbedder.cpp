/*
 * Turns a face box in a frame into a 128-number embedding in two network passes. The first pass
 * finds 68 landmarks in a square around the box; their eye and mouth points are fitted onto a
 * fixed template, which yields an upright chip of fixed size, and the second pass embeds that
 * chip. Both networks are loaded once, by the constructor; until that has succeeded the passes
 * return empty results. Exceptions thrown by OpenCV while a network runs or a chip is warped are
 * left to the caller.
 */
#include "FaceEmbedder.h"
#include "LogUnit.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>

#include <opencv2/imgproc.hpp>

TEV_LOG_UNIT(lcEmbedder, "vultara.embedder")

namespace {
const char LANDMARK_FILE[] = "face_landmark_68.onnx";
const char RECOGNITION_FILE[] = "face_recognition.onnx";
const int LANDMARK_SIZE = 112;
// Both networks take (RGB - mean) / 255.
const cv::Scalar MEAN_RGB(122.782, 117.001, 104.298);

// Where the eye and mouth landmarks (36 to 67) of the average frontal face
// lie in the chip the recognition net was trained on: the face's box in 0..1,
// with a quarter of it added on each side, scaled to 150 x 150.
const float TEMPLATE_X[] = {0.121737f, 0.187122f, 0.265825f, 0.334606f, 0.260918f, 0.182743f,
                            0.645647f, 0.714428f, 0.793132f, 0.858516f, 0.79751f,  0.719335f,
                            0.254149f, 0.340985f, 0.428858f, 0.490127f, 0.551395f, 0.639268f,
                            0.726104f, 0.642159f, 0.556721f, 0.490127f, 0.423532f, 0.338094f,
                            0.290379f, 0.428096f, 0.490127f, 0.552157f, 0.689874f, 0.553364f,
                            0.490127f, 0.42689f};
// Entry i belongs to entry i of TEMPLATE_X and to landmark 36 + i; the order of both tables must
// stay that of the landmark net.
const float TEMPLATE_Y[] = {0.216423f, 0.178758f, 0.179852f, 0.231733f, 0.245099f, 0.244077f,
                            0.231733f, 0.179852f, 0.178758f, 0.216423f, 0.244077f, 0.245099f,
                            0.780233f, 0.745405f, 0.727388f, 0.742578f, 0.727388f, 0.745405f,
                            0.780233f, 0.864805f, 0.902192f, 0.909281f, 0.902192f, 0.864805f,
                            0.784792f, 0.778746f, 0.785343f, 0.778746f, 0.784792f, 0.824182f,
                            0.831803f, 0.824182f};
const int FIRST_ALIGNED = 36;  // the right eye's first point; the template runs to 67
const double TEMPLATE_PADDING = 0.25;

cv::Point2f templatePoint(int i)
{
    // The padded box is 1.5 wide, so s = 150 / 1.5 = 100. The first point lands at x = (0.121737 +
    // 0.25) * 100 = 37.2 and y = (0.216423 + 0.25) * 100 = 46.6.
    const double s = FaceEmbedder::CHIP_SIZE / (1.0 + 2 * TEMPLATE_PADDING);
    return cv::Point2f(float((TEMPLATE_X[i] + TEMPLATE_PADDING) * s), float((TEMPLATE_Y[i] + TEMPLATE_PADDING) * s));
}

// The square of side max(w, h) centred on the box, cut from the frame with
// black where it leaves the frame.
cv::Mat squareAround(const cv::Mat& bgr, const cv::Rect& box, cv::Rect* square)
{
    const int side = std::max(box.width, box.height);
    // A box at (10, 20) of 80 x 100 gives side 100 and the square at (0, 20). The square may start
    // at negative coordinates or end beyond the frame.
    const cv::Rect sq(box.x + box.width / 2 - side / 2, box.y + box.height / 2 - side / 2, side, side);
    *square = sq;
    // Only the part inside the frame can be read; it is pasted at its offset within the square, so
    // a square starting at x = -10 has its first 10 columns black and the face keeps its place.
    const cv::Rect inside = sq & cv::Rect(0, 0, bgr.cols, bgr.rows);
    cv::Mat out(side, side, bgr.type(), cv::Scalar::all(0));
    if (inside.area() > 0)
        bgr(inside).copyTo(out(cv::Rect(inside.x - sq.x, inside.y - sq.y, inside.width, inside.height)));
    return out;
}
} // namespace

FaceEmbedder::FaceEmbedder(const QString& modelDir)
{
    // A folder given by the caller is the only one tried; the search path is no fallback for it.
    const QStringList dirs = modelDir.isEmpty() ? searchPath() : QStringList{modelDir};
    for (const QString& dir : dirs) {
        // Only the recognition file is looked for here. A folder without a usable landmark file
        // fails in load(), and the next one is tried.
        if (QFileInfo::exists(QDir(dir).filePath(QString::fromLatin1(RECOGNITION_FILE)))) {
            loaded = load(dir);
            if (loaded)
                return;
        }
    }
    qCWarning(lcEmbedder) << "FaceEmbedder: no face networks in" << dirs << "- the embedding engine recognises nobody";
}

QStringList FaceEmbedder::searchPath()
{
    QStringList dirs;
    // applicationDirPath() needs an application object, so without one this folder is left out.
    if (QCoreApplication::instance())
        dirs << QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("face-model"));
#ifdef VULTARA_MODEL_DIR
    dirs << QStringLiteral(VULTARA_MODEL_DIR);
#endif
    return dirs;
}

bool FaceEmbedder::load(const QString& dir)
{
    const QDir d(dir);
    try {
        landmarkNet = cv::dnn::readNetFromONNX(d.filePath(QString::fromLatin1(LANDMARK_FILE)).toStdString());
        recognitionNet = cv::dnn::readNetFromONNX(d.filePath(QString::fromLatin1(RECOGNITION_FILE)).toStdString());
    } catch (const cv::Exception& e) {
        qCWarning(lcEmbedder) << "FaceEmbedder: cannot load the face networks from" << dir << e.what();
        return false;
    }
    if (landmarkNet.empty() || recognitionNet.empty())
        return false;
    // Set only once both networks are there, so modelDir() names no folder whose load failed.
    folder = dir;
    return true;
}

cv::Mat FaceEmbedder::rawLandmarks(const cv::Mat& square112)
{
    if (!loaded || square112.empty())
        return cv::Mat();
    // The swap flag turns the BGR input into RGB, the order of the mean; the mean is subtracted
    // before the scaling.
    const cv::Mat blob = cv::dnn::blobFromImage(square112, 1.0 / 255, cv::Size(LANDMARK_SIZE, LANDMARK_SIZE),
                                                MEAN_RGB, true, false, CV_32F);
    landmarkNet.setInput(blob);
    // The copy is needed because the output of forward() may share memory that the network's next
    // run overwrites.
    return landmarkNet.forward().reshape(1, 1).clone();
}

std::vector<cv::Point2f> FaceEmbedder::landmarks(const cv::Mat& bgr, const cv::Rect& box)
{
    std::vector<cv::Point2f> points;
    if (!loaded || box.area() <= 0)
        return points;
    cv::Rect square;
    const cv::Mat cut = squareAround(bgr, box, &square);
    cv::Mat input;
    cv::resize(cut, input, cv::Size(LANDMARK_SIZE, LANDMARK_SIZE), 0, 0, cv::INTER_LINEAR);
    const cv::Mat out = rawLandmarks(input);
    // 68 points with an x and a y each make 136 values.
    if (out.total() != 136)
        return points;
    const float* v = out.ptr<float>();
    points.reserve(68);
    // The net answers in fractions of the square, not of the box: with the square at x = 100 and
    // 200 wide, 0.25 becomes 150.
    for (int i = 0; i < 68; ++i)
        points.emplace_back(float(square.x + v[2 * i] * square.width), float(square.y + v[2 * i + 1] * square.height));
    return points;
}

std::vector<cv::Point2f> FaceEmbedder::chipTemplate()
{
    std::vector<cv::Point2f> points;
    for (size_t i = 0; i < sizeof(TEMPLATE_X) / sizeof(TEMPLATE_X[0]); ++i)
        points.push_back(templatePoint(int(i)));
    return points;
}

cv::Mat FaceEmbedder::alignedChip(const cv::Mat& bgr, const std::vector<cv::Point2f>& points)
{
    if (points.size() != 68)
        return cv::Mat();
    // The similarity (scale, rotation, shift) that puts the eyes and the mouth
    // best onto the template, by least squares.
    const int n = int(sizeof(TEMPLATE_X) / sizeof(TEMPLATE_X[0]));
    // The centres of the landmarks (ms) and of the template (md) are taken out first, so that
    // scale and rotation can be solved apart from the shift.
    cv::Point2d ms(0, 0), md(0, 0);
    for (int i = 0; i < n; ++i) {
        ms += cv::Point2d(points[size_t(FIRST_ALIGNED + i)]);
        md += cv::Point2d(templatePoint(i));
    }
    ms *= 1.0 / n;
    md *= 1.0 / n;
    double dot = 0, cross = 0, norm = 0;
    for (int i = 0; i < n; ++i) {
        const cv::Point2d s = cv::Point2d(points[size_t(FIRST_ALIGNED + i)]) - ms;
        const cv::Point2d d = cv::Point2d(templatePoint(i)) - md;
        dot += s.x * d.x + s.y * d.y;
        cross += s.x * d.y - s.y * d.x;
        norm += s.x * s.x + s.y * s.y;
    }
    // Zero when all the points coincide; no scale can be derived then, and the divisions below
    // would fail.
    if (norm <= 0)
        return cv::Mat();
    // a is scale times cosine and b scale times sine of the rotation. Upright landmarks spread
    // twice as wide as the template give a = 0.5 and b = 0.
    const double a = dot / norm;
    const double b = cross / norm;
    // The last column is chosen so that ms is mapped exactly onto md.
    const cv::Matx23d m(a, -b, md.x - (a * ms.x - b * ms.y), b, a, md.y - (b * ms.x + a * ms.y));
    cv::Mat chip;
    // The matrix maps frame to chip, the direction warpAffine() expects without its inverse flag.
    // Where the chip reaches beyond the frame, the edge pixels are repeated.
    cv::warpAffine(bgr, chip, m, cv::Size(CHIP_SIZE, CHIP_SIZE), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    return chip;
}

cv::Mat FaceEmbedder::chip(const cv::Mat& bgr, const cv::Rect& box)
{
    // Without landmarks the point list is empty, which alignedChip() answers with an empty chip.
    return alignedChip(bgr, landmarks(bgr, box));
}

cv::Mat FaceEmbedder::embed(const cv::Mat& chip)
{
    if (!loaded || chip.empty())
        return cv::Mat();
    // A chip of another size would be stretched to 150 x 150 here, not refused, so the size has to
    // be checked before the call.
    const cv::Mat blob = cv::dnn::blobFromImage(chip, 1.0 / 255, cv::Size(CHIP_SIZE, CHIP_SIZE), MEAN_RGB, true,
                                                false, CV_32F);
    recognitionNet.setInput(blob);
    cv::Mat out = recognitionNet.forward().reshape(1, 1);
    if (out.total() != size_t(DIMENSIONS))
        return cv::Mat();
    return out.clone();
}
