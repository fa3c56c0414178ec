// The store watch built alone on a real tev.db and data.db: the start's page
// check, a failure that puts the terminal out of order and the re-check that
// puts it back, a fault along a stored event that waits for its confirmation,
// and an unreadable tev.db.
#include "CiselnikyDBManager.h"
#include "DataDBManager.h"
#include "FileLog.h"
#include "Globals.h"
#include "StoreWatch.h"
#include "SyncItem.h"
#include "TermData.h"
#include "TermRecord.h"
#include "TerminalFolder.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {
// The stores of a terminal folder and the watch over them.
struct Watched : TerminalFolder
{
    explicit Watched(const QByteArray& ini, const QByteArray& tevDb = QByteArray())
        : TerminalFolder(ini)
    {
        if (!tevDb.isNull())
            dir.writeFile(CISDB_FILE, tevDb);
        codeLists = new CiselnikyDBManager(CISDB_FILE, true);
        store = new DataDBManager(DATA_DB_FILE, true);
        record = std::make_unique<TermRecord>(data, settings.get(), codeLists, store);
        watch = std::make_unique<StoreWatch>(settings.get(), journal, *record,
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

    FileLog journal{dir.filePath(QStringLiteral("tev.log"))};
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
};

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

QTEST_GUILESS_MAIN(TestStoreWatch)
#include "tst_storewatch.moc"
