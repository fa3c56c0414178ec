// The store watch built alone on a real tev.db and data.db: the start's page
// check, a failure that puts the terminal out of order and the re-check that
// puts it back, a fault along a stored event that waits for its confirmation,
// an unreadable tev.db, a data.db removed or replaced under the running
// watch, and what the start makes of a journal that names events.
#include "CiselnikyDBManager.h"
#include "DataDBManager.h"
#include "FileLog.h"
#include "Globals.h"
#include "PrerusLog.h"
#include "StoreWatch.h"
#include "SyncItem.h"
#include "TermData.h"
#include "TermRecord.h"
#include "TerminalFolder.h"

#include <QSignalSpy>
#include <QtTest>

#include <functional>
#include <memory>

#include <cstdio>

namespace {
// The stores of a terminal folder and the watch over them; before: what the
// folder holds before the stores are opened on it.
struct Watched : TerminalFolder
{
    explicit Watched(const QByteArray& ini, const QByteArray& tevDb = QByteArray(),
                     const std::function<void(TestWorkDir&)>& before = {})
        : TerminalFolder(ini)
    {
        if (!tevDb.isNull())
            dir.writeFile(CISDB_FILE, tevDb);
        if (before)
            before(dir);
        codeLists = new CiselnikyDBManager(CISDB_FILE, true);
        store = new DataDBManager(DATA_DB_FILE, true);
        record = std::make_unique<TermRecord>(data, settings.get(), codeLists, store);
        watch = std::make_unique<StoreWatch>(settings.get(), tevLog, *record,
                                             StoreWatch::Parts{codeLists, store, recorder, people, kinds});
    }
    ~Watched() override
    {
        watch->dropCheck();
        watch.reset();
        record.reset();
        delete store;
        delete codeLists;
    }
    QByteArray log() const { return dir.readFile(QStringLiteral("tev.log")); }
    QStringList journal() const
    {
        return QString::fromLatin1(dir.readFile(QStringLiteral("interrupts.log"))).split('\n', Qt::SkipEmptyParts);
    }

    FileLog tevLog{dir.filePath(QStringLiteral("tev.log"))};
    TermData data;
    CiselnikyDBManager* codeLists = nullptr;
    DataDBManager* store = nullptr;
    ManagerPreruseni* recorder = nullptr;
    LudiaModel* people = nullptr;
    PrerusenieModel* kinds = nullptr;
    std::unique_ptr<TermRecord> record;
    std::unique_ptr<StoreWatch> watch;
};
} // namespace

class TestStoreWatch : public QObject
{
    Q_OBJECT
private slots:
    void checkedThenFailedThenBack();
    void faultAlongAStoredEventWaitsForItsConfirmation();
    void unreadableCodeLists();
    void storeGoneWhileRunning_data();
    void storeGoneWhileRunning();
    void journalOverNoStore_data();
    void journalOverNoStore();
    void keptJournalLinesWrittenAtTheStart();
};

namespace {
// Jan, attendance number 15, in the store; his uid.
uint addJan(DataDBManager& store)
{
    ClovekData jan;
    jan.dochid = 15;
    jan.meno = QStringLiteral("Jan");
    jan.acc = true;
    store.pridajCloveka(jan);
    return store.nacitajCloveka(15, true).uid;
}

// An event of Jan's as the recorder stores it; its id, 0: not recorded.
uint recordJan(DataDBManager& store, uint uid, uint time = 0)
{
    return store.zapisPrerusenie(1, 1, QStringLiteral("CARD"), uid, 15, time);
}
} // namespace

void TestStoreWatch::checkedThenFailedThenBack()
{
    Watched w("[timeout]\nstoreRecheck=1\n");
    QSignalSpy changed(w.watch.get(), &StoreWatch::changed);
    w.watch->watchStore(w.store);
    w.watch->proceedCheck();
    QTRY_VERIFY2(w.log().contains("Data database data.db checked"), w.log());
    // The check passed: the settings text goes to the cloud queue.
    QTRY_COMPARE(w.store->loadSyncItems().size(), 1);
    QVERIFY(!w.watch->isOutOfOrder());

    w.watch->onStorageFailed(QStringLiteral("disk full"), false);
    QVERIFY(w.watch->isOutOfOrder());
    QCOMPARE(w.watch->outOfOrderCause(), QStringLiteral("disk full"));
    QVERIFY(w.log().contains("Storage failure (disk full): terminal out of order"));
    QCOMPARE(changed.count(), 1);

    // The re-check finds the store writable again.
    QTRY_VERIFY_WITH_TIMEOUT(!w.watch->isOutOfOrder(), 10000);
    QCOMPARE(w.watch->outOfOrderCause(), QString());
    QVERIFY(w.log().contains("Storage works again: terminal back in order"));
    QCOMPARE(changed.count(), 2);
}

