#include "AttendanceServerDouble.h"
#include "Base.h"
#include "BaseTestEnv.h"
#include "CiselnikyDBManager.h"
#include "CloudProtocolHandler.h"
#include "CloudTerminal.h"
#include "DataDBManager.h"
#include "FakeClock.h"
#include "FakePowerControl.h"
#include "Globals.h"
#include "Kyvor.h"
#include "SystemClock.h"
#include "TEVSettings.h"
#include "VersionInfo.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QtTest>

namespace {
const QByteArray LOCAL_INI = "[global]\nterminalName=T1\n\n[proxy]\nhost=proxy.local\npass=s3cr3t-proxy\n";
const QString KEY = QStringLiteral("k-7-secret");
const QString SN = QStringLiteral("SN-0007");
} // namespace

// The controller's side of the cloud conversation, end to end against the
// cloud double's model over loopback, with real tev.ini, tev.db and data.db:
// what the controller wires to its units (the clock's corrections, the
// update offer, settings changed on the terminal, the restart an order asks
// for, its archivers on the way out). The orders themselves are the cloud
// orders' own test (tst_cloudorders).
class TestBaseCloud : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void repliesJudgedByMeasuredClock_data();
    void repliesJudgedByMeasuredClock();
    void changeDuringHeldPollSurvives();
    void updReply();
    void versionText_data();
    void versionText();
    void quitDuringSlowArchiver();
    void termAskedAgainOnceClockCorrected();
    void restartOrderRestartsTheTerminal();

private:
    // Builds the controller on the folder. contacted: its cloud client's
    // first poll is over (the term asked and taken, then a sync poll) and
    // the double's request log emptied; otherwise its first poll asks for
    // the term.
    void startBase(bool contacted = true);
    // One sync poll and everything it set off, until the double has no
    // more to answer.
    void poll();
    QList<AttendanceServerDouble::Request> cloudRequests(const QString& op, const QString& cmd) const;
    void writeArchiver(const QByteArray& script);
    Kyvor* cloud() const { return mEnv->made.cloud; }

    std::unique_ptr<BaseTestEnv> mEnv;
    AttendanceServerDouble* mServer = nullptr;
    FakePowerControl* mPower = nullptr;
};

void TestBaseCloud::init()
{
    mEnv = std::make_unique<BaseTestEnv>(LOCAL_INI);
    QVERIFY(mEnv->isValid());
    mServer = new AttendanceServerDouble;
    QVERIFY(mServer->listen());
    QVERIFY(enrolCloudTerminal(*mServer, *mEnv->settings, 7, KEY, SN));
    mPower = new FakePowerControl(false);
    startBase();
}

void TestBaseCloud::startBase(bool contacted)
{
    BaseParts parts;
    parts.engine = false;
    parts.journal = false;
    parts.stores = true;
    parts.server = true;
    parts.cloud = true;
    Base* base = mEnv->assembleBase(parts);
    QVERIFY(base->record()->load());
    base->mData.ini = base->record()->loadIni(false);
    if (!contacted)
        return;
    QSignalSpy finished(base, &Base::kyvorReplyFinished);
    base->doSyncKyvor();
    // The term answer, then the sync poll it sets off.
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(cloud()->findChildren<QNetworkReply*>().isEmpty(), 10000);
    mServer->clearRequests();
}

void TestBaseCloud::cleanup()
{
    mEnv->deleteBase();
    delete mPower;
    delete mServer;
    mEnv.reset();
}

void TestBaseCloud::poll()
{
    QSignalSpy finished(mEnv->base, &Base::kyvorReplyFinished);
    mEnv->base->doSyncKyvor();
    QVERIFY(finished.wait(10000));
    // Confirmations the reply set off: wait until no request of the client
    // is on its way any more.
    QTRY_VERIFY_WITH_TIMEOUT(cloud()->findChildren<QNetworkReply*>().isEmpty(), 10000);
}

QList<AttendanceServerDouble::Request> TestBaseCloud::cloudRequests(const QString& op, const QString& cmd) const
{
    QList<AttendanceServerDouble::Request> out;
    for (const auto& r : mServer->requests())
        if (r.cloud && r.op() == op && r.cmd() == cmd)
            out.append(r);
    return out;
}

void TestBaseCloud::repliesJudgedByMeasuredClock_data()
{
    QTest::addColumn<int>("clockStatus");
    QTest::addColumn<bool>("acted");
    QTest::newRow("clock could not be set: judged with the offset") << 1 << true;
    QTest::newRow("clock set: judged by the clock") << 0 << false;
}

