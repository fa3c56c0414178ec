#include "AttendanceServerDouble.h"
#include "Base.h"
#include "BaseTestEnv.h"
#include "CiselnikyDBManager.h"
#include "CloudCipher.h"
#include "CloudProtocolHandler.h"
#include "DataDBManager.h"
#include "FakeClock.h"
#include "FakePowerControl.h"
#include "Globals.h"
#include "Kyvor.h"
#include "MysqlManager.h"
#include "SecretSettings.h"
#include "SystemClock.h"
#include "TEVSettings.h"
#include "TarbalThread.h"
#include "VersionInfo.h"
#include "Verbosity.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkReply>
#include <QProcess>
#include <QSignalSpy>
#include <QtTest>

namespace {
const QByteArray LOCAL_INI = "[global]\nterminalName=T1\n\n[proxy]\nhost=proxy.local\npass=s3cr3t-proxy\n";
const QString KEY = QStringLiteral("k-7-secret");
const QString SN = QStringLiteral("SN-0007");

QString decodeIni(const QString& data)
{
    return QString::fromLatin1(CloudCipher::fromTransport(data.toLatin1()));
}

} // namespace

// The controller's side of the cloud conversation, end to end against the
// cloud double's model over loopback, with real tev.ini, tev.db and data.db.
class TestBaseCloud : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void unknownItemsOnly();
    void itemInForceIsConfirmed();
    void twoItemsOneConfirmation();
    void iniPushKeepsProxyPassword();
    void batchInForceKeepsLocalSetting();
    void termReplyMovesServer();
    void repliesJudgedByMeasuredClock_data();
    void repliesJudgedByMeasuredClock();
    void rebootOnlyAfterDone();
    void rebootNotRunWithoutOk();
    void plainRepliesChangeNothing();
    void outgoingIniWithoutPassword();
    void secretSettingsStayOnTerminal();
    void errorRepliesLogNoRequestUrl();
    void changeDuringHeldPollSurvives();
    void updReply();
    void versionText_data();
    void versionText();
    void logs_data();
    void logs();
    void logsDuplicateEid();
    void logsFailingArchiver();
    void logsTempPathWithSpace();
    void quitDuringSlowArchiver();
    void replayedOrdersCarriedOutOnce_data();
    void replayedOrdersCarriedOutOnce();
    void replyStampKeptAcrossRestart();
    void termAskedAgainOnceClockCorrected();
    void termAskedAgainAfterServiceClockPutBack();
    void oldServerMoveRefusedUnderSkew();
    void cutOffOrdersFinishedAfterRestart_data();
    void cutOffOrdersFinishedAfterRestart();
    void logsWhoseUploadFailedRunAgain();

private:
    void startBase();
    void restartBase();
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
    mServer->cloud()->addTerminal(7, KEY, SN);
    mEnv->settings->setValue("kyvor/sstev", "127.0.0.1");
    mEnv->settings->setValue("kyvor/sstevPort", mServer->port());
    mEnv->settings->setValue("kyvor/pingEnabled", false);
    mEnv->settings->syncSettings();
    mPower = new FakePowerControl(false);

    {
        CiselnikyDBManager db(CISDB_FILE, true);
        TermData t;
        t.tid = 7;
        t.sn = SN;
        t.terminalKey = KEY;
        t.model = QStringLiteral("TEV-X");
        t.nazov = QStringLiteral("T1");
        QVERIFY(db.ulozTerminal(t));
    }
    startBase();
}

void TestBaseCloud::startBase()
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
    cloud()->mRequestTimeoutMs = 5000;
    cloud()->mTermRequested = true;
}