void TestStoreWatch::faultAlongAStoredEventWaitsForItsConfirmation()
{
    Watched w("[timeout]\ndefaultPrerus=1\nstoreRecheck=600\n");
    QSignalSpy changed(w.watch.get(), &StoreWatch::changed);
    w.watch->onStoredEventFault(QStringLiteral("journal line"));
    QVERIFY(!w.watch->isOutOfOrder()); // the confirmation stays on the screen
    QVERIFY(w.log().contains("Storage failure (journal line): terminal out of order"));
    QTRY_VERIFY_WITH_TIMEOUT(w.watch->isOutOfOrder(), 10000);
    QCOMPARE(changed.count(), 2);
}

void TestStoreWatch::unreadableCodeLists()
{
    Watched w(QByteArray(), QByteArray("this is no database at all, only text\n").repeated(200));
    QVERIFY(!w.codeLists->failure().isEmpty());
    w.watch->codeListsUnusable();
    QVERIFY(w.watch->isOutOfOrder());
    QVERIFY2(w.watch->outOfOrderCause().startsWith(QLatin1String("tev.db: ")), qPrintable(w.watch->outOfOrderCause()));
    QVERIFY2(w.log().contains("Event kinds database tev.db cannot be used ("), w.log());
}

void TestStoreWatch::storeGoneWhileRunning_data()
{
    QTest::addColumn<bool>("replaced"); // another file takes the name; false: the file is removed
    QTest::addColumn<bool>("byEvent");  // found by the next event's record; false: by the re-check
    QTest::newRow("removed, found by the re-check") << false << false;
    QTest::newRow("removed, found by the next event") << false << true;
    QTest::newRow("replaced, found by the re-check") << true << false;
    QTest::newRow("replaced, found by the next event") << true << true;
}

// The store held open is no longer the file of its name: out of order with
// the cause, the event that follows not recorded and not in the journal,
// and the store closed until a technician acts.
void TestStoreWatch::storeGoneWhileRunning()
{
    QFETCH(bool, replaced);
    QFETCH(bool, byEvent);
    Watched w(byEvent ? "[timeout]\nstoreRecheck=600\n" : "[timeout]\nstoreRecheck=1\n");
    w.watch->watchStore(w.store);
    w.watch->proceedCheck();
    QTRY_VERIFY2(w.log().contains("Data database data.db checked"), w.log());
    const uint uid = addJan(*w.store);
    QVERIFY(recordJan(*w.store, uid) != 0);
    QCOMPARE(w.journal().size(), 1);
    QVERIFY(!w.watch->isOutOfOrder());

    if (replaced) {
        QVERIFY(w.dir.writeFile(QStringLiteral("other"), QByteArray("another file")));
        QCOMPARE(std::rename("other", "data.db"), 0);
    } else {
        QVERIFY(QFile::remove(QStringLiteral("data.db")));
    }
    const QString cause = replaced ? QStringLiteral("data.db: another file took its name while the terminal ran")
                                   : QStringLiteral("data.db: removed while the terminal ran");
    if (byEvent) {
        QVERIFY(!w.watch->isOutOfOrder());
        QCOMPARE(recordJan(*w.store, uid), 0u);
        QVERIFY(w.watch->isOutOfOrder());
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(w.watch->isOutOfOrder(), 5000);
        QCOMPARE(recordJan(*w.store, uid), 0u);
    }
    QCOMPARE(w.watch->outOfOrderCause(), cause);
    QVERIFY2(w.log().contains(QStringLiteral("Storage failure (%1): terminal out of order").arg(cause).toUtf8()), w.log());
    QCOMPARE(w.journal().size(), 1);
    // Waits for a technician: closed, no re-check, nothing made in its place.
    QVERIFY(w.store->isBroken());
    QVERIFY(!w.store->isOpen());
    auto* recheck = w.watch->findChild<QTimer*>(QStringLiteral("storeRecheck"));
    QVERIFY(!recheck || !recheck->isActive());
    QCOMPARE(QFile::exists(QStringLiteral("data.db")), replaced);
}

