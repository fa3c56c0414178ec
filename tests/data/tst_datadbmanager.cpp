/*
 * Exercises the SQLite store behind DataDBManager on a real file: schema creation and upgrades,
 * people and cards, events with their journal, the upload, backup and deletion selections,
 * fingerprints, queued sync items and variables. A fresh folder and plain start arguments are
 * prepared before each test, so a test first writes its settings and switches and only then opens
 * the manager. Calls go in through the manager, while Peek reads or alters the same file over a
 * connection of its own. Two small thread classes repeat look-ups and upload marking on workers,
 * where a ThreadConnection has to exist first. Tests that depend on the current second run again
 * when the clock moves during an attempt.
 */
#include "DataDBManager.h"
#include "LudiaModel.h"
#include "Globals.h"
#include "TEVSettings.h"
#include "TerminalFolder.h"
#include "Verbosity.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QtTest>

#include <memory>
#include <time.h>


namespace {
// Gives lower-case hex, the form in which the people digest is returned, so a test can spell out
// the digested text instead of a hash.
QString md5(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

// A second, independent connection for looking at the file from outside.
class Peek
{
public:
    // The counter gives each instance its own connection name (peek_1, peek_2 and so on). Adding a
    // connection under a name already in use would replace the earlier one while it may still be
    // needed.
    explicit Peek(const QString& file)
        : mName(QStringLiteral("peek_%1").arg(++sCounter))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), mName);
        db.setDatabaseName(file);
        db.open();
    }
    ~Peek()
    {
        // The handle is a temporary that ends with this statement, so no copy is alive when the
        // connection is removed; Qt warns about a connection still in use otherwise. The false
        // argument keeps a closed connection from being opened again.
        QSqlDatabase::database(mName, false).close();
        QSqlDatabase::removeDatabase(mName);
    }
    // Returns the first column of the first row, or an invalid value when there is no row. A
    // failed statement comes back as text with the SQLite message, so a string comparison shows
    // the cause in the test output.
    QVariant value(const QString& sql) const
    {
        QSqlQuery q(QSqlDatabase::database(mName, false));
        if (!q.exec(sql))
            return QStringLiteral("ERROR: ") + q.lastError().text();
        return q.next() ? q.value(0) : QVariant();
    }
    bool exec(const QString& sql) const
    {
        QSqlQuery q(QSqlDatabase::database(mName, false));
        return q.exec(sql);
    }
    // Names come in table order, because column 1 of each table_info row is the name and the rows
    // follow the table's layout. An unknown table gives an empty list.
    QStringList columns(const QString& table) const
    {
        QSqlQuery q(QSqlDatabase::database(mName, false));
        q.exec(QStringLiteral("PRAGMA table_info(%1)").arg(table));
        QStringList names;
        while (q.next())
            names << q.value(1).toString();
        return names;
    }
    bool hasTable(const QString& name) const
    {
        return value(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND name='%1'").arg(name))
                       .toInt() == 1;
    }

private:
    QString mName;
    // Raised without a lock, which holds as long as Peek objects are created on the test thread
    // only, as they are here.
    static int sCounter;
};
int Peek::sCounter = 0;

// The order of a newly created file. An upgraded file has the same columns in another order,
// because ALTER TABLE appends them at the end.
const QStringList PRERUSENIA_COLUMNS{"id", "time", "pid", "smer", "uid", "karta", "syn", "backup"};
const QStringList LUDIA_COLUMNS{"uid", "dochid", "karta", "meno", "priez", "titul", "admin", "saldo1", "saldo2",
                                "saldo3", "fpID", "acc", "syn", "numprerus", "IOstatus", "colorGrp"};

// Lives outside any object because a Qt message handler is a plain function pointer and cannot
// carry state. It is not locked, so capturing is meant for code that logs from one thread.
QStringList capturedMessages;
void captureMessage(QtMsgType, const QMessageLogContext&, const QString& text)
{
    capturedMessages << text;
}

// Leaves uid unset: the store assigns it in pridajCloveka, which gets the person by value or
// reference here but is never relied on to fill it in. Tests that need the uid read the person
// back.
ClovekData person(uint dochid, const QString& meno, const QString& priez, const QString& karta = QString())
{
    ClovekData c;
    c.dochid = dochid;
    c.meno = meno;
    c.priez = priez;
    c.karta = karta;
    return c;
}
} // namespace

// Qt Test calls init and cleanup around every data row as well as every plain test, so rows of one
// test never share a file.
class TestDataDBManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void createsNewFile();
    void secondStartChangesNothing();
    void upgradesOldestFile();
    void upgradesOldestFileWithDemoSwitches();
    void upgradeStep_data();
    void upgradeStep();
    void demoDataOnCreation();

    void readsPeople();
    void cardLookupKeptStatement();
    void maskedCardCodes_data();
    void maskedCardCodes();
    void debugLinesMaskCards();
    void addExistingNumberKeepsUid();
    void editAndDelete();
    void peopleModelOrder_data();
    void peopleModelOrder();
    void peopleModelWidth();
    void peopleDigestGolden();
    void peopleDigestBalance_data();
    void peopleDigestBalance();

    void recordsEvent();
    void journalLine_data();
    void journalLine();
    void journalOnlyWithStoredEvent_data();
    void journalOnlyWithStoredEvent();
    void lastEventAndDelete();
    void backupSelectionAge_data();
    void backupSelectionAge();
    void uploadBatch();
    void deletionSelection_data();
    void deletionSelection();

    void workerThreadConnection();
    void fingerprints();
    void syncItemsAndVariables();

private:
    // Owns the folder and the settings of the current test. Tests write to settings before they
    // construct the manager.
    std::unique_ptr<TerminalFolder> mFolder;
    // The arguments the program was started with, put back after each test because gArguments is
    // global.
    QString mSavedArguments;
};

// Journal lines carry local time, so the zone is pinned to make their expected text the same on
// every machine. tzset is needed for the C library to take up the changed variable.
void TestDataDBManager::initTestCase()
{
    qputenv("TZ", "Europe/Bratislava");
    tzset();
    mSavedArguments = gArguments;
}

void TestDataDBManager::init()
{
    mFolder.reset(new TerminalFolder);
    QVERIFY(mFolder->isValid());
    // No switches, so a new file gets no demo people unless a test replaces this text before
    // opening the store.
    gArguments = QStringLiteral("TEV ");
}

void TestDataDBManager::cleanup()
{
    // Emptying the pointer here destroys the old folder before init builds the next one. With
    // reset(new ...) alone the new folder would be constructed while the old one still existed.
    mFolder.reset();
    gArguments = mSavedArguments;
}

