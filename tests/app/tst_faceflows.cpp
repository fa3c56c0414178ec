// The face and QR identification flows, built alone: repeat counting,
// enrolment, the QR check against the real data database, the wiring of the
// start-up steps, and what the debug log keeps of a decoded text.
#include "Base.h"
#include "CamControl.h"
#include "CardReaderWindow.h"
#include "ClovekData.h"
#include "DataDBManager.h"
#include "Face.h"
#include "FileLog.h"
#include "Globals.h"
#include "MessageHandler.h"
#include "QrFrames.h"
#include "ScriptedCameraCapture.h"
#include "ScriptedFace.h"
#include "QrReader.h"
#include "ScriptedQrDecoder.h"
#include "TEVSettings.h"
#include "BaseTestEnv.h"
#include "FaceFlows.h"
#include "TerminalFolder.h"
#include "ZXingQrDecoder.h"
#include "ZxingCppQrDecoder.h"
#include "Verbosity.h"

#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QtTest>

#include <memory>

namespace {
// One reported signal: the index of the frame it came at, counted from 0 within one run(), and the
// signal's first argument. The face count or person label sits in value, so detection and
// recognition tests share the type.
struct Emission
{
    int frame;
    int value;
    bool operator==(const Emission& o) const { return frame == o.frame && value == o.value; }
};
} // namespace
// A test data column needs a type the meta-type system knows; addColumn() and QFETCH of these
// lists depend on this.
Q_DECLARE_METATYPE(QList<Emission>)
namespace QTest {
// QCOMPARE prints both lists through this when they differ, for example "1:1 2:1" for value 1 at
// frames 1 and 2. The text is a qstrdup() copy because QTest frees it with delete[].
template<>
char* toString(const QList<Emission>& list)
{
    QStringList items;
    for (const Emission& e : list)
        items << QStringLiteral("%1:%2").arg(e.frame).arg(e.value);
    return qstrdup(qPrintable(items.join(' ')));
}
} // namespace QTest

class TestFaceFlows : public QObject
{
    Q_OBJECT
private:
    // The unit alone on a fresh working folder with a scripted camera, face
    // front and QR decoder, and a real data database; no controller, no window.
    struct Flows : TerminalFolder
    {
        explicit Flows(const QByteArray& ini)
            : TerminalFolder(ini)
        {
            // Has to happen before wire() creates the CamControl, so that the scripted capture is
            // already the installed one.
            CameraCapture::setInstance(&capture);
        }
        ~Flows() override
        {
            // The unit goes first, as it was given raw pointers to the camera and the store. The
            // capture instance is cleared last but still in the body, because the capture member
            // is destroyed only after the body ends and no pointer to it may stay behind.
            flows.reset();
            delete camera;
            delete store;
            CameraCapture::setInstance(nullptr);
        }
        ScriptedCameraCapture capture;
        CamControl* camera = nullptr;
        DataDBManager* store = nullptr;
        std::unique_ptr<FaceFlows> flows;
        ScriptedFace* face = nullptr;
        ScriptedQrDecoder* qr = nullptr;
    };
    // The controller, started, for the wiring of its start-up steps.
    struct Started : BaseTestEnv
    {
        explicit Started(const QByteArray& ini)
            : BaseTestEnv(ini)
        {
            // Installed before createBase(), so the controller is built with the scripted camera
            // in place; the destructor undoes the two steps in reverse.
            CameraCapture::setInstance(&capture);
            createBase();
        }
        ~Started() override
        {
            deleteBase();
            CameraCapture::setInstance(nullptr);
        }
        ScriptedCameraCapture capture;
    };

