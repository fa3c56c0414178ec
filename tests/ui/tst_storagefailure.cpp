// A terminal whose store fails while it runs: a disk that fills up and is
// freed again, and a data.db damaged under it. The screen says so, events are
// refused rather than confirmed, the journal never names an event the store
// lacks, and the terminal comes back by itself once a write goes through.
#include "AttendanceServerDouble.h"
#include "AttendanceTerminal.h"
#include "Base.h"
#include "CardKeys.h"
#include "CardReaderWindow.h"
#include "CiselnikyDBManager.h"
#include "ClovekData.h"
#include "DataDBManager.h"
#include "Globals.h"
#include "ManagerPreruseni.h"
#include "Prerusenie.h"
#include "QuickItems.h"
#include "SmallDisk.h"
#include "TEVSettings.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimer>
#include <QRandomGenerator>
#include "PrerusenieModel.h"
#include "TestWorkDir.h"
#include <QtTest>

#include <csignal>
#include <functional>
#include <memory>

#include <sys/resource.h>

namespace {
// Jana's badge: the digits the reader types and the card code made of them.
const QString JANA_KEYS = QStringLiteral("123456789012345");
const QString JANA_CARD = QStringLiteral("DF0D864870");

const QByteArray INI = "[global]\nstayOnTop=false\nnetworking=false\nauthMode=5\n"
                       "[camera]\nbackend=scripted\nscript=changing\n"
                       "[time]\nuseNTPH=false\n"
                       "[timeout]\ndefaultPrerus=2\nstoreRecheck=1\n";

class StoreTerminal : public AttendanceTerminal
{
public:
    // onSmallDisk: the working folder is a 4 MiB file system of its own
    // (when this machine lets the test mount one).
    // fullAtStart: the small disk is full when the terminal starts.
    // beforeStart: changes the folder's files (given the folder) before the
    // terminal starts; false fails the fixture.
    explicit StoreTerminal(bool onSmallDisk, bool fullAtStart = false,
                           const std::function<bool(const QString&)>& beforeStart = {})
        : AttendanceTerminal(INI)
    {
        if (onSmallDisk) {
            disk.reset(new SmallDisk(dir.path(), 4096));
            if (disk->isMounted()) {
                dir.writeFile("tev.ini", INI);
                settings->syncSettings();
            }
        }
        {
            DataDBManager data(DATA_DB_FILE, true);
            ClovekData jana;
            jana.dochid = 42;
            jana.karta = JANA_CARD;
            jana.meno = QStringLiteral("Jana");
            jana.acc = true;
            data.pridajCloveka(jana);
            CiselnikyDBManager codeLists(CISDB_FILE, true);
            codeLists.syncPrerus(Prerusenie(1, QString::fromUtf8("Práca"), "P"));
        }
        if (fullAtStart && disk && disk->isMounted())
            disk->fill();
        if (beforeStart)
            prepared = beforeStart(dir.path());
        start();
    }

    // Badge, kind and Entry, as at the terminal; true when the confirmation
    // says the event was recorded. Waits until the screen is idle again.
    bool record()
    {
        CardKeys::typeBadge(window, JANA_KEYS);
        if (!QTest::qWaitFor([this] { return state() == QLatin1String("inters"); }, 5000))
            return false;
        tap(item("kind_P"));
        if (!QTest::qWaitFor([this] { return state() == QLatin1String("type"); }, 5000))
            return false;
        tap(item("btnEntry"));
        if (!QTest::qWaitFor([this] { return state() == QLatin1String("check"); }, 5000))
            return false;
        const bool recorded = !text("checkText").contains(QLatin1String("NOT RECORDED"));
        QTest::qWaitFor([this] { return state().isEmpty(); }, 10000);
        return recorded;
    }

    int rows()
    {
        QSqlQuery q(eventDatabase());
        return q.exec("SELECT COUNT(*) FROM prerusenia") && q.next() ? q.value(0).toInt() : -1;
    }
    QString integrity()
    {
        QSqlQuery q(eventDatabase());
        return q.exec("PRAGMA integrity_check") && q.next() ? q.value(0).toString() : q.lastError().text();
    }
    int journalLines() const { return int(dir.readFile("interrupts.log").count('\n')); }

    // The terminal's own connection to data.db.
    static QSqlDatabase terminalConnection()
    {
        for (const QString& name : QSqlDatabase::connectionNames()) {
            QSqlDatabase db = QSqlDatabase::database(name, false);
            if (name.startsWith(QLatin1String("SQLiteManager_connection_")) && !name.contains(QLatin1String("_thread_"))
                && db.databaseName() == DATA_DB_FILE)
                return db;
        }
        return QSqlDatabase();
    }