void TestDataDBManager::createsNewFile()
{
    QVERIFY(!QFile::exists(DATA_DB_FILE));
    {
        DataDBManager db(DATA_DB_FILE, true);
        QVERIFY(db.isOpen());
        QVERIFY(QFile::exists(DATA_DB_FILE));
        QSqlQuery q(QSqlDatabase::database(db.connectionName(), false));
        QVERIFY(q.exec("PRAGMA journal_mode") && q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("wal"));
        QVERIFY(q.exec("PRAGMA synchronous") && q.next());
        QCOMPARE(q.value(0).toInt(), 2); // FULL
    }
    Peek peek(DATA_DB_FILE);
    QCOMPARE(peek.columns("prerusenia"), PRERUSENIA_COLUMNS);
    QCOMPARE(peek.columns("ludia"), LUDIA_COLUMNS);
    QCOMPARE(peek.columns("fingers"), QStringList({"fpID", "uid", "template", "tplID", "finger", "syn"}));
    QCOMPARE(peek.columns("sync"), QStringList({"id", "ts", "field", "data"}));
    QCOMPARE(peek.columns("vars"), QStringList({"key", "value"}));
    for (const char* index : {"iPid", "iKarta", "iDochID", "iSyn", "iKarta2", "iFingers_uid"})
        QCOMPARE(peek.value(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type='index' AND name='%1'")
                                    .arg(index)).toInt(), 1);
    QCOMPARE(peek.value("SELECT COUNT(*) FROM ludia").toInt(), 0); // no demo data without the switch
}

// Compares the SQL text of the whole schema before and after a second start, so an added, dropped
// or rebuilt table or index shows up. The single event proves that the start neither loses nor
// repeats rows.
void TestDataDBManager::secondStartChangesNothing()
{
    { DataDBManager db(DATA_DB_FILE, true); QVERIFY(db.zapisPrerusenie(1, 1, "K", 0, 0, 0) > 0); }
    QString schemaBefore;
    {
        // This connection is closed at the end of the block, so the second start has the file to
        // itself.
        Peek peek(DATA_DB_FILE);
        schemaBefore = peek.value("SELECT group_concat(sql, ';') FROM sqlite_master").toString();
    }
    { DataDBManager db(DATA_DB_FILE, true); }
    Peek peek(DATA_DB_FILE);
    QCOMPARE(peek.value("SELECT group_concat(sql, ';') FROM sqlite_master").toString(), schemaBefore);
    QCOMPARE(peek.value("SELECT COUNT(*) FROM prerusenia").toInt(), 1);
}

namespace {
// The oldest layout: events without person, upload or backup columns; no other table.
void buildOldestFile()
{
    // SQLite creates the file when the table is made, so this has to run before the first
    // DataDBManager, which then finds an existing file and upgrades it.
    Peek peek(DATA_DB_FILE);
    QVERIFY(peek.exec("CREATE TABLE prerusenia (id INTEGER PRIMARY KEY AUTOINCREMENT, time INT NOT NULL DEFAULT 0, "
                      "pid INT NOT NULL, smer TINYINT NOT NULL DEFAULT 0, karta VARCHAR(16))"));
    QVERIFY(peek.exec("INSERT INTO prerusenia (time, pid, smer, karta) VALUES(1000, 3, 1, 'A'), (2000, 4, 2, 'B')"));
}
} // namespace

void TestDataDBManager::upgradesOldestFile()
{
    buildOldestFile();
    {
        DataDBManager db(DATA_DB_FILE, true);
        QList<PrerusenieData> events;
        db.nacitajPrerusenia(events, true, false);
        QVERIFY(events.isEmpty()); // old events count as uploaded
        QCOMPARE(db.nacitajCloveka(1, true).uid, 0u); // no demo people
        // Storing and reading a person uses the people and fingerprint tables, neither of which
        // was in the old file, so both must have been created by the upgrade.
        QVERIFY(db.pridajCloveka(person(5, "Eva", "Mala")));
        QCOMPARE(db.nacitajCloveka(5, true).fingers, quint16(0)); // the fingerprint table exists
    }
    Peek peek(DATA_DB_FILE);
    // Here karta stands before uid, syn and backup: the old columns keep their places and the
    // added ones follow in the order of the upgrade steps.
    QStringList expectedEvents{"id", "time", "pid", "smer", "karta", "uid", "syn", "backup"};
    QCOMPARE(peek.columns("prerusenia"), expectedEvents);
    QStringList people = peek.columns("ludia");
    // Sorted on both sides, so only the set of columns has to match a new file, not their order.
    people.sort();
    QStringList expectedPeople = LUDIA_COLUMNS;
    expectedPeople.sort();
    QCOMPARE(people, expectedPeople);
    QVERIFY(peek.hasTable("fingers"));
    QVERIFY(peek.hasTable("sync"));
    QVERIFY(peek.hasTable("vars"));
    // Both old events must have received the defaults: no person, already uploaded, not yet backed
    // up.
    QCOMPARE(peek.value("SELECT COUNT(*) FROM prerusenia WHERE uid = 0 AND syn = 1 AND backup = 0").toInt(), 2);
    QCOMPARE(peek.value("SELECT COUNT(*) FROM ludia").toInt(), 1);
}

// The people table is first created during this upgrade, so the demo switch takes effect although
// the file itself is old. The switches are spelled in other letter cases than in
// demoDataOnCreation, which shows that case does not matter.
void TestDataDBManager::upgradesOldestFileWithDemoSwitches()
{
    buildOldestFile();
    gArguments = QStringLiteral("TEV -FILLDEMODATA -noRandomData ");
    { DataDBManager db(DATA_DB_FILE, true); }
    Peek peek(DATA_DB_FILE);
    // The inner query sorts first because group_concat promises no order of its own. Number and
    // first name are joined, so person 1 named Admin reads 1Admin.
    QCOMPARE(peek.value("SELECT group_concat(dochid || meno, ',') FROM (SELECT dochid, meno FROM ludia ORDER BY dochid)")
                     .toString(), QStringLiteral("1Admin,2Tobel"));
}

// Each row takes a current file and undoes what one upgrade step adds, instead of keeping old
// files around. The SQLite in use has to support ALTER TABLE DROP COLUMN.
void TestDataDBManager::upgradeStep_data()
{
    QTest::addColumn<QString>("removal");   // makes the file look like one from before the step
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("column");     // empty: the step adds a table

    QTest::newRow("2 syn") << "ALTER TABLE prerusenia DROP COLUMN syn" << "prerusenia" << "syn";
    QTest::newRow("3 backup") << "ALTER TABLE prerusenia DROP COLUMN backup" << "prerusenia" << "backup";
    QTest::newRow("4 numprerus") << "ALTER TABLE ludia DROP COLUMN numprerus" << "ludia" << "numprerus";
    QTest::newRow("5 sync") << "DROP TABLE sync" << "sync" << "";
    QTest::newRow("6 vars") << "DROP TABLE vars" << "vars" << "";
    QTest::newRow("7 IOstatus") << "ALTER TABLE ludia DROP COLUMN IOstatus" << "ludia" << "IOstatus";
    // This step adds a table and a column together, so both are removed. The two statements are
    // run one by one, since the SQLite driver takes a single statement per exec.
    QTest::newRow("8 fpID") << "DROP TABLE fingers; ALTER TABLE ludia DROP COLUMN fpID" << "ludia" << "fpID";
    QTest::newRow("9 acc") << "ALTER TABLE ludia DROP COLUMN acc" << "ludia" << "acc";
    QTest::newRow("10 colorGrp") << "ALTER TABLE ludia DROP COLUMN colorGrp" << "ludia" << "colorGrp";
}

