// The face front over the real library: the work runs on the front's worker
// thread and comes back by signal, frames that come while one is worked on
// are dropped, training at start-up and readiness, and the detection
// parameters and index rebuild it adds.
#include "Face.h"
#include "FaceFrames.h"
#include "TestWorkDir.h"

#include <QDeadlineTimer>
#include <QtTest>

#include <functional>

using namespace FaceFrames;

namespace {
// The real front, noting on which thread the library is called.
class NotingFace : public Face
{
public:
    ~NotingFace() override { stopWorker(); }
    QThread* detectThread = nullptr;

protected:
    int detectFace(const QImage& frame, uint maxSide, uint minFace) override
    {
        detectThread = QThread::currentThread();
        return Face::detectFace(frame, maxSide, minFace);
    }
};

// The first argument of the one signal a call brings, or -99 when the frame
// was dropped or nothing came.
template<typename Signal>
int resultOf(Face& face, Signal signal, const std::function<bool()>& call, int argument = 0)
{
    QSignalSpy spy(&face, signal);
    if (!call())
        return -99;
    if (!spy.wait(20000) || spy.count() != 1)
        return -99;
    return spy.at(0).at(argument).toInt();
}

int detected(Face& face, const QImage& frame)
{
    return resultOf(face, &Face::detected, [&] { return face.detect(frame); });
}

int recognised(Face& face, const QImage& frame)
{
    return resultOf(face, &Face::recognized, [&] { return face.recognize(frame); }, 1);
}

int enrolled(Face& face, const QImage& frame, int id, bool rebuildIndex)
{
    return resultOf(face, &Face::enrolled, [&] { return face.enrol(frame, id, rebuildIndex); });
}

bool trained(Face& face, bool rebuildIndex)
{
    QSignalSpy spy(&face, &Face::trainingFinished);
    face.train(rebuildIndex);
    return spy.wait(20000) && spy.at(0).at(0).toBool();
}
} // namespace

class TestFace : public QObject
{
    Q_OBJECT
private:
    // Enrols the training frames of both faces (A as 12, B as 7) through the front.
    static void enrolBoth(Face& face)
    {
        face.setMinFaceSize(100);
        QCOMPARE(detected(face, frame(A)), 1);  // the library keeps the last minimum face size
        for (const Variant& v : trainingVariants()) {
            QVERIFY(enrolled(face, frame(A, v), 12, false) > 0);
            QVERIFY(enrolled(face, frame(B, v), 7, false) > 0);
        }
    }

private slots:
    void startValues();
    void workRunsOnTheWorkerThread();
    void settingsWaitForTheFirstWork();
    void framesWhileBusyAreDropped();
    void trainsOnTheWorkerAtStart();
    void trainedLibraryIsReadyWithoutTraining();
    void failedTrainingLeavesItNotReady();
    void detectionUsesItsParameters();
    void enrolmentRebuildsTheIndexOnlyWhenStored();
    void removedPersonIsNoLongerRecognised();
    void eventLoopRunsWhileManyPeopleTrain();
};

void TestFace::startValues()
{
    TestWorkDir dir;
    Face face;
    QCOMPARE(face.maxDetectSize(), 320u);
    QCOMPARE(face.minFaceSize(), 80u);
    QVERIFY(!face.isRecReady());
    QCOMPARE(face.pendingWork(), 0);
    for (Face::Kind kind : {Face::Detection, Face::Recognition, Face::Enrolment})
        QVERIFY(!face.isBusy(kind));
}

void TestFace::workRunsOnTheWorkerThread()
{
    TestWorkDir dir;
    NotingFace face;
    face.setMinFaceSize(100);
    QSignalSpy spy(&face, &Face::detected);
    QVERIFY(face.detect(frame(A)));
    QVERIFY(face.isBusy(Face::Detection));
    QVERIFY(spy.isEmpty());  // never before the call has returned
    QVERIFY(spy.wait(20000));
    QCOMPARE(spy.at(0).at(0).toInt(), 1);
    QVERIFY(face.detectThread);
    QVERIFY(face.detectThread != QThread::currentThread());
    QVERIFY(!face.isBusy(Face::Detection));
}

