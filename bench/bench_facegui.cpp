// The terminal's GUI thread while its face front works, with 1,000 enrolled
// people x 5 images: a GUI-thread timer ticking every 2 ms records how late
// each tick comes, and the longest lateness is the longest time the GUI
// thread was blocked. Measured while camera frames are recognised and while
// the 1,000 people are trained (frames still coming), each time next to the
// same timer and frames on a GUI thread with no face work (the machine's own
// lateness), alternating the two in one loop. Target: at most 16 ms (one
// screen frame). On a loaded machine the lateness also holds the time the
// GUI thread waited for a processor, so it also prints the GUI thread's own
// work between two ticks (its CPU time), which other processes cannot swell.
// For comparison it prints how long the same library calls block a thread
// that makes them itself, as the GUI thread did before.
#include "Face.h"
#include "FaceGeometry.h"
#include "KVB.h"
#include "Vultara.h"

#include "RunLength.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <ctime>
#include <vector>

#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

namespace {
const int PEOPLE = 1000;
const int IMAGES = 5;
const int TICK_MS = 2;
const int FRAME_MS = 40;       // a camera frame every 40 ms, faster than the terminal asks for them
const int RECOGNISE_MS = 2000; // how long frames are recognised per measurement
const double TARGET_MS = 16.0;
const char CASCADE[] = "frontalface-autogen.xml";

QImage frame320;  // a real face, 320 x 240, Format_RGB32

struct Side
{
    std::vector<double> worst;  // per measurement, ms
    std::vector<double> busy;   // per measurement: the most CPU time between two ticks, ms
    std::vector<double> lasted; // per measurement, ms
    int frames = 0;             // frames handed in
    int taken = 0;              // frames the face front took (the rest were dropped)
    int right = 0;              // frames recognised as one of face A's people
    int wrong = 0;              // frames recognised as anybody else, or with no single face
};
Side recogniseFront, recogniseIdle, trainFront, trainIdle;

// Why a measurement's work was not done right; empty while all is well.
std::string failure;

// The frame shows face A, enrolled as the people whose number is a multiple
// of 3: every result of the face front must be one face and one of them (or
// nobody, when the frame did not match closely enough).
void countResult(Side& side, int faces, int personId)
{
    if (faces == 1 && personId > 0 && personId % 3 == 0)
        ++side.right;
    else if (faces != 1 || personId != 0)
        ++side.wrong;
}


double maxOf(const std::vector<double>& v)
{
    return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

qint64 threadCpuNs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

QImage sourceFace(const char* name)
{
    return QImage(QStringLiteral(TEV_SOURCE_DIR "/tests/data/faces/") + name).convertToFormat(QImage::Format_RGB32);
}

// 1,000 people x 5 grey 40 x 60 crops of the three real faces, shifted and
// brightened per person, written straight into "pic" (the index is rebuilt
// by the training under measurement).
bool buildImageBase(cv::CascadeClassifier& cascade)
{
    std::vector<cv::Mat> greys;
    std::vector<cv::Rect> found;
    for (const char* name : {"face-a.png", "face-b.png", "face-c.png"}) {
        const QImage src = sourceFace(name);
        const QImage frame = src.copy((src.width() - 320) / 2, (src.height() - 240) / 2, 320, 240);
        cv::Mat grey, equalised;
        cv::cvtColor(KVB::QImageToCvMat(frame, true), grey, cv::COLOR_BGR2GRAY);
        cv::equalizeHist(grey, equalised);
        std::vector<cv::Rect> faces;
        cascade.detectMultiScale(equalised, faces, 1.1, 2, cv::CASCADE_SCALE_IMAGE, cv::Size(100, 100));
        if (faces.empty())
            return false;
        greys.push_back(grey);
        found.push_back(faces.front());
    }
    for (int p = 1; p <= PEOPLE; ++p) {
        const QString folder = QStringLiteral("pic/%1").arg(p);
        QDir().mkpath(folder);
        for (int i = 0; i < IMAGES; ++i) {
            const size_t s = size_t(p % 3);
            const cv::Rect shifted = found[s] + cv::Point((i % 5) - 2 + p % 4, (p / 4) % 3 - 1);
            cv::Mat crop = FaceGeometry::faceCrop(greys[s], shifted);
            crop.convertTo(crop, CV_8U, 1.0, double((p * 7 + i * 3) % 40) - 20);
            const QString file = QStringLiteral("%1/%2.jpg").arg(folder).arg(i + 1, 3, 10, QLatin1Char('0'));
            if (!KVB::cvMatToQImage(crop).save(file, "JPG"))
                return false;
        }
    }
    return true;
}

// Runs the event loop of the GUI thread with a 2 ms timer and a frame every
// FRAME_MS handed to the face front (none: the frames are only converted, as
// the controller does), until done() is emitted or, without it, for the given
// time. Gives the longest lateness of a tick in ms.
double watch(Face* face, Side& side, bool training, int durationMs)
{
    QEventLoop loop;
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 worst = 0;
    qint64 lastCpu = threadCpuNs();
    qint64 busy = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(TICK_MS);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        const qint64 cpu = threadCpuNs();
        worst = std::max(worst, now - last - qint64(TICK_MS) * 1000000);
        busy = std::max(busy, cpu - lastCpu);
        last = now;
        lastCpu = cpu;
    });
    QTimer frames;
    frames.setTimerType(Qt::PreciseTimer);
    frames.setInterval(FRAME_MS);
    QObject::connect(&frames, &QTimer::timeout, [&] {
        const QImage rgb = frame320.convertToFormat(QImage::Format_RGB32);
        ++side.frames;
        if (face && face->recognize(rgb))
            ++side.taken;
    });
    QMetaObject::Connection finished;
    QMetaObject::Connection results;
    if (face)
        results = QObject::connect(face, &Face::recognized, [&side](int faces, int personId) {
            countResult(side, faces, personId);
        });
    if (face && training) {
        finished = QObject::connect(face, &Face::trainingFinished, &loop, [&](bool trained) {
            if (!trained && failure.empty())
                failure = "the training under measurement failed";
            loop.quit();
        });
    } else {
        QTimer::singleShot(durationMs, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    }
    clock.start();
    tick.start();
    frames.start();
    if (face && training)
        face->train(true);
    loop.exec();
    const double lasted = clock.nsecsElapsed() / 1e6;
    tick.stop();
    frames.stop();
    QObject::disconnect(finished);
    // The frame still being worked on comes back before the next measurement.
    if (face) {
        QElapsedTimer wait;
        wait.start();
        while (face->pendingWork() > 0 && wait.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    QObject::disconnect(results);
    side.worst.push_back(std::max<qint64>(worst, 0) / 1e6);
    side.busy.push_back(busy / 1e6);
    side.lasted.push_back(lasted);
    return lasted;
}

Face* front = nullptr;
// A measurement's work checked: the front recognised face A (and nobody
// else), the idle side converted its frames.
bool checkSide(const Side& side, bool withFront, const char* what)
{
    bool ok = side.frames > 0;
    if (withFront)
        ok = ok && side.right > 0 && side.wrong == 0;
    if (!ok && failure.empty()) {
        failure = std::string(what) + ": frames " + std::to_string(side.frames) + ", recognised as face A "
                + std::to_string(side.right) + ", otherwise " + std::to_string(side.wrong);
    }
    return ok;
}

void BM_Recognise(benchmark::State& state)
{
    for (auto _ : state) {
        const double a = watch(front, recogniseFront, false, RECOGNISE_MS);
        const double b = watch(nullptr, recogniseIdle, false, RECOGNISE_MS);
        if (!checkSide(recogniseFront, true, "recognising") || !checkSide(recogniseIdle, false, "idle")) {
            state.SkipWithError(failure.c_str());
            break;
        }
        state.SetIterationTime((a + b) / 1e3);
    }
    state.counters["front_worst_ms"] = maxOf(recogniseFront.worst);
    state.counters["idle_worst_ms"] = maxOf(recogniseIdle.worst);
}

void BM_Train(benchmark::State& state)
{
    for (auto _ : state) {
        const double a = watch(front, trainFront, true, 0);
        const double b = watch(nullptr, trainIdle, true, int(a));
        // While training the front may drop every frame; what it did recognise must be face A.
        if (!failure.empty() || trainFront.wrong != 0 || !checkSide(trainIdle, false, "idle")) {
            if (failure.empty())
                failure = "training: a frame recognised as somebody else than face A";
            state.SkipWithError(failure.c_str());
            break;
        }
        state.SetIterationTime((a + b) / 1e3);
    }
    state.counters["front_worst_ms"] = maxOf(trainFront.worst);
    state.counters["idle_worst_ms"] = maxOf(trainIdle.worst);
}

void printLine(const char* what, const Side& front, const Side& idle)
{
    const double a = maxOf(front.worst);
    const double b = maxOf(idle.worst);
    std::printf("  %-44s %7.2f ms  (idle GUI thread %.2f ms, A/B %.2f; median %.2f ms; target <= %.0f ms: %s)\n",
                what, a, b, b > 0 ? a / b : 0.0, median(front.worst), TARGET_MS, RunLength::verdict(a <= TARGET_MS));
    std::printf("  %-44s %7.2f ms  (idle GUI thread %.2f ms)\n", "  of it the GUI thread's own work (CPU time)",
                maxOf(front.busy), maxOf(idle.busy));
}

} // namespace

BENCHMARK(BM_Recognise)->Unit(benchmark::kMillisecond)->UseManualTime()->Apply(RunLength::iterations<5>);
BENCHMARK(BM_Train)->Unit(benchmark::kMillisecond)->UseManualTime()->Apply(RunLength::iterations<3>);

int main(int argc, char** argv)
{
    if (qgetenv("QT_QPA_PLATFORM").isEmpty())
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));  // the library's progress lines
    QTemporaryDir dir;
    const QString previous = QDir::currentPath();
    QDir::setCurrent(dir.path());

