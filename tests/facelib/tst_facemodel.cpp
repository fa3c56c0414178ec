// The face networks as the build converted them reproduce the face-api
// package's own JavaScript: the embeddings and the landmarks that
// tests/data/faces/model/make-reference.mjs computed with it under Node.
#include "EmbeddingEngine.h"
#include "FaceEmbedder.h"
#include "KVB.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <cmath>

namespace {
// The build has to define TEV_SOURCE_DIR as a string literal, because it is joined with the rest
// of the path at compile time.
const QString MODEL_DATA = QStringLiteral(TEV_SOURCE_DIR "/tests/data/faces/model/");

// An unreadable or invalid file gives an empty object. The tests compare the number of expected
// values first, so missing reference data fails them instead of comparing nothing.
QJsonObject reference()
{
    QFile f(MODEL_DATA + "reference.json");
    if (!f.open(QIODevice::ReadOnly))
        return QJsonObject();
    return QJsonDocument::fromJson(f.readAll()).object();
}

// Converted to RGB888 so that the matrix has three channels, blue first. The pixels are cloned
// because the converted image is a temporary that is gone when this returns.
cv::Mat bgr(const QString& name)
{
    const QImage image(MODEL_DATA + name);
    return KVB::QImageToCvMat(image.convertToFormat(QImage::Format_RGB888), true);
}

std::vector<double> values(const QJsonArray& array)
{
    std::vector<double> out;
    for (const QJsonValue& v : array)
        out.push_back(v.toDouble());
    return out;
}

// Takes a one-row float matrix holding at least as many values as b. Length cancels out: (3, 4)
// against (6, 8) gives 50 / sqrt(25 * 100) = 1. A vector of zeros gives no number, which fails the
// caller's comparison.
double cosine(const cv::Mat& a, const std::vector<double>& b)
{
    double dot = 0, na = 0, nb = 0;
    for (size_t i = 0; i < b.size(); ++i) {
        const double x = a.at<float>(0, int(i));
        dot += x * b[i];
        na += x * x;
        nb += b[i] * b[i];
    }
    return dot / std::sqrt(na * nb);
}
} // namespace

// The networks are fed stored pictures and compared with stored numbers; the last two tests cover
// a folder without networks and the moment an engine loads them.
class TestFaceModel : public QObject
{
    Q_OBJECT
private slots:
    void embeddingsMatchThePackage_data();
    void embeddingsMatchThePackage();
    void landmarksMatchThePackage_data();
    void landmarksMatchThePackage();
    void missingNetworksGiveNothing();
    void networksWaitForTheFirstFace();
};

void TestFaceModel::embeddingsMatchThePackage_data()
{
    QTest::addColumn<QString>("chip");
    QTest::newRow("a") << "chip-a.ppm";
    QTest::newRow("b") << "chip-b.ppm";
}

void TestFaceModel::embeddingsMatchThePackage()
{
    QFETCH(QString, chip);
    FaceEmbedder embedder;
    QVERIFY2(embedder.isLoaded(), "the build writes the networks; see scripts/fetch-face-model.sh");
    const std::vector<double> expected = values(reference()["embeddings"].toObject()[chip].toArray());
    QCOMPARE(int(expected.size()), FaceEmbedder::DIMENSIONS);
    const cv::Mat embedding = embedder.embed(bgr(chip));
    // Checked before the values are read, since Mat::at does not check its range in release builds
    // of OpenCV.
    QCOMPARE(int(embedding.total()), FaceEmbedder::DIMENSIONS);
    const double c = cosine(embedding, expected);
    qInfo("%s: cosine %.7f with the package's embedding", qPrintable(chip), c);
    QVERIFY2(c >= 0.999, qPrintable(QString::number(c, 'f', 7)));
    // Not only the direction: the network has no normalisation of its own.
    double n = 0, m = 0;
    for (size_t i = 0; i < expected.size(); ++i) {
        n += expected[i] * expected[i];
        m += double(embedding.at<float>(0, int(i))) * embedding.at<float>(0, int(i));
    }
    // The cosine ignores scale, so the lengths are compared too: an embedding twice as long would
    // still have cosine 1, but gives |2 - 1| = 1 here against the 0.01 allowed.
    QVERIFY(std::abs(std::sqrt(m) / std::sqrt(n) - 1) < 0.01);
}

void TestFaceModel::landmarksMatchThePackage_data()
{
    QTest::addColumn<QString>("square");
    QTest::newRow("a") << "square-a.ppm";
    QTest::newRow("b") << "square-b.ppm";
}

void TestFaceModel::landmarksMatchThePackage()
{
    QFETCH(QString, square);
    FaceEmbedder embedder;
    QVERIFY(embedder.isLoaded());
    const std::vector<double> expected = values(reference()["landmarks"].toObject()[square].toArray());
    QCOMPARE(int(expected.size()), 136);
    const cv::Mat raw = embedder.rawLandmarks(bgr(square));
    QCOMPARE(int(raw.total()), 136);
    // The largest difference is kept, not the average, so that one misplaced value among the 136
    // is enough to fail.
    double worst = 0;
    for (int i = 0; i < 136; ++i)
        worst = std::max(worst, std::abs(double(raw.at<float>(0, i)) - expected[size_t(i)]));
    // A thousandth of the 112-pixel input is a tenth of a pixel.
    qInfo("%s: largest landmark difference %.2g of the input's side", qPrintable(square), worst);
    QVERIFY2(worst < 1e-3, qPrintable(QString::number(worst)));
}

void TestFaceModel::missingNetworksGiveNothing()
{
    QTemporaryDir empty;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("no face networks"));
    FaceEmbedder embedder(empty.path());
    QVERIFY(!embedder.isLoaded());
    // Without networks both calls must hand back an empty matrix, so callers can test for that
    // rather than handle an exception.
    QVERIFY(embedder.embed(bgr("chip-a.ppm")).empty());
    QVERIFY(embedder.chip(bgr("chip-a.ppm"), cv::Rect(0, 0, 150, 150)).empty());
}

// The networks take some 25 MB: an engine whose image base is empty trains
// and recognises (nobody) without loading them; the first enrolment does.
void TestFaceModel::networksWaitForTheFirstFace()
{
    QTemporaryDir base;
    // The index exists but has no lines, which is how this test makes an image base without
    // people.
    QFile index(base.filePath("imgbase.csv"));
    QVERIFY(index.open(QIODevice::WriteOnly));
    index.close();
    EmbeddingEngine engine(base.path());
    QVERIFY(!engine.train());
    const cv::Mat face = bgr("chip-a.ppm");
    const FaceGallery::Match nobody = engine.recognise(face, cv::Rect(0, 0, face.cols, face.rows));
    QCOMPARE(nobody.id, 0);
    // A distance of -1 means that nothing was compared; a real distance cannot be negative.
    QCOMPARE(nobody.distance, -1.0);
    QVERIFY(!engine.networksInMemory());

    // The test writes no picture at this path; the face is handed over as a matrix. This is the
    // first call here that needs an embedding, so the networks must be in memory after it.
    QVERIFY(engine.addStored(base.filePath("7/001.jpg"), 7, face));
    QVERIFY(engine.networksInMemory());
    // No training in between: an added face has to be found at once.
    const FaceGallery::Match known = engine.recognise(face, cv::Rect(0, 0, face.cols, face.rows));
    QCOMPARE(known.nearest, 7);
}

// No QGuiApplication is made: this test handles QImage and matrices, which do without one, and no
// QPixmap.
QTEST_GUILESS_MAIN(TestFaceModel)
#include "tst_facemodel.moc"
