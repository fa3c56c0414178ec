#include "AsyncPinger.h"
#include "AttendanceServerDouble.h"
#include "CiselnikyDBManager.h"
#include "DBSync.h"
#include "DataDBManager.h"
#include "Globals.h"
#include "MysqlManager.h"
#include "PrerusenieModel.h"
#include "SyncThread.h"
#include "TEVSettings.h"
#include "TerminalFolder.h"
#include "UploadPacing.h"

#include <algorithm>

#include <QDir>
#include <QElapsedTimer>
#include <QVector>
#include <QJsonArray>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QtTest>

namespace {
ClovekData person(uint dochid, const QString& meno, int syn, double s1 = 0, double s2 = 0)
{
    ClovekData c;
    c.dochid = dochid;
    c.meno = meno;
    c.priez = QStringLiteral("Kováč");
    c.karta = QStringLiteral("C%1").arg(dochid, 6, 10, QLatin1Char('0'));
    c.syn = syn;
    c.saldo1 = s1;
    c.saldo2 = s2;
    c.acc = true;
    return c;
}

AttendanceServerDouble::Person serverPerson(const ClovekData& c)
{
    AttendanceServerDouble::Person p;
    p.idDoch = c.dochid;
    p.card = c.karta;
    p.meno = c.meno;
    p.priez = c.priez;
    p.titl = c.titul;
    p.admin = c.admin;
    p.s1 = c.saldo1;
    p.s2 = c.saldo2;
    p.s3 = c.saldo3;
    p.pristup = c.acc;
    p.grp = c.colorGrp;
    return p;
}
} // namespace

// The synchronisation coordinator against a real attendance-server client
// talking to the server double over loopback, on real SQLite files.
class TestDBSync : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void peopleReconciledBothWays();
    void brokenRecordSkipped();
    void balanceRule_data();
    void balanceRule();
    void balancePassKeepsUnconfirmedRows();
    void kindRefreshPass_data();
    void kindRefreshPass();
    void eventKinds_data();
    void eventKinds();
    void outageThenEveryEventDeliveredOnce();
    void deletedWhileUploading();
    void linkReturnStartsTheUploadAfterASpread();
    void fifteenHundredWaitingEventsWithoutGap();
    void noSecondSendingWhileTheAnswerMayCome();

private:
    void addLocal(const ClovekData& c);
    ClovekData local(uint dochid) { return mDb->nacitajCloveka(dochid, true); }
    // Polls until the link works.
    bool bringLinkUp();

    std::unique_ptr<TerminalFolder> mFolder;
    DataDBManager* mDb = nullptr;
    CiselnikyDBManager* mCis = nullptr;
    PrerusenieModel* mModel = nullptr;
    AttendanceServerDouble* mServer = nullptr;
    MysqlManager* mClient = nullptr;
    DBSync* mSync = nullptr;
};

void TestDBSync::init()
{
    mFolder = std::make_unique<TerminalFolder>();
    mServer = new AttendanceServerDouble;
    QVERIFY(mServer->listen());
    mFolder->settings->setValue("serverNQD/ip", "127.0.0.1");
    mFolder->settings->setValue("serverNQD/port", mServer->port());
    mFolder->settings->setValue("timeout/intersSyncInterval", 1000);
    mDb = new DataDBManager(DATA_DB_FILE, true);
    mCis = new CiselnikyDBManager(CISDB_FILE, true);
    mModel = new PrerusenieModel;
    mClient = new MysqlManager(nullptr, mFolder->settings.get());
    mClient->mMac = QStringLiteral("02:00:00:00:00:01");
    mClient->loadSettings();
    mClient->mPrerusLocalHash = mCis->getPrerusHash();
    mClient->mLudiaLocalHash = mDb->getLudiaSyncString(true);
    mSync = new DBSync(mCis, mDb, mClient, mModel, mFolder->settings.get());
}

void TestDBSync::cleanup()
{
    delete mSync;
    delete mClient;
    delete mModel;
    delete mCis;
    delete mDb;
    delete mServer;
    mFolder.reset();
}

void TestDBSync::addLocal(const ClovekData& c)
{
    QVERIFY(mDb->pridajCloveka(c));
}

