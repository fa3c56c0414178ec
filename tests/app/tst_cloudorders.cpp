// The cloud orders built alone from their parts, as the controller builds
// them, with a real cloud client over loopback against the cloud service's
// stand-in and real tev.ini, tev.db and data.db: the items the service
// pushes, its remote events and its server moves, each kind by the rule of
// its row, also when a run was cut off and when an order comes again; the
// pending changes the polls carry; the replies refused or failed.
#include "AttendanceServerDouble.h"
#include "CiselnikyDBManager.h"
#include "CloudCipher.h"
#include "CloudHost.h"
#include "CloudOrders.h"
#include "CloudProtocolHandler.h"
#include "CloudTerminal.h"
#include "DataDBManager.h"
#include "Globals.h"
#include "Kyvor.h"
#include "MysqlManager.h"
#include "PinnedFile.h"
#include "SecretSettings.h"
#include "TEVSettings.h"
#include "TarbalThread.h"
#include "TermData.h"
#include "TermRecord.h"
#include "TerminalFolder.h"
#include "Verbosity.h"

#include <QJsonObject>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {
const QByteArray LOCAL_INI = "[global]\nterminalName=T1\n\n[proxy]\nhost=proxy.local\npass=s3cr3t-proxy\n";
const QString KEY = QStringLiteral("k-7-secret");
const QString SN = QStringLiteral("SN-0007");

QString decodeIni(const QString& data)
{
    return QString::fromLatin1(CloudCipher::fromTransport(data.toLatin1()));
}

// The cloud orders and the parts they are built from, made on the terminal
// folder as the controller makes them: tev.db with the terminal record,
// data.db, the attendance server's client, and the cloud client with this
// as its host.
struct Unit : CloudHost
{
    explicit Unit(TEVSettings* settings)
    {
        codeLists = new CiselnikyDBManager(CISDB_FILE, true);
        store = new DataDBManager(DATA_DB_FILE, true);
        server = new MysqlManager(nullptr, settings);
        server->loadSettings();
        record = std::make_unique<TermRecord>(data, settings, codeLists, store);
        loaded = record->load();
        data.ini = record->loadIni(false);
        cloud = new Kyvor(settings, this);
        orders = std::make_unique<CloudOrders>(settings, data, *record, store, server, cloud,
                                               QStringLiteral("backup"));
        orders->connectClient();
    }
    ~Unit() override
    {
        orders->waitForArchivers();
        delete cloud;
        orders.reset();
        record.reset();
        delete server;
        delete store;
        delete codeLists;
    }
    const TermData& cloudTermData() const override { return data; }
    void cloudFlushUsages() override {}
    QString cloudSyncItems() override { return orders->syncItems(); }

    TermData data;
    bool loaded = false;
    CiselnikyDBManager* codeLists = nullptr;
    DataDBManager* store = nullptr;
    MysqlManager* server = nullptr;
    Kyvor* cloud = nullptr;
    std::unique_ptr<TermRecord> record;
    std::unique_ptr<CloudOrders> orders;
};

// A text field of the terminal record by its name.
QString recordField(const TermData& data, const QString& field)
{
    static const QMap<QString, QString TermData::*> texts{
        {QStringLiteral("model"), &TermData::model}, {QStringLiteral("pn"), &TermData::pn},
        {QStringLiteral("sn"), &TermData::sn},       {QStringLiteral("pcn8v"), &TermData::pcn8v},
        {QStringLiteral("pcn8d"), &TermData::pcn8d}};
    if (field == QLatin1String("vid"))
        return QString::number(data.vid);
    return data.*texts.value(field);
}

void setRecordField(TermData& data, const QString& field, const QString& value)
{
    if (field == QLatin1String("vid"))
        data.vid = value.toInt();
    else if (field == QLatin1String("model"))
        data.model = value;
    else if (field == QLatin1String("pn"))
        data.pn = value;
    else if (field == QLatin1String("sn"))
        data.sn = value;
    else if (field == QLatin1String("pcn8v"))
        data.pcn8v = value;
    else if (field == QLatin1String("pcn8d"))
        data.pcn8d = value;
}
} // namespace

class TestCloudOrders : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void everyOrderKind_data();
    void everyOrderKind();
    void pushedItemsTakenAndConfirmed();
    void pushConfirmedOnlyOnceInForce_data();
    void pushConfirmedOnlyOnceInForce();
    void unknownItemsOnly();
    void itemInForceIsConfirmed();
    void twoItemsOneConfirmation();
    void iniPushKeepsProxyPassword();
    void batchInForceKeepsLocalSetting();
    void termReplyMovesServer();
    void rebootOnlyAfterDone();
    void rebootNotRunWithoutOk();
    void plainRepliesChangeNothing();
    void outgoingIniWithoutPassword();
    void secretSettingsStayOnTerminal();
    void errorRepliesLogNoRequestUrl();
    void logs_data();
    void logs();
    void logsDuplicateEid();
    void logsFailingArchiver();
    void logsTempPathWithSpace();
    void replayedOrdersCarriedOutOnce_data();
    void replayedOrdersCarriedOutOnce();
    void replyStampKeptAcrossRestart();
    void termAskedAgainAfterServiceClockPutBack();
    void oldServerMoveRefusedUnderSkew();
    void cutOffOrdersFinishedAfterRestart_data();
    void cutOffOrdersFinishedAfterRestart();
    void logsWhoseUploadFailedRunAgain();

