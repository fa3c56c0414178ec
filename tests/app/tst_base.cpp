// The controller: life cycle, periodic-job schedule, settings changes, system
// information, reboot, quit and remote support.
#include "CardReaderWindow.h"
#include "Base.h"
#include "BaseTestEnv.h"
#include "Cron.h"
#include "FakePowerControl.h"
#include "Globals.h"
#include "Informator.h"
#include "SupportTool.h"
#include "TEVSettings.h"

#include <algorithm>

#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickWindow>
#include <QtTest>

namespace {
// Stands in for the support tool for as long as it lives: the constructor installs it as the
// shared instance and the destructor clears that instance again. Nothing is launched; open() only
// answers whether the path is an existing regular file, so a test picks success or failure by
// creating the file or not.
class RecordingSupportTool : public SupportTool
{
public:
    RecordingSupportTool() { SupportTool::setInstance(this); }
    ~RecordingSupportTool() override { SupportTool::setInstance(nullptr); }
    bool open(const QString& path) override
    {
        // Recorded before the check, so a failed attempt is in the list as well.
        opened << path;
        return QFileInfo(path).isFile();
    }
    QStringList opened;
};

// A controller on a settings file written by the test, in a fresh working directory.
struct Fixture : BaseTestEnv
{
    explicit Fixture(const QByteArray& ini = QByteArray())
        : BaseTestEnv(ini)
    {
        createBase();
    }
    // The journal's texts in file order, each cut after its " => ", so that a test can compare
    // whole entries without the varying prefix. The file is read anew on each call, so a list
    // taken earlier doesn't grow.
    QStringList journal() const
    {
        QStringList texts;
        for (const QString& l : QString::fromUtf8(dir.readFile("tev.log")).split('\n', Qt::SkipEmptyParts))
            texts << l.mid(l.indexOf(" => ") + 4);
        return texts;
    }
};
} // namespace

class TestBase : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { CardReaderWindow::registerQmlType(); } // the root window type, as main registers it
    void intervalsFromSettings_data();
    void intervalsFromSettings();
    void tickSurvivesAnyInterval();
    void settingsChangesReachTheTerminalRecord();
    void initShowsTheWindowAndQuitsWithinASecond();
    void windowNotOnTop();
    void hardwareInfoTexts_data();
    void hardwareInfoTexts();
    void usageFigures();
    void versionTexts();
    void rebootIsAnnouncedThenRequested();
    void refusedRebootKeepsRunning();
    void cameraRestartLimit_data();
    void cameraRestartLimit();
    void remoteSupport();

private:
    // Calls the slot by name through the meta-object, which works whatever the slot's C++ access
    // is. The argument must be a uint to match the slot's signature. A failed QVERIFY leaves only
    // this helper: the test is marked as failed, but the caller's loop goes on.
    static void callSlot(Base* b, const char* slot, uint n)
    {
        QVERIFY(QMetaObject::invokeMethod(b, slot, Q_ARG(uint, n)));
    }
};

void TestBase::intervalsFromSettings_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<uint>("kyvor");
    QTest::addColumn<uint>("parse");
    QTest::addColumn<uint>("proxy");
    QTest::addColumn<uint>("maintenance");
    QTest::newRow("defaults") << QByteArray() << 293u << 139u << 61u << 2u;
    // 10 and 20 both give 31, so small values are raised to a floor, while the 90 of the last row
    // is taken as it is.
    QTest::newRow("server poll minimum") << QByteArray("[serverNQD]\nsynInterval=10\n") << 293u << 139u << 31u << 2u;
    QTest::newRow("server poll 20") << QByteArray("[serverNQD]\nsynInterval=20\n") << 293u << 139u << 31u << 2u;
    QTest::newRow("parse minimum") << QByteArray("[global]\nHWinfoInterval=5\n") << 293u << 29u << 61u << 2u;
    // Zero doesn't fall to a minimum as 10 does above; it gives the default, 293 and 2.
    QTest::newRow("zero intervals") << QByteArray("[kyvor]\nsynInterval=0\n[timeout]\nmaintenaceLDB=0\n") << 293u << 139u << 61u << 2u;
    // A value that is not a number gives the default (and a journal line).
    QTest::newRow("not numbers") << QByteArray("[kyvor]\nsynInterval=x\n[timeout]\nmaintenaceLDB=y\n[serverNQD]\nsynInterval=z\n") << 293u << 139u << 61u << 2u;
    // HWinfoInterval is not set here, so the parse interval keeps its default of 139.
    QTest::newRow("set") << QByteArray("[kyvor]\nsynInterval=120\n[timeout]\nmaintenaceLDB=1\n[serverNQD]\nsynInterval=90\n") << 120u << 139u << 90u << 1u;
}