bool TestDBSync::bringLinkUp()
{
    // Asked again once a second, as the terminal's link check does: a ping
    // still out on a connection the server dropped ends as a failure first.
    QElapsedTimer sinceAsked;
    return QTest::qWaitFor([&] {
        if (mClient->proxyState() == ServerOk && mClient->isAccessible())
            return true;
        if (!sinceAsked.isValid() || sinceAsked.elapsed() >= 1000) {
            mClient->doUpdate();
            sinceAsked.start();
        }
        return false;
    }, 30000);
}

void TestDBSync::peopleReconciledBothWays()
{
    const ClovekData a = person(1, "Old", 1);
    const ClovekData b = person(2, "Local", 0);
    const ClovekData c = person(3, "Dropped", 1);
    const ClovekData d = person(4, "NewHere", 0);
    const ClovekData f = person(6, "Same", 1, 10, 5);
    for (const ClovekData& p : {a, b, c, d, f})
        addLocal(p);
    mClient->mLudiaLocalHash = mDb->getLudiaSyncString(true);

    ClovekData a2 = a;
    a2.meno = QStringLiteral("New");
    a2.saldo1 = 90.5;
    ClovekData b2 = b;
    b2.meno = QStringLiteral("Server");
    const ClovekData e = person(5, "NewThere", 0, -30.25);
    ClovekData f2 = f;
    f2.saldo2 = 7; // not compared by the two-way pass
    mServer->setPeople({serverPerson(a2), serverPerson(b2), serverPerson(e), serverPerson(f2)});

    QSignalSpy end(mSync, &DBSync::syncEnd);
    mClient->doUpdate(); // the digests differ: the client fetches the list
    QTRY_VERIFY_WITH_TIMEOUT(!end.isEmpty(), 10000);
    QCOMPARE(end.first(), (QList<QVariant>{"ludia", 5, 0}));

    // The server's version wins for a confirmed row.
    QCOMPARE(local(1).meno, QStringLiteral("New"));
    QCOMPARE(local(1).saldo1, 90.5);
    QCOMPARE(local(1).syn, 1);
    // A person the server dropped goes locally, without a delete request.
    QCOMPARE(local(3).uid, 0u);
    QVERIFY(mServer->requests("del", "clovek").isEmpty());
    // A person new on the server arrives confirmed.
    QCOMPARE(local(5).meno, QStringLiteral("NewThere"));
    QCOMPARE(local(5).saldo1, -30.25);
    QCOMPARE(local(5).syn, 1);
    QCOMPARE(local(6).saldo2, 5.0);
    // The terminal's unconfirmed versions go to the server and are confirmed.
    QTRY_COMPARE_WITH_TIMEOUT(local(2).syn, 1, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(local(4).syn, 1, 10000);
    QCOMPARE(local(2).meno, QStringLiteral("Local"));
    QMap<uint, AttendanceServerDouble::Person> onServer;
    for (const auto& p : mServer->people())
        onServer.insert(p.idDoch, p);
    QCOMPARE(onServer.value(2).meno, QStringLiteral("Local"));
    QCOMPARE(onServer.value(4).meno, QStringLiteral("NewHere"));
    QCOMPARE(onServer.value(4).card, d.karta);
    // The client holds the new local hash.
    QCOMPARE(mClient->mLudiaLocalHash, mDb->getLudiaSyncString(true));
}

void TestDBSync::brokenRecordSkipped()
{
    // 50 records on the server; the 25th has no attendance number.
    QList<AttendanceServerDouble::Person> valid;
    for (uint dochid = 1; dochid <= 50; ++dochid) {
        if (dochid != 25)
            valid << serverPerson(person(dochid, QStringLiteral("P%1").arg(dochid), 1, dochid));
    }
    AttendanceServerDouble::Person broken = serverPerson(person(25, "Broken", 1));
    broken.idDoch = 0;
    QList<AttendanceServerDouble::Person> all = valid;
    all.insert(24, broken);
    mServer->setPeople(all); // the server's digest covers the broken record too
    QJsonArray list;
    for (const auto& p : qAsConst(all)) {
        QJsonObject o = AttendanceServerDouble::personJson(p);
        if (p.idDoch == 0)
            o.remove(QStringLiteral("id_doch"));
        list.append(o);
    }
    QCOMPARE(list.size(), 50);
    AttendanceServerDouble::Answer listAnswer;
    listAnswer.body = AttendanceServerDouble::envelope("get", "clovek", list);
    mServer->setAnswer("get", "clovek", listAnswer);

    // The terminal already knows a few of them, one in an older version.
    QMap<uint, uint> uids;
    for (uint dochid : {1u, 24u, 26u, 50u}) {
        ClovekData c = person(dochid, QStringLiteral("P%1").arg(dochid), 1, dochid);
        if (dochid == 26)
            c.meno = QStringLiteral("Older");
        addLocal(c);
        uids.insert(dochid, local(dochid).uid);
    }
    mClient->mLudiaLocalHash = mDb->getLudiaSyncString(true);

    QSignalSpy end(mSync, &DBSync::syncEnd);
    QSignalSpy polled(mClient, &MysqlManager::syncFinished);
    QVERIFY(bringLinkUp());
    QTRY_VERIFY_WITH_TIMEOUT(!end.isEmpty(), 10000);
    QCOMPARE(end.first(), (QList<QVariant>{"ludia", 46, 0}));

    QList<ClovekData> people;
    QVERIFY(mDb->nacitajLudi(people));
    QCOMPARE(people.size(), 49);
    QCOMPARE(mDb->getLudiaSyncString(true), AttendanceServerDouble::peopleDigest(valid));
    QCOMPARE(mClient->mLudiaLocalHash, AttendanceServerDouble::peopleDigest(valid));
    QVERIFY(mClient->mLudiaLocalHash != mServer->peopleDigest());
    for (auto it = uids.cbegin(); it != uids.cend(); ++it)
        QCOMPARE(local(it.key()).uid, it.value()); // nobody known before was lost
    QCOMPARE(local(26).meno, QStringLiteral("P26"));
    QCOMPARE(local(25).uid, 0u);
    QVERIFY(mServer->requests("add", "clovek").isEmpty());
    QVERIFY(mServer->requests("set", "clovek").isEmpty());
    QVERIFY(mServer->requests("del", "clovek").isEmpty());
    QVERIFY(mFolder->dir.readFile(LOG_FILE).contains("item 25 of 50 in the list cmd=clovek skipped"));
    QVERIFY(!mFolder->dir.readFile(LOG_FILE).contains(broken.card.toUtf8()));

    // The digests still differ, yet the next poll does not fetch and apply
    // the same list again.
    QTRY_COMPARE_WITH_TIMEOUT(mClient->mWaiting, 0, 10000);
    mServer->clearRequests();
    end.clear();
    polled.clear();
    mClient->doUpdate();
    QTRY_VERIFY_WITH_TIMEOUT(!polled.isEmpty(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(mClient->mWaiting, 0, 10000); // anything sent has come back
    QCOMPARE(mServer->requests("get", "sync").size(), 1);
    QVERIFY(mServer->requests("get", "clovek").isEmpty());
    QVERIFY(end.isEmpty());

    // Once the server mends the record, it arrives.
    AttendanceServerDouble::Person mended = broken;
    mended.idDoch = 25;
    valid.insert(24, mended);
    mServer->setPeople(valid);
    mServer->clearAnswers();
    mClient->doUpdate();
    QTRY_VERIFY_WITH_TIMEOUT(!end.isEmpty(), 10000);
    QVERIFY(mDb->nacitajLudi(people));
    QCOMPARE(people.size(), 50);
    QCOMPARE(mClient->mLudiaLocalHash, mServer->peopleDigest());
}

void TestDBSync::balanceRule_data()
{
    QTest::addColumn<int>("hour");
    QTest::addColumn<QString>("saldoHour");
    QTest::addColumn<qint64>("lastAgo"); // -1: never synchronised
    QTest::addColumn<bool>("request");

    QTest::newRow("never") << 10 << "1" << qint64(-1) << true;
    QTest::newRow("exactly a day") << 10 << "1" << qint64(86400) << false;
    QTest::newRow("a day and a second") << 10 << "1" << qint64(86401) << true;
    QTest::newRow("in the hour, exactly an hour") << 1 << "1" << qint64(3600) << false;
    QTest::newRow("in the hour, an hour and a second") << 1 << "1" << qint64(3601) << true;
    QTest::newRow("hour 14 at 14:30") << 14 << "14" << qint64(7200) << true;
    QTest::newRow("hour 14 at 13:30") << 13 << "14" << qint64(7200) << false;
}

void TestDBSync::balanceRule()
{
    QFETCH(int, hour);
    QFETCH(QString, saldoHour);
    QFETCH(qint64, lastAgo);
    QFETCH(bool, request);
    const ClovekData p = person(7, "Eva", 1, 100);
    addLocal(p);
    mClient->mLudiaLocalHash = mDb->getLudiaSyncString(true);
    mServer->setPeople({serverPerson(p)});
    QVERIFY(bringLinkUp());
    QTRY_COMPARE_WITH_TIMEOUT(mClient->mWaiting, 0, 10000); // the poll and what it asked for are done
    ClovekData changed = p;
    changed.saldo1 = 160; // the balance changes on the server
    mServer->putPerson(serverPerson(changed));
    mServer->clearRequests();

    mSync->mFixedNow = QDateTime(QDate(2026, 12, 16), QTime(hour, 30));
    const qint64 now = mSync->mFixedNow.toSecsSinceEpoch();
    if (lastAgo >= 0)
        QVERIFY(mDb->var_set("last_saldo_sync", quint32(now - lastAgo)));
    mFolder->settings->setValue("timeout/saldoSync", saldoHour);
    QSignalSpy end(mSync, &DBSync::syncEnd);
    mSync->doSync();
    if (request) {
        QTRY_VERIFY_WITH_TIMEOUT(!end.isEmpty(), 10000);
        QCOMPARE(end.first(), (QList<QVariant>{"ludia", 1, 0}));
        QCOMPARE(mServer->requests("get", "clovek").size(), 1);
        QCOMPARE(local(7).saldo1, 160.0);
        QCOMPARE(mDb->var_get("last_saldo_sync", 0u).toUInt(), quint32(now));
    } else {
        // A balance request goes out within doSync(): nothing is on its way.
        QCOMPARE(mClient->mWaiting, 0);
        QVERIFY(mServer->requests("get", "clovek").isEmpty());
        QVERIFY(end.isEmpty());
        QCOMPARE(local(7).saldo1, 100.0);
    }
}

void TestDBSync::balancePassKeepsUnconfirmedRows()
{
    addLocal(person(1, "EditedHere", 0, 10));
    addLocal(person(2, "Confirmed", 1, 10));
    addLocal(person(3, "NotOnServer", 1, 10));
    ClovekData s1 = person(1, "ServerName", 0, 20, 1);
    ClovekData s2 = person(2, "Renamed", 0, 30);
    ClovekData s4 = person(4, "OnlyServer", 0, 40);
    QList<ClovekData> list{s1, s2, s4};
    mSync->mFixedNow = QDateTime(QDate(2026, 12, 16), QTime(9, 0));
    QSignalSpy end(mSync, &DBSync::syncEnd);

    mSync->doSyncSaldo(&list);

    QTRY_VERIFY(!end.isEmpty());  // applied in a worker thread
    QCOMPARE(end.first(), (QList<QVariant>{"ludia", 3, 0}));
    // The unconfirmed local change stays; only the balances are taken over.
    QCOMPARE(local(1).meno, QStringLiteral("EditedHere"));
    QCOMPARE(local(1).saldo1, 20.0);
    QCOMPARE(local(1).saldo2, 1.0);
    QCOMPARE(local(1).syn, 0);
    // A confirmed row takes the server's record.
    QCOMPARE(local(2).meno, QStringLiteral("Renamed"));
    QCOMPARE(local(2).saldo1, 30.0);
    QCOMPARE(local(2).syn, 1);
    QCOMPARE(local(3).meno, QStringLiteral("NotOnServer"));
    QCOMPARE(local(4).syn, 1);
    QCOMPARE(mDb->var_get("last_saldo_sync", 0u).toUInt(), quint32(mSync->mFixedNow.toSecsSinceEpoch()));
    QCOMPARE(mClient->mLudiaLocalHash, mDb->getLudiaSyncString(true));
    QCOMPARE(list.size(), 3); // the client's list is not touched
}

void TestDBSync::kindRefreshPass_data()
{
    QTest::addColumn<uint>("recorded");
    QTest::addColumn<bool>("reload");
    QTest::newRow("no events recorded") << 0u << false;
    QTest::newRow("three events recorded") << 3u << true;
}

void TestDBSync::kindRefreshPass()
{
    QFETCH(uint, recorded);
    QFETCH(bool, reload);
    QVERIFY(mCis->syncPrerus(Prerusenie(1, QStringLiteral("Práca"), QStringLiteral("P"))) > 0);
    addLocal(person(42, "Peter", 1));
    const uint uid = local(42).uid;
    for (uint i = 0; i < recorded; ++i)
        mDb->zapisPrerusenie(1, 1, QString(), uid, 42, 0); // counted through the database's signal
    QCOMPARE(mSync->mPrerusCount, recorded);
    mSync->mSyncCount = 372; // the next pass is the 373rd
    QSignalSpy begin(mSync, &DBSync::syncBegin);
    QSignalSpy end(mSync, &DBSync::syncEnd);
    mSync->doSync(); // the server is not reachable: only the kind refresh may run
    QCOMPARE(begin.count(), reload ? 1 : 0);
    if (reload) {
        QCOMPARE(end.first(), (QList<QVariant>{"prerus", 0, 0}));
        QCOMPARE(mModel->rowCount(), 1);
    }
    QCOMPARE(mSync->mPrerusCount, reload ? 0u : recorded);
}

void TestDBSync::eventKinds_data()
{
    QTest::addColumn<bool>("existing");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("uprav");
    QTest::addColumn<int>("chyb");
    QTest::newRow("four that exist") << true << 4 << 8 << 0;
    QTest::newRow("empty list, empty table") << false << 0 << 0 << 1;
}

void TestDBSync::eventKinds()
{
    QFETCH(bool, existing);
    QFETCH(int, count);
    QList<Prerusenie> kinds;
    for (int i = 1; i <= count; ++i)
        kinds << Prerusenie(i, QStringLiteral("Druh %1").arg(i), QStringLiteral("D%1").arg(i));
    if (existing) {
        for (const Prerusenie& k : kinds)
            QVERIFY(mCis->syncPrerus(k) > 0);
    }
    kinds.append(Prerusenie(200, QStringLiteral("Lekár"), QStringLiteral("L")));
    if (count == 0)
        kinds.clear();
    else
        kinds.removeLast(); // only kinds that exist
    QSignalSpy end(mSync, &DBSync::syncEnd);
    mSync->doSyncPrerus(&kinds);
    QCOMPARE(end.count(), 1);
    QCOMPARE(end.first().at(0).toString(), QStringLiteral("prerus"));
    QTEST(end.first().at(1).toInt(), "uprav");
    QTEST(end.first().at(2).toInt(), "chyb");
    QCOMPARE(mModel->rowCount(), count);
    QCOMPARE(mClient->mPrerusLocalHash, mCis->getPrerusHash());
}

void TestDBSync::outageThenEveryEventDeliveredOnce()
{
    const ClovekData p = person(42, "Peter", 1);
    addLocal(p);
    mClient->mLudiaLocalHash = mDb->getLudiaSyncString(true);
    mServer->setPeople({serverPerson(p)});
    QVERIFY(bringLinkUp());
    QDir().mkpath(PIC_EVENT_DIR);
    const uint uid = local(42).uid;

    // Records an event with its photo and hands it to the client at once,
    // the way the event recorder does.
    QMap<uint, QByteArray> photos;
    auto record = [&](uint kind) {
        const uint id = mDb->zapisPrerusenie(kind, 1, p.karta, uid, 42, 0);
        // A JPEG file's first and last markers: only whole photos are sent.
        QByteArray photo = "\xFF\xD8JPEG-" + QByteArray::number(id) + QByteArray(2000, char(id)) + "\xFF\xD9";
        QFile file(eventPhotoPath(id));
        file.open(QIODevice::WriteOnly);
        file.write(photo);
        file.close();
        photos.insert(id, photo);
        const PrerusenieData e = mDb->nacitajPoslednePrerusenie(uid);
        mClient->zapisPrerusenie(kind, 1, 42, eventPhotoPath(id), id, e.time);
    };

    // The server refuses connections.
    mServer->close();
    mClient->doUpdate();
    QTRY_COMPARE_WITH_TIMEOUT(mClient->proxyState(), PingFailed, 10000);
    record(1);
    record(2);
    record(3);
    // The server accepts connections but never answers.
    QVERIFY(mServer->listen(mFolder->settings->value("serverNQD/port", 0u).toUInt()));
    mServer->setHangAll(true);
    QSignalSpy pinged(mClient->mPinger, &AsyncPinger::pingFinished);
    mClient->doUpdate();
    QTRY_COMPARE_WITH_TIMEOUT(pinged.count(), 1, 15000); // the ping gives up after its time limit
    QCOMPARE(pinged.first().first().toBool(), false);
    QVERIFY(!mClient->isAccessible());
    record(4);
    record(5);
    QList<PrerusenieData> pending;
    mDb->nacitajPrerusenia(pending, true, false);
    QCOMPARE(pending.size(), 5);
    QVERIFY(mServer->events().isEmpty());

    // The server answers again (restarted: the requests it left hanging are
    // dropped): the upload thread delivers everything.
    mServer->close();
    mServer->setHangAll(false);
    QVERIFY(mServer->listen(mFolder->settings->value("serverNQD/port", 0u).toUInt()));
    QVERIFY(bringLinkUp());
    mFolder->settings->setValue("timeout/intersSyncInterval", 1);
    mFolder->settings->setValue("timeout/intersSyncDelay", 10);
    delete mSync; // the intervals are read when the coordinator is made
    mSync = new DBSync(mCis, mDb, mClient, mModel, mFolder->settings.get());
    QVERIFY(mDb->var_set("last_saldo_sync", quint32(QDateTime::currentSecsSinceEpoch()))); // no balance pass now
    QSignalSpy end(mSync, &DBSync::syncEnd);
    mSync->doSync();
    QTRY_VERIFY_WITH_TIMEOUT(!end.isEmpty(), 10000);
    QCOMPARE(end.last(), (QList<QVariant>{"prerus_history", 5, 0}));
    QTRY_VERIFY_WITH_TIMEOUT([&]() {
        mDb->nacitajPrerusenia(pending, true, false);
        return pending.isEmpty();
    }(), 10000);

    // A second pass finds nothing to send.
    end.clear();
    QTRY_VERIFY(!mSync->mSyncThread->isRunning());
    mSync->doSync();
    QTRY_VERIFY_WITH_TIMEOUT(!end.isEmpty(), 10000);
    QCOMPARE(end.last(), (QList<QVariant>{"prerus_history", 0, 0}));

    const auto events = mServer->events();
    QCOMPARE(events.size(), 5);
    QSet<uint> ids;
    for (const auto& e : events) {
        ids.insert(e.localId);
        QCOMPARE(e.received, 1);
        QCOMPARE(e.photo, photos.value(e.localId));
        QCOMPARE(e.cid, QStringLiteral("00000042"));
        QVERIFY(!e.dat.isEmpty()); // a resend carries the stored time
    }
    QCOMPARE(ids, QSet<uint>(photos.keyBegin(), photos.keyEnd()));
}

void TestDBSync::deletedWhileUploading()
{
    addLocal(person(42, "Peter", 1));
    const uint uid = local(42).uid;
    for (int i = 0; i < 50; ++i)
        mDb->zapisPrerusenie(1, 1, QString(), uid, 42, 0);
    mFolder->settings->setValue("timeout/intersSyncInterval", 1);
    mFolder->settings->setValue("timeout/intersSyncDelay", 500);
    delete mSync;
    mSync = new DBSync(mCis, mDb, mClient, mModel, mFolder->settings.get());
    QVERIFY(bringLinkUp());
    mSync->doSync();
    QTRY_VERIFY(mSync->mSyncThread->isRunning());
    QPointer<SyncThread> thread(mSync->mSyncThread);
    QElapsedTimer timer;
    timer.start();
    delete mSync; // stops the upload thread and waits for it
    mSync = nullptr;
    // Well before the 25 s the pass would take, with room for a busy machine.
    QVERIFY2(timer.elapsed() < 10000, qPrintable(QString::number(timer.elapsed())));
    QVERIFY(thread.isNull());
}

// The waiting events leave once the link works again, after a random wait
// within the spread, without a regular upload pass; a link that fails again
// meanwhile cancels the wait.
void TestDBSync::linkReturnStartsTheUploadAfterASpread()
{
    const ClovekData p = person(42, "Peter", 1);
    addLocal(p);
    mClient->mLudiaLocalHash = mDb->getLudiaSyncString(true);
    mServer->setPeople({serverPerson(p)});
    const uint uid = local(42).uid;
    for (uint kind = 1; kind <= 3; ++kind)
        QVERIFY(mDb->zapisPrerusenie(kind, 1, p.karta, uid, 42, 0) != 0);
    mSync->setCatchUpSpread(2000, 3000);

    // Down, then back: the wait starts within the spread.
    mServer->close();
    mClient->doUpdate();
    QTRY_COMPARE_WITH_TIMEOUT(mClient->proxyState(), PingFailed, 10000);
    QVERIFY(!mSync->mCatchUpTimer->isActive());
    QVERIFY(mServer->listen(mFolder->settings->value("serverNQD/port", 0u).toUInt()));
    QVERIFY(bringLinkUp());
    QVERIFY(mSync->mCatchUpTimer->isActive());
    QVERIFY2(mSync->mCatchUpTimer->interval() >= 2000 && mSync->mCatchUpTimer->interval() <= 3000,
             qPrintable(QString::number(mSync->mCatchUpTimer->interval())));
    // The link fails before the wait is over: nothing starts.
    mServer->close();
    mClient->doUpdate();
    QTRY_COMPARE_WITH_TIMEOUT(mClient->proxyState(), PingFailed, 10000);
    QVERIFY(!mSync->mCatchUpTimer->isActive());

    // Back for good: every event is sent once, with no regular pass (its
    // interval is 1000 minutes here).
    mFolder->settings->setValue("timeout/intersSyncDelay", 10);
    QVERIFY(mServer->listen(mFolder->settings->value("serverNQD/port", 0u).toUInt()));
    QVERIFY(bringLinkUp());
    QTRY_COMPARE_WITH_TIMEOUT(mServer->events().size(), 3, 10000);
    QList<PrerusenieData> pending;
    QTRY_VERIFY_WITH_TIMEOUT([&]() {
        mDb->nacitajPrerusenia(pending, true, false);
        return pending.isEmpty();
    }(), 10000);
    for (const auto& e : mServer->events())
        QCOMPARE(e.received, 1);
    QCOMPARE(mSync->mSyncCount, 0u);
}

// More than one batch waits: the pass goes straight on with the next batch at
// the same pacing, so every event arrives once and the uploader is never idle
// between two events beyond the pause it chose.
void TestDBSync::fifteenHundredWaitingEventsWithoutGap()
{
    const ClovekData p = person(42, "Peter", 1);
    addLocal(p);
    mClient->mLudiaLocalHash = mDb->getLudiaSyncString(true);
    mServer->setPeople({serverPerson(p)});
    const uint uid = local(42).uid;
    const int count = 1500;
    {
        QSqlDatabase conn = QSqlDatabase::database(mDb->connectionName(), false);
        conn.transaction();
        for (int i = 0; i < count; ++i)
            mDb->zapisPrerusenie(1, uint(i % 2), p.karta, uid, 42, 1700000000u + uint(i));
        conn.commit();
    }
    const uint pacing = 40;
    mFolder->settings->setValue("timeout/intersSyncInterval", 1);
    mFolder->settings->setValue("timeout/intersSyncDelay", pacing);
    delete mSync;
    mSync = new DBSync(mCis, mDb, mClient, mModel, mFolder->settings.get());
    QVERIFY(bringLinkUp());
    QVERIFY(mDb->var_set("last_saldo_sync", quint32(QDateTime::currentSecsSinceEpoch()))); // no balance pass now

    // The uploader's own pacing, seen on its thread: when it hands each event
    // over and the pause it then chooses. What lies between one hand-over
    // and the next beyond the chosen pause is time it was idle (or, on a
    // busy machine, waited for a processor); the server's arrivals, on this
    // thread, also wait for this test's event loop and so are not judged.
    QElapsedTimer clock;
    clock.start();
    QVector<qint64> handedOver;
    QVector<uint> chosen;
    handedOver.reserve(count);
    chosen.reserve(count);
    connect(mSync->mSyncThread, &SyncThread::sigZapisPrerusenie, this,
            [&] { handedOver << clock.elapsed(); }, Qt::DirectConnection);
    connect(mSync->mSyncThread, &SyncThread::pausing, this, [&](uint ms) { chosen << ms; }, Qt::DirectConnection);
    QSignalSpy end(mSync, &DBSync::syncEnd);
    mSync->doSync();
    QTRY_VERIFY_WITH_TIMEOUT(!end.isEmpty(), count * pacing * 3);
    QCOMPARE(end.last(), (QList<QVariant>{"prerus_history", count, 0}));
    QTRY_COMPARE_WITH_TIMEOUT(mServer->events().size(), count, 10000);
    for (const auto& e : mServer->events())
        QCOMPARE(e.received, 1);
    QCOMPARE(mServer->eventArrivals().size(), count);
    QCOMPARE(handedOver.size(), count);
    QCOMPARE(chosen.size(), count);

    QVector<qint64> idle;
    for (int i = 1; i < count; ++i)
        idle << handedOver.at(i) - handedOver.at(i - 1) - chosen.at(i - 1);
    const qint64 boundary = idle.at(SyncThread::BATCH - 1);
    const qint64 longest = *std::max_element(idle.begin(), idle.end());
    QVector<qint64> sorted = idle;
    std::sort(sorted.begin(), sorted.end());
    const qint64 median = sorted.at(sorted.size() / 2);
    const qint64 longestPause = *std::max_element(chosen.begin(), chosen.end());
    qInfo().noquote() << QStringLiteral("%1 events handed over in %2 ms (pacing %3 ms, longest pause chosen %4 ms); "
                                        "idle beyond the pause: median %5 ms, longest %6 ms, %7 ms from the first "
                                        "batch to the next")
                                 .arg(count)
                                 .arg(handedOver.last() - handedOver.first())
                                 .arg(pacing)
                                 .arg(longestPause)
                                 .arg(median)
                                 .arg(longest)
                                 .arg(boundary);
    // The pause is the pacing's, never longer than its bound; each event
    // follows its pause at once, and the next batch follows the last event
    // of the one before at the pacing too, not after a wait for another
    // pass. A machine busy with other work holds the thread back now and
    // then by a few tens of milliseconds, far less than a pass's interval.
    QVERIFY2(longestPause <= UploadPacing::longestPause(pacing), qPrintable(QString::number(longestPause)));
    QVERIFY2(median <= pacing / 2, qPrintable(QString::number(median)));
    QVERIFY2(boundary <= 5 * pacing, qPrintable(QString::number(boundary)));
    QVERIFY2(longest < 500, qPrintable(QString::number(longest)));
}

// An event whose upload is waiting for its answer is not sent again, not by
// the recorder and not by an upload pass; once answered (or failed) it may.
void TestDBSync::noSecondSendingWhileTheAnswerMayCome()
{
    const ClovekData p = person(42, "Peter", 1);
    addLocal(p);
    const uint uid = local(42).uid;
    const uint id = mDb->zapisPrerusenie(1, 1, p.karta, uid, 42, 0);
    QVERIFY(bringLinkUp());
    mServer->setAnswerDelay(1500, 1500);
    QSignalSpy ended(mClient, &MysqlManager::serverAnswered);
    mClient->zapisPrerusenie(1, 1, 42, QString(), id, 1700000000u);
    QVERIFY(mClient->eventInFlight(id));
    QTRY_COMPARE_WITH_TIMEOUT(mServer->events().size(), 1, 5000);
    mClient->zapisPrerusenie(1, 1, 42, QString(), id, 1700000000u); // the recorder's way
    mSync->doZapisPrerusenie(1, 1, 42, QString(), id, 1700000000u); // the pass's way
    QTRY_VERIFY_WITH_TIMEOUT(!mClient->eventInFlight(id), 5000);
    qint64 longest = 0; // the upload's answer time, beside the quick answers of the lists
    for (const auto& answer : qAsConst(ended))
        longest = qMax(longest, answer.at(0).toLongLong());
    QVERIFY2(longest >= 1400, qPrintable(QString::number(longest)));
    QCOMPARE(mServer->events().first().received, 1);
    // Answered: a later sending goes (the server keeps it once).
    mClient->zapisPrerusenie(1, 1, 42, QString(), id, 1700000000u);
    QTRY_COMPARE_WITH_TIMEOUT(mServer->events().first().received, 2, 5000);
    QCOMPARE(mServer->events().first().sentWhileUnanswered, 0);
}

QTEST_GUILESS_MAIN(TestDBSync)
#include "tst_dbsync.moc"