// The library is made by the first work, not by the settings: they are kept
// and given to it then, and the getters follow what it made of them.
void TestFace::settingsWaitForTheFirstWork()
{
    TestWorkDir dir;
    Face face;
    face.setEngine(QStringLiteral(" LBPH"), 0.4, 0.1);
    face.setThreshold(0);  // LBPH accepts nobody
    QTRY_COMPARE(face.pendingWork(), 0);
    QCOMPARE(face.engine(), QStringLiteral(" LBPH"));
    QCOMPARE(face.maxDistance(), 0.4);
    QCOMPARE(face.margin(), 0.1);
    // A made library writes out its cascade.
    QVERIFY(!QFile::exists(dir.filePath("frontalface-autogen.xml")));

    enrolBoth(face);
    QVERIFY(QFile::exists(dir.filePath("frontalface-autogen.xml")));
    QCOMPARE(face.engine(), QStringLiteral("lbph"));
    QCOMPARE(face.maxDistance(), 0.4);
    QCOMPARE(face.margin(), 0.1);
    QVERIFY(trained(face, true));
    QCOMPARE(recognised(face, frame(A, testVariants()[0])), 0);
    face.setThreshold(25);
    QCOMPARE(recognised(face, frame(A, testVariants()[0])), 12);
}

void TestFace::framesWhileBusyAreDropped()
{
    TestWorkDir dir;
    Face face;
    face.setMinFaceSize(100);
    QSignalSpy detections(&face, &Face::detected);
    QSignalSpy recognitions(&face, &Face::recognized);
    // Nothing comes back before the event loop runs: each kind takes its first frame only.
    QVERIFY(face.detect(frame(A)));
    QVERIFY(face.recognize(frame(B)));
    for (int i = 0; i < 10; ++i) {
        QVERIFY(!face.detect(frame(B)));
        QVERIFY(!face.recognize(frame(A)));
    }
    QCOMPARE(face.pendingWork(), 2);
    QTRY_COMPARE_WITH_TIMEOUT(face.pendingWork(), 0, 20000);
    QCOMPARE(detections.count(), 1);
    QCOMPARE(recognitions.count(), 1);
    QCOMPARE(recognitions.at(0).at(0).toInt(), 1);  // one face; nobody enrolled
    QCOMPARE(recognitions.at(0).at(1).toInt(), 0);
    QVERIFY(face.detect(frame(A)));
}

void TestFace::trainsOnTheWorkerAtStart()
{
    TestWorkDir dir;
    Face face;
    enrolBoth(face);
    QVERIFY(trained(face, true));  // writes the index
    Face fresh;                    // a new library instance: it needs training
    QSignalSpy ready(&fresh, &Face::recReadyStatusChanged);
    fresh.initRecognizer();
    QCOMPARE(ready.count(), 0);  // training runs on the worker
    QVERIFY(ready.wait(20000));
    QCOMPARE(ready.count(), 1);
    QCOMPARE(ready.at(0).at(0).toBool(), true);
    QVERIFY(fresh.isRecReady());
    fresh.setMinFaceSize(100);
    fresh.setThreshold(25);
    QCOMPARE(recognised(fresh, frame(B, testVariants()[0])), 7);
}

void TestFace::trainedLibraryIsReadyWithoutTraining()
{
    TestWorkDir dir;
    Face face;
    enrolBoth(face);
    QVERIFY(trained(face, true));
    // Training again now would fail and leave it not ready.
    QVERIFY(QFile::remove(dir.filePath("pic/imgbase.csv")));
    QSignalSpy ready(&face, &Face::recReadyStatusChanged);
    face.initRecognizer();
    QVERIFY(ready.wait(20000));
    QCOMPARE(ready.at(0).at(0).toBool(), true);
    face.initRecognizer();
    QTRY_COMPARE_WITH_TIMEOUT(face.pendingWork(), 0, 20000);
    QCOMPARE(ready.count(), 1);
}

void TestFace::failedTrainingLeavesItNotReady()
{
    TestWorkDir dir;
    Face face;
    QSignalSpy ready(&face, &Face::recReadyStatusChanged);
    QTest::ignoreMessage(QtWarningMsg, "Face: recognizer not properly trained!");
    face.initRecognizer();
    QTRY_COMPARE_WITH_TIMEOUT(face.pendingWork(), 0, 20000);  // trained (and failed: no image base)
    QVERIFY(!face.isRecReady());
    QCOMPARE(ready.count(), 0);
}

void TestFace::detectionUsesItsParameters()
{
    TestWorkDir dir;
    Face face;
    face.setMinFaceSize(100);
    QCOMPARE(detected(face, frame(A)), 1);
    face.setMinFaceSize(200);  // larger than the face
    QCOMPARE(detected(face, frame(A)), 0);
    face.setMinFaceSize(100);
    face.setMaxDetectSize(160);  // the face shrinks below the minimum
    QCOMPARE(detected(face, frame(A)), 0);
    face.setMaxDetectSize(320);
    QCOMPARE(detected(face, bothFaces()), 2);
    // A recognition only goes past detection for one face.
    QCOMPARE(resultOf(face, &Face::recognized, [&] { return face.recognize(bothFaces()); }), 2);
}