    // Fills the raw pointers of Flows and must run before frames(), which uses flows, face and
    // camera without checking them for null.
    static void wire(Flows& f)
    {
        f.camera = new CamControl(true);
        f.camera->setPollPause(0);
        f.camera->setDeviceNo(0);
        f.store = new DataDBManager(DATA_DB_FILE, true);
        f.flows = std::make_unique<FaceFlows>(f.settings.get(), f.camera, f.store);
        // The tests connect the camera to the QR reader themselves.
        f.qr = new ScriptedQrDecoder;
        f.flows->setQrDecoder(f.qr);
        // Without this, a connection the unit made by itself would add to the one a QR test makes,
        // and one picture would reach checkQRcode twice. If there is no such connection,
        // disconnect() just returns false.
        QObject::disconnect(f.camera, &CamControl::imageReady, f.flows.get(), &FaceFlows::checkQRcode);
        f.face = new ScriptedFace(f.flows.get());
        f.flows->setFace(f.face);
    }
    // n frames, each one's result in before the next frame comes.
    static void frames(Flows& f, int n)
    {
        // The waits spin the event loop, which lets results from the worker be delivered here.
        // Because both the face work and the QR reader are idle before the next picture, no frame
        // is dropped as busy and scripted results line up with frame numbers. A wait that times
        // out returns from this helper, not from the calling test.
        for (int i = 0; i < n; ++i) {
            f.camera->updatePicture();
            QTRY_COMPARE(f.face->pendingWork(), 0);
            QTRY_VERIFY(!f.flows->qrReader()->isBusy());
        }
    }
    // Runs one frame at a time and notes at which frames the spy got a signal.
    static QList<Emission> run(Flows& f, QSignalSpy& spy, int n)
    {
        QList<Emission> got;
        for (int i = 0; i < n; ++i) {
            // Signals counted beyond this mark belong to frame i. Two signals in one frame would
            // give two entries with the same frame number, so a double report shows up in the
            // comparison.
            const int before = spy.count();
            frames(f, 1);
            for (int k = before; k < spy.count(); ++k)
                got << Emission{i, spy.at(k).at(0).toInt()};
        }
        return got;
    }

private slots:
    void initTestCase() { CardReaderWindow::registerQmlType(); }
    void detectionRepeats_data();
    void detectionRepeats();
    void recognitionRepeats_data();
    void recognitionRepeats();
    void recognitionNeedsFaceMode();
    void enrolmentBlocksRecognitionAndEmitsChanges();
    void applyRebuildsAndTrains();
    void framesWhileBusyAreDropped_data();
    void framesWhileBusyAreDropped();
    void resultOfAStoppedFlowIsIgnored();
    void removingFacesTrainsAgain();
    void unknownFaceIsRefusedOnceAfterASecond_data();
    void unknownFaceIsRefusedOnceAfterASecond();
    void unknownQrCodeIsRefusedOncePerCode();
    void qrTexts_data();
    void qrTexts();
    void debugLogNeverHoldsTheText();
    void realDecoderReadsQrencode_data();
    void realDecoderReadsQrencode();
    void startUpWiring_data();
    void startUpWiring();
};