private:
    // Builds the unit on the folder. contacted: its client's first poll is
    // over (the term asked and taken, then a sync poll) and the stand-in's
    // request log emptied; otherwise its first poll asks for the term.
    void startUnit(bool contacted = true);
    // A restart: the unit built again on the same files.
    void restartUnit(bool contacted = true);
    void firstContact();
    // One sync poll and everything it set off, until the double has no
    // more to answer.
    void poll();
    QList<AttendanceServerDouble::Request> cloudRequests(const QString& op, const QString& cmd) const;
    // How the order with this id was answered since the request log was
    // emptied: "done sync", "done events", "events_failed", or empty.
    QString answerTo(uint id) const;
    void writeArchiver(const QByteArray& script);
    // The cloud stand-in deciphers with the serial number the record holds.
    void followIdentity();
    Kyvor* cloud() const { return mUnit->cloud; }

    std::unique_ptr<TerminalFolder> mFolder;
    AttendanceServerDouble* mServer = nullptr;
    std::unique_ptr<Unit> mUnit;
    QStringList mRestarts; // the restarts the units asked for, with their reasons
};

void TestCloudOrders::init()
{
    mFolder = std::make_unique<TerminalFolder>(LOCAL_INI);
    QVERIFY(mFolder->isValid());
    mServer = new AttendanceServerDouble;
    QVERIFY(mServer->listen());
    QVERIFY(enrolCloudTerminal(*mServer, *mFolder->settings, 7, KEY, SN));
    mRestarts.clear();
    startUnit();
}

void TestCloudOrders::startUnit(bool contacted)
{
    mUnit = std::make_unique<Unit>(mFolder->settings.get());
    QVERIFY(mUnit->loaded);
    connect(mUnit->orders.get(), &CloudOrders::rebootRequested, this, [this](const QString& why) { mRestarts << why; });
    if (contacted)
        firstContact();
}

void TestCloudOrders::restartUnit(bool contacted)
{
    mUnit.reset();
    startUnit(contacted);
}

void TestCloudOrders::firstContact()
{
    QSignalSpy handled(mUnit->orders.get(), &CloudOrders::replyHandled);
    cloud()->doUpdate();
    // The term answer, then the sync poll it sets off.
    QTRY_COMPARE_WITH_TIMEOUT(handled.count(), 2, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(cloud()->findChildren<QNetworkReply*>().isEmpty(), 10000);
    mServer->clearRequests();
}

void TestCloudOrders::cleanup()
{
    mUnit.reset();
    delete mServer;
    mServer = nullptr;
    mFolder.reset();
}

void TestCloudOrders::poll()
{
    QSignalSpy finished(mUnit->orders.get(), &CloudOrders::replyHandled);
    cloud()->doUpdate();
    QVERIFY(finished.wait(10000));
    // Confirmations the reply set off: wait until no request of the client
    // is on its way any more.
    QTRY_VERIFY_WITH_TIMEOUT(cloud()->findChildren<QNetworkReply*>().isEmpty(), 10000);
}

QList<AttendanceServerDouble::Request> TestCloudOrders::cloudRequests(const QString& op, const QString& cmd) const
{
    QList<AttendanceServerDouble::Request> out;
    for (const auto& r : mServer->requests())
        if (r.cloud && r.op() == op && r.cmd() == cmd)
            out.append(r);
    return out;
}

QString TestCloudOrders::answerTo(uint id) const
{
    const QString ids = QString::number(id);
    const QList<QPair<QString, QString>> answers{{QStringLiteral("sync"), QStringLiteral("done sync")},
                                                 {QStringLiteral("events"), QStringLiteral("done events")},
                                                 {QStringLiteral("events_failed"), QStringLiteral("events_failed")}};
    QStringList found;
    for (const auto& answer : answers)
        for (const auto& r : cloudRequests(QStringLiteral("done"), answer.first))
            if (r.params.value(QStringLiteral("data")) == ids)
                found << answer.second;
    return found.join(QLatin1String(", "));
}

void TestCloudOrders::writeArchiver(const QByteArray& script)
{
    QVERIFY(mFolder->dir.writeFile("7za", "#!/bin/sh\n" + script));
    QVERIFY(QFile::setPermissions(mFolder->dir.filePath("7za"), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                                    | QFileDevice::ExeOwner));
}

void TestCloudOrders::followIdentity()
{
    mServer->cloud()->addTerminal(7, KEY, mUnit->data.sn);
}

void TestCloudOrders::everyOrderKind_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("source");    // "item", "event" (as noted in data.db) or "term"
    QTest::addColumn<QString>("data");      // an item's value (for "ini": added to the text the file
                                            // holds), an event's log type, the server the term names
    QTest::addColumn<QString>("effect");    // where a run shows: "setting:<key>", "record:<field>",
                                            // "restart", "upload"; empty: nothing runs on the terminal
    QTest::addColumn<QString>("shows");     // what a run leaves there
    QTest::addColumn<QString>("situation"); // "delivered"; "cut off before the note" / "cut off after the
                                            // note": a run killed then, its order delivered after the
                                            // restart; "came again": delivered again once finished
    QTest::addColumn<bool>("runs");         // carried out by this delivery
    QTest::addColumn<QString>("answer");    // to the service: "done sync", "done events", "events_failed"
    QTest::addColumn<bool>("noted");        // noted as taken afterwards

    struct Outcome
    {
        bool runs;
        QString answer;
        bool noted;
    };
    auto addKind = [](const QString& kind, const QString& source, const QString& data, const QString& effect,
                   const QString& shows, const QString& cutOff, const Outcome& delivered,
                   const Outcome& afterCutOff, const Outcome& cameAgain) {
        const QList<QPair<QString, Outcome>> cases{
                {QStringLiteral("delivered"), delivered}, {cutOff, afterCutOff}, {QStringLiteral("came again"), cameAgain}};
        for (const auto& c : cases)
            QTest::addRow("%s %s", qPrintable(kind), qPrintable(c.first))
                    << kind << source << data << effect << shows << c.first << c.second.runs << c.second.answer
                    << c.second.noted;
    };
    const QString beforeNote = QStringLiteral("cut off before the note");
    const QString afterNote = QStringLiteral("cut off after the note");
    const QString doneSync = QStringLiteral("done sync");
    const QString doneEvents = QStringLiteral("done events");
    // At least once: noted once in force, then confirmed; a noted copy is
    // confirmed again and not applied.
    const Outcome applied{true, doneSync, true};
    const Outcome confirmedAgain{false, doneSync, true};
    addKind("nazov", "item", "Hala 2", "setting:global/terminalName", "Hala 2", beforeNote, applied, applied, confirmedAgain);
    addKind("ini", "item", "\n[audio]\nvolume=77\n", "setting:audio/volume", "77", beforeNote, applied, applied,
         confirmedAgain);
    addKind("model", "item", "TEV-Y", "record:model", "TEV-Y", beforeNote, applied, applied, confirmedAgain);
    addKind("pn", "item", "PN-1", "record:pn", "PN-1", beforeNote, applied, applied, confirmedAgain);
    addKind("sn", "item", "SN-0008", "record:sn", "SN-0008", beforeNote, applied, applied, confirmedAgain);
    addKind("pcn8v", "item", "PCN-V", "record:pcn8v", "PCN-V", beforeNote, applied, applied, confirmedAgain);
    addKind("pcn8d", "item", "PCN-D", "record:pcn8d", "PCN-D", beforeNote, applied, applied, confirmedAgain);
    addKind("vid", "item", "4242", "record:vid", "4242", beforeNote, applied, applied, confirmedAgain);
    // At most once: confirmed first, noted when the service's answer lists
    // it, then the restart; a noted one never restarts again.
    addKind("REBOOT", "event", "", "restart", "", afterNote, {true, doneEvents, true}, {false, doneEvents, true},
         {false, doneEvents, true});
    // At least once: noted when taken, answered when its upload is; cut off,
    // it runs again; once answered, a copy gets the answer again.
    addKind("LOGS", "event", "1", "upload", "", afterNote, {true, doneEvents, true}, {true, doneEvents, true},
         {false, doneEvents, true});
    // Nothing runs: noted and answered at once. Cut off, INFO is answered
    // again; UPDATE, at most once, is reported failed.
    addKind("INFO", "event", "", "", "", afterNote, {false, doneEvents, true}, {false, doneEvents, true},
         {false, doneEvents, true});
    addKind("UPDATE", "event", "", "", "", afterNote, {false, doneEvents, true},
         {false, QStringLiteral("events_failed"), true}, {false, doneEvents, true});
    // Not noted (no id): a move comes again and is made again; the same
    // reply played back after a newer one is refused by its stamp.
    addKind("term", "term", "10.9.8.7", "setting:serverNQD/ip", "10.9.8.7", beforeNote, {true, QString(), false},
         {true, QString(), false}, {false, QString(), false});
    // Any other kind never runs: confirmed, not noted.
    addKind("COFFEE", "event", "", "", "", beforeNote, {false, doneEvents, false}, {false, doneEvents, false},
         {false, doneEvents, false});
}

