// Identification by face and by QR code end to end: the real back end, the
// real face library and QR decoder, the attendance screen in a real window,
// and the scripted camera showing real face pictures and qrencode codes.
#include "AttendanceTerminal.h"
#include "Base.h"
#include "CardKeys.h"
#include "CardReaderWindow.h"
#include "ClovekData.h"
#include "DataDBManager.h"
#include "FaceFrames.h"
#include "Globals.h"
#include "CiselnikyDBManager.h"
#include "Prerusenie.h"
#include "QrFrames.h"
#include "ScriptedCameraCapture.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QSqlQuery>
#include <QtTest>

using namespace FaceFrames;

namespace {
const QString JAN_KEYS = QStringLiteral("123456789012345");
const QString JAN_CARD = QStringLiteral("DF0D864870");
const QString PETER_CARD = QStringLiteral("FF0F");
// The refusals' sounds, in the terminal's language (Slovak here).
const QString FACE_REFUSAL = QStringLiteral(":/sounds/86_tvar_nebola_rozpoznana.wav");
const QString QR_REFUSAL = QStringLiteral(":/sounds/87_qr_kod_nebol_rozpoznany.wav");

ClovekData person(uint dochid, const QString& card, const QString& meno, const QString& priez)
{
    ClovekData c;
    c.dochid = dochid;
    c.karta = card;
    c.meno = meno;
    c.priez = priez;
    c.acc = true;
    return c;
}

// One terminal with people 12 (Ján Šťastný) and 7 (Peter Kráľ), one event
// kind, and the scripted camera showing the test's frames.
class Terminal : public AttendanceTerminal
{
public:
    explicit Terminal(const QByteArray& ini)
        : AttendanceTerminal("[global]\nstayOnTop=false\nnetworking=false\n"
                             "[time]\nuseNTPH=false\n[timeout]\ndefaultPrerus=30\n" + ini)
    {
        {
            DataDBManager data(DATA_DB_FILE, true);
            data.pridajCloveka(person(12, JAN_CARD, QString::fromUtf8("Ján"), QString::fromUtf8("Šťastný")));
            data.pridajCloveka(person(7, PETER_CARD, "Peter", QString::fromUtf8("Kráľ")));
            CiselnikyDBManager codeLists(CISDB_FILE, true);
            codeLists.syncPrerus(Prerusenie(1, QString::fromUtf8("Práca"), "P"));
        }
        show({blank()});
        CameraCapture::setInstance(&camera);
        start();
    }

    ~Terminal() override
    {
        // The controller goes first: it still holds the camera.
        delete base;
        base = nullptr;
        CameraCapture::setInstance(nullptr);
    }

    // The camera shows these frames in turn from now on.
    void show(const QList<QImage>& frames)
    {
        const QStringList files = writeFrames(frames, dir.filePath("frames"), QStringLiteral("f%1").arg(++shown));
        camera.setFrameFiles(files);
    }
    // Waits until the camera has delivered n more frames (each one analysed as it came).
    bool waitFrames(int n)
    {
        const int target = camera.framesDelivered() + n;
        return QTest::qWaitFor([&] { return camera.framesDelivered() >= target; }, 20000);
    }

    // Enrols the frames under the id through the controller's enrolment slots.
    bool enrol(const QList<QImage>& frames, uint id)
    {
        QSignalSpy enrolled(base->faceFlows(), &FaceFlows::faceEnrolled);
        show(frames);
        base->faceFlows()->startFaceEnroll(id);
        const bool done = QTest::qWaitFor(
                [&] { return !enrolled.isEmpty() && enrolled.last().at(0).toInt() >= frames.size(); }, 30000);
        base->faceFlows()->stopFaceEnroll();
        show({blank()});
        return done;
    }