    QQuickItem* overlay() const { return QuickItems::find(window->contentItem(), "outOfOrder"); }

    // A technician's replacement: the file and its log go, a sound copy comes.
    static void replaceFile(const QString& file, const QString& sound)
    {
        for (const char* suffix : {"", "-wal", "-shm"})
            QFile::remove(file + QLatin1String(suffix));
        // No sound copy: the file is only removed.
        if (!sound.isEmpty())
            QVERIFY(QFile::copy(sound, file));
    }

    std::unique_ptr<SmallDisk> disk;
    bool prepared = true;
};
} // namespace

class TestStorageFailure : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { CardReaderWindow::registerQmlType(); }
    void fullDiskWhileRunning();
    void damagedWhileRunning();
    void startedOnFullDisk();
    void damagedKindsDatabase_data();
    void damagedKindsDatabase();
    void replacedKindsDatabaseFetchesKinds();
    void storeGoneWhileRunning_data();
    void storeGoneWhileRunning();
};

void TestStorageFailure::fullDiskWhileRunning()
{
    StoreTerminal t(true);
    QVERIFY(t.waitForScreen());
    const bool realDisk = t.disk->isMounted();
    if (!realDisk)
        qInfo().noquote() << "No file system of its own (" + t.disk->error()
                                     + "): no file of the process may grow instead (RLIMIT_FSIZE)";
    QVERIFY(t.record());
    QCOMPARE(t.rows(), 1);
    QCOMPARE(t.journalLines(), 1);

    // The disk fills up while the terminal runs.
    struct rlimit sizeLimit {};
    if (realDisk) {
        QVERIFY(t.disk->fill());
    } else {
        // The write-ahead log emptied, so the next commit must grow a file.
        QSqlQuery q(t.eventDatabase());
        QVERIFY(q.exec("PRAGMA wal_checkpoint(TRUNCATE)"));
        QVERIFY(::getrlimit(RLIMIT_FSIZE, &sizeLimit) == 0);
        std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit full = sizeLimit;
        full.rlim_cur = 1;
        QVERIFY(::setrlimit(RLIMIT_FSIZE, &full) == 0);
    }
    // Events until one fails (on a real disk one may still fit somewhere).
    for (int i = 0; i < 5 && !t.base->isOutOfOrder(); ++i)
        t.record();
    QTRY_VERIFY(t.base->isOutOfOrder());
    QVERIFY(t.overlay() && t.overlay()->isVisible());
    // The cause on the screen (tev.log gets it only where the full disk
    // still takes its line; standard error gets it anyway).
    const QString cause = QuickItems::find(t.overlay(), "outOfOrderCause")->property("text").toString();
    QVERIFY2(cause.startsWith(QStringLiteral("data.db: cannot write: ")), qPrintable(cause));
    if (realDisk)
        QVERIFY2(cause.startsWith(QStringLiteral("data.db: cannot write: database or disk is full")), qPrintable(cause));
    // No journal line without its row.
    QVERIFY2(t.journalLines() <= t.rows(), qPrintable(QStringLiteral("%1 lines, %2 rows").arg(t.journalLines()).arg(t.rows())));

    // Space comes back: the terminal is in order again by itself.
    if (realDisk) {
        t.disk->free();
    } else {
        QVERIFY(::setrlimit(RLIMIT_FSIZE, &sizeLimit) == 0);
        std::signal(SIGXFSZ, SIG_DFL);
    }
    QTRY_VERIFY_WITH_TIMEOUT(!t.base->isOutOfOrder(), 15000);
    QTRY_VERIFY(!t.overlay());
    QVERIFY(t.dir.readFile("tev.log").contains("Storage works again: terminal back in order\n"));
    QVERIFY(t.record());

    // Every row has its journal line, but for one whose line the full disk
    // refused, which the debug log names.
    const int missing = t.rows() - t.journalLines();
    QVERIFY2(missing == 0 || (missing == 1 && t.dir.readFile("tev-debug.log").contains("cannot write the line of event")),
             qPrintable(QStringLiteral("%1 lines, %2 rows").arg(t.journalLines()).arg(t.rows())));
    QCOMPARE(t.integrity(), QStringLiteral("ok"));
}