void TestCloudOrders::everyOrderKind()
{
    QFETCH(QString, kind);
    QFETCH(QString, source);
    QFETCH(QString, data);
    QFETCH(QString, effect);
    QFETCH(QString, shows);
    QFETCH(QString, situation);
    QFETCH(bool, runs);
    QFETCH(QString, answer);
    QFETCH(bool, noted);
    if (effect == QLatin1String("upload") && TarbalThread::archiverProgram().isEmpty())
        QSKIP("7za (p7zip-full) is not installed");
    QTemporaryDir tmp;
    qputenv("TMPDIR", tmp.path().toLocal8Bit());
    QVERIFY(mFolder->dir.writeFile("tev.log", "journal line\n"));
    const uint id = 301;
    const QString where = effect.section(QLatin1Char(':'), 1);
    auto shown = [&]() {
        if (effect.startsWith(QLatin1String("setting:")))
            return mFolder->settings->value(where).toString();
        if (effect.startsWith(QLatin1String("record:")))
            return recordField(mUnit->data, where);
        return QString();
    };
    int restarts = 0;
    int uploads = 0;
    auto deliver = [&]() {
        restarts = mRestarts.size();
        uploads = mServer->cloud()->uploads().size();
        if (source == QLatin1String("item")) {
            const QString pushed = kind == QLatin1String("ini") ? QString::fromLatin1(mFolder->dir.readFile("tev.ini")) + data
                                                                : data;
            mServer->cloud()->pushItem(id, kind, pushed);
            poll();
        } else if (source == QLatin1String("event")) {
            mServer->cloud()->pushEvent(id, kind, QJsonObject{{"type", data.toInt()}});
            poll();
        } else {
            // A client that asks for the term first: its answer moves the
            // server, and a sync poll follows.
            restartUnit(false);
            mServer->cloud()->setSchema(data, 8090, QStringLiteral("tok-1"));
            poll();
        }
    };

    if (situation.startsWith(QLatin1String("cut off"))) {
        // What the killed run left: the event noted, without its answer or
        // its restart; before the note, nothing.
        if (situation == QLatin1String("cut off after the note"))
            QCOMPARE(mUnit->store->takeCloudOrder(source, id), DataDBManager::Taken::First);
        restartUnit();
    } else if (situation == QLatin1String("came again")) {
        deliver();
        QTRY_COMPARE_WITH_TIMEOUT(answerTo(id), answer, 20000);
        // A change on the terminal since, which a second run would undo.
        if (effect.startsWith(QLatin1String("setting:")))
            mFolder->settings->setValue(where, "local");
        else if (effect.startsWith(QLatin1String("record:")))
            setRecordField(mUnit->data, where, QStringLiteral("0"));
        followIdentity();
        mServer->clearRequests();
        if (source == QLatin1String("term")) {
            // The move played back after a newer reply was taken.
            const QByteArray move = mServer->cloud()->answered("get", "term").last();
            mServer->cloud()->setStampShift(2);
            poll();
            mServer->cloud()->playBackNext(move);
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
                    "^Kyvor::httpReply\\(\\) - reply refused: ")));
            poll();
            QCOMPARE(mFolder->settings->value(where).toString(), QStringLiteral("local"));
        }
    }
    if (source != QLatin1String("term") || situation != QLatin1String("came again"))
        deliver();

    QTRY_COMPARE_WITH_TIMEOUT(answerTo(id), answer, 20000);
    bool ran = false;
    if (effect == QLatin1String("restart"))
        ran = mRestarts.size() > restarts;
    else if (effect == QLatin1String("upload"))
        ran = mServer->cloud()->uploads().size() > uploads;
    else if (!effect.isEmpty())
        ran = shown() == shows;
    QCOMPARE(ran, runs);
    if (source != QLatin1String("term"))
        QCOMPARE(mUnit->store->isCloudOrderTaken(source, id), noted);
    // Answered once for this delivery, and nothing left running.
    QCOMPARE(answerTo(id), answer);
    QTRY_COMPARE_WITH_TIMEOUT(mUnit->orders->archiversRunning(), 0, 10000);
    qunsetenv("TMPDIR");
}