// A run is a first frame with a value plus "repeat" more frames with the same value; after a
// report, another "repeat" equal frames report again. With repeat 2 the five ones at frames 0 to 4
// report at 2 and 4. The single 1 at frame 6 is too short, and the twos at 7 to 9 report at 9.
// Results 0 and -1 are not reported and break the run.
void TestFaceFlows::detectionRepeats_data()
{
    QTest::addColumn<int>("repeat");
    QTest::addColumn<QList<int>>("faces");
    QTest::addColumn<QList<Emission>>("emitted");
    const QList<int> faces{1, 1, 1, 1, 1, 0, 1, 2, 2, 2, -1, 2};
    QTest::newRow("repeat 0") << 0 << faces
                              << QList<Emission>{{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {6, 1}, {7, 2},
                                                 {8, 2}, {9, 2}, {11, 2}};
    QTest::newRow("repeat 1") << 1 << faces
                              << QList<Emission>{{1, 1}, {2, 1}, {3, 1}, {4, 1}, {8, 2}, {9, 2}};
    QTest::newRow("repeat 2") << 2 << faces << QList<Emission>{{2, 1}, {4, 1}, {9, 2}};
}

void TestFaceFlows::detectionRepeats()
{
    QFETCH(int, repeat);
    QFETCH(QList<int>, faces);
    QFETCH(QList<Emission>, emitted);
    Flows f(QByteArray("[face]\nrepeat=") + QByteArray::number(repeat) + "\n");
    wire(f);
    f.face->detectResults = faces;
    QSignalSpy spy(f.flows.get(), &FaceFlows::faceDetected);
    f.flows->startFaceDetect();
    f.flows->startFaceDetect();  // a second start connects nothing more
    QCOMPARE(run(f, spy, faces.size()), emitted);
    // Checked as well as the signals: a second connection from the repeated start would show here
    // as extra detections.
    QCOMPARE(f.face->detectCalls, faces.size());

    // After the stop, three more pictures must not reach the detector. The recognition count
    // covers the whole test, so detection alone never asks for a recognition.
    f.flows->stopFaceDetect();
    frames(f, 3);
    QCOMPARE(f.face->detectCalls, faces.size());
    QCOMPARE(f.face->recognizeCalls, 0);
}

// The eight labels go to the one-face frames 0, 1, 3, 4, 5, 7, 9 and 10. With repeat 1, label 12
// reports at frame 1, then at 3 across the two-face frame 2, then at 4. Label 0 at frame 5 breaks
// the run, so the 12 at frame 7 starts anew and is not reported; the 7 at frame 9 is reported at
// 10.
void TestFaceFlows::recognitionRepeats_data()
{
    QTest::addColumn<int>("repeat");
    QTest::addColumn<QList<int>>("faces");
    QTest::addColumn<QList<int>>("labels");   // one per one-face frame
    QTest::addColumn<QList<Emission>>("emitted");
    // Frames 2 and 6 hold two faces: they neither count nor break a run.
    const QList<int> faces{1, 1, 2, 1, 1, 1, 2, 1, 0, 1, 1};
    const QList<int> labels{12, 12, 12, 12, 0, 12, 7, 7};
    QTest::newRow("repeat 0") << 0 << faces << labels
                              << QList<Emission>{{0, 12}, {1, 12}, {3, 12}, {4, 12}, {7, 12}, {9, 7}, {10, 7}};
    QTest::newRow("repeat 1") << 1 << faces << labels << QList<Emission>{{1, 12}, {3, 12}, {4, 12}, {10, 7}};
    QTest::newRow("repeat 2") << 2 << faces << labels << QList<Emission>{{3, 12}};
}

void TestFaceFlows::recognitionRepeats()
{
    QFETCH(int, repeat);
    QFETCH(QList<int>, faces);
    QFETCH(QList<int>, labels);
    QFETCH(QList<Emission>, emitted);
    Flows f(QByteArray("[face]\nbioFace=true\ntreshold=31.5\nrepeat=") + QByteArray::number(repeat) + "\n");
    wire(f);
    f.face->detectResults = faces;
    f.face->recognizeResults = labels;
    QSignalSpy spy(f.flows.get(), &FaceFlows::faceRecognized);
    f.flows->startFaceRecognize();
    // The threshold is handed over when recognition starts and arrives later, hence the waiting
    // compare before the first frame is sent.
    QTRY_COMPARE(f.face->threshold, 31.5);
    QCOMPARE(run(f, spy, faces.size()), emitted);
    // Eight recognitions for eleven frames: those with no face or two faces stop after the
    // detection.
    QCOMPARE(f.face->recognizeCalls, labels.size());
}

// With bioFace off, starting recognition or enrolment must leave the face front untouched. The
// three counters are summed because a sum of zero means each is zero.
void TestFaceFlows::recognitionNeedsFaceMode()
{
    Flows f("[face]\nbioFace=false\nrepeat=0\n");
    wire(f);
    f.face->detectResults = {1};
    f.face->recognizeResults = {12};
    QSignalSpy spy(f.flows.get(), &FaceFlows::faceRecognized);
    f.flows->startFaceRecognize();
    f.flows->startFaceEnroll(12);
    frames(f, 3);
    QCOMPARE(f.face->detectCalls + f.face->recognizeCalls + f.face->enrollCalls, 0);
    QCOMPARE(spy.count(), 0);
    // Detection runs without it.
    QSignalSpy detected(f.flows.get(), &FaceFlows::faceDetected);
    f.flows->startFaceDetect();
    frames(f, 1);
    QCOMPARE(detected.count(), 1);
}

void TestFaceFlows::enrolmentBlocksRecognitionAndEmitsChanges()
{
    Flows f("[face]\nbioFace=true\nrepeat=0\n");
    wire(f);
    f.face->detectResults = {1};
    f.face->recognizeResults = {12};
    // Only a changed value is reported. The first two zeros equal the starting value, 1 and 2 are
    // reported, the second 2 is not. The -1 logs an error, sends no signal and does not count as a
    // change. The next 0 differs from the last reported 2 and is sent, and the final 0 is not,
    // which gives 1, 2, 0.
    f.face->enrollResults = {0, 0, 1, 2, 2, -1, 0, 0};
    QSignalSpy recognised(f.flows.get(), &FaceFlows::faceRecognized);
    QSignalSpy enrolled(f.flows.get(), &FaceFlows::faceEnrolled);
    f.flows->startFaceRecognize();
    f.flows->startFaceEnroll(12);
    f.flows->startFaceEnroll(99);  // already enrolling: ignored
    // Announced before the frames run, since QTest fails the test if an expected message never
    // comes. It stands for the single -1 in the script.
    QTest::ignoreMessage(QtCriticalMsg, "ERROR has occured in enrollFace!");
    frames(f, 8);
    QCOMPARE(f.face->enrollCalls, 8);
    QCOMPARE(f.face->lastEnrollId, 12);
    QCOMPARE(f.face->recognizeCalls, 0);
    QCOMPARE(f.face->detectCalls, 0);
    QCOMPARE(recognised.count(), 0);
    QList<uint> values;
    for (const auto& args : enrolled)
        values << args.at(0).toUInt();
    QCOMPARE(values, (QList<uint>{1, 2, 0}));

    // Recognition was started before the enrolment and only held back by it, so it goes on with
    // the next frame without a new start.
    f.flows->stopFaceEnroll();
    frames(f, 1);
    QCOMPARE(f.face->enrollCalls, 8);
    QCOMPARE(recognised.count(), 1);
    // The last reported value survives a new start: the same result is not reported again.
    f.face->enrollResults = {0};
    f.flows->startFaceEnroll(12);
    f.flows->stopFaceRecognize();
    frames(f, 2);
    QCOMPARE(enrolled.count(), 3);
}

void TestFaceFlows::applyRebuildsAndTrains()
{
    Flows f("[face]\nbioFace=true\n");
    wire(f);
    // Rebuilding the list and training run on the worker, so the counters are read once no work is
    // pending.
    f.flows->applyFaceEnroll();
    QTRY_COMPARE(f.face->pendingWork(), 0);
    QCOMPARE(f.face->csvCalls, 1);
    QCOMPARE(f.face->trainCalls, 1);
    f.face->trainResult = false;
    QTest::ignoreMessage(QtWarningMsg, "trainRecognizer FAILED!");
    f.flows->applyFaceEnroll();
    QTRY_COMPARE(f.face->pendingWork(), 0);
    QCOMPARE(f.face->trainCalls, 2);
}

void TestFaceFlows::framesWhileBusyAreDropped_data()
{
    QTest::addColumn<QString>("flow");
    QTest::newRow("detection") << "detect";
    QTest::newRow("recognition") << "recognize";
    QTest::newRow("enrolment") << "enrol";
}

// While the worker holds a frame, the flow's later frames are dropped, not
// queued; the GUI thread goes on meanwhile; once the result is in, the next
// frame is taken again.
void TestFaceFlows::framesWhileBusyAreDropped()
{
    QFETCH(QString, flow);
    Flows f("[face]\nbioFace=true\nrepeat=0\n");
    wire(f);
    f.face->detectResults = {1};
    f.face->recognizeResults = {12};
    f.face->enrollResults = {1, 2, 3};
    QSignalSpy detected(f.flows.get(), &FaceFlows::faceDetected);
    QSignalSpy recognised(f.flows.get(), &FaceFlows::faceRecognized);
    QSignalSpy enrolled(f.flows.get(), &FaceFlows::faceEnrolled);
    // A reference, because a QSignalSpy cannot be copied. All three spies exist in each row; this
    // one belongs to the flow under test.
    QSignalSpy& spy = flow == "detect" ? detected : flow == "recognize" ? recognised : enrolled;
    if (flow == "detect")
        f.flows->startFaceDetect();
    else if (flow == "recognize")
        f.flows->startFaceRecognize();
    else
        f.flows->startFaceEnroll(12);
    QTRY_COMPARE(f.face->pendingWork(), 0);  // the threshold of a recognition

    // Set only after the pending work has reached zero, so that the one job counted below is a
    // camera frame and not a start-up step.
    f.face->hold = true;
    for (int i = 0; i < 6; ++i)
        f.camera->updatePicture();
    // The worker has now really reached the gate with the first frame. The flag is atomic because
    // the worker's thread changes it. The pending count of 1 that follows shows the other five
    // frames were not queued behind it.
    QTRY_COMPARE(f.face->waiting.load(), 1);
    QCOMPARE(f.face->pendingWork(), 1);
    QVERIFY(spy.isEmpty());
    // Cleared before the gate opens, or the next piece of work would stop at the gate again.
    f.face->hold = false;
    f.face->gate.release();
    QTRY_COMPARE(spy.count(), 1);
    QCOMPARE(f.face->pendingWork(), 0);
    // Each flow starts a frame with either a detection or an enrolment, so the sum counts frames
    // taken whichever flow the row runs.
    QCOMPARE(f.face->detectCalls + f.face->enrollCalls, 1);

    frames(f, 1);
    QCOMPARE(spy.count(), 2);
    QCOMPARE(f.face->detectCalls + f.face->enrollCalls, 2);
    // The value 2 is the second entry of the script, so the dropped frames used up none of the
    // enrolment results.
    if (flow == "enrol")
        QCOMPARE(enrolled.last().at(0).toUInt(), 2u);
}

void TestFaceFlows::resultOfAStoppedFlowIsIgnored()
{
    Flows f("[face]\nbioFace=true\nrepeat=0\n");
    wire(f);
    f.face->detectResults = {1};
    f.face->recognizeResults = {12};
    QSignalSpy detected(f.flows.get(), &FaceFlows::faceDetected);
    QSignalSpy recognised(f.flows.get(), &FaceFlows::faceRecognized);
    f.flows->startFaceDetect();
    f.flows->startFaceRecognize();
    // Lets the recognition threshold through first; otherwise the wait for the gate could be about
    // that instead of the picture.
    QTRY_COMPARE(f.face->pendingWork(), 0);
    f.face->hold = true;
    f.camera->updatePicture();
    QTRY_COMPARE(f.face->waiting.load(), 1);
    // Both flows are stopped while the worker still holds the picture, so their results arrive at
    // flows that no longer run.
    f.flows->stopFaceDetect();
    f.flows->stopFaceRecognize();
    f.face->hold = false;
    // One release for each of the two flows that took the picture. The two detections counted
    // below show that the work did finish; it was just not reported.
    f.face->gate.release(2);
    QTRY_COMPARE(f.face->pendingWork(), 0);
    QCOMPARE(f.face->detectCalls, 2);
    QCOMPARE(detected.count(), 0);
    QCOMPARE(recognised.count(), 0);
}

void TestFaceFlows::removingFacesTrainsAgain()
{
    Flows f("[face]\nbioFace=true\n");
    wire(f);
    // Removing a person queues both the removal and a new training, as the trained data would
    // otherwise still include that person.
    f.flows->removeFacePerson(12);
    QTRY_COMPARE(f.face->pendingWork(), 0);
    QCOMPARE(f.face->removeCalls, 1);
    QCOMPARE(f.face->trainCalls, 1);
    f.face->trainResult = false;
    QTest::ignoreMessage(QtWarningMsg, "trainRecognizer FAILED!");
    f.flows->removeFacePerson(7);
    QTRY_COMPARE(f.face->pendingWork(), 0);
    QCOMPARE(f.face->trainCalls, 2);
    // Id 0 is turned down before any work is queued, so the pending count can be compared at once,
    // without waiting. The removal count stays at 2.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("not a person id"));
    f.flows->removeFacePerson(0);
    QCOMPARE(f.face->pendingWork(), 0);
    QCOMPARE(f.face->removeCalls, 2);
}

// Refusal needs exactly one face and label 0. Two faces are not refused even with label 0 in the
// script, since such a frame never gets to recognition.
void TestFaceFlows::unknownFaceIsRefusedOnceAfterASecond_data()
{
    QTest::addColumn<int>("faces");
    QTest::addColumn<int>("label");
    QTest::addColumn<bool>("refused");
    QTest::newRow("one face of nobody") << 1 << 0 << true;
    QTest::newRow("one known face") << 1 << 12 << false;
    QTest::newRow("two faces") << 2 << 0 << false;
    QTest::newRow("no face") << 0 << 0 << false;
}

// One face that is nobody's is refused once it stayed about a second, once
// for as long as it stays; it is refused again only after it left the view.
void TestFaceFlows::unknownFaceIsRefusedOnceAfterASecond()
{
    QFETCH(int, faces);
    QFETCH(int, label);
    QFETCH(bool, refused);
    Flows f("[face]\nbioFace=true\nrepeat=2\n");
    wire(f);
    f.face->detectResults = {faces};
    f.face->recognizeResults = {label};
    QSignalSpy spy(f.flows.get(), &FaceFlows::faceNotRecognized);
    f.flows->startFaceRecognize();
    // Started before the first picture, so the time measured here is never shorter than what the
    // unit measures itself, and the lower bound checked later holds. A row that expects a refusal
    // may take up to ten times the limit; the others are watched for twice the limit.
    QElapsedTimer inView;
    inView.start();
    int seen = 0;
    // Frames as they come from the camera, until the refusal or well past the second.
    while (spy.isEmpty() && inView.elapsed() < (refused ? 10 : 2) * FaceFlows::unknownFaceMs) {
        frames(f, 1);
        ++seen;
    }
    QCOMPARE(spy.count(), refused ? 1 : 0);
    if (!refused)
        return;
    QVERIFY2(inView.elapsed() >= FaceFlows::unknownFaceMs, qPrintable(QString::number(inView.elapsed())));
    // Time alone is not enough: the face must also have been seen in a minimum number of frames.
    QVERIFY(seen >= FaceFlows::unknownFaceFrames);
    // Still in view: not said again.
    const qint64 firstAfter = inView.elapsed();
    while (inView.elapsed() < firstAfter + 2 * FaceFlows::unknownFaceMs)
        frames(f, 1);
    QCOMPARE(spy.count(), 1);
    // The face leaves the view and comes back: said again, a second later.
    f.face->detectResults = {0};
    // A single frame without a face is enough to count as having left the view.
    frames(f, 1);
    f.face->detectResults = {1};
    // The second has to run anew from the return; time from the first stay must not count towards
    // it.
    QElapsedTimer back;
    back.start();
    while (spy.count() < 2 && back.elapsed() < 10 * FaceFlows::unknownFaceMs)
        frames(f, 1);
    QCOMPARE(spy.count(), 2);
    QVERIFY(back.elapsed() >= FaceFlows::unknownFaceMs);
}

// A QR code that identifies nobody is refused once while it is shown, however
// often it is read, also between reads of another code; a known code is
// never refused.
void TestFaceFlows::unknownQrCodeIsRefusedOncePerCode()
{
    Flows f("[global]\nauthMode=3\n");
    wire(f);
    ClovekData jan;
    jan.dochid = 12;
    jan.karta = "A1B2C3D4";
    jan.meno = "Jan";
    jan.priez = "Novy";
    QVERIFY(f.store->pridajCloveka(jan));
    connect(f.camera, &CamControl::imageReady, f.flows.get(), &FaceFlows::checkQRcode);
    // Refusals are expected at 0, 4 and 9, where each bad text first appears. The empty read at 2
    // does not make the unit forget FFFF0000, nor does EEEE0000 at 4 or the known card at 7 and 8,
    // so frames 3, 5 and 11 stay silent.
    f.qr->texts = QStringList{"FFFF0000", "FFFF0000", QString(), "FFFF0000", "EEEE0000", "FFFF0000",
                              "EEEE0000", "A1B2C3D4", "A1B2C3D4", "0~X~Y", "0~X~Y", "FFFF0000"};
    QSignalSpy refusals(f.flows.get(), &FaceFlows::qrCodeRefused);
    QSignalSpy read(f.flows.get(), &FaceFlows::qrCodeReaded);
    QList<int> refusedAt;
    for (int i = 0; i < f.qr->texts.size(); ++i) {
        const int before = refusals.count();
        frames(f, 1);
        if (refusals.count() > before)
            refusedAt << i;
    }
    QCOMPARE(refusedAt, (QList<int>{0, 4, 9}));
    // The known card is reported at each of its two reads; the once-only rule is for refusals.
    QCOMPARE(read.count(), 2);
}

// A text is either a card code, looked up in the database, or number~first~last, taken as it
// stands. Each row expects exactly one of the two signals, a read or a refusal.
void TestFaceFlows::qrTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("emits");
    QTest::addColumn<uint>("number");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("last");
    QTest::addColumn<bool>("refused");
    const QString jan = QString::fromUtf8("Ján");
    const QString stastny = QString::fromUtf8("Šťastný");
    QTest::newRow("card code") << "A1B2C3D4" << true << 12u << jan << stastny << false;
    QTest::newRow("card of nobody") << "FFFF0000" << false << 0u << "" << "" << true;
    QTest::newRow("card without attendance number") << "00C0FFEE" << false << 0u << "" << "" << true;
    // The quote has to stay part of the card code being looked up. No person has such a code, so
    // it is refused.
    QTest::newRow("quote in the text") << "A1B2C3D4' OR '1'='1" << false << 0u << "" << "" << true;
    QTest::newRow("number and names") << "12~X~Y" << true << 12u << "X" << "Y" << false;
    QTest::newRow("diacritics") << QString::fromUtf8("7~Ľudmila~Kráľová") << true << 7u
                                << QString::fromUtf8("Ľudmila") << QString::fromUtf8("Kráľová") << false;
    // Number 555 belongs to no stored person, yet it is reported with the names from the text
    // itself.
    QTest::newRow("number not looked up") << "555~A~B" << true << 555u << "A" << "B" << false;
    // Dropping the empty part leaves two parts, 12 and Y, where three are needed.
    QTest::newRow("empty part dropped") << "12~~Y" << false << 0u << "" << "" << true;
    QTest::newRow("zero") << "0~X~Y" << false << 0u << "" << "" << true;
    QTest::newRow("four parts") << "12~X~Y~Z" << false << 0u << "" << "" << true;
    QTest::newRow("not a number") << "x12~X~Y" << false << 0u << "" << "" << true;
    QTest::newRow("negative") << "-12~X~Y" << false << 0u << "" << "" << true;
}