    // (uid, photo file) of each recorded event.
    QList<QPair<uint, QString>> events()
    {
        QList<QPair<uint, QString>> list;
        QSqlQuery q(eventDatabase());
        q.exec("SELECT id, uid FROM prerusenia ORDER BY id");
        while (q.next())
            list << qMakePair(q.value(1).toUInt(), dir.filePath(eventPhotoPath(q.value(0).toUInt())));
        return list;
    }

    ScriptedCameraCapture camera;
    int shown = 0;
};

QList<QImage> trainingFrames(Person face)
{
    QList<QImage> frames;
    for (const Variant& v : trainingVariants())
        frames << frame(face, v);
    return frames;
}

QList<QImage> testFrames(Person face)
{
    QList<QImage> frames;
    for (const Variant& v : testVariants())
        frames << frame(face, v);
    return frames;
}

// Grey 40 x 60 crops that are no face, as the second person of an image base.
void writeSyntheticPerson(const QString& folder)
{
    QDir().mkpath(folder);
    for (int i = 0; i < 5; ++i) {
        QImage crop(40, 60, QImage::Format_Grayscale8);
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 40; ++x)
                crop.setPixel(x, y, qRgb((x * 6 + y * i) % 256, 0, 0));
        crop.save(QStringLiteral("%1/%2.jpg").arg(folder).arg(i + 1, 3, 10, QLatin1Char('0')));
    }
}
} // namespace

class TestFaceIdentification : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { CardReaderWindow::registerQmlType(); }
    void identification_data();
    void identification();
    void faceCheckBeforeEntryAndLeave_data();
    void faceCheckBeforeEntryAndLeave();
    void enrolRecogniseRejectRemove();
    void screenshots();
};

void TestFaceIdentification::identification_data()
{
    QTest::addColumn<int>("authMode");
    QTest::addColumn<QString>("base");    // "AB": A as 12, B as 99; "A+": A as 12 and a synthetic person
    QTest::addColumn<QString>("shown");   // "A", "B" or "qr:<text>"
    QTest::addColumn<uint>("identified"); // attendance number, 0 = nobody
    QTest::addColumn<QString>("refusal"); // the refusal's sound; empty: identified
    QTest::newRow("face A") << 9 << "AB" << "A" << 12u << "";
    QTest::newRow("face B: nobody in the list") << 9 << "AB" << "B" << 0u << FACE_REFUSAL;
    QTest::newRow("face not enrolled") << 9 << "A+" << "B" << 0u << FACE_REFUSAL;
    QTest::newRow("QR number and names") << 3 << "" << QString::fromUtf8("qr:12~Ján~Šťastný") << 12u << "";
    QTest::newRow("QR card code") << 3 << "" << "qr:" + PETER_CARD << 7u << "";
    QTest::newRow("QR names in other case") << 3 << "" << QString::fromUtf8("qr:12~ján~šťastný") << 0u << QR_REFUSAL;
    QTest::newRow("QR card code of nobody") << 3 << "" << "qr:00C0FFEE" << 0u << QR_REFUSAL;
}

void TestFaceIdentification::identification()
{
    QFETCH(int, authMode);
    QFETCH(QString, base);
    QFETCH(QString, shown);
    QFETCH(uint, identified);
    QFETCH(QString, refusal);

    Terminal t(QByteArray("[global]\nauthMode=") + QByteArray::number(authMode) + "\n[face]\nbioFace=true\n");
    QVERIFY(t.waitForScreen());
    QCOMPARE(t.state(), QString());
    QVERIFY(t.waitFrames(2));  // the idle screen's face flow has seen the camera

    if (base == "AB") {
        QVERIFY(t.enrol(trainingFrames(A), 12));
        QVERIFY(t.enrol(trainingFrames(B), 99));
    } else if (base == "A+") {
        QVERIFY(t.enrol(trainingFrames(A), 12));
        writeSyntheticPerson(t.dir.filePath("pic/2"));
    }
    if (!base.isEmpty())
        t.base->faceFlows()->applyFaceEnroll();

    t.played.clear();
    if (shown.startsWith("qr:")) {
        const QImage code = QrFrames::frame(shown.mid(3));
        QVERIFY(!code.isNull());
        t.show({code});
    } else {
        t.show(testFrames(shown == "A" ? A : B));
    }

    if (identified) {
        QTRY_COMPARE_WITH_TIMEOUT(t.state(), QString("inters"), 20000);
        QVERIFY(!t.played.contains(FACE_REFUSAL) && !t.played.contains(QR_REFUSAL));
        t.tap(t.item("kind_P"));
        QTRY_COMPARE(t.state(), QString("type"));
        QTRY_COMPARE(t.item("btnEntry")->property("state").toString(), QString());
        t.tap(t.item("btnEntry"));
        QTRY_COMPARE(t.state(), QString("check"));
        const auto events = t.events();
        QCOMPARE(events.size(), 1);
        QCOMPARE(events[0].first, t.uidOf(identified));
        QVERIFY2(!QImage(events[0].second).isNull(), "the event has its photo");
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(t.played.contains(refusal), 20000);
        QCOMPARE(t.state(), QString());
        QVERIFY(t.events().isEmpty());
    }

}