void TestStoreWatch::journalOverNoStore_data()
{
    QTest::addColumn<QString>("store"); // what the folder holds as data.db
    QTest::addColumn<QString>("cause"); // how the failure starts; empty: in order
    QTest::newRow("missing") << "missing" << "data.db: missing, while interrupts.log names 2 events";
    QTest::newRow("a store that never held an event")
            << "empty" << "data.db: holds no event, while interrupts.log names 2 events";
    // Maintenance removes old events: their store held them.
    QTest::newRow("a store whose events were all removed") << "emptied" << "";
}

// A journal that names events over a store that cannot have held them: the
// start makes no empty store in their place, and says so.
void TestStoreWatch::journalOverNoStore()
{
    QFETCH(QString, store);
    QFETCH(QString, cause);
    QByteArray before;
    Watched w("[timeout]\nstoreRecheck=1\n", QByteArray(), [&](TestWorkDir& dir) {
        if (store != QLatin1String("missing")) {
            DataDBManager made(DATA_DB_FILE, true);
            const uint uid = addJan(made);
            if (store == QLatin1String("emptied")) {
                QVERIFY(made.vymazPrerusenie(recordJan(made, uid)));
                QVERIFY(made.vymazPrerusenie(recordJan(made, uid)));
            }
        }
        QVERIFY(dir.writeFile(QStringLiteral("interrupts.log"),
                              (PrerusLog::eventLine(1700000000, 15, 1, 1) + QLatin1Char('\n')
                               + PrerusLog::eventLine(1700000100, 15, 1, 0) + QLatin1Char('\n')).toLatin1()));
        before = dir.readFile(QStringLiteral("data.db"));
    });
    w.watch->watchStore(w.store);
    w.watch->proceedCheck();
    if (cause.isEmpty()) {
        QTRY_VERIFY2(w.log().contains("Data database data.db checked"), w.log());
        QVERIFY(!w.watch->isOutOfOrder());
        return;
    }
    QVERIFY(w.watch->isOutOfOrder());
    QVERIFY2(w.watch->outOfOrderCause().startsWith(cause), qPrintable(w.watch->outOfOrderCause()));
    QVERIFY2(w.log().contains("Data database data.db cannot be used (" + cause.mid(9).toUtf8()), w.log());
    // Nothing made or written: the folder holds what it held.
    QVERIFY(w.store->isBroken());
    QCOMPARE(w.dir.readFile(QStringLiteral("data.db")), before);
    QCOMPARE(QFile::exists(QStringLiteral("data.db")), store != QLatin1String("missing"));
    QCOMPARE(w.journal().size(), 2);
}

// Lines kept back while the journal failed, lost with the run that held
// them (as by a kill): the next start writes each once, after the lines the
// journal has, and says so.
void TestStoreWatch::keptJournalLinesWrittenAtTheStart()
{
    QStringList expected;
    Watched w("[timeout]\nstoreRecheck=600\n", QByteArray(), [&](TestWorkDir& dir) {
        {
            DataDBManager run(DATA_DB_FILE, true);
            const uint uid = addJan(run);
            QVERIFY(recordJan(run, uid, 1700000000) != 0);
            // The journal fails: a folder stands in its place.
            QVERIFY(QFile::rename(QStringLiteral("interrupts.log"), QStringLiteral("journal.away")));
            QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("interrupts.log")));
            QVERIFY(recordJan(run, uid, 1700000100) != 0);
            QVERIFY(recordJan(run, uid, 1700000200) != 0);
            QCOMPARE(run.journalLinesOwed(), 2);
        }
        // The run ended with its lines; the journal works again.
        QVERIFY(QDir(dir.path()).rmdir(QStringLiteral("interrupts.log")));
        QVERIFY(QFile::rename(QStringLiteral("journal.away"), QStringLiteral("interrupts.log")));
        for (uint time : {1700000000u, 1700000100u, 1700000200u})
            expected << PrerusLog::eventLine(time, 15, 1, 1);
    });
    w.watch->watchStore(w.store);
    QCOMPARE(w.journal(), expected);
    QVERIFY2(w.log().contains("Journal interrupts.log: the lines of 2 stored events were missing"), w.log());
    QVERIFY(!w.watch->isOutOfOrder());
    // Once only: the start after finds them all.
    DataDBManager again(DATA_DB_FILE, true);
    QCOMPARE(again.journalLinesRestored(), 0);
    QCOMPARE(w.journal(), expected);
}

QTEST_GUILESS_MAIN(TestStoreWatch)
#include "tst_storewatch.moc"