void TestFaceFlows::qrTexts()
{
    QFETCH(QString, text);
    QFETCH(bool, emits);
    QFETCH(uint, number);
    QFETCH(QString, first);
    QFETCH(QString, last);
    QFETCH(bool, refused);
    Flows f("[global]\nauthMode=3\n");
    wire(f);
    ClovekData jan;
    jan.dochid = 12;
    jan.karta = "A1B2C3D4";
    jan.meno = QString::fromUtf8("Ján");
    jan.priez = QString::fromUtf8("Šťastný");
    jan.acc = true;
    QVERIFY(f.store->pridajCloveka(jan));
    // This person has a card but no attendance number set, which is the case of the "00C0FFEE"
    // row.
    ClovekData nobody;
    nobody.karta = "00C0FFEE";
    nobody.meno = "Bez";
    nobody.priez = "Cisla";
    QVERIFY(f.store->pridajCloveka(nobody));
    connect(f.camera, &CamControl::imageReady, f.flows.get(), &FaceFlows::checkQRcode);
    // The empty reads around the text stand for pictures without a code. They are decoded, giving
    // three calls, but lead to neither a read nor a refusal.
    f.qr->texts = QStringList{QString(), text, QString()};
    QSignalSpy spy(f.flows.get(), &FaceFlows::qrCodeReaded);
    QSignalSpy refusals(f.flows.get(), &FaceFlows::qrCodeRefused);
    frames(f, 3);
    QCOMPARE(f.qr->calls, 3);
    QCOMPARE(spy.count(), emits ? 1 : 0);
    QCOMPARE(refusals.count(), refused ? 1 : 0);
    // The argument checks need a first signal to exist; spy.at(0) on an empty spy would be out of
    // range.
    if (emits) {
        QCOMPARE(spy.at(0).at(0).toUInt(), number);
        QCOMPARE(spy.at(0).at(1).toString(), first);
        QCOMPARE(spy.at(0).at(2).toString(), last);
    }
}