void TestStorageFailure::damagedWhileRunning()
{
    StoreTerminal t(false);
    QVERIFY(t.waitForScreen());
    QVERIFY(t.record());

    // The events table's first page overwritten under the running terminal,
    // as a failing card does; another program's write makes it read anew.
    int root = 0;
    {
        QSqlQuery q(t.eventDatabase());
        QVERIFY(q.exec("PRAGMA wal_checkpoint(TRUNCATE)"));
        QVERIFY(q.exec("SELECT rootpage FROM sqlite_master WHERE name = 'prerusenia'") && q.next());
        root = q.value(0).toInt();
    }
    QVERIFY(root > 1);
    {
        QFile file(t.dir.filePath("data.db"));
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.seek(qint64(root - 1) * 4096));
        QCOMPARE(file.write(QByteArray(4096, char(0x5a))), qint64(4096));
    }
    {
        QSqlQuery q(t.eventDatabase());
        QVERIFY(q.exec("INSERT OR REPLACE INTO vars (key, value) VALUES('x', 1)"));
    }

    QVERIFY(!t.record());
    QTRY_VERIFY(t.base->isOutOfOrder());
    QCOMPARE(t.journalLines(), 1);
    const QString cause = QuickItems::find(t.overlay(), "outOfOrderCause")->property("text").toString();
    QVERIFY2(cause.startsWith("data.db: cannot write: database disk image is malformed"), qPrintable(cause));
    QVERIFY(t.dir.readFile("tev.log").contains("Storage failure (data.db: cannot write: database disk image is malformed"));

    // Closed until a technician acts: no re-check opens or writes it, and
    // the end of the program leaves the file as it was.
    QSqlDatabase::database(QStringLiteral("check"), false).close();
    const QByteArray damaged = t.dir.readFile("data.db");
    QVERIFY(!StoreTerminal::terminalConnection().isOpen());
    QVERIFY(!t.base->mStoreWatch->mStoreFailing);
    QVERIFY(!t.base->mStoreWatch->mStoreRecheck || !t.base->mStoreWatch->mStoreRecheck->isActive());
    delete t.base;
    t.base = nullptr;
    QCOMPARE(t.dir.readFile("data.db"), damaged);
}

// A terminal started on a full disk is out of order, and in order again
// once space is freed, without a restart.
void TestStorageFailure::startedOnFullDisk()
{
    StoreTerminal t(true, true);
    if (!t.disk->isMounted())
        QSKIP("no file system of its own can be mounted here");
    QVERIFY(t.waitForScreen());
    QVERIFY(t.base->isOutOfOrder());
    QVERIFY(t.overlay() && t.overlay()->isVisible());
    // The first store the start could not use: the event kinds' tev.db or data.db.
    QVERIFY2(QRegularExpression(QStringLiteral("^(tev|data)\\.db: ")).match(t.base->outOfOrderCause()).hasMatch(),
             qPrintable(t.base->outOfOrderCause()));

    t.disk->free();
    QTRY_VERIFY_WITH_TIMEOUT(!t.base->isOutOfOrder(), 15000);
    QVERIFY(t.record());
    QCOMPARE(t.rows(), 1);
    QCOMPARE(t.journalLines(), 1);
    QCOMPARE(t.integrity(), QStringLiteral("ok"));
}

void TestStorageFailure::damagedKindsDatabase_data()
{
    QTest::addColumn<QString>("table"); // the table whose first page is damaged; "": page 1
    QTest::addColumn<bool>("atStart");
    QTest::addColumn<int>("from");      // the damage starts so many bytes into the page
    QTest::addColumn<QString>("cause"); // what the cause says
    for (const char* table : {"term", "prerusenia"}) {
        QTest::newRow(qPrintable(QStringLiteral("%1, at start").arg(table))) << table << true << 0 << "malformed";
        QTest::newRow(qPrintable(QStringLiteral("%1, while running").arg(table))) << table << false << 0 << "malformed";
    }
    // Page 1 behind the first 28 bytes of its header, which look sound.
    QTest::newRow("page 1 behind its header, at start") << "" << true << 28 << "unsupported file format";
}

