// The face library as the terminal calls it, next to the same raw OpenCV
// calls measured in the same run, alternating one library call and one raw
// call: detection and recognition of one 640 x 480 frame with 20 enrolled
// people x 10 images, and training on that image base. Prints the ratios and
// how the training time splits.
//
// The embedding engine: recognition of one 320 x 240 frame (detect, align,
// embed, match) against the same OpenCV calls made bare (cascade, landmark
// net, warp, recognition net, nearest row), and the cost of a frame with
// 1,000 enrolled people relative to detection alone.
#include "AlternatingPair.h"
#include "RunLength.h"
#include "FaceEmbedder.h"
#include "FaceGeometry.h"
#include "KVB.h"
#include "Vultara.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTextStream>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <vector>

#include <opencv2/calib3d.hpp>
#include <opencv2/dnn.hpp>
#include <opencv2/face.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

namespace {
const int PEOPLE = 20;
const int IMAGES = 10;
const char CASCADE[] = "frontalface-autogen.xml";

// Microseconds, one entry per iteration that passed its checks. Detection leaves decode empty.
struct Timings
{
    std::vector<double> library, raw, decode;
};
// Filled by the benchmark functions and read by main() after the run; nothing clears them, so
// repeated calls of a benchmark add to the same samples.
Timings detectTimes, trainTimes;

QImage frame640;        // a real face, 640 x 480, Format_RGB32
cv::Mat frame640Mat;    // the same frame as a matrix
std::vector<cv::Mat> rawImages;  // the 200 training images, already decoded
// Entry n belongs to entry n of rawImages: labels and file names are added together in
// buildImageBase(), and decodeAll() keeps the order of the names.
std::vector<int> rawLabels;
QStringList indexFiles;

// Takes a copy, so sorting leaves the caller's samples in order. An even count gives the upper
// middle value, 3 for {1, 2, 3, 4}; no samples give 0, which main() uses to leave out a ratio.
double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

QImage sourceFace(const char* name)
{
    return QImage(QStringLiteral(TEV_SOURCE_DIR "/tests/data/faces/") + name).convertToFormat(QImage::Format_RGB32);
}

// The first face the raw cascade finds in a 320 x 240 frame.
cv::Rect faceIn(cv::CascadeClassifier& cascade, const cv::Mat& colour)
{
    cv::Mat grey;
    cv::cvtColor(colour, grey, cv::COLOR_BGR2GRAY);
    cv::equalizeHist(grey, grey);
    std::vector<cv::Rect> faces;
    // The same scale step, neighbour count and minimum size as in the raw sides of the benchmarks;
    // faces under 100 pixels are not reported.
    cascade.detectMultiScale(grey, faces, 1.1, 2, cv::CASCADE_SCALE_IMAGE, cv::Size(100, 100));
    return faces.empty() ? cv::Rect() : faces.front();
}

// 20 people x 10 grey 40 x 60 crops written straight into "pic" and its
// index: crops of the two real faces, shifted and brightened per person.
bool buildImageBase(cv::CascadeClassifier& cascade)
{
    const QImage sources[2] = {sourceFace("face-a.png"), sourceFace("face-b.png")};
    QFile index(QStringLiteral("pic/imgbase.csv"));
    QDir().mkpath(QStringLiteral("pic"));
    if (!index.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    // Declared after the file, so on return the stream is destroyed first and writes its buffered
    // lines while the file is still open.
    QTextStream out(&index);
    for (int p = 1; p <= PEOPLE; ++p) {
        // Even numbers get face A and odd ones face B, which is why the recognition checks below
        // demand an even id.
        const QImage& src = sources[p % 2];
        // The middle 320 x 240 pixels, not a scaled copy, so the face keeps its size.
        const QImage frame = src.copy((src.width() - 320) / 2, (src.height() - 240) / 2, 320, 240);
        const cv::Mat colour = KVB::QImageToCvMat(frame, true);
        const cv::Rect face = faceIn(cascade, colour);
        if (face.empty())
            return false;
        cv::Mat grey;
        cv::cvtColor(colour, grey, cv::COLOR_BGR2GRAY);
        const QString folder = QStringLiteral("pic/%1").arg(p);
        QDir().mkpath(folder);
        for (int i = 0; i < IMAGES; ++i) {
            // Five steps across and two down make ten positions, moved further by person. Person 1
            // with i = 7 shifts by (1, 1).
            const cv::Rect shifted = face + cv::Point((i % 5) - 2 + p % 3, (i / 5) * 2 - 1);
            cv::Mat crop = FaceGeometry::faceCrop(grey, shifted);
            // Adds between -20 and 19 to every pixel, clamped to 0..255; person 1 with i = 7 gets
            // +8.
            crop.convertTo(crop, CV_8U, 1.0, double((p * 7 + i * 3) % 40) - 20);
            const QString file = QStringLiteral("%1/%2.jpg").arg(folder).arg(i + 1, 3, 10, QLatin1Char('0'));
            if (!KVB::cvMatToQImage(crop).save(file, "JPG"))
                return false;
            // The index gets absolute paths, while indexFiles keeps relative ones that resolve as
            // long as the temporary folder is current.
            out << QDir::current().absoluteFilePath(file) << ';' << p << '\n';
            indexFiles << file;
            rawLabels.push_back(p);
        }
    }
    return true;
}

// The index's images read and decoded as training reads them.
std::vector<cv::Mat> decodeAll()
{
    std::vector<cv::Mat> images;
    for (const QString& file : indexFiles) {
        const QImage image(file, "JPG");
        cv::Mat grey;
        cv::cvtColor(KVB::QImageToCvMat(image.convertToFormat(QImage::Format_RGB32), true), grey, cv::COLOR_BGR2GRAY);
        cv::equalizeHist(grey, grey);
        images.push_back(grey);
    }
    return images;
}

// Each iteration times the library and then the raw calls on the same frame, so slow drifts of the
// machine touch both alike. Both models are trained beforehand, outside the timed stretches.
void BM_DetectRecognize(benchmark::State& state)
{
    Vultara api(QStringLiteral("haar.xml"), true, QStringLiteral("pic"));
    api.setThreshold(25);
    if (!api.trainRecognizer()) {
        AlternatingPair::fail(state, __func__, "training failed");
        return;
    }
    cv::CascadeClassifier cascade(CASCADE);
    // DBL_MAX as the threshold means no match is rejected for its distance, so a prediction always
    // names the nearest label.
    cv::Ptr<cv::face::LBPHFaceRecognizer> model = cv::face::LBPHFaceRecognizer::create(1, 2, 8, 8, DBL_MAX);
    model->train(rawImages, rawLabels);
    QElapsedTimer t;
    for (auto _ : state) {
        // The library, as the terminal calls it.
        t.start();
        const int faces = api.detectFace(frame640, 320, 100);
        // Anything but exactly one face leaves id at 0, which the check after the timing turns
        // into a failure.
        const int id = faces == 1 ? api.recognizeFace(frame640) : 0;
        const double lib = t.nsecsElapsed() / 1e3;
        benchmark::DoNotOptimize(id);

        // The same raw OpenCV calls.
        t.start();
        cv::Mat small, grey;
        // The first detection runs on a half-size frame. Only if it finds exactly one face does
        // the second one search the full frame, where the crop for recognition is taken.
        cv::resize(frame640Mat, small, cv::Size(320, 240), 0, 0, cv::INTER_NEAREST);
        cv::cvtColor(small, grey, cv::COLOR_BGR2GRAY);
        cv::equalizeHist(grey, grey);
        std::vector<cv::Rect> found;
        cascade.detectMultiScale(grey, found, 1.1, 2, cv::CASCADE_SCALE_IMAGE, cv::Size(100, 100));
        int label = 0;
        if (found.size() == 1) {
            cv::Mat fullGrey, equalised;
            cv::cvtColor(frame640Mat, fullGrey, cv::COLOR_BGR2GRAY);
            cv::equalizeHist(fullGrey, equalised);
            // Overwrites the half-size result, so the check below asks whether the full frame
            // still held a face.
            cascade.detectMultiScale(equalised, found, 1.1, 2, cv::CASCADE_SCALE_IMAGE, cv::Size(100, 100));
            for (const cv::Rect& r : found) {
                double distance = 0;
                // The crop comes from the grey image before equalisation; the equalised one serves
                // detection only.
                model->predict(FaceGeometry::faceCrop(fullGrey, r), label, distance);
            }
        }
        const double raw = t.nsecsElapsed() / 1e3;
        benchmark::DoNotOptimize(label);

        // The frame shows face A, enrolled as the even-numbered people: both
        // sides must find one face and name one of them.
        if (faces != 1 || id <= 0 || id % 2 != 0) {
            AlternatingPair::fail(state, __func__, "the library did not recognise the frame as face A");
            break;
        }
        if (found.empty() || label <= 0 || label % 2 != 0) {
            AlternatingPair::fail(state, __func__, "the raw calls did not recognise the frame as face A");
            break;
        }
        // Stored only after both sides passed, so a wrong answer cannot enter the medians.
        detectTimes.library.push_back(lib);
        detectTimes.raw.push_back(raw);
        // Google Benchmark wants seconds: 12,000 and 10,000 microseconds become 0.022.
        state.SetIterationTime((lib + raw) / 1e6);
    }
    state.counters["library_us"] = median(detectTimes.library);
    state.counters["raw_us"] = median(detectTimes.raw);
}

// Times three things in turn: the library's whole training, bare LBPH training on images already
// decoded, and decoding alone. main() subtracts the last two from the first to show what remains.
void BM_Train(benchmark::State& state)
{
    Vultara api(QStringLiteral("haar.xml"), true, QStringLiteral("pic"));
    api.setThreshold(25);
    QElapsedTimer t;
    for (auto _ : state) {
        t.start();
        const bool trained = api.trainRecognizer();
        const double lib = t.nsecsElapsed() / 1e3;

        t.start();
        // A new model each time, so the raw side starts from nothing in every iteration.
        cv::Ptr<cv::face::LBPHFaceRecognizer> model = cv::face::LBPHFaceRecognizer::create(1, 2, 8, 8, DBL_MAX);
        model->train(rawImages, rawLabels);
        const double raw = t.nsecsElapsed() / 1e3;

        t.start();
        benchmark::DoNotOptimize(decodeAll());
        const double decode = t.nsecsElapsed() / 1e3;

        // Checked untimed: the trained library names face A as one of its people.
        const int id = trained && api.detectFace(frame640, 320, 100) == 1 ? api.recognizeFace(frame640) : 0;
        if (id <= 0 || id % 2 != 0) {
            AlternatingPair::fail(state, __func__, "the library's training failed or does not recognise face A");
            break;
        }
        // The raw model knows a training image's person.
        int trainedLabel = -1;
        double distance = 0;
        model->predict(rawImages.front(), trainedLabel, distance);
        if (trainedLabel != rawLabels.front()) {
            AlternatingPair::fail(state, __func__, "the raw training does not know its own images");
            break;
        }
        trainTimes.library.push_back(lib);
        trainTimes.raw.push_back(raw);
        trainTimes.decode.push_back(decode);
        // The reported time is the sum of all three parts; the counters below give them
        // separately.
        state.SetIterationTime((lib + raw + decode) / 1e6);
    }
    state.counters["library_us"] = median(trainTimes.library);
    state.counters["raw_us"] = median(trainTimes.raw);
    state.counters["decode_us"] = median(trainTimes.decode);
}

// Image bases of the embedding engine: two real people (A as 1, B as 2) and,
// for the large one, 998 more whose kept embeddings are random vectors of the
// size real ones have, each with three stored chips.
const int MANY = 1000;
const QString SMALL_BASE = QStringLiteral("pic-embedding");
const QString LARGE_BASE = QStringLiteral("pic-1000");
QImage frame320;

// Enrols the two real people through the library, then appends the others straight to the gallery
// file, which avoids running the networks for each of them. With people = 2 the second loop does
// nothing and only the real ones remain.
bool buildEmbeddingBase(const QString& base, int people)
{
    const QImage sources[2] = {sourceFace("face-a.png"), sourceFace("face-b.png")};
    {
        // Lives in its own block, so this instance is gone before the gallery file is opened for
        // appending.
        Vultara api(QStringLiteral("haar.xml"), true, base);
        api.setEngine(QStringLiteral("embedding"));
        api.setMinFaceSize(100);
        for (int p = 0; p < 2; ++p) {
            for (int i = 0; i < 3; ++i) {
                const QImage& src = sources[p];
                // Three windows, each 4 pixels further right, give three slightly different
                // pictures per person.
                const QImage frame = src.copy((src.width() - 320) / 2 + 4 * i, (src.height() - 240) / 2, 320, 240);
                if (api.enrollFace(frame, p + 1) <= 0)
                    return false;
            }
        }
    }
    QFile gallery(base + QStringLiteral("/embeddings.csv"));
    if (!gallery.open(QIODevice::Append | QIODevice::Text))
        return false;
    QTextStream out(&gallery);
    // A fixed seed makes the same vectors in every run, so results stay comparable.
    cv::RNG rng(19);
    // Every invented person gets copies of person 1's first chip; the random vector in the row,
    // not the picture, tells them apart.
    const QString chip = QDir(base).absoluteFilePath(QStringLiteral("1/001.jpg"));
    for (int p = 3; p <= people; ++p) {
        const QString folder = QStringLiteral("%1/%2").arg(base).arg(p);
        QDir().mkpath(folder);
        for (int i = 1; i <= 3; ++i) {
            const QString file = QDir(folder).absoluteFilePath(QStringLiteral("%1.jpg").arg(i, 3, 10, QLatin1Char('0')));
            if (!QFile::copy(chip, file))
                return false;
            const QFileInfo info(file);
            // Size and modification time are read from the finished copy, so the row describes the
            // file as it lies on disk.
            out << file << ';' << p << ';' << info.size() << ';' << info.lastModified().toMSecsSinceEpoch() << ';';
            // Independent values with deviation 0.128 give a vector about 0.128 times the square
            // root of DIMENSIONS long.
            for (int k = 0; k < FaceEmbedder::DIMENSIONS; ++k)
                out << (k ? " " : "") << rng.gaussian(0.128);
            out << '\n';
        }
    }
    // The rows must reach the file before the next library instance works on this base, as the
    // stream and file are still open.
    out.flush();
    Vultara api(QStringLiteral("haar.xml"), true, base);
    api.createCsv();
    return true;
}

// The bare calls: the networks and the gallery rows of their own.
struct BareEmbedding
{
    cv::CascadeClassifier cascade{CASCADE};
    cv::dnn::Net landmarks;
    cv::dnn::Net recognition;
    cv::Mat rows;
    std::vector<cv::Point2f> target;  // where the eyes and mouth go in the chip

    // Reads only the networks; the caller must also fill rows and target before recognise() can be
    // used.
    bool load()
    {
        // A temporary embedder is asked for its model folder, so both sides load the networks from
        // the same place.
        const QString dir = FaceEmbedder().modelDir();
        landmarks = cv::dnn::readNetFromONNX(QDir(dir).filePath(QStringLiteral("face_landmark_68.onnx")).toStdString());
        recognition = cv::dnn::readNetFromONNX(QDir(dir).filePath(QStringLiteral("face_recognition.onnx")).toStdString());
        return !landmarks.empty() && !recognition.empty() && !cascade.empty();
    }

    // Returns the index of the nearest gallery row, or -1 when no face is found or the gallery is
    // empty. No distance limit applies, so the caller judges the row.
    int recognise(const cv::Mat& bgr)
    {
        cv::Mat grey;
        cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
        cv::equalizeHist(grey, grey);
        std::vector<cv::Rect> found;
        cascade.detectMultiScale(grey, found, 1.1, 2, cv::CASCADE_SCALE_IMAGE, cv::Size(100, 100));
        int best = -1;
        for (const cv::Rect& r : found) {
            const int side = std::max(r.width, r.height);
            // Widens the face box to a square around the same centre, which can reach past the
            // frame's edge.
            const cv::Rect sq(r.x + r.width / 2 - side / 2, r.y + r.height / 2 - side / 2, side, side);
            cv::Mat square(side, side, CV_8UC3, cv::Scalar::all(0));
            const cv::Rect in = sq & cv::Rect(0, 0, bgr.cols, bgr.rows);
            // Only the part inside the frame is copied and the rest stays black. A 120 pixel
            // square at x = -10 has 110 columns in the frame, which land at column 10 of the crop.
            bgr(in).copyTo(square(in - sq.tl()));
            // Scales the crop to the network's 112 x 112 input, subtracts the means, divides by
            // 255 and swaps blue and red, since the frame is BGR.
            landmarks.setInput(cv::dnn::blobFromImage(square, 1.0 / 255, cv::Size(112, 112),
                                                      cv::Scalar(122.782, 117.001, 104.298), true));
            const cv::Mat out = landmarks.forward();
            const float* v = out.ptr<float>();
            std::vector<cv::Point2f> points;
            // The output holds x, y pairs as fractions of the square. With the square at x = 100
            // and a side of 120, 0.25 becomes 130. Points 36 to 67 are the eyes and mouth, the 32
            // that target must list in the same order.
            for (int i = 36; i < 68; ++i)
                points.emplace_back(sq.x + v[2 * i] * side, sq.y + v[2 * i + 1] * side);
            // Finds rotation, one common scale and a shift, without shear, so the face is not
            // distorted. LMEDS tolerates some badly placed points as long as more than half fit.
            const cv::Mat m = cv::estimateAffinePartial2D(points, target, cv::noArray(), cv::LMEDS);
            cv::Mat chip;
            cv::warpAffine(bgr, chip, m, cv::Size(150, 150), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
            recognition.setInput(cv::dnn::blobFromImage(chip, 1.0 / 255, cv::Size(150, 150),
                                                        cv::Scalar(122.782, 117.001, 104.298), true));
            const cv::Mat embedding = recognition.forward();
            double nearest = DBL_MAX;
            for (int i = 0; i < rows.rows; ++i) {
                // A plain scan by Euclidean distance; on equal distances the earlier row wins.
                const double d = cv::norm(rows.row(i), embedding, cv::NORM_L2);
                if (d < nearest) {
                    nearest = d;
                    best = i;
                }
            }
        }
        return best;
    }
};

// Compares the library's full recognition with the bare chain on one frame. The set-up is done
// once and kept in static variables, because Google Benchmark may call the function more than once
// and the pair's captureless functions need objects that outlive a call.
void BM_EmbeddingRecognize(benchmark::State& state)
{
    static Vultara* api = nullptr;
    static BareEmbedding* bare = nullptr;
    if (!api) {
        api = new Vultara(QStringLiteral("haar.xml"), true, SMALL_BASE);
        api->setEngine(QStringLiteral("embedding"));
        api->setMinFaceSize(100);
        bare = new BareEmbedding;
        if (!api->trainRecognizer() || !bare->load()) {
            AlternatingPair::fail(state, __func__, "no embedding engine");
            return;
        }
        // The bare side's gallery and alignment target: the library's own chips.
        FaceEmbedder embedder;
        const cv::Mat colour = KVB::QImageToCvMat(frame320.convertToFormat(QImage::Format_RGB888), true);
        for (int p = 1; p <= 2; ++p)
            for (int i = 1; i <= 3; ++i) {
                const QImage chip(QStringLiteral("%1/%2/%3.jpg").arg(SMALL_BASE).arg(p).arg(i, 3, 10, QLatin1Char('0')));
                // Embedding the library's stored chips gives both sides the same people. Person
                // p's chip i lands in row (p - 1) * 3 + i - 1, so person 2 starts at row 3.
                bare->rows.push_back(embedder.embed(KVB::QImageToCvMat(chip.convertToFormat(QImage::Format_RGB888), true)));
            }
        // The library's own template, so both sides align faces to the same positions.
        bare->target = FaceEmbedder::chipTemplate();
        (void)colour;
    }
    // Converted ahead of the timing; the static pair captures the matrix by value, because this
    // local ends with the call.
    const cv::Mat frameMat = KVB::QImageToCvMat(frame320.convertToFormat(QImage::Format_RGB888), true);
    static const AlternatingPair pair =
        AlternatingPair("embedding recognizeFace (detect+align+embed+match) / bare OpenCV calls",
                        AlternatingPair::atMost(1.2))
            .a([] { return api->recognizeFace(frame320) == 1; })
            // The bare gallery's rows 0-2 are person 1's chips (face A).
            .b([frameMat] { const int row = bare->recognise(frameMat); return row >= 0 && row < 3; });
    pair.run(state);
}

// Shows what a large gallery adds to a frame: the first side detects, embeds and searches the
// vectors of 1,000 people, the second only detects. Naming person 1 proves that the random vectors
// do not win over the real ones.
void BM_Embedding1000People(benchmark::State& state)
{
    static Vultara* api = nullptr;
    if (!api) {
        api = new Vultara(QStringLiteral("haar.xml"), true, LARGE_BASE);
        api->setEngine(QStringLiteral("embedding"));
        api->setMinFaceSize(100);
        QElapsedTimer t;
        // Training happens once, outside the pair, and its time is only printed.
        t.start();
        if (!api->trainRecognizer()) {
            AlternatingPair::fail(state, __func__, "training failed");
            return;
        }
        std::printf("training from the kept gallery of %d people x 3 chips: %.1f ms\n", MANY, t.nsecsElapsed() / 1e6);
    }
    static const AlternatingPair pair =
        AlternatingPair("embedding recognizeFace, 1,000 people, 320 x 240 / detectFace alone", AlternatingPair::noTarget())
            .a([] { return api->recognizeFace(frame320) == 1; })
            .b([] { return api->detectFace(frame320, 0, 100) == 1; });
    pair.run(state);
}

} // namespace

// Manual time makes the report use the durations handed over by the code, so set-up and checks
// inside an iteration are not counted.
BENCHMARK(BM_EmbeddingRecognize)->Unit(benchmark::kMillisecond)->UseManualTime()->Apply(RunLength::iterations<40>);
BENCHMARK(BM_Embedding1000People)->Unit(benchmark::kMillisecond)->UseManualTime()->Apply(RunLength::iterations<40>);
BENCHMARK(BM_DetectRecognize)->Unit(benchmark::kMillisecond)->UseManualTime()->Apply(RunLength::iterations<60>);
BENCHMARK(BM_Train)->Unit(benchmark::kMillisecond)->UseManualTime()->Apply(RunLength::iterations<15>);

int main(int argc, char** argv)
{
    // Lets the program run without a display, but respects a platform chosen by the caller. It
    // must be set before the application object is created, which reads it.
    if (qgetenv("QT_QPA_PLATFORM").isEmpty())
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));  // the library's progress lines
    // All relative names, such as "pic" and the cascade file, resolve in this folder once it is
    // current, and its contents are deleted when main() returns.
    QTemporaryDir dir;
    const QString previous = QDir::currentPath();
    QDir::setCurrent(dir.path());