// Opens three times: a current file with one person and one event, then the file cut back by the
// row's removal, then a start that must repair it. The old data has to come through the repair
// unchanged.
void TestDataDBManager::upgradeStep()
{
    QFETCH(QString, removal);
    QFETCH(QString, table);
    QFETCH(QString, column);
    {
        DataDBManager db(DATA_DB_FILE, true);
        QVERIFY(db.pridajCloveka(person(7, "Jan", "Dlhy")));
        QVERIFY(db.zapisPrerusenie(3, 1, "A", 1, 7, 1000) > 0);
    }
    {
        Peek peek(DATA_DB_FILE);
        // The separator includes the blank, so the second statement begins directly with its
        // keyword. Removals with one statement give a list of one.
        for (const QString& sql : removal.split("; "))
            QVERIFY2(peek.exec(sql), qPrintable(sql));
    }
    { DataDBManager db(DATA_DB_FILE, true); }
    Peek peek(DATA_DB_FILE);
    if (column.isEmpty()) {
        QVERIFY(peek.hasTable(table));
    } else {
        QVERIFY(peek.columns(table).contains(column));
        // Reading only the first row is enough because each table holds exactly one. For the row
        // "2 syn" the existing event must read 1, while for "3 backup" it must read 0.
        QCOMPARE(peek.value(QStringLiteral("SELECT %1 FROM %2").arg(column, table)).toInt(),
                 column == "syn" ? 1 : 0); // old events count as uploaded, everything else starts at 0
    }
    if (column == "fpID")
        QVERIFY(peek.hasTable("fingers"));
    QCOMPARE(peek.value("SELECT meno FROM ludia WHERE dochid = 7").toString(), QStringLiteral("Jan"));
    QCOMPARE(peek.value("SELECT COUNT(*) FROM prerusenia").toInt(), 1);
}

void TestDataDBManager::demoDataOnCreation()
{
    gArguments = QStringLiteral("TEV -FillDemoData -NORANDOMDATA ");
    // Gives the demo administrator a card, which lets the test find that person by card and check
    // that the number is 1.
    mFolder->settings->setValue("global/demoAdminCard", "ADM1");
    {
        DataDBManager db(DATA_DB_FILE, true);
        QCOMPARE(db.nacitajCloveka(QStringLiteral("ADM1")).dochid, 1u);
        QCOMPARE(db.pocetAdminov(), 1);
    }
    // Stays open across the next start. Each query begins a new read, so it would see people added
    // by that start.
    Peek peek(DATA_DB_FILE);
    QCOMPARE(peek.value("SELECT COUNT(*) FROM ludia").toInt(), 2);
    // An existing complete file gains nothing from the switch.
    { DataDBManager db(DATA_DB_FILE, true); }
    QCOMPARE(peek.value("SELECT COUNT(*) FROM ludia").toInt(), 2);
}

void TestDataDBManager::readsPeople()
{
    DataDBManager db(DATA_DB_FILE, true);
    ClovekData a = person(15, "Jan", "Dlhy", "A1");
    a.saldo1 = 90.5;
    a.acc = true;
    a.colorGrp = 2;
    QVERIFY(db.pridajCloveka(a));
    ClovekData b = person(3, "Eva", "Mala");
    b.admin = 2; // not counted as administrator
    QVERIFY(db.pridajCloveka(b));

    const ClovekData byCard = db.nacitajCloveka(QStringLiteral("A1"));
    QCOMPARE(byCard.dochid, 15u);
    QCOMPARE(byCard.saldo1, 90.5);
    QVERIFY(byCard.acc);
    QCOMPARE(byCard.colorGrp, quint8(2));
    // Card codes are compared with regard to letter case: a1 does not find A1, and a person with
    // uid 0 is returned to say that nobody matched.
    QCOMPARE(db.nacitajCloveka(QStringLiteral("a1")).uid, 0u);
    // The second argument chooses the key: false looks up by uid, true by attendance number. Both
    // are unsigned numbers, so a wrong flag would silently find somebody else or nobody.
    QCOMPARE(db.nacitajCloveka(byCard.uid, false).dochid, 15u);
    QCOMPARE(db.nacitajCloveka(15, true).uid, byCard.uid);
    // A look-up that finds nobody returns a person with every field at its default, written out
    // here in full so that a changed default is noticed.
    QCOMPARE(db.nacitajCloveka(0, false).toString(),
             QStringLiteral("0|0|||||false|false|0.000000|0.000000|0.000000|0|0|false|0"));
    QCOMPARE(db.pocetAdminov(), 0);

    // Starts with one stale entry. The result must hold two people and not three, so the call
    // replaces the list and does not append to it.
    QList<ClovekData> list{ClovekData()};
    QVERIFY(db.nacitajLudi(list));
    QCOMPARE(list.size(), 2);
    // Number 3 was added second but comes first, so the list does not follow the order of
    // insertion.
    QCOMPARE(list.at(0).dochid, 3u);
    QCOMPARE(list.at(1).saldo1, 90.5);
}

namespace {
// Looks up one card from its own thread. The result is read only after wait() has returned, which
// is what makes the unguarded member usable from the test thread.
class CardLookupThread : public QThread
{
public:
    CardLookupThread(DataDBManager* db, const QString& card) : mDb(db), mCard(card) {}
    // Stays 0 when the connection cannot be opened as well as when the card is unknown.
    uint dochid = 0;

protected:
    void run() override
    {
        // Created inside run(), because Qt lets an SQL connection be used only in the thread that
        // made it. As a local object it also ends in that thread.
        SQLiteManager::ThreadConnection connection(mDb);
        if (connection.isOpen())
            dochid = mDb->nacitajCloveka(mCard).dochid;
    }

private:
    DataDBManager* mDb;
    QString mCard;
};
} // namespace

void TestDataDBManager::cardLookupKeptStatement()
{
    DataDBManager db(DATA_DB_FILE, true);
    QVERIFY(db.pridajCloveka(person(15, "Jan", "Dlhy", "A1")));
    QCOMPARE(db.nacitajCloveka(QStringLiteral("A1")).dochid, 15u);
    // A miss directly after a hit: the kept statement must not hand back the row of the previous
    // look-up.
    QCOMPARE(db.nacitajCloveka(QStringLiteral("B2")).uid, 0u);

    // Changes made through another connection are seen by the next look-up.
    {
        Peek peek(DATA_DB_FILE);
        QVERIFY(peek.exec("UPDATE ludia SET karta = 'B2' WHERE dochid = 15"));
    }
    // An SQLite statement left in the middle of its result holds its read snapshot. If the kept
    // statement were not finished after each look-up, this call could still find the old card.
    QCOMPARE(db.nacitajCloveka(QStringLiteral("A1")).uid, 0u);
    QCOMPARE(db.nacitajCloveka(QStringLiteral("B2")).dochid, 15u);

    // Closing the connection releases the kept statement; after opening it
    // again the look-up still works.
    QVERIFY(db.closeDB());
    // With the store closed the look-up ends in an empty person, the same answer as for an unknown
    // card.
    QCOMPARE(db.nacitajCloveka(QStringLiteral("B2")).uid, 0u);
    QVERIFY(db.openDB());
    QCOMPARE(db.nacitajCloveka(QStringLiteral("B2")).dochid, 15u);

    // A worker thread looks up on its own connection.
    CardLookupThread worker(&db, QStringLiteral("B2"));
    worker.start();
    QVERIFY(worker.wait(10000));
    QCOMPARE(worker.dochid, 15u);
    // The test thread asks once more, to show that the worker's look-up did not disturb or replace
    // the statement kept for this connection.
    QCOMPARE(db.nacitajCloveka(QStringLiteral("B2")).dochid, 15u);
}

