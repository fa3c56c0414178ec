// The face front over the real library: training from the event loop,
// readiness, and the detection parameters and index rebuild it adds.
#include "Face.h"
#include "FaceFrames.h"
#include "TestWorkDir.h"

#include <QtTest>

using namespace FaceFrames;

class TestFace : public QObject
{
    Q_OBJECT
private:
    // Enrols the training frames of both faces (A as 12, B as 7) through the front.
    static void enrolBoth(Face& face)
    {
        face.setMinFaceSize(100);
        QCOMPARE(face.detectFace(frame(A)), 1);  // the library keeps the last minimum face size
        for (const Variant& v : trainingVariants()) {
            QVERIFY(face.enrollFace(frame(A, v), 12, false) > 0);
            QVERIFY(face.enrollFace(frame(B, v), 7, false) > 0);
        }
        face.createCsv();
    }

private slots:
    void startValues();
    void trainsFromTheEventLoop();
    void trainedLibraryIsReadyAtOnce();
    void failedTrainingLeavesItNotReady();
    void detectionUsesItsParameters();
    void enrolmentRebuildsTheIndexOnlyWhenStored();
};

void TestFace::startValues()
{
    TestWorkDir dir;
    Face face;
    QCOMPARE(face.maxDetectSize(), 320u);
    QCOMPARE(face.minFaceSize(), 80u);
    QVERIFY(!face.isRecReady());
    QVERIFY(face.getNeedTrain());
    QCOMPARE(face.getThreshold(), 20.0);
    face.setThreshold(25);
    QCOMPARE(face.getThreshold(), 25.0);
}

void TestFace::trainsFromTheEventLoop()
{
    TestWorkDir dir;
    Face face;
    enrolBoth(face);
    QSignalSpy ready(&face, &Face::recReadyStatusChanged);
    face.initRecognizer();
    QCOMPARE(ready.count(), 0);  // training waits for the event loop
    QVERIFY(face.getNeedTrain());
    QVERIFY(ready.wait(10000));
    QCOMPARE(ready.count(), 1);
    QCOMPARE(ready.at(0).at(0).toBool(), true);
    QVERIFY(face.isRecReady());
    face.setThreshold(25);
    QCOMPARE(face.recognizeFace(frame(B, testVariants()[0])), 7);
}

void TestFace::trainedLibraryIsReadyAtOnce()
{
    TestWorkDir dir;
    Face face;
    enrolBoth(face);
    QVERIFY(face.trainRecognizer());
    QSignalSpy ready(&face, &Face::recReadyStatusChanged);
    face.initRecognizer();
    QCOMPARE(ready.count(), 1);
    QVERIFY(QMetaObject::invokeMethod(&face, "updateRecReadyStatus"));
    QVERIFY(QMetaObject::invokeMethod(&face, "updateRecReadyStatus"));
    bool done = false;
    QTimer::singleShot(0, [&] { done = true; });
    QTRY_VERIFY(done);
    QCOMPARE(ready.count(), 1);
}

void TestFace::failedTrainingLeavesItNotReady()
{
    TestWorkDir dir;
    Face face;
    QSignalSpy ready(&face, &Face::recReadyStatusChanged);
    QTest::ignoreMessage(QtWarningMsg, "Face: recognizer not properly trained!");
    face.initRecognizer();
    QTRY_VERIFY(!face.getNeedTrain());  // the queued training ran (and failed: no image base)
    QVERIFY(!face.isRecReady());
    QCOMPARE(ready.count(), 0);
}

void TestFace::detectionUsesItsParameters()
{
    TestWorkDir dir;
    Face face;
    face.setMinFaceSize(100);
    QCOMPARE(face.detectFace(frame(A)), 1);
    face.setMinFaceSize(200);  // larger than the face
    QCOMPARE(face.detectFace(frame(A)), 0);
    face.setMinFaceSize(100);
    face.setMaxDetectSize(160);  // the face shrinks below the minimum
    QCOMPARE(face.detectFace(frame(A)), 0);
    QCOMPARE(face.detectFace(QPixmap::fromImage(frame(A)), 320, 100), 1);
}

void TestFace::enrolmentRebuildsTheIndexOnlyWhenStored()
{
    TestWorkDir dir;
    Face face;
    face.setMinFaceSize(100);
    face.detectFace(frame(A));
    QCOMPARE(face.enrollFace(blank(), 12, true), 0);
    QVERIFY(!QFile::exists(dir.filePath("pic/imgbase.csv")));
    QCOMPARE(face.enrollFace(bothFaces(), 12, true), 0);
    QVERIFY(!QFile::exists(dir.filePath("pic/imgbase.csv")));
    QCOMPARE(face.enrollFace(frame(A), 12, false), 1);
    QVERIFY(!QFile::exists(dir.filePath("pic/imgbase.csv")));
    QCOMPARE(face.enrollFace(frame(A, trainingVariants()[1]), 12, true), 2);
    QCOMPARE(dir.readFile("pic/imgbase.csv").count('\n'), 2);
}

QTEST_MAIN(TestFace)
#include "tst_face.moc"