// Pictures of the idle camera panel showing a face and a QR code, in the
// build folder, for a person to look at.
void TestFaceIdentification::screenshots()
{
    Terminal t("[global]\nauthMode=11\n[face]\nbioFace=true\n");
    QVERIFY(t.waitForScreen());
    const QString out = QCoreApplication::applicationDirPath() + "/screens";
    QDir().mkpath(out);
    t.show({frame(A)});
    QVERIFY(t.waitFrames(3));
    t.waitForFrame();
    QVERIFY(t.grab().save(out + "/6-face-idle.png"));
    const QImage code = QrFrames::frame("0~nobody~here");  // a shape the terminal ignores
    QVERIFY(!code.isNull());
    t.show({code});
    QVERIFY(t.waitFrames(3));
    t.waitForFrame();
    QVERIFY(t.grab().save(out + "/7-qr-idle.png"));
    QCOMPARE(t.state(), QString());
}

void TestFaceIdentification::faceCheckBeforeEntryAndLeave_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<bool>("enrolled");  // face mode: A as 12, B as 99
    QTest::addColumn<QString>("before"); // shown while the buttons stay disabled: "B" or "blank"
    QTest::newRow("face identification: the identified person's face")
        << QByteArray("[global]\nauthMode=9\n[face]\nbioFace=true\ndetect=true\n") << true << "B";
    QTest::newRow("no face identification: any face")
        << QByteArray("[global]\nauthMode=5\n[face]\nbioFace=false\ndetect=true\n") << false << "blank";
}

void TestFaceIdentification::faceCheckBeforeEntryAndLeave()
{
    QFETCH(QByteArray, ini);
    QFETCH(bool, enrolled);
    QFETCH(QString, before);
    Terminal t(ini);
    QVERIFY(t.waitForScreen());
    if (enrolled) {
        QVERIFY(t.waitFrames(2));
        QVERIFY(t.enrol(trainingFrames(A), 12));
        QVERIFY(t.enrol(trainingFrames(B), 99));
        t.base->faceFlows()->applyFaceEnroll();
    }

    CardKeys::typeBadge(t.window, JAN_KEYS);
    QTRY_COMPARE(t.state(), QString("inters"));
    t.show(before == "B" ? testFrames(B) : QList<QImage>{blank()});
    t.tap(t.item("kind_P"));
    QTRY_COMPARE(t.state(), QString("type"));
    QVERIFY(t.waitFrames(12));
    QCOMPARE(t.item("btnEntry")->property("state").toString(), QString("disabled"));
    QCOMPARE(t.item("btnLeave")->property("state").toString(), QString("disabled"));

    t.show(testFrames(A));
    QTRY_COMPARE_WITH_TIMEOUT(t.item("btnEntry")->property("state").toString(), QString(), 20000);
    QCOMPARE(t.item("btnLeave")->property("state").toString(), QString());
    t.tap(t.item("btnLeave"));
    QTRY_COMPARE(t.state(), QString("check"));
    QCOMPARE(t.events().size(), 1);
    QCOMPARE(t.events()[0].first, t.uidOf(12));
}