void TestFaceFlows::debugLogNeverHoldsTheText()
{
    Flows f("[global]\nauthMode=3\n");
    wire(f);
    const QStringList texts{"A1B2C3D4E5", QString::fromUtf8("12~Ľudmila~Kráľová"), "SECRETCARD99"};
    connect(f.camera, &CamControl::imageReady, f.flows.get(), &FaceFlows::checkQRcode);
    f.qr->texts = texts;
    // The level is global, so it is kept and put back for the tests that follow.
    const unsigned level = debugLevel;
    Verbosity::apply(3);
    // The program's own handler is in place only while the frames run; afterwards QTest gets its
    // handler back, so its messages do not end up in the log file.
    const QtMessageHandler previous = qInstallMessageHandler(messageHandler);
    frames(f, texts.size());
    qInstallMessageHandler(previous);
    Verbosity::apply(level);
    const QString log = QString::fromUtf8(f.dir.readFile("tev-debug.log"));
    // Proves that the QR check did write to the log at this level. Without it, an empty log would
    // pass the searches below.
    QVERIFY2(log.contains("FaceFlows::checkQRcode():"), qPrintable(log));
    for (const QString& t : texts)
        QVERIFY2(!log.contains(t), qPrintable(log));
    // Also looks for parts of the texts: a line that cut SECRETCARD99 down to SECRETCARD would get
    // past the whole-text search.
    QVERIFY(!log.contains("SECRETCARD"));
    QVERIFY(!log.contains(QString::fromUtf8("Ľudmila")));
}