// One star stands for each hidden character, so the length is kept, and the last two stay
// readable. Codes of up to two characters are hidden entirely; 7B1 becomes *B1. The last row shows
// that characters are counted, not bytes.
void TestDataDBManager::maskedCardCodes_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("masked");
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("one") << "7" << "*";
    QTest::newRow("two") << "7B" << "**";
    QTest::newRow("three") << "7B1" << "*B1";
    QTest::newRow("reader code") << "DF0D864870" << "********70";
    QTest::newRow("non-ascii") << QStringLiteral("ÁčŽ9") << QStringLiteral("**Ž9");
}

void TestDataDBManager::maskedCardCodes()
{
    QFETCH(QString, code);
    QFETCH(QString, masked);
    QCOMPARE(maskedCardCode(code), masked);
}

// Runs the calls that log people and cards at debug level 3, collects the output and checks that
// the full code appears in no line, while stored data and digest still use it unmasked.
void TestDataDBManager::debugLinesMaskCards()
{
    const QString card = QStringLiteral("DF0D864870");
    const QString masked = QStringLiteral("********70");
    const unsigned savedLevel = debugLevel;
    capturedMessages.clear();
    {
        DataDBManager db(DATA_DB_FILE, true);
        Verbosity::apply(3);
        // Between installing and restoring the handler there is no check macro: a failing one
        // would return from the test and leave the handler in place for the tests that follow.
        const QtMessageHandler previous = qInstallMessageHandler(captureMessage);
        ClovekData c = person(15, "Jan", "Dlhy", card);
        db.pridajCloveka(c);
        c = db.nacitajCloveka(card);
        db.nacitajCloveka(c.uid, false);
        db.upravCloveka(c, false);
        db.zapisPrerusenie(1, 1, card, c.uid, c.dochid, 0);
        QList<ClovekData> list;
        db.nacitajLudi(list);
        LudiaModel model;
        db.nacitajLudi(&model);
        const QString digest = db.getLudiaSyncString(true);
        qInstallMessageHandler(previous);
        Verbosity::apply(savedLevel);
        QCOMPARE(c.karta, card);
        // The digested text has number, first name, surname, title, admin, card, acc, colour group
        // and balance, each after a colon. The empty title gives the two colons before the 0.
        QCOMPARE(digest, md5(":00000015:Jan:Dlhy::0:" + card.toLatin1() + ":0:0:0"));
    }
    Verbosity::apply(savedLevel);
    // Guards against passing for the wrong reason: with no messages captured, the loop below would
    // find nothing to object to.
    QVERIFY(capturedMessages.size() > 5);
    int maskedLines = 0;
    for (const QString& line : qAsConst(capturedMessages)) {
        QVERIFY2(!line.contains(card), qPrintable(line));
        maskedLines += line.contains(masked) ? 1 : 0;
    }
    // Look-up, add, edit, read back, event, list, digest (raw and folded).
    QVERIFY2(maskedLines >= 8, qPrintable(capturedMessages.join('\n')));
}

// Adding a person whose attendance number exists must update the row in place. Events and
// fingerprints refer to the uid, so deleting and inserting again would detach them and lose the
// event count.
void TestDataDBManager::addExistingNumberKeepsUid()
{
    DataDBManager db(DATA_DB_FILE, true);
    QVERIFY(db.pridajCloveka(person(15, "Jan", "Dlhy", "A1")));
    const uint uid = db.nacitajCloveka(15, true).uid;
    QVERIFY(db.zapisPrerusenie(1, 1, "A1", uid, 15, 0) > 0);
    FingerData f;
    f.fpID = 9;
    f.uid = uid;
    f.tplData = "tpl";
    QVERIFY(db.saveFinger(f));

    QSignalSpy sync(&db, SIGNAL(sigSync()));
    ClovekData changed = person(15, "Jano", "Dlhy", "B2");
    // An added person keeps the syn value passed in, as checked below; an edit through
    // upravCloveka behaves differently and sets it back to 0.
    changed.syn = 1;
    QVERIFY(db.pridajCloveka(changed));
    QCOMPARE(sync.count(), 1);

    const ClovekData now = db.nacitajCloveka(15, true);
    QCOMPARE(now.uid, uid);
    QCOMPARE(now.meno, QStringLiteral("Jano"));
    QCOMPARE(now.karta, QStringLiteral("B2"));
    QCOMPARE(now.syn, 1);
    QCOMPARE(now.fingers, quint16(1));
    // The fingerprint number was written into the person by saveFinger and is not part of the
    // changed record, whose fpID was left at its default; the update must not overwrite it.
    QCOMPARE(now.fpID, 9u);
    QCOMPARE(db.nacitajPoslednePrerusenie(uid).dochid, 15u);
    Peek peek(DATA_DB_FILE);
    QCOMPARE(peek.value("SELECT COUNT(*) FROM ludia").toInt(), 1);
    QCOMPARE(peek.value("SELECT numprerus FROM ludia").toInt(), 1);
}

void TestDataDBManager::editAndDelete()
{
    DataDBManager db(DATA_DB_FILE, true);
    ClovekData a = person(1, "A", "A");
    a.syn = 1;
    QVERIFY(db.pridajCloveka(a));
    QVERIFY(db.pridajCloveka(person(2, "B", "B")));
    ClovekData stored = db.nacitajCloveka(1, true);
    QSignalSpy sync(&db, SIGNAL(sigSync()));

    ClovekData missing = stored;
    missing.uid = 999;
    // An edit that matches no row reports failure and emits no sigSync, even though the second
    // argument asks for it.
    QVERIFY(!db.upravCloveka(missing, true));
    QCOMPARE(sync.count(), 0);
    stored.meno = "AA";
    stored.syn = 1;
    QVERIFY(db.upravCloveka(stored, false));
    QCOMPARE(sync.count(), 0);
    // The edit passed syn 1, yet 0 is stored: changed data counts as not synchronised.
    // setClovekSyn is the way to set the mark afterwards.
    QCOMPARE(db.nacitajCloveka(1, true).syn, 0);
    ClovekData clash = stored;
    clash.dochid = 2;
    QVERIFY(!db.upravCloveka(clash, true)); // attendance number of another person

    QVERIFY(db.setClovekSyn(stored.uid, 1));
    QVERIFY(!db.setClovekSyn(999, 1));
    db.setClovekIOstatus(stored.uid, 3);
    QCOMPARE(db.getClovekIOstatus(stored.uid), 3u);
    // 255 is the answer for an unknown person, distinct from the stored status 3 just read.
    QCOMPARE(db.getClovekIOstatus(999), 255u);

    QVERIFY(db.zapisPrerusenie(1, 1, "", stored.uid, 1, 0) > 0);
    QStringList order;
    // The slot runs inside the emitting call and looks the person up there. It records zmaz:1 only
    // if the row still exists at that moment; after the deletion it would record zmaz:0. Receivers
    // may therefore still read the person.
    connect(&db, &DataDBManager::sigZmazCloveka, this, [&](uint uid) {
        order << QStringLiteral("zmaz:%1").arg(db.nacitajCloveka(uid, false).dochid);
    });
    connect(&db, &DataDBManager::sigSync, this, [&] { order << "sync"; });
    // This person has no fingerprints, so removing them reports a warning. The test also fails if
    // the announced warning does not appear.
    QTest::ignoreMessage(QtWarningMsg, "fingers not removed!");
    QVERIFY(db.zmazCloveka(stored.uid, true));
    QCOMPARE(order, QStringList({"zmaz:1", "sync"}));
    QCOMPARE(db.nacitajCloveka(stored.uid, false).uid, 0u);
    // Deleting a person leaves the events in place. An event row holds only the uid and the number
    // comes from the people table, so it now reads 0.
    const PrerusenieData last = db.nacitajPoslednePrerusenie(stored.uid);
    QVERIFY(last.id > 0);
    QCOMPARE(last.dochid, 0u);

    order.clear();
    QTest::ignoreMessage(QtWarningMsg, "fingers not removed!");
    // A second deletion finds no row, returns false and emits neither signal.
    QVERIFY(!db.zmazCloveka(stored.uid, false));
    QVERIFY(order.isEmpty());
}