// init() is not called: the intervals must already be in place once the controller has been built.
void TestBase::intervalsFromSettings()
{
    QFETCH(QByteArray, ini);
    Fixture f(ini);
    QTEST(f.base->mKyvorInterval, "kyvor");
    QTEST(f.base->mParseInterval, "parse");
    QTEST(f.base->mProxyInterval, "proxy");
    QTEST(f.base->mMaintenanceInterval, "maintenance");
}

// Zero intervals must not stop the periodic slots. The loops check no result; the test passes when
// each slot is found by name and returns.
void TestBase::tickSurvivesAnyInterval()
{
    Fixture f("[kyvor]\nsynInterval=0\n[timeout]\nmaintenaceLDB=0\n[global]\nnetworking=false\n");
    // The same zero once more, now as a change at run time, which has to end in the default just
    // as the value read from the file does.
    f.settings->setValue("kyvor/synInterval", 0);
    QCOMPARE(f.base->mKyvorInterval, 293u);
    // 600 ticks go past two rounds of the 293 interval (586) and four of the 139 one (556), so
    // work due on a multiple of them gets its turn.
    for (uint s = 1; s <= 600; ++s)
        callSlot(f.base, "onCronSec", s);
    for (uint m = 1; m <= 10; ++m)
        callSlot(f.base, "onCronMin", m);
    for (uint h = 1; h <= 4; ++h)
        callSlot(f.base, "onCronHour", h);
}

// mData.syn counts the changes made to the record. The test compares it with its starting value,
// so what building the controller added to it doesn't matter.
void TestBase::settingsChangesReachTheTerminalRecord()
{
    Fixture f;
    Base* b = f.base;
    // Written straight into the record, so that the first network/ip setting below meets an equal
    // address.
    b->mData.ip = "192.168.1.20";
    const int syn = b->mData.syn;

    f.settings->setValue("global/terminalName", "Vratnica");
    QCOMPARE(b->mData.nazov, QString("Vratnica"));
    QCOMPARE(b->mData.syn, syn + 1);

    f.settings->setValue("network/ip", "192.168.1.20"); // the same address
    f.settings->setValue("network/ip", "");             // empty
    QCOMPARE(b->mData.syn, syn + 1);
    QCOMPARE(b->mData.ip, QString("192.168.1.20"));
    f.settings->setValue("network/ip", "192.168.1.21");
    QCOMPARE(b->mData.ip, QString("192.168.1.21"));
    QCOMPARE(b->mData.syn, syn + 2);

    // Switching networking off counts as a change of the record too, the third one here.
    f.settings->setValue("global/networking", false);
    QVERIFY(!b->isNetwork());
    QCOMPARE(b->mData.syn, syn + 3);

    // The poll interval takes effect at once but is not part of the record, so the counter stays
    // at syn + 3.
    f.settings->setValue("kyvor/synInterval", 60);
    QCOMPARE(b->mKyvorInterval, 60u);
    QCOMPARE(b->mData.syn, syn + 3);
}