void TestCloudOrders::pushedItemsTakenAndConfirmed()
{
    restartUnit(false); // a client that asks for the schema first
    mServer->cloud()->pushItem(11, QStringLiteral("model"), QStringLiteral("TEV-Y"));
    mServer->cloud()->pushItem(12, QStringLiteral("pn"), QStringLiteral("PN-1"));
    mServer->cloud()->pushItem(13, QStringLiteral("color"), QStringLiteral("red"));

    QSignalSpy handled(mUnit->orders.get(), &CloudOrders::replyHandled);
    cloud()->doUpdate();
    QTRY_COMPARE_WITH_TIMEOUT(mServer->cloud()->confirmedItems(), (QStringList{"11", "12"}), 15000);
    QVERIFY(handled.count() >= 2); // the schema, then the sync
    QCOMPARE(mUnit->data.model, QStringLiteral("TEV-Y"));
    QCOMPARE(mUnit->data.pn, QStringLiteral("PN-1"));
    CiselnikyDBManager db(CISDB_FILE, true);
    const TermData stored = db.nacitajTerminal();
    QCOMPARE(stored.model, QStringLiteral("TEV-Y"));
    QCOMPARE(stored.pn, QStringLiteral("PN-1"));
    QCOMPARE(stored.terminalKey, KEY);
}

void TestCloudOrders::pushConfirmedOnlyOnceInForce_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");     // for "ini": what the text the file holds gets added
    QTest::addColumn<QByteArray>("inForce"); // in tev.ini once the push is in force
    QTest::newRow("name") << "nazov" << "Hala 5" << QByteArray("terminalName=Hala 5\n");
    QTest::newRow("settings text") << "ini" << "\n[audio]\nvolume=77\n" << QByteArray("\nvolume=77\n");
}

// tev.ini cannot be replaced while the push comes: nothing of it is confirmed
// or noted as taken, so it comes again with the next sync and is applied
// then, and confirmed once.
void TestCloudOrders::pushConfirmedOnlyOnceInForce()
{
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(QByteArray, inForce);
    restartUnit(false); // a client that asks for the schema first
    mServer->cloud()->setRepeatOpenItems(true);
    const QString pushed = field == QLatin1String("ini") ? QString::fromLatin1(mFolder->dir.readFile("tev.ini")) + value
                                                         : value;
    PinnedFile pin(mFolder->dir.filePath("tev.ini"));
    if (!pin.isPinned())
        QSKIP(qPrintable(QStringLiteral("tev.ini cannot be pinned here: ") + pin.error()));
    mServer->cloud()->pushItem(21, field, pushed);

    QSignalSpy handled(mUnit->orders.get(), &CloudOrders::replyHandled);
    cloud()->doUpdate();
    // The schema, then the sync that brings the item; then whatever that set off.
    QTRY_COMPARE_WITH_TIMEOUT(handled.count(), 2, 15000);
    QTRY_VERIFY_WITH_TIMEOUT(cloud()->findChildren<QNetworkReply*>().isEmpty(), 10000);
    QVERIFY(!mFolder->dir.readFile("tev.ini").contains(inForce));
    QCOMPARE(mServer->cloud()->confirmedItems(), QStringList());
    QVERIFY(!mUnit->store->isCloudOrderTaken(QStringLiteral("item"), 21));

    pin.release();
    cloud()->doUpdate();
    QTRY_COMPARE_WITH_TIMEOUT(mServer->cloud()->confirmedItems(), QStringList{"21"}, 15000);
    QVERIFY(mFolder->dir.readFile("tev.ini").contains(inForce));
    QVERIFY(mUnit->store->isCloudOrderTaken(QStringLiteral("item"), 21));
    QVERIFY(mServer->cloud()->openItems().isEmpty());
}

void TestCloudOrders::unknownItemsOnly()
{
    mServer->cloud()->pushItem(1, QStringLiteral("color"), QStringLiteral("red"));
    mServer->cloud()->pushItem(2, QStringLiteral("NAZOV"), QStringLiteral("x"));
    const QByteArray iniBefore = mFolder->dir.readFile("tev.ini");
    poll();
    QCOMPARE(cloudRequests("sync", QString()).size(), 1);
    QCOMPARE(cloudRequests("done", "sync").size(), 0);
    QCOMPARE(mFolder->dir.readFile("tev.ini"), iniBefore);
}