    { Vultara writeCascade(QStringLiteral("haar.xml"), true, QStringLiteral("pic")); }
    cv::CascadeClassifier cascade(CASCADE);
    if (cascade.empty() || !buildImageBase(cascade)) {
        std::fprintf(stderr, "bench_facegui: could not build the image base\n");
        return 1;
    }
    const QImage a = sourceFace("face-a.png");
    frame320 = a.copy((a.width() - 320) / 2, (a.height() - 240) / 2, 320, 240);

    // The face front as the controller sets it up, trained once before the recognition.
    Face face;
    face.setMaxDetectSize(320);
    face.setMinFaceSize(100);
    face.setThreshold(25);
    bool trained = false;
    {
        QEventLoop loop;
        QObject::connect(&face, &Face::trainingFinished, &loop, [&](bool ok) {
            trained = ok;
            loop.quit();
        });
        face.train(true);
        loop.exec();
    }
    if (!trained) {
        std::fprintf(stderr, "bench_facegui: FAILED: the first training failed\n");
        return 1;
    }
    front = &face;

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    front = nullptr;

    // The same library calls made by the thread itself, as the GUI thread made them before.
    std::vector<double> recognise, train;
    {
        Vultara api(QStringLiteral("haar.xml"), true, QStringLiteral("pic"));
        api.setThreshold(25);
        QElapsedTimer t;
        for (int i = 0; i < 2; ++i) {
            t.start();
            api.trainRecognizer();
            train.push_back(t.nsecsElapsed() / 1e6);
        }
        for (int i = 0; i < 9; ++i) {
            t.start();
            if (api.detectFace(frame320, 320, 100) == 1)
                api.recognizeFace(frame320);
            recognise.push_back(t.nsecsElapsed() / 1e6);
        }
    }

    if (!failure.empty()) {
        std::printf("\nLongest GUI-thread block: FAILED (%s)\n", failure.c_str());
        QDir::setCurrent(previous);
        return 1;
    }
    std::printf("\nLongest GUI-thread block (a %d ms timer's worst lateness; %d people x %d images; A = face front, "
                "B = idle GUI thread, alternated):\n",
                TICK_MS, PEOPLE, IMAGES);
    printLine("while recognising frames", recogniseFront, recogniseIdle);
    printLine("while training 1,000 people (frames coming)", trainFront, trainIdle);
    std::printf("  frames taken by the face front: %d of %d while recognising, %d of %d while training "
                "(the others were dropped)\n",
                recogniseFront.taken, recogniseFront.frames, trainFront.taken, trainFront.frames);
    std::printf("  training took %.0f ms on the worker (median)\n", median(trainFront.lasted));
    std::printf("  for comparison, the calls made on the calling thread: detect + recognise one frame %.2f ms "
                "(median), training %.0f ms (median)\n",
                median(recognise), median(train));
    QDir::setCurrent(previous);
    return 0;
}