void TestFaceFlows::realDecoderReadsQrencode_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("card code") << "DF0D864870";
    QTest::newRow("number and names") << QString::fromUtf8("12~Ľubomír~Šťastný-Žilinský");
}

void TestFaceFlows::realDecoderReadsQrencode()
{
    QFETCH(QString, text);
    // The picture is made by the qrencode tool, so a null image means that the tool did not
    // deliver, not that the decoder failed.
    const QImage frame = QrFrames::frame(text);
    QVERIFY2(!frame.isNull(), "qrencode runs");
    QCOMPARE(frame.size(), QSize(320, 240));
    // ZXingQrDecoder is a different class from ZxingCppQrDecoder, which the start-up test expects
    // by default; the names are easy to mix up.
    ZXingQrDecoder decoder;
    QCOMPARE(decoder.decode(frame), text);
    // A picture without a code must give an empty text, which the QR check takes as nothing shown.
    QImage blank(320, 240, QImage::Format_RGB32);
    blank.fill(Qt::white);
    QCOMPARE(decoder.decode(blank), QString());
}

// The rows show authMode as bits: 2 turns on QR and 8 turns on face training. So 3 is 1+2 with QR
// only, 9 is 1+8 with training only, and 0x10A is 0x100+8+2 with both, the high bit changing
// nothing. Rows without engine lines give the defaults.
void TestFaceFlows::startUpWiring_data()
{
    QTest::addColumn<int>("authMode");
    QTest::addColumn<bool>("qr");
    QTest::addColumn<bool>("trains");
    QTest::addColumn<QByteArray>("engine");  // the [face] lines of the recognition engine
    QTest::addColumn<QString>("engineName");
    QTest::addColumn<double>("maxDistance");
    QTest::addColumn<double>("margin");
    QTest::newRow("list only") << 1 << false << false << QByteArray() << "auto" << 0.5 << 0.06;
    QTest::newRow("list and QR") << 3 << true << false << QByteArray("engine=lbph\n") << "lbph" << 0.5 << 0.06;
    QTest::newRow("list and face") << 9 << false << true << QByteArray("engine=embedding\nmaxDistance=0.45\nmargin=0.1\n")
                                   << "embedding" << 0.45 << 0.1;
    QTest::newRow("high bits ignored") << 0x10A << true << true << QByteArray() << "auto" << 0.5 << 0.06;
}