void TestBase::initShowsTheWindowAndQuitsWithinASecond()
{
    Fixture f("[global]\nPIN=true\n");
    f.base->init();
    QCOMPARE(f.engine().rootObjects().size(), 1);
    auto* window = qobject_cast<QQuickWindow*>(f.engine().rootObjects().first());
    QVERIFY(window);
    QVERIFY(window->isVisible());
    QVERIFY(window->flags() & Qt::WindowStaysOnTopHint);
    QVERIFY(window->flags() & Qt::FramelessWindowHint);
    QVERIFY(f.base->mCron->isActive());
    QVERIFY(f.base->isPIN());
    QVERIFY(!f.base->isSchemaToken());
    QCOMPARE(f.engine().rootContext()->contextProperty("base").value<QObject*>(), f.base);

    f.base->init(); // a second call does nothing
    QCOMPARE(f.engine().rootObjects().size(), 1);

    // What follows init() comes from the event loop, each line in its own time
    // on a busy machine: the first frame, the data store's check in the
    // background and the attendance screen's people list.
    const QStringList lines{"Data database data.db checked", "First frame shown", "People in the list: 0"};
    // Reads the journal again on each try, because the lines are written while QTRY_VERIFY runs
    // the event loop.
    auto hasAll = [&f, &lines] {
        const QStringList j = f.journal();
        return std::all_of(lines.begin(), lines.end(), [&j](const QString& line) { return j.contains(line); });
    };
    QTRY_VERIFY_WITH_TIMEOUT(hasAll(), 30000);

    QElapsedTimer timer;
    timer.start();
    // Called before exec(), so the quit has to be a delayed one: a quit requested with no loop
    // running would be lost and exec() would not return. The lower bound of 900 ms checks the
    // delay, the upper one leaves room for a slow machine.
    f.base->doQuit();
    QCoreApplication::exec();
    QVERIFY2(timer.elapsed() >= 900 && timer.elapsed() < 6000, qPrintable(QString::number(timer.elapsed())));

    const QStringList j = f.journal();
    QCOMPARE(j.first(), QString("Base::init():"));
    // init() ends with the cron; after it come only the lines of the event
    // loop above.
    const int cron = j.indexOf(QString("Inicializujem Cron..."));
    // -1 would mean that the line is missing, and 0 is already taken by "Base::init():".
    QVERIFY(cron > 0);
    QStringList after = j.mid(cron + 1);
    // The event loop's lines come in no fixed order, so they are sorted before the comparison. The
    // expected list has to stay in alphabetical order for this to match. An extra line after the
    // cron's also fails the test.
    after.sort();
    QCOMPARE(after, lines);
}

// With stayOnTop off the window is an ordinary one: shown, with a frame and not maximized.
void TestBase::windowNotOnTop()
{
    Fixture f("[global]\nstayOnTop=false\n");
    f.base->init();
    auto* window = qobject_cast<QQuickWindow*>(f.engine().rootObjects().first());
    QVERIFY(window && window->isVisible());
    QVERIFY(!(window->flags() & Qt::FramelessWindowHint));
    QVERIFY(window->visibility() != QWindow::Maximized);
}

// -1 stands for a figure not measured yet and gives "?", with or without a card. "N/A" needs both
// a missing card and a measured 0. Terminal numbers are padded to three digits, longer ones stay
// whole, and keys are case sensitive, so "TID" gives an empty text.
void TestBase::hardwareInfoTexts_data()
{
    QTest::addColumn<int>("tid");
    QTest::addColumn<bool>("sdCard");
    QTest::addColumn<int>("sdu");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");
    QTest::newRow("tid 7") << 7 << false << -1 << "tid" << "007";
    QTest::newRow("tid 1234") << 1234 << false << -1 << "tid" << "1234";
    QTest::newRow("cpu unmeasured") << 0 << false << -1 << "cpu" << "?";
    QTest::newRow("sdc none unmeasured") << 0 << false << -1 << "sdc" << "?";
    QTest::newRow("sdc none 0") << 0 << false << 0 << "sdc" << "N/A";
    QTest::newRow("sdc present") << 0 << true << 42 << "sdc" << "42";
    QTest::newRow("sdc present unmeasured") << 0 << true << -1 << "sdc" << "?";
    QTest::newRow("unknown key") << 0 << false << -1 << "TID" << "";
}