// The life of a face base with the library's default engine and three
// clearly different people: A enrolled as 12 (Ján), C as 7 (Peter), B a
// stranger; later B is enrolled as 99 and 12 is removed.
void TestFaceIdentification::enrolRecogniseRejectRemove()
{
    Terminal t("[global]\nauthMode=9\n[face]\nbioFace=true\n");
    QVERIFY(t.waitForScreen());
    QVERIFY(t.waitFrames(2));
    QVERIFY(t.enrol(trainingFrames(A), 12));
    QVERIFY(t.enrol(trainingFrames(C), 7));
    t.base->faceFlows()->applyFaceEnroll();

    // Recognised: Peter's face picks Peter.
    t.played.clear();
    t.show(testFrames(C));
    QTRY_COMPARE_WITH_TIMEOUT(t.state(), QString("inters"), 20000);
    QVERIFY2(t.text("title").contains(QString::fromUtf8("Kráľ")), qPrintable(t.text("title")));
    t.tap(t.item("kind_P"));
    QTRY_COMPARE(t.state(), QString("type"));
    t.tap(t.item("btnEntry"));
    QTRY_COMPARE(t.state(), QString("check"));
    QCOMPARE(t.events().size(), 1);
    QCOMPARE(t.events()[0].first, t.uidOf(7));
    t.show({blank()});
    t.tap(t.item("btnOk"));
    QTRY_COMPARE(t.state(), QString());

    // A stranger is nobody: refused once the face stayed a while.
    t.played.clear();
    t.show(testFrames(B));
    QTRY_VERIFY_WITH_TIMEOUT(t.played.contains(FACE_REFUSAL), 20000);
    QCOMPARE(t.state(), QString());
    QCOMPARE(t.events().size(), 1);

    // The stranger enrolled as 99 (nobody in the list), then Ján's faces removed.
    QVERIFY(t.enrol(trainingFrames(B), 99));
    t.base->faceFlows()->applyFaceEnroll();
    t.base->faceFlows()->removeFacePerson(12);
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(t.dir.filePath("pic/12")), 20000);
    // Ján is a stranger now. (The stranger's refusal is tapped away first,
    // and the stranger walks away before Ján steps up: a face that stays is
    // refused once.)
    t.tap(t.item("messageBox"));
    QTRY_VERIFY(!t.item("messageBox")->isVisible());
    t.show({blank()});
    QVERIFY(t.waitFrames(3));
    t.played.clear();
    t.show(testFrames(A));
    QTRY_VERIFY_WITH_TIMEOUT(t.played.contains(FACE_REFUSAL), 20000);
    QCOMPARE(t.state(), QString());

    // The others are still known: Peter is Peter, 99 is recognised (and is nobody in the list).
    t.show(testFrames(C));
    QTRY_COMPARE_WITH_TIMEOUT(t.state(), QString("inters"), 20000);
    QVERIFY2(t.text("title").contains(QString::fromUtf8("Kráľ")), qPrintable(t.text("title")));
    t.tap(t.item("kind_P"));
    QTRY_COMPARE(t.state(), QString("type"));
    t.tap(t.item("btnLeave"));
    QTRY_COMPARE(t.state(), QString("check"));
    QCOMPARE(t.events().size(), 2);
    QCOMPARE(t.events()[1].first, t.uidOf(7));
    t.played.clear();
    t.show(testFrames(B));
    t.tap(t.item("btnOk"));
    QTRY_VERIFY_WITH_TIMEOUT(t.played.contains(FACE_REFUSAL), 20000);
    QCOMPARE(t.state(), QString());
    QCOMPARE(t.events().size(), 2);
}

QTEST_MAIN(TestFaceIdentification)
#include "tst_faceidentification.moc"