// The colour group is the first key, so person 5 in group 1 comes last whatever the setting.
// Within group 0, setting 0 puts the most events first: 10 with two, 30 with one, 20 with none. A
// value outside the known ones is treated as 0.
void TestDataDBManager::peopleModelOrder_data()
{
    QTest::addColumn<int>("orderPeople");
    QTest::addColumn<QString>("expected"); // attendance numbers in model order
    // Group 0: 30 (Zoe Adam, 1 event), 10 (Eva Zima, 2 events), 20 (Ada Hora, 0); group 1: 5 (Bob Bok).
    QTest::newRow("0 events") << 0 << "10,30,20,5";
    QTest::newRow("1 number") << 1 << "10,20,30,5";
    QTest::newRow("2 first name") << 2 << "20,10,30,5";
    QTest::newRow("3 surname") << 3 << "30,20,10,5";
    QTest::newRow("7 like 0") << 7 << "10,30,20,5";
}

void TestDataDBManager::peopleModelOrder()
{
    QFETCH(int, orderPeople);
    QFETCH(QString, expected);
    mFolder->settings->setValue("global/orderPeople", orderPeople);
    DataDBManager db(DATA_DB_FILE, true);
    ClovekData grouped = person(5, "Bob", "Bok");
    grouped.colorGrp = 1;
    grouped.saldo1 = 12;
    // Inserted as 5, 30, 10, 20, which matches none of the expected orders, so an unsorted result
    // cannot pass.
    for (const ClovekData& c : {grouped, person(30, "Zoe", "Adam"), person(10, "Eva", "Zima"), person(20, "Ada", "Hora")})
        QVERIFY(db.pridajCloveka(c));
    db.zapisPrerusenie(1, 1, "", db.nacitajCloveka(10, true).uid, 10, 0);
    db.zapisPrerusenie(1, 1, "", db.nacitajCloveka(10, true).uid, 10, 0);
    db.zapisPrerusenie(1, 1, "", db.nacitajCloveka(30, true).uid, 30, 0);

    LudiaModel model;
    // A leftover row that loading has to remove; it would otherwise appear as 99 in the compared
    // order.
    model.addClovek(person(99, "Old", "Row"));
    QVERIFY(db.nacitajLudi(&model));
    QStringList order;
    for (int i = 0; i < model.rowCount(); ++i)
        order << QString::number(model.get(i).dochid);
    QCOMPARE(order.join(','), expected);
    // Row 3 is person 5, stored with a balance of 12, so the 0 shows that the balance is left out
    // and not merely unset.
    QCOMPARE(model.get(3).saldo1, 0.0); // the model carries no balances
}

void TestDataDBManager::peopleModelWidth()
{
    DataDBManager db(DATA_DB_FILE, true);
    LudiaModel model;
    // Presets a width of 9 so that the value 4 checked below can only come from loading, and shows
    // that loading also resets the width for an empty table.
    model.setPeople({}, 9);
    QVERIFY(db.nacitajLudi(&model));
    QCOMPARE(model.idWidth(), 4); // empty table
    for (uint dochid : {7u, 12345u, 1234567u})
        QVERIFY(db.pridajCloveka(person(dochid, "M", "P")));
    QVERIFY(db.nacitajLudi(&model));
    // The longest number, 1234567, has seven digits. Shorter numbers do not go below the width of
    // 4 seen for the empty table.
    QCOMPARE(model.idWidth(), 7);
    QCOMPARE(model.rowCount(), 3);
}

// Fixes the digested text character by character: people in order of attendance number, numbers
// padded to eight digits, accents removed from names. Any change to field order or formatting
// changes the digest.
void TestDataDBManager::peopleDigestGolden()
{
    DataDBManager db(DATA_DB_FILE, true);
    QCOMPARE(db.getLudiaSyncString(true), md5(""));
    ClovekData a = person(15, QStringLiteral("Ján"), QStringLiteral("Dlhý"), "A1");
    a.saldo1 = 90.5;
    a.acc = true;
    a.colorGrp = 2;
    ClovekData b = person(3, "Eva", QStringLiteral("Malá"));
    b.admin = 1;
    b.saldo1 = -120;
    QVERIFY(db.pridajCloveka(a));
    QVERIFY(db.pridajCloveka(b));
    QCOMPARE(db.getLudiaSyncString(true), md5(":00000003:Eva:Mala::1::0:0:-120:00000015:Jan:Dlhy::0:A1:1:2:90.5"));
    // With false the balance and its colon are left out, so a change of balance alone does not
    // alter this digest.
    QCOMPARE(db.getLudiaSyncString(false), md5(":00000003:Eva:Mala::1::0:0:00000015:Jan:Dlhy::0:A1:1:2"));
}

// Balances are written with six significant digits, switching to an exponent where that is
// shorter: 1234567 becomes 1.23457e+06 and 0.00001 becomes 1e-05. The second row also shows that a
// nine-digit number is not cut to the padding of eight.
void TestDataDBManager::peopleDigestBalance_data()
{
    QTest::addColumn<double>("saldo");
    QTest::addColumn<uint>("dochid");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << 0.0 << 7u << ":00000007:M:P::0::0:0:0";
    QTest::newRow("exponent") << 1234567.0 << 123456789u << ":123456789:M:P::0::0:0:1.23457e+06";
    QTest::newRow("small") << 0.00001 << 1u << ":00000001:M:P::0::0:0:1e-05";
    QTest::newRow("fixed") << -0.5 << 1u << ":00000001:M:P::0::0:0:-0.5";
}

void TestDataDBManager::peopleDigestBalance()
{
    QFETCH(double, saldo);
    QFETCH(uint, dochid);
    QFETCH(QString, text);
    DataDBManager db(DATA_DB_FILE, true);
    ClovekData c = person(dochid, "M", "P");
    c.saldo1 = saldo;
    QVERIFY(db.pridajCloveka(c));
    QCOMPARE(db.getLudiaSyncString(true), md5(text.toLatin1()));
}