void TestBase::hardwareInfoTexts()
{
    QFETCH(int, tid);
    QFETCH(bool, sdCard);
    QFETCH(int, sdu);
    QFETCH(QString, key);
    Fixture f;
    f.base->mData.tid = tid;
    f.base->mData.sdCard = sdCard;
    f.base->mData.sdu = sdu;
    QTEST(f.base->usage()->text(key), "expected");
}

void TestBase::usageFigures()
{
    Fixture f;
    f.base->init();
    Informator* info = f.base->mInformator;
    QSignalSpy changed(f.base->usage(), &UsageFigures::changed);
    QSignalSpy usage(info, SIGNAL(usageChanged(QString,uint)));
    QSignalSpy totals(info, SIGNAL(totalChanged(QString,uint)));

    // The arguments are the name, the total and the used amount. A total of 0 must not be divided
    // by: the percentage stays 0, yet both signals are still sent.
    QMetaObject::invokeMethod(info, "parsedData", Q_ARG(QString, "RAM"), Q_ARG(uint, 0), Q_ARG(uint, 5));
    QCOMPARE(usage.count(), 1);
    QCOMPARE(totals.count(), 1);
    QCOMPARE(f.base->mData.memu, 0);

    // Each sample shows at once, so the last one leaves 25. The flush then replaces it with the
    // mean of the samples since the previous flush: (10 + 20 + 25) / 3 = 18.3, kept as 18.
    for (uint used : {10u, 20u, 25u})
        QMetaObject::invokeMethod(info, "parsedData", Q_ARG(QString, "CPU"), Q_ARG(uint, 100), Q_ARG(uint, used));
    QCOMPARE(f.base->mData.cpuu, 25);
    f.base->cloudFlushUsages();
    QCOMPARE(f.base->mData.cpuu, 18);
    f.base->cloudFlushUsages(); // no new samples: the value stays
    QCOMPARE(f.base->mData.cpuu, 18);

    // 1 of 3 is 33.3 percent, kept as 33. The averaged 18 has no part in it.
    QMetaObject::invokeMethod(info, "parsedData", Q_ARG(QString, "CPU"), Q_ARG(uint, 3), Q_ARG(uint, 1));
    QCOMPARE(f.base->mData.cpuu, 33);

    // A sample for the card also marks the card as present and stores its total; 500 of 1000 gives
    // the text "50".
    QMetaObject::invokeMethod(info, "parsedData", Q_ARG(QString, "SDC"), Q_ARG(uint, 1000), Q_ARG(uint, 500));
    QVERIFY(f.base->mData.sdCard);
    QCOMPARE(f.base->mData.sdTotal, 1000);
    QCOMPARE(f.base->usage()->text("sdc"), QString("50"));
    QVERIFY(changed.count() >= 5);
}

void TestBase::versionTexts()
{
    Informator info("TEV");
    QVERIFY(QRegularExpression("^W1\\.9\\.0 \\(BUILD: \\d{8,}\\)$").match(info.appVer()).hasMatch());
    QCOMPARE(info.gitRev(), QString()); // the version file holds one line
    const uint now = uint(QDateTime::currentSecsSinceEpoch());
    // The unsigned difference wraps when the result is a second earlier, and the cast to int turns
    // that back into -1 for qAbs.
    QVERIFY(qAbs(int(info.parseBootTime() - now)) <= 1);
}