void TestBaseCloud::restartBase()
{
    mEnv->deleteBase();
    startBase();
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

void TestBaseCloud::unknownItemsOnly()
{
    mServer->cloud()->pushItem(1, QStringLiteral("color"), QStringLiteral("red"));
    mServer->cloud()->pushItem(2, QStringLiteral("NAZOV"), QStringLiteral("x"));
    const QByteArray iniBefore = mEnv->dir.readFile("tev.ini");
    poll();
    QCOMPARE(cloudRequests("sync", QString()).size(), 1);
    QCOMPARE(cloudRequests("done", "sync").size(), 0);
    QCOMPARE(mEnv->dir.readFile("tev.ini"), iniBefore);
}

void TestBaseCloud::itemInForceIsConfirmed()
{
    mServer->cloud()->pushItem(5, QStringLiteral("model"), QStringLiteral("TEV-X"));
    poll();
    QCOMPARE(mServer->cloud()->confirmedItems(), QStringList{"5"});
}

void TestBaseCloud::twoItemsOneConfirmation()
{
    mServer->cloud()->pushItem(11, QStringLiteral("model"), QStringLiteral("TEV-Y"));
    mServer->cloud()->pushItem(12, QStringLiteral("pn"), QStringLiteral("PN-1"));
    poll();
    const auto done = cloudRequests("done", "sync");
    QCOMPARE(done.size(), 1);
    QCOMPARE(done.first().params.value("data"), QStringLiteral("11|12"));
    CiselnikyDBManager db(CISDB_FILE, true);
    const TermData stored = db.nacitajTerminal();
    QCOMPARE(stored.model, QStringLiteral("TEV-Y"));
    QCOMPARE(stored.pn, QStringLiteral("PN-1"));
    QCOMPARE(stored.terminalKey, KEY);
}

void TestBaseCloud::iniPushKeepsProxyPassword()
{
    const QString pushed = QStringLiteral("[audio]\nvolume=77\n\n[global]\nterminalName=T1\n\n[proxy]\nhost=p2.local\n");
    mServer->cloud()->pushItem(21, QStringLiteral("ini"), pushed);
    poll();
    QCOMPARE(mServer->cloud()->confirmedItems(), QStringList{"21"});
    const QByteArray file = mEnv->dir.readFile("tev.ini");
    QVERIFY2(file.contains("volume=77"), file.constData());
    QVERIFY2(file.contains("pass=s3cr3t-proxy"), file.constData());
    QCOMPARE(mEnv->settings->value("audio/volume", 0).toInt(), 77);
    QCOMPARE(mEnv->settings->value("proxy/host", QString()).toString(), QStringLiteral("p2.local"));
    QCOMPARE(mEnv->settings->value("proxy/pass", QString()).toString(), QStringLiteral("s3cr3t-proxy"));
    const QFile::Permissions perms = QFile::permissions(mEnv->dir.filePath("tev.ini"));
    QVERIFY(perms & QFileDevice::ReadOwner);
    QCOMPARE(int(perms & 0x00FF), 0); // nothing for group and others
}

void TestBaseCloud::batchInForceKeepsLocalSetting()
{
    // The service pushes what it last got: the text without the password.
    const QString inForce = SecretSettings::strip(mEnv->base->mData.ini);
    mEnv->settings->setValue("audio/mute", true); // written locally, not in mData.ini
    mEnv->settings->syncSettings();
    mServer->cloud()->pushItem(31, QStringLiteral("ini"), inForce);
    mServer->cloud()->pushItem(32, QStringLiteral("model"), QStringLiteral("TEV-X"));
    poll();
    QCOMPARE(cloudRequests("done", "sync").size(), 1);
    QCOMPARE(mServer->cloud()->confirmedItems(), (QStringList{"31", "32"}));
    QVERIFY(mEnv->dir.readFile("tev.ini").contains("mute=true"));
    QCOMPARE(mEnv->settings->value("audio/mute", false).toBool(), true);
}

void TestBaseCloud::termReplyMovesServer()
{
    mEnv->settings->setValue("serverNQD/ip", "10.1.1.1");
    mEnv->settings->setValue("serverNQD/port", 7070);
    mEnv->settings->syncSettings();
    // The copy queued at start, before the service moves the terminal.
    mEnv->base->mData.ini = mEnv->base->record()->loadIni(true);
    mEnv->base->record()->queueIniForSync();
    cloud()->mTermRequested = false;
    mServer->cloud()->setSchema(QStringLiteral("10.9.8.7"), 8090, QStringLiteral("tok-1"));
    QSignalSpy finished(mEnv->base, &Base::kyvorReplyFinished);
    mEnv->base->doSyncKyvor();
    // The term reply, then the poll it starts at once.
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, 10000);
    QCOMPARE(cloudRequests("get", "term").size(), 1);
    QCOMPARE(cloudRequests("sync", QString()).size(), 1);
    QCOMPARE(mEnv->settings->value("serverNQD/ip", QString()).toString(), QStringLiteral("10.9.8.7"));
    QCOMPARE(mEnv->settings->value("serverNQD/port", 0).toInt(), 8090);
    QCOMPARE(mEnv->base->mData.token, QStringLiteral("tok-1"));
    CiselnikyDBManager db(CISDB_FILE, true);
    QCOMPARE(db.nacitajTerminal().token, QStringLiteral("tok-1"));
    // The settings copy the poll took back to the service shows the move.
    QString sentIni;
    for (const auto& item : mServer->cloud()->itemsReceived())
        if (item.field == QLatin1String("ini"))
            sentIni = decodeIni(item.data);
    QVERIFY2(sentIni.contains(QStringLiteral("\n[serverNQD]\nip=10.9.8.7\nport=8090\n")), qPrintable(sentIni));
    QVERIFY(!sentIni.contains(QStringLiteral("7070")));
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
    FakeClock clock(clockStatus);
    if (clockStatus != 0)
        QTest::ignoreMessage(QtWarningMsg, "Set system date FAILED with error: 1");
    cloud()->mTermTaken = true; // no term request again after the correction
    QVERIFY(QMetaObject::invokeMethod(mEnv->base->clock(), "currentNtphOffset", Q_ARG(qint32, 7200 * 1000), Q_ARG(bool, true)));
    SystemClock::setInstance(nullptr);
    QCOMPARE(clock.requested.size(), 1);

    // The fake clock leaves the machine's clock alone: once the setting
    // succeeded the terminal takes its clock as right, and a reply stamped
    // with the service's time is 2 hours ahead of it.
    mServer->cloud()->setStampShift(7200);
    mServer->cloud()->setSchema(QStringLiteral("10.9.8.7"), 8090, QStringLiteral("tok-2"));
    cloud()->mTermRequested = false;
    if (!acted)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Kyvor::httpReply\\(\\) - reply refused: ")));
    QSignalSpy finished(mEnv->base, &Base::kyvorReplyFinished);
    mEnv->base->doSyncKyvor();
    // Acted on, the term reply sets off a poll at once.
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), acted ? 2 : 1, 10000);
    QCOMPARE(mEnv->settings->value("serverNQD/ip", QString()).toString() == QLatin1String("10.9.8.7"), acted);
    QCOMPARE(mEnv->base->mData.token == QLatin1String("tok-2"), acted);
}