void TestDataDBManager::recordsEvent()
{
    DataDBManager db(DATA_DB_FILE, true);
    QVERIFY(db.pridajCloveka(person(15, "Jan", "Dlhy")));
    const uint uid = db.nacitajCloveka(15, true).uid;
    QSignalSpy recorded(&db, SIGNAL(sigPrerusenieZapisane(uint)));

    // Time is taken before and after the call, so the stored second only has to lie between the
    // two and a tick in the middle does no harm.
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    const uint id1 = db.zapisPrerusenie(200, 2, "K", uid, 15, 0); // kind id above 127 kept as it is
    const qint64 after = QDateTime::currentSecsSinceEpoch();
    QVERIFY(id1 > 0);
    QCOMPARE(recorded.count(), 1);
    // The signal carries the kind of the event (200), not the id of the new row.
    QCOMPARE(recorded.at(0).at(0).toUInt(), 200u);

    const PrerusenieData e = db.nacitajPoslednePrerusenie(uid);
    QCOMPARE(e.id, id1);
    QVERIFY(e.time >= before && e.time <= after); // time 0 stores the real time
    QCOMPARE(e.pid, 200u);
    QCOMPARE(e.smer, 2u);
    QCOMPARE(e.karta, QStringLiteral("K"));
    QCOMPARE(e.syn, 0u);
    QCOMPARE(e.dochid, 15u);

    QVERIFY(db.vymazPrerusenie(id1));
    // Deleting the same id again returns false, because no row was removed.
    QVERIFY(!db.vymazPrerusenie(id1));
    const uint id2 = db.zapisPrerusenie(1, 1, "K", uid, 15, 1234);
    // The deleted row had the highest id, the one case in which SQLite without AUTOINCREMENT would
    // give the same id out again.
    QVERIFY(id2 > id1); // ids are never reused
    QCOMPARE(db.nacitajPoslednePrerusenie(uid).time, 1234u);
    Peek peek(DATA_DB_FILE);
    QCOMPARE(peek.value("SELECT numprerus FROM ludia").toInt(), 2); // deleting does not decrease it
}

// A line holds local time, the number padded to eight digits, the kind and a direction digit, each
// followed by a dash. The digit is 1 for smer 1 and 0 for any other value tried here, including 5.
void TestDataDBManager::journalLine_data()
{
    QTest::addColumn<uint>("dochid");
    QTest::addColumn<uint>("pid");
    QTest::addColumn<uint>("smer");
    QTest::addColumn<QString>("line");
    QTest::newRow("entry") << 15u << 3u << 1u << "20200720081500-00000015-3-1-";
    QTest::newRow("leave") << 15u << 3u << 2u << "20200720081500-00000015-3-0-";
    QTest::newRow("nine digits") << 123456789u << 12u << 1u << "20200720081500-123456789-12-1-";
    QTest::newRow("no number") << 0u << 3u << 5u << "20200720081500-00000000-3-0-";
}

void TestDataDBManager::journalLine()
{
    QFETCH(uint, dochid);
    QFETCH(uint, pid);
    QFETCH(uint, smer);
    QFETCH(QString, line);
    DataDBManager db(DATA_DB_FILE, true);
    // 06:15 UTC on a July day is 08:15 in the zone set by initTestCase, which gives the 081500 in
    // the expected lines.
    const uint time = uint(QDateTime(QDate(2020, 7, 20), QTime(6, 15), Qt::UTC).toSecsSinceEpoch());
    QVERIFY(db.zapisPrerusenie(pid, smer, "K", 0, dochid, time) > 0);
    // Compares the whole file, so a second line or a missing line end fails too.
    QCOMPARE(mFolder->dir.readFile("interrupts.log"), (line + "\n").toLatin1());
    // The row keeps smer as it was passed: 2 and 5 stay distinct in the table although both are
    // written as 0 in the journal.
    QCOMPARE(db.nacitajPoslednePrerusenie(0).smer, smer);
}

void TestDataDBManager::journalOnlyWithStoredEvent_data()
{
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("cause");
    // The file can hold no more pages, as on a full disk.
    QTest::newRow("store full") << "full" << "database or disk is full";
    // The events table's first page overwritten, as a failing card does.
    QTest::newRow("damaged table") << "damaged" << "malformed";
}

// Makes writing fail in one of two ways and checks three things: the refused event returns 0,
// storageFailed names the cause, and the journal has no line for an event that was not stored.
void TestDataDBManager::journalOnlyWithStoredEvent()
{
    QFETCH(QString, failure);
    QFETCH(QString, cause);
    DataDBManager db(DATA_DB_FILE, true);
    QVERIFY(db.pridajCloveka(person(15, "Jan", "Dlhy")));
    const uint uid = db.nacitajCloveka(15, true).uid;
    QVERIFY(db.zapisPrerusenie(1, 1, "K", uid, 15, 0) > 0);
    QSignalSpy failed(&db, &DataDBManager::storageFailed);

    if (failure == QLatin1String("full")) {
        QSqlQuery q(QSqlDatabase::database(db.connectionName(), false));
        // The limit belongs to a connection, so it is set on the manager's own. SQLite does not go
        // below the present size of the file; the limit becomes that size, and events still fit
        // until a new page is needed.
        QVERIFY(q.exec(QStringLiteral("PRAGMA max_page_count = 1")));
    } else {
        int root = 0;
        {
            Peek peek(DATA_DB_FILE);
            root = peek.value("SELECT rootpage FROM sqlite_master WHERE name = 'prerusenia'").toInt();
            // Moves everything from the write-ahead log into the main file and empties the log.
            // Otherwise an intact copy of the page could remain in the log and be read instead of
            // the overwritten one.
            QVERIFY(peek.exec("PRAGMA wal_checkpoint(TRUNCATE)"));
        }
        // Page 1 holds the file header and the schema. Overwriting it would keep the file from
        // being opened at all, which is another failure than the one tested.
        QVERIFY(root > 1);
        // Closed before the file is changed from outside, so that no page cached by the connection
        // hides the damage.
        db.closeDB();
        QFile file(mFolder->dir.filePath(DATA_DB_FILE));
        QVERIFY(file.open(QIODevice::ReadWrite));
        // Pages are numbered from 1 and taken to be 4096 bytes long: root page 2 begins at byte
        // 4096, page 3 at 8192.
        QVERIFY(file.seek(qint64(root - 1) * 4096));
        QCOMPARE(file.write(QByteArray(4096, char(0x5a))), qint64(4096));
        file.close();
        // Opening still succeeds; the damage comes to light only when the events table is used.
        QVERIFY(db.openDB());
    }
    // Events until the store refuses one (the first, when the page is damaged).
    int refused = 0;
    // Because free space in existing pages is used up first, the number of events until the
    // refusal is not known in advance. The bound of 2000 keeps the loop finite if nothing is ever
    // refused.
    for (int i = 0; i < 2000 && refused == 0; ++i) {
        if (db.zapisPrerusenie(2, 1, "K", uid, 15, 0) == 0)
            ++refused;
    }
    QCOMPARE(refused, 1);
    QVERIFY(!failed.isEmpty());
    QVERIFY2(failed.constFirst().at(0).toString().contains(cause), qPrintable(failed.constFirst().at(0).toString()));
    QVERIFY(failed.constFirst().at(0).toString().startsWith(QStringLiteral("data.db: cannot write: ")));

    // Every journal line has its row, and no more.
    db.closeDB();
    const int lines = mFolder->dir.readFile("interrupts.log").count('\n');
    Peek peek(DATA_DB_FILE);
    if (failure == QLatin1String("full")) {
        QCOMPARE(peek.value("SELECT COUNT(*) FROM prerusenia").toInt(), lines);
        // The event row and the person's count have to be written together or not at all: a
        // refused event that had still raised the count would make this differ from the journal.
        QCOMPARE(peek.value("SELECT numprerus FROM ludia").toInt(), lines);
        QCOMPARE(peek.value("PRAGMA integrity_check").toString(), QStringLiteral("ok"));
    } else {
        // The rows of a damaged table cannot be counted, so only the journal is checked.
        QCOMPARE(lines, 1); // the one event before the damage
    }
}