void TestFace::enrolmentRebuildsTheIndexOnlyWhenStored()
{
    TestWorkDir dir;
    Face face;
    face.setMinFaceSize(100);
    QCOMPARE(detected(face, frame(A)), 1);  // the library keeps the last minimum face size
    QCOMPARE(enrolled(face, blank(), 12, true), 0);
    QVERIFY(!QFile::exists(dir.filePath("pic/imgbase.csv")));
    QCOMPARE(enrolled(face, bothFaces(), 12, true), 0);
    QVERIFY(!QFile::exists(dir.filePath("pic/imgbase.csv")));
    QCOMPARE(enrolled(face, frame(A), 12, false), 1);
    QVERIFY(!QFile::exists(dir.filePath("pic/imgbase.csv")));
    QCOMPARE(enrolled(face, frame(A, trainingVariants()[1]), 12, true), 2);
    QCOMPARE(dir.readFile("pic/imgbase.csv").count('\n'), 2);
}

void TestFace::removedPersonIsNoLongerRecognised()
{
    TestWorkDir dir;
    Face face;
    enrolBoth(face);
    QVERIFY(trained(face, true));
    face.setThreshold(25);
    QCOMPARE(recognised(face, frame(A, testVariants()[0])), 12);
    QSignalSpy removed(&face, &Face::personRemoved);
    QSignalSpy training(&face, &Face::trainingFinished);
    face.removePerson(12);
    QTRY_COMPARE_WITH_TIMEOUT(face.pendingWork(), 0, 20000);
    QCOMPARE(removed.count(), 1);
    QCOMPARE(removed.at(0).at(0).toInt(), 12);
    QCOMPARE(removed.at(0).at(1).toBool(), true);
    QCOMPARE(training.count(), 1);  // trained again, whatever the engine makes of one person
    QVERIFY(!QFile::exists(dir.filePath("pic/12")));
    QVERIFY(!dir.readFile("pic/imgbase.csv").contains(";12"));
    for (const Variant& v : testVariants())
        QCOMPARE(recognised(face, frame(A, v)), 0);
    // Nobody of that number: reported, nothing trained.
    face.removePerson(12);
    QTRY_COMPARE_WITH_TIMEOUT(face.pendingWork(), 0, 20000);
    QCOMPARE(removed.count(), 2);
    QCOMPARE(removed.at(1).at(1).toBool(), false);
    QCOMPARE(training.count(), 1);
}

// 400 people: the GUI thread's timer keeps firing while they train, and
// frames handed in meanwhile are dropped, not queued behind the training.
void TestFace::eventLoopRunsWhileManyPeopleTrain()
{
    TestWorkDir dir;
    Face face;
    enrolBoth(face);
    const QStringList crops = QDir(dir.filePath("pic/12")).entryList(QDir::Files)
            + QDir(dir.filePath("pic/7")).entryList(QDir::Files);
    for (int person = 100; person < 500; ++person) {
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("pic/%1").arg(person))));
        for (int i = 0; i < 4; ++i) {
            const QString from = dir.filePath(QStringLiteral("pic/%1/%2").arg(person % 2 ? 12 : 7).arg(crops[(person + i) % 8]));
            QVERIFY(QFile::copy(from, dir.filePath(QStringLiteral("pic/%1/%2.jpg").arg(person).arg(i + 1))));
        }
    }
    int ticks = 0;
    QTimer tick;
    tick.setInterval(2);
    connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    QSignalSpy finished(&face, &Face::trainingFinished);
    QSignalSpy recognitions(&face, &Face::recognized);
    tick.start();
    face.train(true);
    int taken = 0;
    // Until the training ends, however long a busy machine takes for it.
    const QDeadlineTimer deadline(240000);
    while (finished.isEmpty() && !deadline.hasExpired()) {
        taken += face.recognize(frame(A)) ? 1 : 0;
        QTest::qWait(5);
    }
    QCOMPARE(finished.count(), 1);
    QVERIFY(finished.at(0).at(0).toBool());
    QVERIFY2(ticks >= 5, qPrintable(QString::number(ticks)));
    QCOMPARE(taken, 1);  // the rest came while the first waited behind the training
    QTRY_COMPARE_WITH_TIMEOUT(face.pendingWork(), 0, 20000);
    QCOMPARE(recognitions.count(), 1);
}

QTEST_MAIN(TestFace)
#include "tst_face.moc"