// With a reason given, the restart is written to the journal at once but requested only from the
// event loop, so the list of calls is still empty before exec().
void TestBase::rebootIsAnnouncedThenRequested()
{
    Fixture f;
    FakePowerControl power(true);
    f.base->doReboot("x");
    QVERIFY(f.journal().contains("Rebooting system (x).."));
    QVERIFY(power.calls.isEmpty());
    QElapsedTimer timer;
    timer.start();
    QCoreApplication::exec(); // the accepted restart quits the program a second later
    QCOMPARE(power.calls.size(), 1);
    QCOMPARE(power.calls.first(), qMakePair(true, true));
    // About 3 s until the request and 1 s more until the quit make 4 s; 3700 allows for timer
    // tolerance.
    QVERIFY2(timer.elapsed() >= 3700 && timer.elapsed() < 9000, qPrintable(QString::number(timer.elapsed())));
}

// Without a reason the request is made within the call itself, so it can be checked without
// running the event loop. The expected warning has to be registered before the call, and the test
// fails if it doesn't come.
void TestBase::refusedRebootKeepsRunning()
{
    Fixture f;
    FakePowerControl power(false);
    QTest::ignoreMessage(QtWarningMsg, "Base::doReboot() - systemShutdown() FAILED!");
    QMetaObject::invokeMethod(f.base, "doReboot");
    QCOMPARE(power.calls.size(), 1);
}

// The limit is reached by the restart with that number, and each later one announces again: with
// limit 3, five restarts announce at the 3rd, 4th and 5th, which makes 3. Without the setting
// there is no limit.
void TestBase::cameraRestartLimit_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<int>("calls");
    QTest::addColumn<int>("announcements");
    QTest::newRow("no limit") << QByteArray() << 5 << 0;
    QTest::newRow("limit 3, two restarts") << QByteArray("[global]\ncamRestartsLimit=3\n") << 2 << 0;
    QTest::newRow("limit 3, third restart") << QByteArray("[global]\ncamRestartsLimit=3\n") << 3 << 1;
    QTest::newRow("limit 3, every later one") << QByteArray("[global]\ncamRestartsLimit=3\n") << 5 << 3;
}

void TestBase::cameraRestartLimit()
{
    QFETCH(QByteArray, ini);
    QFETCH(int, calls);
    Fixture f(ini);
    FakePowerControl power;
    for (int i = 0; i < calls; ++i)
        QMetaObject::invokeMethod(f.base, "onCamRestart");
    QCOMPARE(f.base->mData.camRestarts, calls);
    // The reason carries its own "Rebooting (..).." and is set into the general text, hence the
    // doubled wording. count() matches whole entries, so this must equal the journal text exactly.
    const QString announcement = "Rebooting system (Rebooting (camera exceeded count of restarts)..)..";
    // Kept as an int because QTEST compares it with a column of exactly that type.
    const int announced = f.journal().count(announcement);
    QTEST(announced, "announcements");
    QVERIFY(power.calls.isEmpty()); // the restart itself comes 3 s later
}

void TestBase::remoteSupport()
{
    Fixture f;
    RecordingSupportTool tool;
    QVERIFY(!f.base->startSupport()); // the tool is missing: no quit
    // The path is made absolute from the working directory, and the attempt is recorded although
    // it failed.
    QCOMPARE(tool.opened, QStringList(QDir::current().absoluteFilePath("TeamViewerQS.exe")));

    // The content doesn't matter, since the recording tool only asks whether the file exists.
    f.dir.writeFile("TeamViewerQS.exe", "tool");
    QVERIFY(f.base->startSupport());
    QElapsedTimer timer;
    timer.start();
    QCoreApplication::exec(); // ends by the delayed quit
    // A successful start quits the program about 3 s later.
    QVERIFY2(timer.elapsed() >= 2800 && timer.elapsed() < 8000, qPrintable(QString::number(timer.elapsed())));
}

QTEST_MAIN(TestBase)
#include "tst_base.moc"