// The newest event of a person is wanted, optionally of one kind given as the second argument. The
// event of person 6 is later than both others and must not be returned for person 5; no match
// gives id 0.
void TestDataDBManager::lastEventAndDelete()
{
    DataDBManager db(DATA_DB_FILE, true);
    QCOMPARE(db.nacitajPoslednePrerusenie(5).id, 0u);
    const uint a = db.zapisPrerusenie(1, 1, "", 5, 0, 100);
    const uint b = db.zapisPrerusenie(2, 1, "", 5, 0, 200);
    db.zapisPrerusenie(1, 1, "", 6, 0, 300);
    QCOMPARE(db.nacitajPoslednePrerusenie(5).id, b);
    QCOMPARE(db.nacitajPoslednePrerusenie(5, 1).id, a);
    QCOMPARE(db.nacitajPoslednePrerusenie(5, 3).id, 0u);
}

// The age has to exceed the 60 seconds set by the test; an event of exactly that age is not
// selected yet.
void TestDataDBManager::backupSelectionAge_data()
{
    QTest::addColumn<int>("age");
    QTest::addColumn<bool>("selected");
    QTest::newRow("59 s") << 59 << false;
    QTest::newRow("60 s") << 60 << false;
    QTest::newRow("61 s") << 61 << true;
}

void TestDataDBManager::backupSelectionAge()
{
    QFETCH(int, age);
    QFETCH(bool, selected);
    mFolder->settings->setValue("timeout/zmazaniePrerusenia", 60);
    DataDBManager db(DATA_DB_FILE, true);
    // The selection compares with the clock: repeat until no second boundary
    // fell between recording and selecting.
    for (int attempt = 0; attempt < 5; ++attempt) {
        // Removes the event of an attempt that was given up. The temporary connection is closed
        // again at the end of the statement.
        Peek(DATA_DB_FILE).exec("DELETE FROM prerusenia");
        const qint64 start = QDateTime::currentSecsSinceEpoch();
        const uint id = db.zapisPrerusenie(1, 1, "", 0, 0, uint(start - age));
        QVERIFY(db.setPrerusSyn(id, 1)); // synchronised or not does not matter for the backup
        QList<PrerusenieData> list;
        // The two flags choose the purpose: the first asks for events not yet uploaded, the second
        // for events not yet backed up. Here the event is already marked uploaded and must be
        // selected all the same.
        db.nacitajPrerusenia(list, true, true);
        if (QDateTime::currentSecsSinceEpoch() != start)
            continue;
        QCOMPARE(list.size(), selected ? 1 : 0);
        if (selected) {
            QCOMPARE(list.at(0).id, id);
            QVERIFY(db.setPrerusBackup(id, 1));
            // The list still holds the event from the previous call, so an empty result shows both
            // that the backup mark excludes it and that the list is cleared.
            db.nacitajPrerusenia(list, false, true);
            QVERIFY(list.isEmpty());
        }
        return;
    }
    QFAIL("clock kept moving");
}

void TestDataDBManager::uploadBatch()
{
    DataDBManager db(DATA_DB_FILE, true);
    {
        Peek peek(DATA_DB_FILE);
        // Inserts 1500 rows in one statement, past the manager. The times of 1001 to 2500 seconds
        // are decades old, so every row is also old enough for the backup selection used at the
        // end.
        QVERIFY(peek.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1500) "
                          "INSERT INTO prerusenia (time, pid, smer, uid) SELECT 1000 + i, 1, 1, 0 FROM n"));
    }
    QList<PrerusenieData> list;
    db.nacitajPrerusenia(list, true, false);
    // A selection with a purpose returns at most 1000 events. Once those are marked, the next call
    // brings the remaining 500, so repeated calls work through the whole backlog.
    QCOMPARE(list.size(), 1000);
    for (const PrerusenieData& e : qAsConst(list))
        QVERIFY(db.setPrerusSyn(e.id, 1));
    db.nacitajPrerusenia(list, true, false);
    QCOMPARE(list.size(), 500);
    for (const PrerusenieData& e : qAsConst(list))
        QCOMPARE(e.syn, 0u);
    db.nacitajPrerusenia(list, false, false);
    QCOMPARE(list.size(), 1500); // no limit without a purpose
    // The upload marks set above do not count for the backup, so all 1500 events still qualify and
    // the limit applies again.
    db.nacitajPrerusenia(list, false, true);
    QCOMPARE(list.size(), 1000);
}

void TestDataDBManager::deletionSelection_data()
{
    QTest::addColumn<bool>("onlySync");
    QTest::newRow("any") << false;
    QTest::newRow("only synchronised") << true;
}

// An event may be deleted when it is older than the configured 24 hours and backed up; with
// onlySync it must also be uploaded. The four events each stand for one combination at the edge of
// that rule.
void TestDataDBManager::deletionSelection()
{
    QFETCH(bool, onlySync);
    mFolder->settings->setValue("maintenance/minVekPrerus", 24);
    DataDBManager db(DATA_DB_FILE, true);
    const int day = 24 * 3600;
    for (int attempt = 0; attempt < 5; ++attempt) {
        Peek(DATA_DB_FILE).exec("DELETE FROM prerusenia");
        const qint64 start = QDateTime::currentSecsSinceEpoch();
        // Marks the event after recording it, because zapisPrerusenie stores it as neither
        // uploaded nor backed up. Ages are counted from start, so the comparison holds only while
        // the clock stays on that second.
        auto add = [&](int age, int backup, int syn) {
            const uint id = db.zapisPrerusenie(1, 1, "", 0, 0, uint(start - age));
            db.setPrerusBackup(id, backup);
            db.setPrerusSyn(id, syn);
            return id;
        };
        const uint oldDone = add(day + 1, 1, 1);
        add(day, 1, 1);                                 // exactly the age: kept
        const uint oldNotSent = add(10 * day, 1, 0);    // backed up, never uploaded
        add(10 * day, 0, 1);                            // photo not backed up yet
        // The made-up id has to disappear: the call replaces the list, so ids of an earlier
        // selection cannot be deleted by mistake.
        QList<uint> ids{12345};
        db.nacitajNepotrebnePrerusenia(ids, onlySync);
        if (QDateTime::currentSecsSinceEpoch() != start)
            continue;
        // The order of the returned ids is not part of what is checked.
        std::sort(ids.begin(), ids.end());
        const QList<uint> expected = onlySync ? QList<uint>{oldDone} : QList<uint>{oldDone, oldNotSent};
        QCOMPARE(ids, expected);
        return;
    }
    QFAIL("clock kept moving");
}