// The first page of one table of tev.db overwritten with random bytes, at
// the start or under the running terminal: out of order with the cause, the
// file left as it is, and back in order by itself once a technician has put
// a sound file in its place.
void TestStorageFailure::damagedKindsDatabase()
{
    QFETCH(QString, table);
    QFETCH(bool, atStart);
    QFETCH(int, from);
    QFETCH(QString, cause);
    TestWorkDir spare;
    const QString sound = spare.filePath("tev.db");
    int root = 0;
    int pageSize = 0;
    auto damage = [&](const QString& file) {
        QFile f(file);
        QRandomGenerator random{quint32(root)};
        QByteArray bytes(pageSize - from, '\0');
        for (char& b : bytes)
            b = char(random.bounded(256));
        return f.open(QIODevice::ReadWrite) && f.seek(qint64(root - 1) * pageSize + from)
                && f.write(bytes) == bytes.size();
    };
    {
        StoreTerminal t(false);
        QVERIFY(t.waitForScreen());
        QVERIFY(!t.base->isOutOfOrder());
        t.base->mCisDBMan->ulozTerminal([] {
            TermData d;
            d.tid = 7;
            d.nazov = QStringLiteral("Brana");
            return d;
        }());
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "kinds");
            db.setDatabaseName(t.dir.filePath("tev.db"));
            QVERIFY(db.open());
            QSqlQuery q(db);
            QVERIFY(q.exec("PRAGMA wal_checkpoint(TRUNCATE)"));
            QVERIFY(q.exec("PRAGMA page_size") && q.next());
            pageSize = q.value(0).toInt();
            if (table.isEmpty()) {
                root = 1;
            } else {
                QVERIFY(q.exec(QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = '%1'").arg(table))
                        && q.next());
                root = q.value(0).toInt();
                QVERIFY(root > 1);
            }
            q.finish();
            db.close();
        }
        QSqlDatabase::removeDatabase("kinds");
        QVERIFY(QFile::copy(t.dir.filePath("tev.db"), sound));
        if (!atStart) {
            QVERIFY(damage(t.dir.filePath("tev.db")));
            {
                // Another program's write: the terminal reads the file anew.
                QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "kinds");
                db.setDatabaseName(t.dir.filePath("tev.db"));
                QVERIFY(db.open());
                QSqlQuery q(db);
                QVERIFY(q.exec("PRAGMA user_version = 39"));
                q.finish();
                db.close();
            }
            QSqlDatabase::removeDatabase("kinds");
            // The terminal reads the table: the damage is found there.
            if (table == QLatin1String("term"))
                t.base->mCisDBMan->nacitajTerminal();
            else
                t.base->mCisDBMan->getPrerusNazov(1);
            QTRY_VERIFY(t.base->isOutOfOrder());
            const QString shown = t.base->outOfOrderCause();
            QVERIFY2(shown.startsWith(QStringLiteral("tev.db: ")), qPrintable(shown));
            QVERIFY2(shown.contains(cause), qPrintable(shown));
            QVERIFY(!t.record());
            StoreTerminal::replaceFile(t.dir.filePath("tev.db"), sound);
            QTRY_VERIFY_WITH_TIMEOUT(!t.base->isOutOfOrder(), 15000);
            QVERIFY(t.dir.readFile("tev.log").contains("Event kinds database tev.db can be read again"));
            QCOMPARE(t.base->mPrerusModel->rowCount(), 1);
            QVERIFY(t.record());
            return;
        }
    }
    // Started on the damaged file.
    StoreTerminal t(false, false, [&](const QString& folder) { return damage(folder + QStringLiteral("/tev.db")); });
    QVERIFY(t.prepared);
    QVERIFY(t.waitForScreen());
    QVERIFY(t.base->isOutOfOrder());
    QVERIFY(t.overlay() && t.overlay()->isVisible());
    const QString shown = QuickItems::find(t.overlay(), "outOfOrderCause")->property("text").toString();
    QVERIFY2(shown.startsWith(QStringLiteral("tev.db: ")) && shown.contains(cause), qPrintable(shown));
    const QByteArray damaged = t.dir.readFile("tev.db");
    // Waiting for the technician touches nothing: two re-checks pass.
    auto* recheck = t.base->mStoreWatch->findChild<QTimer*>(QStringLiteral("storeRecheck"));
    QVERIFY(recheck);
    QSignalSpy passes(recheck, &QTimer::timeout);
    QTRY_VERIFY_WITH_TIMEOUT(passes.count() >= 2, 15000);
    QCOMPARE(t.dir.readFile("tev.db"), damaged);
    QVERIFY(t.base->isOutOfOrder());
    // The technician's sound file.
    StoreTerminal::replaceFile(t.dir.filePath("tev.db"), sound);
    QTRY_VERIFY_WITH_TIMEOUT(!t.base->isOutOfOrder(), 15000);
    QCOMPARE(t.base->mPrerusModel->rowCount(), 1);
    QVERIFY(t.record());
}