void TestCloudOrders::itemInForceIsConfirmed()
{
    mServer->cloud()->pushItem(5, QStringLiteral("model"), QStringLiteral("TEV-X"));
    poll();
    QCOMPARE(mServer->cloud()->confirmedItems(), QStringList{"5"});
}

void TestCloudOrders::twoItemsOneConfirmation()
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

void TestCloudOrders::iniPushKeepsProxyPassword()
{
    const QString pushed = QStringLiteral("[audio]\nvolume=77\n\n[global]\nterminalName=T1\n\n[proxy]\nhost=p2.local\n");
    mServer->cloud()->pushItem(21, QStringLiteral("ini"), pushed);
    poll();
    QCOMPARE(mServer->cloud()->confirmedItems(), QStringList{"21"});
    const QByteArray file = mFolder->dir.readFile("tev.ini");
    QVERIFY2(file.contains("volume=77"), file.constData());
    QVERIFY2(file.contains("pass=s3cr3t-proxy"), file.constData());
    QCOMPARE(mFolder->settings->value("audio/volume", 0).toInt(), 77);
    QCOMPARE(mFolder->settings->value("proxy/host", QString()).toString(), QStringLiteral("p2.local"));
    QCOMPARE(mFolder->settings->value("proxy/pass", QString()).toString(), QStringLiteral("s3cr3t-proxy"));
    const QFile::Permissions perms = QFile::permissions(mFolder->dir.filePath("tev.ini"));
    QVERIFY(perms & QFileDevice::ReadOwner);
    QCOMPARE(int(perms & 0x00FF), 0); // nothing for group and others
}

void TestCloudOrders::batchInForceKeepsLocalSetting()
{
    // The service pushes what it last got: the text without the password.
    const QString inForce = SecretSettings::strip(mUnit->data.ini);
    mFolder->settings->setValue("audio/mute", true); // written locally, not in mData.ini
    mFolder->settings->syncSettings();
    mServer->cloud()->pushItem(31, QStringLiteral("ini"), inForce);
    mServer->cloud()->pushItem(32, QStringLiteral("model"), QStringLiteral("TEV-X"));
    poll();
    QCOMPARE(cloudRequests("done", "sync").size(), 1);
    QCOMPARE(mServer->cloud()->confirmedItems(), (QStringList{"31", "32"}));
    QVERIFY(mFolder->dir.readFile("tev.ini").contains("mute=true"));
    QCOMPARE(mFolder->settings->value("audio/mute", false).toBool(), true);
}

void TestCloudOrders::termReplyMovesServer()
{
    restartUnit(false); // a client that asks for the term first
    mFolder->settings->setValue("serverNQD/ip", "10.1.1.1");
    mFolder->settings->setValue("serverNQD/port", 7070);
    mFolder->settings->syncSettings();
    // The copy queued at start, before the service moves the terminal.
    mUnit->data.ini = mUnit->record->loadIni(true);
    mUnit->record->queueIniForSync();
    mServer->cloud()->setSchema(QStringLiteral("10.9.8.7"), 8090, QStringLiteral("tok-1"));
    QSignalSpy finished(mUnit->orders.get(), &CloudOrders::replyHandled);
    cloud()->doUpdate();
    // The term reply, then the poll it starts at once.
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, 10000);
    QCOMPARE(cloudRequests("get", "term").size(), 1);
    QCOMPARE(cloudRequests("sync", QString()).size(), 1);
    QCOMPARE(mFolder->settings->value("serverNQD/ip", QString()).toString(), QStringLiteral("10.9.8.7"));
    QCOMPARE(mFolder->settings->value("serverNQD/port", 0).toInt(), 8090);
    QCOMPARE(mUnit->data.token, QStringLiteral("tok-1"));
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