namespace {
// A worker pass marking events uploaded on its own connection.
class MarkThread : public QThread
{
public:
    // withConnection false makes the thread use the manager without opening a connection first, to
    // see how that ends.
    MarkThread(DataDBManager* db, bool withConnection)
        : mDb(db), mWithConnection(withConnection) {}
    int marked = 0;
    // -1 means that the thread never got as far as the query, which tells it apart from the
    // expected empty result 0.
    int seen = -1;

protected:
    void run() override
    {
        // One selection without a connection is enough: it must log the errors and leave the list
        // empty instead of borrowing the connection of the test thread.
        if (!mWithConnection) {
            QList<PrerusenieData> list;
            mDb->nacitajPrerusenia(list, true, false);
            seen = list.size();
            return;
        }
        SQLiteManager::ThreadConnection connection(mDb);
        if (!connection.isOpen())
            return;
        // Repeats the selection so that marking overlaps with the recording in the test thread.
        // Events recorded after the last round simply stay unmarked.
        for (int round = 0; round < 50; ++round) {
            QList<PrerusenieData> list;
            mDb->nacitajPrerusenia(list, true, false);
            for (const PrerusenieData& e : qAsConst(list))
                marked += mDb->setPrerusSyn(e.id, 1) ? 1 : 0;
        }
    }

private:
    DataDBManager* mDb;
    bool mWithConnection;
};
} // namespace

void TestDataDBManager::workerThreadConnection()
{
    DataDBManager db(DATA_DB_FILE, true);
    // Recorded before either thread runs. The first thread would see one event if it could read,
    // and the second is certain to find something to mark.
    db.zapisPrerusenie(1, 1, "", 0, 0, 0);

    MarkThread without(&db, false);
    // Both messages must appear for the test to pass, so a missing connection cannot go
    // unreported.
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("no connection to .* opened in this thread"));
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("SQL Error"));
    without.start();
    QVERIFY(without.wait(10000));
    QCOMPARE(without.seen, 0);

    // The GUI thread records while the worker marks; nothing fails, nothing is lost.
    MarkThread worker(&db, true);
    worker.start();
    QList<uint> ids;
    for (int i = 0; i < 300; ++i) {
        const uint id = db.zapisPrerusenie(1, 1, "", 0, 0, 0);
        QVERIFY(id > 0);
        ids << id;
    }
    QVERIFY(worker.wait(60000));
    Peek peek(DATA_DB_FILE);
    // The 300 events of the loop and the one recorded at the beginning.
    QCOMPARE(peek.value("SELECT COUNT(*) FROM prerusenia").toInt(), 301);
    // A marked event is not selected again, so each successful call stands for one row. The total
    // depends on timing, which is why it is compared with the worker's count and not with 301.
    QCOMPARE(peek.value("SELECT COUNT(*) FROM prerusenia WHERE syn = 1").toInt(), worker.marked);
    QVERIFY(worker.marked > 0);
    // The worker's connection is gone with its pass.
    for (const QString& name : QSqlDatabase::connectionNames())
        QVERIFY2(!name.contains("_thread_"), qPrintable(name));
}

void TestDataDBManager::fingerprints()
{
    DataDBManager db(DATA_DB_FILE, true);
    QCOMPARE(db.countFingers(), 0);
    QVERIFY(db.pridajCloveka(person(1, "A", "A")));
    const uint uid = db.nacitajCloveka(1, true).uid;
    FingerData f;
    f.fpID = 40;
    f.uid = uid;
    // The explicit length keeps the zero byte in the middle; built from a plain C string the
    // template would end after its first byte, and the comparison after loading would miss such a
    // cut.
    f.tplData = QByteArray("\x01\x00\x02", 3);
    f.tplID = 1;
    f.finger = 3;
    QVERIFY(db.saveFinger(f));
    FingerData same = f;
    same.fpID = 41;
    // The new fpID does not help: one person can have only one template for a given finger.
    QVERIFY(!db.saveFinger(same)); // same person and finger
    FingerData orphan = f;
    orphan.fpID = 50;
    orphan.uid = 999;
    // The return value also covers the person's record, so false does not mean that nothing was
    // written. The count of 2 below includes this template.
    QVERIFY(!db.saveFinger(orphan)); // stored, but no such person
    QCOMPARE(db.countFingers(), 2);
    QCOMPARE(db.nacitajCloveka(uid, false).fpID, 40u);

    const FingerData loaded = db.loadFinger(40);
    QCOMPARE(loaded.toString(), QStringLiteral("40|%1|3|1|3").arg(uid));
    QCOMPARE(loaded.tplData, f.tplData);
    QCOMPARE(db.loadFinger(77).uid, 0u);
    QCOMPARE(db.getFingerTemplate(40, 1), f.tplData);
    // The template id has to match as well as the fingerprint number; a mismatch gives an empty
    // array.
    QVERIFY(db.getFingerTemplate(40, 2).isEmpty());
    QVERIFY(db.deleteFingerTemplate(50, 1));
    QVERIFY(!db.deleteFingerTemplate(50, 1));
    // The second argument is the finger. Finger 4 was never stored, so nothing is deleted, while
    // -1 stands for all fingers of the person. Each deletion returns false when no row was
    // removed.
    QVERIFY(!db.deleteFingerTemplateByUid(uid, 4));
    QVERIFY(db.deleteFingerTemplateByUid(uid, -1));
    QVERIFY(!db.deleteFingerTemplateByUid(uid, -1));
    QCOMPARE(db.countFingers(), 0);
}

void TestDataDBManager::syncItemsAndVariables()
{
    DataDBManager db(DATA_DB_FILE, true);
    QVERIFY(db.loadSyncItems().isEmpty());
    QVERIFY(db.addSyncItem("nazov", QStringLiteral("Prvy")));
    QVERIFY(db.addSyncItem("ini", QByteArray("[global]\nx=1")));
    // A field is queued only once: the second value replaces the first, leaving two items with
    // nazov behind ini.
    QVERIFY(db.addSyncItem("nazov", QStringLiteral("a:b|c")));
    QList<SyncItem> items = db.loadSyncItems();
    QCOMPARE(items.size(), 2);
    QCOMPARE(items.at(0).field, QStringLiteral("ini"));
    QCOMPARE(items.at(0).data.toByteArray(), QByteArray("[global]\nx=1"));
    // The value goes into the text as it is, with its own colon and bar, so only the first two
    // colons separate the parts.
    QCOMPARE(items.at(1).toString(), QStringLiteral("%1:nazov:a:b|c").arg(items.at(1).ts));

    const uint ts = items.at(1).ts;
    // An item is deleted only if its time is not later than the one given. A value queued while an
    // older one was being sent therefore stays in the queue.
    db.delSyncItem("nazov", ts - 1); // queued later: survives
    QCOMPARE(db.loadSyncItems().size(), 2);
    db.delSyncItem("nazov", ts);
    QCOMPARE(db.loadSyncItems().size(), 1);
    db.delSyncItem("ip", 0);
    // Time 0 deletes the item whatever its age. The call before it names a field that is not
    // queued and has no effect.
    db.delSyncItem("ini", 0);
    QVERIFY(db.loadSyncItems().isEmpty());

    QCOMPARE(db.var_get("last_saldo_sync", 0u).toUInt(), 0u);
    QVERIFY(db.var_set("last_saldo_sync", 1600000000u));
    // Setting an existing key overwrites its value, so a single var_del is enough to remove it and
    // the next one returns false.
    QVERIFY(db.var_set("last_saldo_sync", 1700000000u));
    QCOMPARE(db.var_get("last_saldo_sync", 0u).toUInt(), 1700000000u);
    QVERIFY(db.var_del("last_saldo_sync"));
    QVERIFY(!db.var_del("last_saldo_sync"));
}

QTEST_GUILESS_MAIN(TestDataDBManager)
#include "tst_datadbmanager.moc"