// Online: a tev.db found damaged at the start and then removed by a
// technician is made anew, and the event kinds come from the attendance
// server again without a restart.
void TestStorageFailure::replacedKindsDatabaseFetchesKinds()
{
    AttendanceServerDouble server;
    QVERIFY(server.listen());
    server.setKinds({{1, QString::fromUtf8("Práca"), QStringLiteral("P")}, {2, QString::fromUtf8("Lekár"), QStringLiteral("L")}});
    AttendanceTerminal t("[global]\nstayOnTop=false\nnetworking=true\nauthMode=5\n"
                         "[camera]\nbackend=scripted\nscript=changing\n[time]\nuseNTPH=false\n"
                         "[serverNQD]\nip=127.0.0.1\nport=" + QByteArray::number(server.port()) + "\n"
                         "[timeout]\nstoreRecheck=1\n");
    QVERIFY(t.dir.writeFile("tev.db", QByteArray("This is no SQLite file. ").repeated(200)));
    t.start();
    QVERIFY(t.waitForScreen());
    QVERIFY(t.base->isOutOfOrder());
    QVERIFY2(t.base->outOfOrderCause().startsWith(QStringLiteral("tev.db: ")), qPrintable(t.base->outOfOrderCause()));

    StoreTerminal::replaceFile(t.dir.filePath("tev.db"), QString());
    QTRY_VERIFY_WITH_TIMEOUT(!t.base->isOutOfOrder(), 15000);
    QTRY_COMPARE_WITH_TIMEOUT(t.base->mPrerusModel->rowCount(), 2, 20000);
}

void TestStorageFailure::storeGoneWhileRunning_data()
{
    QTest::addColumn<bool>("replaced"); // false: removed
    QTest::newRow("removed") << false;
    QTest::newRow("replaced by another file") << true;
}

// data.db removed, or replaced by a store that never held an event, under the
// running terminal: out of order within the re-check, no event confirmed
// after it; and the next start makes no empty store over the journal that
// names the event, but stays out of order and says why.
void TestStorageFailure::storeGoneWhileRunning()
{
    QFETCH(bool, replaced);
    TestWorkDir spare;
    const QString other = spare.filePath("data.db");
    if (replaced) {
        // Another terminal's fresh store, its people and no event.
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "other");
            db.setDatabaseName(other);
            QVERIFY(db.open());
            QSqlQuery make(db);
            QVERIFY(make.exec("PRAGMA journal_mode=WAL"));
            QVERIFY(make.exec("CREATE TABLE ludia (uid INTEGER PRIMARY KEY, dochid INT)"));
            make.finish();
            make = QSqlQuery();
            db.close();
        }
        QSqlDatabase::removeDatabase("other");
    }
    StoreTerminal t(false);
    QVERIFY(t.waitForScreen());
    QVERIFY(t.record());
    QCOMPARE(t.journalLines(), 1);

    StoreTerminal::replaceFile(t.dir.filePath("data.db"), replaced ? other : QString());
    QTRY_VERIFY_WITH_TIMEOUT(t.overlay() && t.overlay()->isVisible(), 5000);
    const QString cause = QuickItems::find(t.overlay(), "outOfOrderCause")->property("text").toString();
    QCOMPARE(cause, replaced ? QStringLiteral("data.db: another file took its name while the terminal ran")
                             : QStringLiteral("data.db: removed while the terminal ran"));
    // No tap reaches the screen under the sign, and the recorder refuses.
    auto refused = [&t] {
        return !t.base->mManPrerus->zapisPrerusenie(1, QString::fromUtf8("Práca"), "P", 1, JANA_CARD, 0, 42);
    };
    QVERIFY(refused());
    QCOMPARE(t.journalLines(), 1);
    const QByteArray left = t.dir.readFile("data.db");

    // The next start.
    t.deleteBase();
    t.start();
    QVERIFY(t.waitForScreen());
    QVERIFY(t.overlay() && t.overlay()->isVisible());
    const QString atStart = QuickItems::find(t.overlay(), "outOfOrderCause")->property("text").toString();
    const QString expected = replaced ? QStringLiteral("data.db: holds no event, while interrupts.log names 1 events")
                                      : QStringLiteral("data.db: missing, while interrupts.log names 1 events");
    QVERIFY2(atStart.startsWith(expected), qPrintable(atStart));
    QVERIFY(t.dir.readFile("tev.log").contains("Data database data.db cannot be used (" + expected.mid(9).toUtf8()));
    QCOMPARE(QFile::exists(t.dir.filePath("data.db")), replaced);
    QCOMPARE(t.dir.readFile("data.db"), left);
    QVERIFY(refused());
    QCOMPARE(t.journalLines(), 1);
}

QTEST_MAIN(TestStorageFailure)
#include "tst_storagefailure.moc"