// The attendance server finds the terminal's clock 2 hours slow; the cloud
// stamps its replies with the right time.
void TestBaseCloud::repliesJudgedByMeasuredClock()
{
    QFETCH(int, clockStatus);
    QFETCH(bool, acted);
    startBase(false); // the term not asked yet: the correction does not ask it
    FakeClock clock(clockStatus);
    if (clockStatus != 0)
        QTest::ignoreMessage(QtWarningMsg, "Set system date FAILED with error: 1");
    QVERIFY(QMetaObject::invokeMethod(mEnv->base->clock(), "currentNtphOffset", Q_ARG(qint32, 7200 * 1000), Q_ARG(bool, true)));
    SystemClock::setInstance(nullptr);
    QCOMPARE(clock.requested.size(), 1);

    // The fake clock leaves the machine's clock alone: once the setting
    // succeeded the terminal takes its clock as right, and a reply stamped
    // with the service's time is 2 hours ahead of it.
    mServer->cloud()->setStampShift(7200);
    mServer->cloud()->setSchema(QStringLiteral("10.9.8.7"), 8090, QStringLiteral("tok-2"));
    if (!acted)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Kyvor::httpReply\\(\\) - reply refused: ")));
    QSignalSpy finished(mEnv->base, &Base::kyvorReplyFinished);
    mEnv->base->doSyncKyvor();
    // Acted on, the term reply sets off a poll at once.
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), acted ? 2 : 1, 10000);
    QCOMPARE(mEnv->settings->value("serverNQD/ip", QString()).toString() == QLatin1String("10.9.8.7"), acted);
    QCOMPARE(mEnv->base->mData.token == QLatin1String("tok-2"), acted);
}

void TestBaseCloud::changeDuringHeldPollSurvives()
{
    mEnv->settings->setValue("global/terminalName", "First");
    mServer->cloud()->setMode(CloudProtocolHandler::Mode::Hold);
    QSignalSpy finished(mEnv->base, &Base::kyvorReplyFinished);
    mEnv->base->doSyncKyvor();
    QTRY_COMPARE_WITH_TIMEOUT(mServer->heldCount(), 1, 10000);
    // A change while the poll's reply is on its way, in the same second.
    mEnv->settings->setValue("global/terminalName", "Second");
    mServer->cloud()->setMode(CloudProtocolHandler::Mode::Enciphered);
    QCOMPARE(mServer->releaseHeld(), 1);
    QVERIFY(finished.wait(10000));
    auto pendingName = [this]() {
        for (const SyncItem& item : mEnv->made.store->loadSyncItems())
            if (item.field == QLatin1String("nazov"))
                return item.data.toString();
        return QString();
    };
    QCOMPARE(pendingName(), QStringLiteral("Second"));
    poll();
    QString sentName;
    for (const auto& item : mServer->cloud()->itemsReceived())
        if (item.field == QLatin1String("nazov"))
            sentName = item.data;
    QCOMPARE(sentName, QStringLiteral("Second"));
    QVERIFY(mEnv->made.store->loadSyncItems().isEmpty());
}

void TestBaseCloud::updReply()
{
    QSignalSpy offered(mEnv->base->handOver(), &UpdateHandOver::newVersionAvailable);
    mEnv->base->mData.model.clear();
    mServer->cloud()->setVersions({{"vid", 12}, {"typ", "tev"}, {"ver", "1.6.3"}, {"build", 2000}},
                                  {{"vid", 15}, {"typ", "tev"}, {"ver", "1.7.0"}, {"build", 2007},
                                   {"deps", QJsonArray{QJsonObject{{"vid", 3}, {"typ", "lib"}, {"ver", "2"}}, 5}}});
    QSignalSpy finished(mEnv->base, &Base::kyvorReplyFinished);
    mEnv->base->handOver()->checkForNewVersion();
    QVERIFY(finished.wait(10000));
    QCOMPARE(offered.count(), 1);
    QCOMPARE(offered.first().first().toString(), QStringLiteral("1.7.0 (2007)"));
    QCOMPARE(mEnv->base->handOver()->mCurrentVersion.vid, 12u);
    QCOMPARE(mEnv->base->handOver()->mUpdateVersion.deps.size(), 1);
    const auto upd = cloudRequests("get", "upd");
    QCOMPARE(upd.first().params.value("sw"), QStringLiteral("?"));
    QCOMPARE(upd.first().params.value("tid"), QStringLiteral("7"));

    // An offer without an id clears both records.
    mServer->cloud()->setVersions({{"vid", 12}, {"typ", "tev"}, {"ver", "1.6.3"}},
                                  {{"vid", 0}, {"typ", "tev"}, {"ver", "1.8.0"}});
    mEnv->base->handOver()->checkForNewVersion();
    QVERIFY(finished.wait(10000));
    QCOMPARE(offered.count(), 1);
    QCOMPARE(mEnv->base->handOver()->mCurrentVersion.vid, 0u);
    QVERIFY(mEnv->base->handOver()->mUpdateVersion.ver.isEmpty());
}