void TestCloudOrders::rebootOnlyAfterDone()
{
    mServer->cloud()->pushEvent(91, QStringLiteral("REBOOT"));
    QSignalSpy finished(mUnit->orders.get(), &CloudOrders::replyHandled);
    cloud()->doUpdate();
    QVERIFY(finished.wait(10000));
    mServer->cloud()->setMode(CloudProtocolHandler::Mode::Hold);
    QTRY_COMPARE_WITH_TIMEOUT(mServer->heldCount(), 1, 10000);
    // Confirmed, not yet answered: nothing runs.
    QCOMPARE(cloudRequests("done", "events").first().params.value("data"), QStringLiteral("91"));
    QCOMPARE(mUnit->orders->awaitedKind(91), QStringLiteral("REBOOT"));
    QVERIFY(mRestarts.isEmpty());
    QCOMPARE(mServer->releaseHeld(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(mRestarts.size(), 1, 10000);
    QCOMPARE(mRestarts.first(), QStringLiteral("Remote system restart from Kyvor"));
    QVERIFY(mUnit->orders->awaitedKind(91).isEmpty());
}

void TestCloudOrders::rebootNotRunWithoutOk()
{
    mServer->cloud()->pushEvent(92, QStringLiteral("REBOOT"));
    mServer->cloud()->setDoneResult(QStringLiteral("busy"));
    QTest::ignoreMessage(QtCriticalMsg, "CloudOrders::kyvorReply() - Done Events FAILURE!");
    poll();
    QCOMPARE(cloudRequests("done", "events").size(), 1);
    QCOMPARE(mUnit->orders->awaitedKind(92), QStringLiteral("REBOOT"));
    QVERIFY(mRestarts.isEmpty());
}

void TestCloudOrders::plainRepliesChangeNothing()
{
    restartUnit(false); // a client that asks for the term first, then polls
    mServer->cloud()->setMode(CloudProtocolHandler::Mode::Plain);
    mServer->cloud()->pushItem(41, QStringLiteral("ini"), QStringLiteral("[global]\nnetworking=false\n"));
    mServer->cloud()->pushItem(42, QStringLiteral("nazov"), QStringLiteral("Hijacked"));
    mServer->cloud()->pushEvent(43, QStringLiteral("REBOOT"));
    mServer->cloud()->setSchema(QStringLiteral("10.6.6.6"), 666, QStringLiteral("evil"));
    const QByteArray iniBefore = mFolder->dir.readFile("tev.ini");
    const QByteArray dbBefore = mFolder->dir.readFile("tev.db");
    QTest::ignoreMessage(QtWarningMsg, "Kyvor::httpReply() - plain reply ignored");
    poll();
    QTest::ignoreMessage(QtWarningMsg, "Kyvor::httpReply() - plain reply ignored");
    poll();
    QCOMPARE(mFolder->dir.readFile("tev.ini"), iniBefore);
    QCOMPARE(mFolder->dir.readFile("tev.db"), dbBefore);
    QCOMPARE(cloudRequests("done", "sync").size(), 0);
    QCOMPARE(cloudRequests("done", "events").size(), 0);
    QVERIFY(mUnit->orders->awaitedKind(43).isEmpty());
    QCOMPARE(mUnit->data.nazov, QStringLiteral("T1"));
    QVERIFY(mRestarts.isEmpty());
}

void TestCloudOrders::outgoingIniWithoutPassword()
{
    mUnit->record->queueIniForSync();
    poll();
    const auto items = mServer->cloud()->itemsReceived();
    QCOMPARE(items.size(), 1);
    QCOMPARE(items.first().field, QStringLiteral("ini"));
    const QString text = decodeIni(items.first().data);
    QCOMPARE(text, QString::fromLatin1(mFolder->dir.readFile("tev.ini")).remove(QStringLiteral("pass=s3cr3t-proxy\n")));
    QVERIFY(text.contains(QStringLiteral("host=proxy.local")));
    // Taken over by the service: nothing pending any more.
    QVERIFY(mUnit->store->loadSyncItems().isEmpty());
    for (const auto& r : mServer->requests())
        QVERIFY(!r.cloudText.contains(QStringLiteral("s3cr3t")) && !r.target.contains("s3cr3t"));
}

// Every secret setting written into tev.ini stays out of the copy the service
// gets, and a text the service pushes back leaves the local values in place.
void TestCloudOrders::secretSettingsStayOnTerminal()
{
    const QStringList secrets = TEVSettings::secretKeys();
    QVERIFY(secrets.contains(QStringLiteral("proxy/pass")));
    QVERIFY(secrets.contains(QStringLiteral("update/token")));
    QMap<QString, QString> values;
    for (int i = 0; i < secrets.size(); ++i) {
        values.insert(secrets.at(i), QStringLiteral("Secret-%1-value").arg(i));
        mFolder->settings->setValue(secrets.at(i), values.value(secrets.at(i)));
    }
    mFolder->settings->setValue("update/user", "technician");
    mFolder->settings->syncSettings();
    mUnit->data.ini = mUnit->record->loadIni(false);
    for (const QString& value : values)
        QVERIFY(mUnit->data.ini.contains(value));
    mUnit->record->queueIniForSync();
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
    QCOMPARE(mFolder->settings->value("update/user", QString()).toString(), QStringLiteral("other"));
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        QCOMPARE(mFolder->settings->value(it.key(), QString()).toString(), it.value());
}

// An HTTP error names the service's address, never the request with its
// cipher text, in the client's and the controller's log lines.
void TestCloudOrders::errorRepliesLogNoRequestUrl()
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
    QVERIFY2(log.contains(QStringLiteral("CloudOrders::kyvorReply() - ERROR [0] Error: Content Not Found (") + address
                          + QLatin1Char(')')),
             qPrintable(log));
    QVERIFY(!log.contains(QStringLiteral("q=")));
    const auto polls = cloudRequests("sync", QString());
    QCOMPARE(polls.size(), 1);
    QVERIFY(!log.contains(polls.first().q.mid(12, 16)));
}

void TestCloudOrders::logs_data()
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

void TestCloudOrders::logs()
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
        QVERIFY(mFolder->dir.writeFile("tev-debug.log", "debug line\n"));
        QVERIFY(mFolder->dir.writeFile("tev.log", "journal line\n"));
        QVERIFY(QDir(mFolder->dir.path()).mkpath("backup/logs/20261215"));
        QVERIFY(mFolder->dir.writeFile("backup/logs/20261215/logs_1.zip", "PK-day"));
    }
    QJsonObject data{{"type", type}};
    if (type == 2)
        data.insert("date", 20261215);
    mServer->cloud()->pushEvent(61, QStringLiteral("LOGS"), data);
    QSignalSpy start(mUnit->orders.get(), &CloudOrders::workingStart);
    QSignalSpy end(mUnit->orders.get(), &CloudOrders::workingEnd);
    if (!withFiles)
        QTest::ignoreMessage(QtCriticalMsg, "CloudOrders::tarbalFinished() - tarball not created!");
    QSignalSpy finished(mUnit->orders.get(), &CloudOrders::replyHandled);
    cloud()->doUpdate();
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
        QVERIFY(mFolder->dir.readFile("tev.log").contains("Cloud event 61 LOGS failed: "));
        QCOMPARE(cloudRequests("done", "events_failed").first().cloudText,
                 QStringLiteral("op=done&cmd=events_failed&data=61"));
    }
    QVERIFY(mUnit->orders->awaitedKind(61).isEmpty());
    QCOMPARE(mUnit->orders->archiversRunning(), 0);
    QCOMPARE(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    qunsetenv("TMPDIR");
}