    // The library writes out its embedded cascade; the raw calls parse the same file.
    { Vultara writeCascade(QStringLiteral("haar.xml"), true, QStringLiteral("pic")); }
    // Has to come after the temporary library object above, which writes the file it reads.
    cv::CascadeClassifier cascade(CASCADE);
    const QImage a = sourceFace("face-a.png");
    // Stretched to 640 x 480 whatever the picture's proportions; the raw side gets its matrix from
    // this same image, so both see equal pixels.
    frame640 = a.scaled(640, 480, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    frame640Mat = KVB::QImageToCvMat(frame640, true);
    if (cascade.empty() || !buildImageBase(cascade)) {
        std::fprintf(stderr, "bench_face: could not build the image base\n");
        return 1;
    }
    // Needs the file list that buildImageBase() has just filled. Decoding here keeps file reading
    // out of the raw training time.
    rawImages = decodeAll();
    {
        const QImage a320 = sourceFace("face-a.png");
        // Two pixels right and down of the centre, while enrolment used offsets of 0, 4 and 8 to
        // the right, so the tested frame equals none of the enrolled ones.
        frame320 = a320.copy((a320.width() - 320) / 2 + 2, (a320.height() - 240) / 2 + 2, 320, 240);
    }
    if (!buildEmbeddingBase(SMALL_BASE, 2) || !buildEmbeddingBase(LARGE_BASE, MANY)) {
        std::fprintf(stderr, "bench_face: could not build the embedding engine's image bases\n");
        return 1;
    }

    // Takes Google Benchmark's own options out of the arguments, such as a filter that runs only
    // some of the benchmarks.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    const bool allDone = AlternatingPair::printSummary();
    benchmark::Shutdown();

    const double lib = median(detectTimes.library), raw = median(detectTimes.raw);
    const double tLib = median(trainTimes.library), tRaw = median(trainTimes.raw), tDec = median(trainTimes.decode);
    // A benchmark that was filtered out or recorded no sample has a median of 0; the test skips
    // its lines and avoids dividing by zero.
    if (lib > 0 && raw > 0) {
        std::printf("\nRatios (medians; %d people x %d images, one 640 x 480 frame):\n", PEOPLE, IMAGES);
        // The verdict on 1.2 is only printed; the exit status comes from printSummary() alone.
        std::printf("  detectFace(320, 100) + recognizeFace / raw OpenCV   %6.3f  (%.2f ms / %.2f ms; target <= 1.2: %s)\n",
                    lib / raw, lib / 1e3, raw / 1e3, RunLength::verdict(lib / raw <= 1.2));
    }
    if (tLib > 0 && tRaw > 0) {
        std::printf("  trainRecognizer / raw LBPH train on decoded images  %6.3f  (%.2f ms / %.2f ms; no target)\n",
                    tLib / tRaw, tLib / 1e3, tRaw / 1e3);
        // With 900 ms in all, 300 for decoding and 500 for training, the rest is 100 ms. The three
        // medians are taken separately and can add up to more than the whole, so the rest is held
        // at 0 or above.
        std::printf("  training split: reading and decoding the %d files %.2f ms, LBPH train %.2f ms, rest %.2f ms\n",
                    PEOPLE * IMAGES, tDec / 1e3, tRaw / 1e3, std::max(0.0, tLib - tDec - tRaw) / 1e3);
    }
    // Leaves the temporary folder before its object is destroyed and removes it.
    QDir::setCurrent(previous);
    return allDone ? 0 : 1;
}