void TestBaseCloud::versionText_data()
{
    QTest::addColumn<uint>("build");
    QTest::addColumn<QString>("ver");
    QTest::addColumn<QString>("text");
    QTest::newRow("with build") << 2007u << "1.7.0" << "1.7.0 (2007)";
    QTest::newRow("without build") << 0u << "1.7.0" << "1.7.0";
    QTest::newRow("empty") << 0u << "" << "";
}

void TestBaseCloud::versionText()
{
    QFETCH(uint, build);
    QFETCH(QString, ver);
    VersionInfo v;
    v.ver = ver;
    v.build = build;
    QTEST(v.toString(), "text");
}

void TestBaseCloud::writeArchiver(const QByteArray& script)
{
    QVERIFY(mEnv->dir.writeFile("7za", "#!/bin/sh\n" + script));
    QVERIFY(QFile::setPermissions(mEnv->dir.filePath("7za"), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                                 | QFileDevice::ExeOwner));
}

void TestBaseCloud::quitDuringSlowArchiver()
{
    writeArchiver("echo $$ > 7za.pid\nexec sleep 60\n");
    QVERIFY(mEnv->dir.writeFile("tev.log", "journal line\n"));
    mServer->cloud()->pushEvent(74, QStringLiteral("LOGS"), QJsonObject{{"type", 1}});
    QSignalSpy start(mEnv->base, &Base::workingStart);
    mEnv->base->doSyncKyvor();
    QVERIFY(start.wait(10000));
    QTRY_VERIFY_WITH_TIMEOUT(!mEnv->dir.readFile("7za.pid").trimmed().isEmpty(), 10000);
    const QByteArray pid = mEnv->dir.readFile("7za.pid").trimmed();
    QVERIFY(QFile::exists("/proc/" + pid));
    delete mEnv->base;
    mEnv->base = nullptr;
    // The controller waited for its archiver, which killed 7za.
    QVERIFY(!QFile::exists("/proc/" + pid));
}

// A terminal 20 minutes slow refuses its term reply; once the clock was
// measured against the attendance server it asks again, and takes it.
void TestBaseCloud::termAskedAgainOnceClockCorrected()
{
    startBase(false); // a client that asks for the term first
    FakeClock clock(1); // the clock may not be set: replies are judged with the offset
    mServer->cloud()->setStampShift(1200);
    mServer->cloud()->setSchema(QStringLiteral("10.9.8.7"), 8090, QStringLiteral("tok-3"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Kyvor::httpReply\\(\\) - reply refused: its time")));
    QSignalSpy finished(mEnv->base, &Base::kyvorReplyFinished);
    mEnv->base->doSyncKyvor();
    QVERIFY(finished.wait(10000));
    QCOMPARE(cloudRequests("get", "term").size(), 1);
    QVERIFY(mEnv->settings->value("serverNQD/ip", QString()).toString() != QLatin1String("10.9.8.7"));

    QTest::ignoreMessage(QtWarningMsg, "Set system date FAILED with error: 1");
    QVERIFY(QMetaObject::invokeMethod(mEnv->base->clock(), "currentNtphOffset", Q_ARG(qint32, 1200 * 1000), Q_ARG(bool, true)));
    SystemClock::setInstance(nullptr);
    // The term reply, then the poll it starts.
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 3, 10000);
    QCOMPARE(cloudRequests("get", "term").size(), 2);
    QCOMPARE(mEnv->settings->value("serverNQD/ip", QString()).toString(), QStringLiteral("10.9.8.7"));
    QCOMPARE(mEnv->base->mData.token, QStringLiteral("tok-3"));
}

// A restart the service orders reaches the power control, as a restart,
// once the service has the confirmation.
void TestBaseCloud::restartOrderRestartsTheTerminal()
{
    mServer->cloud()->pushEvent(91, QStringLiteral("REBOOT"));
    poll();
    QTRY_COMPARE_WITH_TIMEOUT(mPower->calls.size(), 1, 10000);
    QCOMPARE(mPower->calls.first().first, true);
}

QTEST_MAIN(TestBaseCloud)
#include "tst_basecloud.moc"