void TestBaseCloud::rebootOnlyAfterDone()
{
    mServer->cloud()->pushEvent(91, QStringLiteral("REBOOT"));
    QSignalSpy finished(mEnv->base, &Base::kyvorReplyFinished);
    mEnv->base->doSyncKyvor();
    QVERIFY(finished.wait(10000));
    mServer->cloud()->setMode(CloudProtocolHandler::Mode::Hold);
    QTRY_COMPARE_WITH_TIMEOUT(mServer->heldCount(), 1, 10000);
    // Confirmed, not yet answered: nothing runs.
    QCOMPARE(cloudRequests("done", "events").first().params.value("data"), QStringLiteral("91"));
    QCOMPARE(mEnv->base->cloudOrders()->mEventTypes.value(91), QStringLiteral("REBOOT"));
    QVERIFY(mPower->calls.isEmpty());
    QCOMPARE(mServer->releaseHeld(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(mPower->calls.size(), 1, 10000);
    QCOMPARE(mPower->calls.first().first, true);
    QVERIFY(!mEnv->base->cloudOrders()->mEventTypes.contains(91));
}

void TestBaseCloud::rebootNotRunWithoutOk()
{
    mServer->cloud()->pushEvent(92, QStringLiteral("REBOOT"));
    mServer->cloud()->setDoneResult(QStringLiteral("busy"));
    QTest::ignoreMessage(QtCriticalMsg, "Base::kyvorReply() - Done Events FAILURE!");
    poll();
    QCOMPARE(cloudRequests("done", "events").size(), 1);
    QCOMPARE(mEnv->base->cloudOrders()->mEventTypes.value(92), QStringLiteral("REBOOT"));
    QVERIFY(mPower->calls.isEmpty());
}

void TestBaseCloud::plainRepliesChangeNothing()
{
    mServer->cloud()->setMode(CloudProtocolHandler::Mode::Plain);
    mServer->cloud()->pushItem(41, QStringLiteral("ini"), QStringLiteral("[global]\nnetworking=false\n"));
    mServer->cloud()->pushItem(42, QStringLiteral("nazov"), QStringLiteral("Hijacked"));
    mServer->cloud()->pushEvent(43, QStringLiteral("REBOOT"));
    mServer->cloud()->setSchema(QStringLiteral("10.6.6.6"), 666, QStringLiteral("evil"));
    const QByteArray iniBefore = mEnv->dir.readFile("tev.ini");
    const QByteArray dbBefore = mEnv->dir.readFile("tev.db");
    QTest::ignoreMessage(QtWarningMsg, "Kyvor::httpReply() - plain reply ignored");
    poll();
    cloud()->mTermRequested = false;
    QTest::ignoreMessage(QtWarningMsg, "Kyvor::httpReply() - plain reply ignored");
    poll();
    QCOMPARE(mEnv->dir.readFile("tev.ini"), iniBefore);
    QCOMPARE(mEnv->dir.readFile("tev.db"), dbBefore);
    QCOMPARE(cloudRequests("done", "sync").size(), 0);
    QCOMPARE(cloudRequests("done", "events").size(), 0);
    QVERIFY(mEnv->base->cloudOrders()->mEventTypes.isEmpty());
    QCOMPARE(mEnv->base->mData.nazov, QStringLiteral("T1"));
    QVERIFY(mPower->calls.isEmpty());
}

void TestBaseCloud::outgoingIniWithoutPassword()
{
    mEnv->base->record()->queueIniForSync();
    poll();
    const auto items = mServer->cloud()->itemsReceived();
    QCOMPARE(items.size(), 1);
    QCOMPARE(items.first().field, QStringLiteral("ini"));
    const QString text = decodeIni(items.first().data);
    QCOMPARE(text, QString::fromLatin1(mEnv->dir.readFile("tev.ini")).remove(QStringLiteral("pass=s3cr3t-proxy\n")));
    QVERIFY(text.contains(QStringLiteral("host=proxy.local")));
    // Taken over by the service: nothing pending any more.
    QVERIFY(mEnv->made.store->loadSyncItems().isEmpty());
    for (const auto& r : mServer->requests())
        QVERIFY(!r.cloudText.contains(QStringLiteral("s3cr3t")) && !r.target.contains("s3cr3t"));
}

// Every secret setting written into tev.ini stays out of the copy the service
// gets, and a text the service pushes back leaves the local values in place.
void TestBaseCloud::secretSettingsStayOnTerminal()
{
    const QStringList secrets = TEVSettings::secretKeys();
    QVERIFY(secrets.contains(QStringLiteral("proxy/pass")));
    QVERIFY(secrets.contains(QStringLiteral("update/token")));
    QMap<QString, QString> values;
    for (int i = 0; i < secrets.size(); ++i) {
        values.insert(secrets.at(i), QStringLiteral("Secret-%1-value").arg(i));
        mEnv->settings->setValue(secrets.at(i), values.value(secrets.at(i)));
    }
    mEnv->settings->setValue("update/user", "technician");
    mEnv->settings->syncSettings();
    mEnv->base->mData.ini = mEnv->base->record()->loadIni(false);
    for (const QString& value : values)
        QVERIFY(mEnv->base->mData.ini.contains(value));
    mEnv->base->record()->queueIniForSync();
    poll();
    const auto items = mServer->cloud()->itemsReceived();
    QCOMPARE(items.size(), 1);
    const QString sent = decodeIni(items.first().data);
    QVERIFY2(sent.contains(QStringLiteral("user=technician")), qPrintable(sent));
    for (const QString& value : values)
        QVERIFY2(!sent.contains(value), qPrintable(sent));
    for (const auto& r : mServer->requests())
        for (const QString& value : values)
            QVERIFY(!r.cloudText.contains(value) && !r.target.contains(value.toLatin1()));

    // The service sends the text back changed, without the secrets: they stay.
    QString pushed = sent;
    pushed.replace(QStringLiteral("user=technician"), QStringLiteral("user=other"));
    mServer->cloud()->pushItem(51, QStringLiteral("ini"), pushed);
    poll();
    QCOMPARE(mServer->cloud()->confirmedItems(), QStringList{"51"});
    QCOMPARE(mEnv->settings->value("update/user", QString()).toString(), QStringLiteral("other"));
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        QCOMPARE(mEnv->settings->value(it.key(), QString()).toString(), it.value());
}

// An HTTP error names the service's address, never the request with its
// cipher text, in the client's and the controller's log lines.
void TestBaseCloud::errorRepliesLogNoRequestUrl()
{
    struct Captured {
        static void handler(QtMsgType, const QMessageLogContext&, const QString& text) { lines() << text; }
        static QStringList& lines()
        {
            static QStringList l;
            return l;
        }
    };
    mServer->cloud()->setMode(CloudProtocolHandler::Mode::Html404);
    Captured::lines().clear();
    const unsigned previousLevel = debugLevel;
    Verbosity::apply(2);
    const QtMessageHandler previous = qInstallMessageHandler(Captured::handler);
    poll();
    qInstallMessageHandler(previous);
    Verbosity::apply(previousLevel);
    const QString log = Captured::lines().join(QLatin1Char('\n'));
    const QString address = QStringLiteral("http://127.0.0.1:%1/").arg(mServer->port());
    QVERIFY2(log.contains(QStringLiteral("Base::kyvorReply() - ERROR [0] Error: Content Not Found (") + address
                          + QLatin1Char(')')),
             qPrintable(log));
    QVERIFY(!log.contains(QStringLiteral("q=")));
    const auto polls = cloudRequests("sync", QString());
    QCOMPARE(polls.size(), 1);
    QVERIFY(!log.contains(polls.first().q.mid(12, 16)));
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

void TestBaseCloud::logs_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("withFiles");
    QTest::addColumn<bool>("uploaded");
    QTest::addColumn<int>("busy");
    QTest::newRow("type 1: the log files") << 1 << true << true << 1;
    QTest::newRow("type 2: one day's archived logs") << 2 << true << true << 1;
    QTest::newRow("type 3: nothing") << 3 << true << false << 0;
    QTest::newRow("no matching file") << 1 << false << false << 1;
}

void TestBaseCloud::logs()
{
    QFETCH(int, type);
    QFETCH(bool, withFiles);
    QFETCH(bool, uploaded);
    QFETCH(int, busy);
    if (TarbalThread::archiverProgram().isEmpty())
        QSKIP("7za (p7zip-full) is not installed");
    QTemporaryDir tmp;
    qputenv("TMPDIR", tmp.path().toLocal8Bit());
    if (withFiles) {
        QVERIFY(mEnv->dir.writeFile("tev-debug.log", "debug line\n"));
        QVERIFY(mEnv->dir.writeFile("tev.log", "journal line\n"));
        QVERIFY(QDir(mEnv->dir.path()).mkpath("backup/logs/20261215"));
        QVERIFY(mEnv->dir.writeFile("backup/logs/20261215/logs_1.zip", "PK-day"));
    }
    QJsonObject data{{"type", type}};
    if (type == 2)
        data.insert("date", 20261215);
    mServer->cloud()->pushEvent(61, QStringLiteral("LOGS"), data);
    QSignalSpy start(mEnv->base, &Base::workingStart);
    QSignalSpy end(mEnv->base, &Base::workingEnd);
    if (!withFiles)
        QTest::ignoreMessage(QtCriticalMsg, "Base::tarbalFinished() - tarball not created!");
    QSignalSpy finished(mEnv->base, &Base::kyvorReplyFinished);
    mEnv->base->doSyncKyvor();
    // The poll, then the upload and its confirmation, or the failure report.
    QTRY_VERIFY_WITH_TIMEOUT(!cloudRequests("done", uploaded ? "events" : "events_failed").isEmpty(), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), uploaded ? 3 : 2, 10000);
    QCOMPARE(start.count(), busy);
    QCOMPARE(end.count(), busy);
    QCOMPARE(mServer->cloud()->uploads().size(), uploaded ? 1 : 0);
    if (uploaded) {
        const auto up = mServer->cloud()->uploads().first();
        QCOMPARE(up.eid, 61u);
        QVERIFY(up.fileName.startsWith("logs_7_" + QByteArray::number(type) + "_"));
        QVERIFY(up.data.startsWith("PK"));
        QCOMPARE(mServer->cloud()->confirmedEvents(), QList<uint>{61});
    } else {
        QCOMPARE(mServer->cloud()->failedEvents(), QList<uint>{61});
        // The reason is in tev.log; the report has the event id alone.
        QVERIFY(mEnv->dir.readFile("tev.log").contains("Cloud event 61 LOGS failed: "));
        QCOMPARE(cloudRequests("done", "events_failed").first().cloudText,
                 QStringLiteral("op=done&cmd=events_failed&data=61"));
    }
    QVERIFY(!mEnv->base->cloudOrders()->mEventTypes.contains(61));
    QVERIFY(mEnv->base->cloudOrders()->mTarballs.isEmpty());
    QCOMPARE(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    qunsetenv("TMPDIR");
}

void TestBaseCloud::logsDuplicateEid()
{
    if (TarbalThread::archiverProgram().isEmpty())
        QSKIP("7za (p7zip-full) is not installed");
    QTemporaryDir tmp;
    qputenv("TMPDIR", tmp.path().toLocal8Bit());
    writeArchiver("sleep 1\nexec 7za \"$@\"\n");
    QVERIFY(mEnv->dir.writeFile("tev.log", "journal line\n"));
    QSignalSpy start(mEnv->base, &Base::workingStart);
    QSignalSpy end(mEnv->base, &Base::workingEnd);
    mServer->cloud()->pushEvent(71, QStringLiteral("LOGS"), QJsonObject{{"type", 1}});
    mServer->cloud()->pushEvent(71, QStringLiteral("LOGS"), QJsonObject{{"type", 1}});
    QTest::ignoreMessage(QtWarningMsg, "Base::doKyvorEvent() - event 71 is already processing!");
    mEnv->base->doSyncKyvor();
    QTRY_VERIFY_WITH_TIMEOUT(!cloudRequests("done", "events").isEmpty(), 20000);
    QCOMPARE(start.count(), 1);
    QTRY_COMPARE(end.count(), 1);
    QCOMPARE(mServer->cloud()->uploads().size(), 1);
    QCOMPARE(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    qunsetenv("TMPDIR");
}

void TestBaseCloud::logsFailingArchiver()
{
    QTemporaryDir tmp;
    qputenv("TMPDIR", tmp.path().toLocal8Bit());
    // It leaves a partial archive behind before it fails.
    writeArchiver("echo partial > \"$4\"\nexit 2\n");
    QVERIFY(mEnv->dir.writeFile("tev.log", "journal line\n"));
    QSignalSpy end(mEnv->base, &Base::workingEnd);
    mServer->cloud()->pushEvent(72, QStringLiteral("LOGS"), QJsonObject{{"type", 1}});
    QTest::ignoreMessage(QtCriticalMsg, "Base::tarbalFinished() - tarball not created!");
    mEnv->base->doSyncKyvor();
    QTRY_COMPARE_WITH_TIMEOUT(mServer->cloud()->failedEvents(), QList<uint>{72}, 20000);
    QCOMPARE(end.count(), 1);
    QVERIFY(mServer->cloud()->uploads().isEmpty());
    QCOMPARE(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    qunsetenv("TMPDIR");
}

void TestBaseCloud::logsTempPathWithSpace()
{
    if (TarbalThread::archiverProgram().isEmpty())
        QSKIP("7za (p7zip-full) is not installed");
    QTemporaryDir tmp;
    const QString spaced = tmp.filePath("user name");
    QVERIFY(QDir().mkpath(spaced));
    qputenv("TMPDIR", spaced.toLocal8Bit());
    QVERIFY(mEnv->dir.writeFile("tev.log", "journal line\n"));
    mServer->cloud()->pushEvent(73, QStringLiteral("LOGS"), QJsonObject{{"type", 1}});
    mEnv->base->doSyncKyvor();
    QTRY_COMPARE_WITH_TIMEOUT(mServer->cloud()->confirmedEvents(), QList<uint>{73}, 20000);
    QCOMPARE(mServer->cloud()->uploads().size(), 1);
    QCOMPARE(QDir(spaced).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    qunsetenv("TMPDIR");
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

void TestBaseCloud::replayedOrdersCarriedOutOnce_data()
{
    QTest::addColumn<bool>("reboot");
    QTest::addColumn<bool>("restart");
    QTest::newRow("restart order played back") << true << false;
    QTest::newRow("restart order played back after a restart") << true << true;
    QTest::newRow("name push played back") << false << false;
    QTest::newRow("name push played back after a restart") << false << true;
}

// A relay answers a poll with the exact bytes of an earlier reply: what it
// brings was carried out already and is not carried out again.
void TestBaseCloud::replayedOrdersCarriedOutOnce()
{
    QFETCH(bool, reboot);
    QFETCH(bool, restart);
    if (reboot)
        mServer->cloud()->pushEvent(95, QStringLiteral("REBOOT"));
    else
        mServer->cloud()->pushItem(55, QStringLiteral("nazov"), QStringLiteral("Hala 2"));
    poll();
    if (reboot) {
        QTRY_COMPARE_WITH_TIMEOUT(mPower->calls.size(), 1, 10000);
    } else {
        QCOMPARE(mEnv->settings->value("global/terminalName").toString(), QStringLiteral("Hala 2"));
        QCOMPARE(mServer->cloud()->confirmedItems(), QStringList{"55"});
        // Renamed on the terminal since: a second push of the old one would undo that.
        mEnv->settings->setValue("global/terminalName", "Vchod");
    }
    const QByteArray captured = mServer->cloud()->answered("sync").last();
    if (restart)
        restartBase();

    // Its stamp passes, as one of the same second as the last reply taken
    // does: what it carries must not be carried out again all the same.
    cloud()->setLastReplyStamp(0);
    mServer->cloud()->playBackNext(captured);
    poll();
    if (reboot) {
        // Confirmed again (the service may not have had the first), never run again.
        QTRY_COMPARE_WITH_TIMEOUT(mServer->cloud()->confirmedEvents(), (QList<uint>{95, 95}), 10000);
        QCOMPARE(mPower->calls.size(), 1);
    } else {
        QCOMPARE(mServer->cloud()->confirmedItems(), (QStringList{"55", "55"}));
        QCOMPARE(mEnv->settings->value("global/terminalName").toString(), QStringLiteral("Vchod"));
    }
}

// The bar below which replies are refused outlives a restart: a reply taken
// before it cannot be played back after it.
void TestBaseCloud::replyStampKeptAcrossRestart()
{
    poll();
    const uint bar = cloud()->lastReplyStamp();
    QVERIFY(bar > 0);
    restartBase();
    QCOMPARE(cloud()->lastReplyStamp(), bar);

    mServer->cloud()->setStampShift(-30);
    mServer->cloud()->pushItem(57, QStringLiteral("nazov"), QStringLiteral("Stary"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Kyvor::httpReply\\(\\) - reply refused: older ")));
    poll();
    QCOMPARE(mEnv->settings->value("global/terminalName").toString(), QStringLiteral("T1"));
    QVERIFY(mServer->cloud()->confirmedItems().isEmpty());
}

// A terminal 20 minutes slow refuses its term reply; once the clock was
// measured against the attendance server it asks again, and takes it.
void TestBaseCloud::termAskedAgainOnceClockCorrected()
{
    FakeClock clock(1); // the clock may not be set: replies are judged with the offset
    mServer->cloud()->setStampShift(1200);
    mServer->cloud()->setSchema(QStringLiteral("10.9.8.7"), 8090, QStringLiteral("tok-3"));
    cloud()->mTermRequested = false;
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

// The service's clock ran 2 minutes ahead and was put back: its term reply
// is older than the last reply taken and refused. The next sync poll asks
// for it again, beside the poll, and so on until one is taken.
void TestBaseCloud::termAskedAgainAfterServiceClockPutBack()
{
    cloud()->setLastServiceStamp(uint(QDateTime::currentSecsSinceEpoch() + 120));
    mServer->cloud()->setSchema(QStringLiteral("10.9.8.7"), 8090, QStringLiteral("tok-4"));
    cloud()->mTermRequested = false;
    const QRegularExpression refused(QStringLiteral("^Kyvor::httpReply\\(\\) - reply refused: it carries no order ids"));
    QTest::ignoreMessage(QtWarningMsg, refused);
    poll();
    QCOMPARE(cloudRequests("get", "term").size(), 1);
    QVERIFY(mEnv->settings->value("serverNQD/ip", QString()).toString() != QLatin1String("10.9.8.7"));

    // Still behind its last stamp: refused again, the poll taken beside it.
    QTest::ignoreMessage(QtWarningMsg, refused);
    poll();
    QTRY_COMPARE_WITH_TIMEOUT(cloudRequests("get", "term").size(), 2, 10000);
    QCOMPARE(cloudRequests("sync", QString()).size(), 1);
    QVERIFY(mEnv->settings->value("serverNQD/ip", QString()).toString() != QLatin1String("10.9.8.7"));

    // Its clock has passed its last stamp.
    mServer->cloud()->setStampShift(121);
    poll();
    QTRY_COMPARE_WITH_TIMEOUT(mEnv->settings->value("serverNQD/ip", QString()).toString(), QStringLiteral("10.9.8.7"),
                              10000);
    QCOMPARE(cloudRequests("get", "term").size(), 3);
    QCOMPARE(mEnv->base->mData.token, QStringLiteral("tok-4"));
}

// The service runs 10 minutes ahead of the terminal. A server move it sent
// earlier, played back after a newer reply was taken, lies within the
// window and above the bar kept by the terminal's clock: it carries no order
// ids, so it is judged by the service's own stamps and refused.
void TestBaseCloud::oldServerMoveRefusedUnderSkew()
{
    mServer->cloud()->setStampShift(600);
    mServer->cloud()->setSchema(QStringLiteral("10.1.1.1"), 8091, QStringLiteral("tok-old"));
    cloud()->mTermRequested = false;
    QSignalSpy finished(mEnv->base, &Base::kyvorReplyFinished);
    mEnv->base->doSyncKyvor();
    // The term reply and the poll it starts.
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, 10000);
    QCOMPARE(mEnv->settings->value("serverNQD/ip").toString(), QStringLiteral("10.1.1.1"));
    const QByteArray oldMove = mServer->cloud()->answered("get", "term").last();
    const qint64 takenAt = QDateTime::currentSecsSinceEpoch();
    // Moved on since, and a newer reply taken a second later.
    mEnv->settings->setValue("serverNQD/ip", "10.2.2.2");
    QTRY_VERIFY_WITH_TIMEOUT(QDateTime::currentSecsSinceEpoch() > takenAt, 3000);
    poll();
    QVERIFY(cloud()->lastServiceStamp() > cloud()->lastReplyStamp());

    mServer->cloud()->playBackNext(oldMove);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
            "^Kyvor::httpReply\\(\\) - reply refused: it carries no order ids and is older than the last reply "
            "taken \\(by \\d+ s of the service's clock\\)")));
    poll();
    QCOMPARE(mEnv->settings->value("serverNQD/ip").toString(), QStringLiteral("10.2.2.2"));
    QVERIFY(mEnv->dir.readFile("tev.log").contains("Kyvor: reply refused: it carries no order ids"));

    // The service's bar outlives a restart.
    const uint service = cloud()->lastServiceStamp();
    restartBase();
    QCOMPARE(cloud()->lastServiceStamp(), service);
}

void TestBaseCloud::cutOffOrdersFinishedAfterRestart_data()
{
    QTest::addColumn<QString>("typ");
    QTest::addColumn<QString>("updateReport"); // an update report this start read
    QTest::addColumn<QString>("answer");       // "done" or the failure's reason
    QTest::newRow("INFO runs again") << "INFO" << "" << "done";
    QTest::newRow("UPDATE: cut short") << "UPDATE" << "" << "cut short by a restart";
    QTest::newRow("UPDATE: the update report says why")
            << "UPDATE" << "Nova verzia sa nespustila, vratena predchadzajuca: TEV 2 -> TEV 1 (t)"
            << "Nova verzia sa nespustila, vratena predchadzajuca: TEV 2 -> TEV 1 (t)";
    QTest::newRow("LOGS runs again") << "LOGS" << "" << "done";
}

// An order noted as taken by a run that was killed before it was answered
// comes again after the restart: it is finished then, and answered; once
// answered, a further copy gets the same answer and runs nothing.
void TestBaseCloud::cutOffOrdersFinishedAfterRestart()
{
    QFETCH(QString, typ);
    QFETCH(QString, updateReport);
    QFETCH(QString, answer);
    if (typ == QLatin1String("LOGS") && TarbalThread::archiverProgram().isEmpty())
        QSKIP("7za (p7zip-full) is not installed");
    QTemporaryDir tmp;
    qputenv("TMPDIR", tmp.path().toLocal8Bit());
    QVERIFY(mEnv->dir.writeFile("tev.log", "journal line\n"));
    // What the killed run left: the order noted, no answer.
    QCOMPARE(mEnv->made.store->takeCloudOrder("event", 517), DataDBManager::Taken::First);
    restartBase();
    mEnv->base->cloudOrders()->setUpdateResult(updateReport);
    mServer->cloud()->setRepeatOpenEvents(true);
    mServer->cloud()->pushEvent(517, typ, QJsonObject{{"type", 1}});
    poll();
    QTRY_VERIFY_WITH_TIMEOUT(mServer->cloud()->openEvents().isEmpty(), 20000);
    QCOMPARE(mServer->cloud()->answerCounts().value(517), 1);
    if (answer == QLatin1String("done")) {
        QCOMPARE(mServer->cloud()->confirmedEvents(), QList<uint>{517});
        QCOMPARE(mServer->cloud()->uploads().size(), typ == QLatin1String("LOGS") ? 1 : 0);
    } else {
        QCOMPARE(mServer->cloud()->failedEvents(), QList<uint>{517});
        // The reason is in tev.log; the report has the event id alone.
        QVERIFY(mEnv->dir.readFile("tev.log").contains("Cloud event 517 UPDATE failed: " + answer.toUtf8()));
        QCOMPARE(cloudRequests("done", "events_failed").first().cloudText,
                 QStringLiteral("op=done&cmd=events_failed&data=517"));
    }

    // Its answer lost: the order comes again and gets the same answer, with
    // nothing carried out again.
    mServer->cloud()->pushEvent(517, typ, QJsonObject{{"type", 1}});
    poll();
    QTRY_COMPARE_WITH_TIMEOUT(mServer->cloud()->answerCounts().value(517), 2, 10000);
    QCOMPARE(mServer->cloud()->uploads().size(), typ == QLatin1String("LOGS") ? 1 : 0);
    QCOMPARE(mServer->cloud()->confirmedEvents().size() + mServer->cloud()->failedEvents().size(), 2);
    QCOMPARE(mServer->cloud()->confirmedEvents().count(517) == 2, answer == QLatin1String("done"));
    qunsetenv("TMPDIR");
}

// A log upload that gets no answer leaves its order unfinished: it runs
// again when the service sends it again, and is answered once.
void TestBaseCloud::logsWhoseUploadFailedRunAgain()
{
    if (TarbalThread::archiverProgram().isEmpty())
        QSKIP("7za (p7zip-full) is not installed");
    QTemporaryDir tmp;
    qputenv("TMPDIR", tmp.path().toLocal8Bit());
    writeArchiver("sleep 1\nexec 7za \"$@\"\n");
    QVERIFY(mEnv->dir.writeFile("tev.log", "journal line\n"));
    mServer->cloud()->setRepeatOpenEvents(true);
    mServer->cloud()->pushEvent(76, QStringLiteral("LOGS"), QJsonObject{{"type", 1}});
    QSignalSpy failed(cloud(), &Kyvor::uploadFailed);
    poll();
    // The service fails while the archive is made.
    mServer->cloud()->setMode(CloudProtocolHandler::Mode::Error500);
    QVERIFY(failed.wait(20000));
    QCOMPARE(failed.first().first().toUInt(), 76u);
    QVERIFY(mServer->cloud()->answerCounts().isEmpty());
    mServer->cloud()->setMode(CloudProtocolHandler::Mode::Enciphered);
    poll();
    QTRY_VERIFY_WITH_TIMEOUT(mServer->cloud()->openEvents().isEmpty(), 20000);
    QCOMPARE(mServer->cloud()->uploads().size(), 2);
    QCOMPARE(mServer->cloud()->confirmedEvents(), QList<uint>{76});
    qunsetenv("TMPDIR");
}

QTEST_MAIN(TestBaseCloud)
#include "tst_basecloud.moc"