void TestCloudOrders::logsDuplicateEid()
{
    if (TarbalThread::archiverProgram().isEmpty())
        QSKIP("7za (p7zip-full) is not installed");
    QTemporaryDir tmp;
    qputenv("TMPDIR", tmp.path().toLocal8Bit());
    writeArchiver("sleep 1\nexec 7za \"$@\"\n");
    QVERIFY(mFolder->dir.writeFile("tev.log", "journal line\n"));
    QSignalSpy start(mUnit->orders.get(), &CloudOrders::workingStart);
    QSignalSpy end(mUnit->orders.get(), &CloudOrders::workingEnd);
    mServer->cloud()->pushEvent(71, QStringLiteral("LOGS"), QJsonObject{{"type", 1}});
    mServer->cloud()->pushEvent(71, QStringLiteral("LOGS"), QJsonObject{{"type", 1}});
    QTest::ignoreMessage(QtWarningMsg, "CloudOrders::doKyvorEvent() - event 71 is already processing!");
    cloud()->doUpdate();
    QTRY_VERIFY_WITH_TIMEOUT(!cloudRequests("done", "events").isEmpty(), 20000);
    QCOMPARE(start.count(), 1);
    QTRY_COMPARE(end.count(), 1);
    QCOMPARE(mServer->cloud()->uploads().size(), 1);
    QCOMPARE(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    qunsetenv("TMPDIR");
}

void TestCloudOrders::logsFailingArchiver()
{
    QTemporaryDir tmp;
    qputenv("TMPDIR", tmp.path().toLocal8Bit());
    // It leaves a partial archive behind before it fails.
    writeArchiver("echo partial > \"$4\"\nexit 2\n");
    QVERIFY(mFolder->dir.writeFile("tev.log", "journal line\n"));
    QSignalSpy end(mUnit->orders.get(), &CloudOrders::workingEnd);
    mServer->cloud()->pushEvent(72, QStringLiteral("LOGS"), QJsonObject{{"type", 1}});
    QTest::ignoreMessage(QtCriticalMsg, "CloudOrders::tarbalFinished() - tarball not created!");
    cloud()->doUpdate();
    QTRY_COMPARE_WITH_TIMEOUT(mServer->cloud()->failedEvents(), QList<uint>{72}, 20000);
    QCOMPARE(end.count(), 1);
    QVERIFY(mServer->cloud()->uploads().isEmpty());
    QCOMPARE(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    qunsetenv("TMPDIR");
}

void TestCloudOrders::logsTempPathWithSpace()
{
    if (TarbalThread::archiverProgram().isEmpty())
        QSKIP("7za (p7zip-full) is not installed");
    QTemporaryDir tmp;
    const QString spaced = tmp.filePath("user name");
    QVERIFY(QDir().mkpath(spaced));
    qputenv("TMPDIR", spaced.toLocal8Bit());
    QVERIFY(mFolder->dir.writeFile("tev.log", "journal line\n"));
    mServer->cloud()->pushEvent(73, QStringLiteral("LOGS"), QJsonObject{{"type", 1}});
    cloud()->doUpdate();
    QTRY_COMPARE_WITH_TIMEOUT(mServer->cloud()->confirmedEvents(), QList<uint>{73}, 20000);
    QCOMPARE(mServer->cloud()->uploads().size(), 1);
    QCOMPARE(QDir(spaced).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    qunsetenv("TMPDIR");
}

void TestCloudOrders::replayedOrdersCarriedOutOnce_data()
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
void TestCloudOrders::replayedOrdersCarriedOutOnce()
{
    QFETCH(bool, reboot);
    QFETCH(bool, restart);
    if (reboot)
        mServer->cloud()->pushEvent(95, QStringLiteral("REBOOT"));
    else
        mServer->cloud()->pushItem(55, QStringLiteral("nazov"), QStringLiteral("Hala 2"));
    poll();
    if (reboot) {
        QTRY_COMPARE_WITH_TIMEOUT(mRestarts.size(), 1, 10000);
    } else {
        QCOMPARE(mFolder->settings->value("global/terminalName").toString(), QStringLiteral("Hala 2"));
        QCOMPARE(mServer->cloud()->confirmedItems(), QStringList{"55"});
        // Renamed on the terminal since: a second push of the old one would undo that.
        mFolder->settings->setValue("global/terminalName", "Vchod");
    }
    const QByteArray captured = mServer->cloud()->answered("sync").last();
    if (restart)
        restartUnit();

    // Its stamp passes, as one of the same second as the last reply taken
    // does: what it carries must not be carried out again all the same.
    cloud()->setLastReplyStamp(0);
    mServer->cloud()->playBackNext(captured);
    poll();
    if (reboot) {
        // Confirmed again (the service may not have had the first), never run again.
        QTRY_COMPARE_WITH_TIMEOUT(mServer->cloud()->confirmedEvents(), (QList<uint>{95, 95}), 10000);
        QCOMPARE(mRestarts.size(), 1);
    } else {
        QCOMPARE(mServer->cloud()->confirmedItems(), (QStringList{"55", "55"}));
        QCOMPARE(mFolder->settings->value("global/terminalName").toString(), QStringLiteral("Vchod"));
    }
}

// The bar below which replies are refused outlives a restart: a reply taken
// before it cannot be played back after it.
void TestCloudOrders::replyStampKeptAcrossRestart()
{
    poll();
    const uint bar = cloud()->lastReplyStamp();
    QVERIFY(bar > 0);
    restartUnit(false);
    QCOMPARE(cloud()->lastReplyStamp(), bar);
    firstContact();

    mServer->cloud()->setStampShift(-30);
    mServer->cloud()->pushItem(57, QStringLiteral("nazov"), QStringLiteral("Stary"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Kyvor::httpReply\\(\\) - reply refused: older ")));
    poll();
    QCOMPARE(mFolder->settings->value("global/terminalName").toString(), QStringLiteral("T1"));
    QVERIFY(mServer->cloud()->confirmedItems().isEmpty());
}

// The service's clock ran 2 minutes ahead and was put back: its term reply
// is older than the last reply taken and refused. The next sync poll asks
// for it again, beside the poll, and so on until one is taken.
void TestCloudOrders::termAskedAgainAfterServiceClockPutBack()
{
    restartUnit(false); // a client that asks for the term first
    cloud()->setLastServiceStamp(uint(QDateTime::currentSecsSinceEpoch() + 120));
    mServer->cloud()->setSchema(QStringLiteral("10.9.8.7"), 8090, QStringLiteral("tok-4"));
    const QRegularExpression refused(QStringLiteral("^Kyvor::httpReply\\(\\) - reply refused: it carries no order ids"));
    QTest::ignoreMessage(QtWarningMsg, refused);
    poll();
    QCOMPARE(cloudRequests("get", "term").size(), 1);
    QVERIFY(mFolder->settings->value("serverNQD/ip", QString()).toString() != QLatin1String("10.9.8.7"));

    // Still behind its last stamp: refused again, the poll taken beside it.
    QTest::ignoreMessage(QtWarningMsg, refused);
    poll();
    QTRY_COMPARE_WITH_TIMEOUT(cloudRequests("get", "term").size(), 2, 10000);
    QCOMPARE(cloudRequests("sync", QString()).size(), 1);
    QVERIFY(mFolder->settings->value("serverNQD/ip", QString()).toString() != QLatin1String("10.9.8.7"));

    // Its clock has passed its last stamp.
    mServer->cloud()->setStampShift(121);
    poll();
    QTRY_COMPARE_WITH_TIMEOUT(mFolder->settings->value("serverNQD/ip", QString()).toString(), QStringLiteral("10.9.8.7"),
                              10000);
    QCOMPARE(cloudRequests("get", "term").size(), 3);
    QCOMPARE(mUnit->data.token, QStringLiteral("tok-4"));
}

// The service runs 10 minutes ahead of the terminal. A server move it sent
// earlier, played back after a newer reply was taken, lies within the
// window and above the bar kept by the terminal's clock: it carries no order
// ids, so it is judged by the service's own stamps and refused.
void TestCloudOrders::oldServerMoveRefusedUnderSkew()
{
    restartUnit(false); // a client that asks for the term first
    mServer->cloud()->setStampShift(600);
    mServer->cloud()->setSchema(QStringLiteral("10.1.1.1"), 8091, QStringLiteral("tok-old"));
    QSignalSpy finished(mUnit->orders.get(), &CloudOrders::replyHandled);
    cloud()->doUpdate();
    // The term reply and the poll it starts.
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, 10000);
    QCOMPARE(mFolder->settings->value("serverNQD/ip").toString(), QStringLiteral("10.1.1.1"));
    const QByteArray oldMove = mServer->cloud()->answered("get", "term").last();
    const qint64 takenAt = QDateTime::currentSecsSinceEpoch();
    // Moved on since, and a newer reply taken a second later.
    mFolder->settings->setValue("serverNQD/ip", "10.2.2.2");
    QTRY_VERIFY_WITH_TIMEOUT(QDateTime::currentSecsSinceEpoch() > takenAt, 3000);
    poll();
    QVERIFY(cloud()->lastServiceStamp() > cloud()->lastReplyStamp());

    mServer->cloud()->playBackNext(oldMove);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
            "^Kyvor::httpReply\\(\\) - reply refused: it carries no order ids and is older than the last reply "
            "taken \\(by \\d+ s of the service's clock\\)")));
    poll();
    QCOMPARE(mFolder->settings->value("serverNQD/ip").toString(), QStringLiteral("10.2.2.2"));
    QVERIFY(mFolder->dir.readFile("tev.log").contains("Kyvor: reply refused: it carries no order ids"));

    // The service's bar outlives a restart.
    const uint service = cloud()->lastServiceStamp();
    restartUnit(false);
    QCOMPARE(cloud()->lastServiceStamp(), service);
}

void TestCloudOrders::cutOffOrdersFinishedAfterRestart_data()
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
void TestCloudOrders::cutOffOrdersFinishedAfterRestart()
{
    QFETCH(QString, typ);
    QFETCH(QString, updateReport);
    QFETCH(QString, answer);
    if (typ == QLatin1String("LOGS") && TarbalThread::archiverProgram().isEmpty())
        QSKIP("7za (p7zip-full) is not installed");
    QTemporaryDir tmp;
    qputenv("TMPDIR", tmp.path().toLocal8Bit());
    QVERIFY(mFolder->dir.writeFile("tev.log", "journal line\n"));
    // What the killed run left: the order noted, no answer.
    QCOMPARE(mUnit->store->takeCloudOrder("event", 517), DataDBManager::Taken::First);
    restartUnit();
    mUnit->orders->setUpdateResult(updateReport);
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
        QVERIFY(mFolder->dir.readFile("tev.log").contains("Cloud event 517 UPDATE failed: " + answer.toUtf8()));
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
void TestCloudOrders::logsWhoseUploadFailedRunAgain()
{
    if (TarbalThread::archiverProgram().isEmpty())
        QSKIP("7za (p7zip-full) is not installed");
    QTemporaryDir tmp;
    qputenv("TMPDIR", tmp.path().toLocal8Bit());
    writeArchiver("sleep 1\nexec 7za \"$@\"\n");
    QVERIFY(mFolder->dir.writeFile("tev.log", "journal line\n"));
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

QTEST_GUILESS_MAIN(TestCloudOrders)
#include "tst_cloudorders.moc"