void TestFaceFlows::startUpWiring()
{
    QFETCH(int, authMode);
    QFETCH(bool, qr);
    QFETCH(bool, trains);
    QFETCH(QByteArray, engine);
    QFETCH(QString, engineName);
    QFETCH(double, maxDistance);
    QFETCH(double, margin);
    // The engine lines are appended last because [face] is the last section; placed elsewhere they
    // would fall under another one.
    Started f(QByteArray("[global]\nstayOnTop=false\nnetworking=false\nauthMode=") + QByteArray::number(authMode)
            + "\n[time]\nuseNTPH=false\n[face]\nbioFace=true\nmaxDetectSize=240\nminFaceSize=90\n" + engine);
    // Expected only in the rows that train, as an announced message that never comes fails the
    // test. It must stand before init(), which starts the training.
    if (trains)
        QTest::ignoreMessage(QtWarningMsg, "Face: recognizer not properly trained!");
    f.base->init();
    Base* b = f.base;
    QVERIFY(b->faceFlows()->face());
    // Training went to the worker in face mode only (and fails there: no
    // image base), after the engine settings: counted before anything here
    // lets a result come back.
    QCOMPARE(b->faceFlows()->face()->pendingWork(), trains ? 2 : 1);
    QCOMPARE(b->faceFlows()->face()->parent(), b);
    QCOMPARE(b->faceFlows()->face()->maxDetectSize(), 240u);
    QCOMPARE(b->faceFlows()->face()->minFaceSize(), 90u);
    QTRY_COMPARE(b->faceFlows()->face()->engine(), engineName); // taken on the worker
    QTRY_COMPARE(b->faceFlows()->face()->maxDistance(), maxDistance);
    QTRY_COMPARE(b->faceFlows()->face()->margin(), margin);
    QCOMPARE(b->faceFlows()->qrReader() != nullptr, qr);
    if (qr) // zxing-cpp unless "qr/decoder" says otherwise
        QVERIFY(qobject_cast<ZxingCppQrDecoder*>(b->faceFlows()->qrReader()->decoder()));
    QTRY_COMPARE(b->faceFlows()->face()->pendingWork(), 0);
    QVERIFY(!b->faceFlows()->face()->isRecReady());
    // checkQRcode listens to the camera exactly in QR mode.
    QCOMPARE(QObject::disconnect(f.engine().rootContext()->contextProperty("camCtrl").value<CamControl*>(), &CamControl::imageReady,
                                       b->faceFlows(), &FaceFlows::checkQRcode), qr);
}

// The moc include after this is needed because a Q_OBJECT class is defined in this source file and
// not in a header.
QTEST_MAIN(TestFaceFlows)
#include "tst_faceflows.moc"
