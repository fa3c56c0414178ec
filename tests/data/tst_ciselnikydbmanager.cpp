/*
 * Tests the SQLite store of event kinds and the terminal record, the list model filled from it,
 * and the folding of text to ASCII that goes into the kinds hash. init() and cleanup() surround
 * every test and every data row with a new TerminalFolder, so none of them sees the records of
 * another. Old or foreign database states are made with execOn(), which works past the manager on
 * a connection of its own. Hashes and folded texts are compared with fixed values or with the
 * separate calculations md5() and plainFold(), so an error in the tested functions cannot hide in
 * the expected value.
 */
#include "CiselnikyDBManager.h"
#include "Globals.h"
#include "PrerusenieModel.h"
#include "TEVSettings.h"
#include "TerminalFolder.h"
#include "TextFolding.h"

#include <QAbstractItemModelTester>
#include <QCryptographicHash>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

#include <memory>

namespace {
// Hashes the bytes as given, without folding, so callers pass text that is already folded. The
// result is lower-case hex.
QString md5(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

// Runs the statements on a separate connection and returns true only if the file opened and every
// statement succeeded.
bool execOn(const QString& file, const QStringList& statements)
{
    // Kept outside the block below: the database handle and the query must be destroyed before
    // removeDatabase(), or Qt warns that the connection is still in use.
    bool ok = true;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("setup"));
        db.setDatabaseName(file);
        ok = db.open();
        QSqlQuery q(db);
        // exec() stands left of the && so that a failed statement does not stop the later ones
        // from running, while the failure stays in the result.
        for (const QString& sql : statements)
            ok = q.exec(sql) && ok;
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("setup"));
    return ok;
}

// The fold by its definition: the whole text decomposed (NFKD) at once, then
// only the units below 128 kept, up to the first U+0000.
QString plainFold(const QString& text)
{
    // For example "Č" becomes "C" followed by the mark U+030C; the mark is above 127 and is
    // dropped, which leaves "C".
    const QString decomposed = text.normalized(QString::NormalizationForm_KD);
    QString folded;
    for (const QChar c : decomposed) {
        // Has to come before the range test, since 0 is below 128 and would be appended.
        if (c.unicode() == 0)
            break;
        if (c.unicode() < 128)
            folded.append(c);
    }
    return folded;
}

// Lists the ids in row order, so one comparison covers both which kinds are shown and how they are
// sorted.
QStringList modelPids(PrerusenieModel& model)
{
    QStringList pids;
    for (int i = 0; i < model.rowCount(); ++i)
        pids << QString::number(model.getPid(i));
    return pids;
}
} // namespace

class TestCiselnikyDBManager : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void createsAndUpgradesFile();
    void terminalRecord();
    void colorGroups();
    void connectionNames();

    void kindsOrderAndHidden();
    void syncAndDelete();
    void orderChanges();
    void kindsHashGolden_data();
    void kindsHashGolden();
    void kindName();
    void modelAccessors();
    void demoKindsOnlyInANewTable_data();
    void demoKindsOnlyInANewTable();

    void folding_data();
    void folding();
    void foldingMatchesDecomposition_data();
    void foldingMatchesDecomposition();
    void foldingEveryCharacter();
    void md5Digits();

private:
    // Held by pointer so that its lifetime follows init() and cleanup() and not the test object,
    // which lives through all tests.
    std::unique_ptr<TerminalFolder> mFolder;
};

void TestCiselnikyDBManager::init()
{
    // reset() builds the new folder before it deletes a previous one. cleanup() has already
    // emptied the pointer, so two folders never overlap.
    mFolder.reset(new TerminalFolder);
    QVERIFY(mFolder->isValid());
}

void TestCiselnikyDBManager::cleanup()
{
    mFolder.reset();
}

void TestCiselnikyDBManager::createsAndUpgradesFile()
{
    // An old file: the terminal record without colour groups and token.
    QVERIFY(execOn(CISDB_FILE, {"CREATE TABLE term (tid INT NOT NULL, nazov VARCHAR(128), model VARCHAR(128), "
                                "pn VARCHAR(128), sn VARCHAR(128), pcn8v VARCHAR(128), pcn8d VARCHAR(128), "
                                "memu TINYINT NOT NULL DEFAULT 0, cpuu TINYINT NOT NULL DEFAULT 0, "
                                "sdu TINYINT NOT NULL DEFAULT 0, vid INT NOT NULL DEFAULT 0, "
                                "syn TINYINT NOT NULL DEFAULT 0)",
                                "INSERT INTO term (tid, nazov) VALUES(12, 'Vratnica')"}));
    // Opening the file is the whole upgrade step: the missing columns and the missing table of
    // kinds must be there afterwards, with the old row kept.
    CiselnikyDBManager db(CISDB_FILE, true);
    TermData t;
    // Values set on purpose before loading, to show that loadTermData() resets the fields that the
    // table does not hold.
    t.proxyState = 4;
    t.ip = "1.2.3.4";
    QVERIFY(db.loadTermData(t));
    QCOMPARE(t.tid, 12);
    QCOMPARE(t.nazov, QStringLiteral("Vratnica"));
    QVERIFY(t.colorGroups.isEmpty());
    QVERIFY(t.token.isEmpty());
    QCOMPARE(t.proxyState, -1); // in-memory fields back at their defaults
    QVERIFY(t.ip.isEmpty());
    QCOMPARE(t.hddu, -1);
    QCOMPARE(t.sdTotal, -1);
    QVERIFY(db.checkTable("prerusenia"));
    // The old file had no such table, so this also shows that the created one accepts a row.
    QCOMPARE(db.syncPrerus(Prerusenie(1, "Praca", "P")), 1);
}

// Goes from an empty table to two records and back to one, checking which record counts as the
// terminal's at each stage.
void TestCiselnikyDBManager::terminalRecord()
{
    CiselnikyDBManager db(CISDB_FILE, true);
    TermData t;
    QVERIFY(!db.loadTermData(t));
    QVERIFY(!db.ulozTerminal(t)); // no terminal id yet
    QVERIFY(!db.checkTerminal(0));

    t.tid = 5;
    t.nazov = "A";
    t.memu = 40;
    t.token = "tok";
    t.colorGroups = "#fff";
    QVERIFY(db.ulozTerminal(t));
    QVERIFY(db.ulozTerminal(t)); // unchanged record still counts
    TermData other;
    other.tid = 6;
    other.nazov = "B";
    QVERIFY(db.ulozTerminal(other));
    t.nazov = "A2";
    QVERIFY(db.ulozTerminal(t)); // updated later, but inserted first
    // The record inserted last wins, not the one written last: 5 went in, then 6, then 5 was
    // updated, and 6 is returned.
    QCOMPARE(db.nacitajTerminal().tid, 6);

    QVERIFY(db.checkTerminal(5));
    // Removed through another connection while the manager exists; its next read must see the
    // change and fall back to record 5.
    QVERIFY(execOn(CISDB_FILE, {"DELETE FROM term WHERE tid = 6"}));
    const TermData loaded = db.nacitajTerminal();
    QCOMPARE(loaded.nazov, QStringLiteral("A2"));
    QCOMPARE(loaded.memu, 40);
    QCOMPARE(loaded.token, QStringLiteral("tok"));
    QCOMPARE(loaded.colorGroups, QStringLiteral("#fff"));
}

void TestCiselnikyDBManager::demoKindsOnlyInANewTable_data()
{
    QTest::addColumn<QString>("arguments");
    QTest::addColumn<bool>("existingKinds");
    QTest::addColumn<QStringList>("kinds");
    // Each entry is "pid name code", the form in which the test below joins the columns it reads
    // back.
    const QStringList demo{"1 Práca P", "3 Lekár L", "7 Obed O"};
    QTest::newRow("new file, demo switch") << "TEV -fillDemoData -noRandomData " << false << demo;
    QTest::newRow("new file, switch in capitals") << "TEV -FILLDEMODATA " << false << demo;
    QTest::newRow("new file, no switch") << "TEV " << false << QStringList();
    // The server's kinds of an existing terminal are never joined by demo ones.
    QTest::newRow("existing kinds, demo switch") << "TEV -fillDemoData " << true << QStringList{"9 Dovolenka D"};
}

void TestCiselnikyDBManager::demoKindsOnlyInANewTable()
{
    QFETCH(QString, arguments);
    QFETCH(bool, existingKinds);
    QFETCH(QStringList, kinds);

    // Makes the table before the manager first opens the file, so the manager finds kinds already
    // there.
    if (existingKinds) {
        QVERIFY(execOn(CISDB_FILE, {"CREATE TABLE prerusenia (pid INT PRIMARY KEY NOT NULL, nazov VARCHAR(32), "
                                    "poradie TINYINT NOT NULL DEFAULT (50000), skratka CHAR(3), "
                                    "typ INTEGER NOT NULL DEFAULT (0), farba1 VARCHAR(20), farba2 VARCHAR(20))",
                                    "INSERT INTO prerusenia (pid, nazov, skratka) VALUES(9, 'Dovolenka', 'D')"}));
    }
    // The arguments are a global shared by all tests. Nothing between the change and the restore
    // can leave the function early, so later tests get the old value back.
    const QString saved = gArguments;
    gArguments = arguments;
    {
        // Constructing the manager is all that is needed to fill the table; it is destroyed at
        // once, before the file is read below.
        CiselnikyDBManager db(CISDB_FILE, true);
    }
    gArguments = saved;

    QStringList stored;
    {
        // Read with plain SQL, so neither the manager's sorting nor its hiding of kinds affects
        // the result. The block ends the query and the handle before the connection is removed.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
        db.setDatabaseName(CISDB_FILE);
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.exec("SELECT pid, nazov, skratka FROM prerusenia ORDER BY pid"));
        while (q.next())
            stored << QStringLiteral("%1 %2 %3").arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString());
    }
    QSqlDatabase::removeDatabase(QStringLiteral("check"));
    QCOMPARE(stored, kinds);
}

// The colour groups are part of the terminal record: with no record there is nothing to write them
// to, so setting fails and reading gives an empty text.
void TestCiselnikyDBManager::colorGroups()
{
    CiselnikyDBManager db(CISDB_FILE, true);
    QVERIFY(!db.setColorGroups("#000,#111"));
    QVERIFY(db.getColorGroups().isEmpty());
    TermData t;
    t.tid = 1;
    QVERIFY(db.ulozTerminal(t));
    QVERIFY(db.setColorGroups("#000,#111"));
    QCOMPARE(db.getColorGroups(), QStringLiteral("#000,#111"));
}

void TestCiselnikyDBManager::connectionNames()
{
    // Created with new so that the test can delete them in an order that scopes would not allow.
    auto* first = new CiselnikyDBManager(CISDB_FILE, true);
    auto* second = new CiselnikyDBManager(QStringLiteral("other.db"), true);
    const QString firstName = first->connectionName();
    QVERIFY(firstName.startsWith("SQLiteManager_connection_"));
    QVERIFY(second->connectionName() != firstName);
    // Deleted out of order: a new manager must not take the name still in use.
    delete first;
    auto* third = new CiselnikyDBManager(QStringLiteral("third.db"), true);
    QVERIFY(third->connectionName() != second->connectionName());
    TermData t;
    t.tid = 3;
    QVERIFY(second->ulozTerminal(t));
    // Must close only its own connection; the second manager is used again right after.
    delete third;
    QCOMPARE(second->nacitajTerminal().tid, 3); // still on its own file
    delete second;
    // Opening other.db afresh proves that the record went to that file and not to third.db.
    CiselnikyDBManager reopened(QStringLiteral("other.db"), true);
    QCOMPARE(reopened.nacitajTerminal().tid, 3);
}

// Kinds are listed by order value, then by id. Here 9 has 5, 2 and 4 share 10, and 130 keeps the
// default 50000, which gives 9, 2, 4, 130.
void TestCiselnikyDBManager::kindsOrderAndHidden()
{
    // The "x" is not a number; it must neither hide a kind nor stop the 7 after it from being
    // read.
    mFolder->settings->setValue("global/disInterupts", QStringList{"3", "x", "7"});
    CiselnikyDBManager db(CISDB_FILE, true);
    for (const Prerusenie& p : {Prerusenie(4, "D", "D"), Prerusenie(2, "B", "B"), Prerusenie(9, "I", "I"),
                                Prerusenie(3, "C", "C"), Prerusenie(7, "G", "G"), Prerusenie(130, "X", "X")})
        QCOMPARE(db.syncPrerus(p), 1);
    QVERIFY(db.setPrerusPoradie(4, 10));
    QVERIFY(db.setPrerusPoradie(2, 10));
    QVERIFY(db.setPrerusPoradie(9, 5));

    PrerusenieModel model;
    // Watches the model's signals and indexes during the loads below and reports a broken model
    // contract as a test failure.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    db.nacitajPrerusenia(&model);
    QCOMPARE(modelPids(model), QStringList({"9", "2", "4", "130"})); // hidden 3 and 7; 130 kept whole
    // Row 3 is kind 130, the only visible one whose order was never set.
    QCOMPARE(model.getVaha(3), 50000);
    QVERIFY(!db.isOpen()); // the list read closes the connection
    // Hidden kinds still count in the hash.
    QCOMPARE(db.getPrerusHash(), md5(":2:B:B:3:C:C:4:D:D:7:G:G:9:I:I:130:X:X"));
    db.nacitajPrerusenia(&model); // reload resets cleanly
    QCOMPARE(model.rowCount(), 4);
}

void TestCiselnikyDBManager::syncAndDelete()
{
    CiselnikyDBManager db(CISDB_FILE, true);
    QCOMPARE(db.syncPrerus(Prerusenie(1, "Praca", "P")), 1);
    QVERIFY(db.setPrerusPoradie(1, 3));
    // The same id again is an update: the return value is still 1, and name and code change while
    // the order 3 set above stays.
    QCOMPARE(db.syncPrerus(Prerusenie(1, "Work", "W")), 1);
    for (int pid : {2, 3, 4, 5})
        QCOMPARE(db.syncPrerus(Prerusenie(pid, "K", "K")), 1);
    PrerusenieModel model;
    db.nacitajPrerusenia(&model);
    QCOMPARE(model.getNazov(0), QStringLiteral("Work"));
    QCOMPARE(model.getSkratka(0), QStringLiteral("W"));
    QCOMPARE(model.getVaha(0), 3); // the server's update keeps the terminal's order

    // An empty list is refused and does not count as "keep nothing", so the kinds are still there
    // for the next call, which removes 4 and 5.
    QVERIFY(!db.delOtherPrerus({}));
    QVERIFY(db.delOtherPrerus({1, 2, 3}));
    db.nacitajPrerusenia(&model);
    QCOMPARE(modelPids(model), QStringList({"1", "2", "3"}));

    // Starts at a value that is no possible count, so the checks show that the call writes it.
    // With nothing left to delete, the result is false and the count is 0.
    int deleted = -5;
    QVERIFY(db.delAllPrerus(deleted));
    QCOMPARE(deleted, 3);
    QVERIFY(!db.delAllPrerus(deleted));
    QCOMPARE(deleted, 0);
}

void TestCiselnikyDBManager::orderChanges()
{
    CiselnikyDBManager db(CISDB_FILE, true);
    db.syncPrerus(Prerusenie(1, "A", "A"));
    // Starting at 0 shows that the step down has no floor: the order becomes -1, as checked below.
    // An unknown id gives false.
    QVERIFY(db.setPrerusPoradie(1, 0));
    QVERIFY(db.decPrerusOrder(1));
    QVERIFY(!db.decPrerusOrder(99));
    // The order step is committed unsynced; the connection's later commits are synced again.
    QSqlQuery sync(QSqlDatabase::database(db.connectionName(), false));
    // SQLite keeps this setting per connection, so it has to be asked on the manager's own one; a
    // second connection would report its own value. The false passed above takes the connection
    // without opening it.
    QVERIFY(sync.exec("PRAGMA synchronous") && sync.next());
    QCOMPARE(sync.value(0).toInt(), 2); // FULL
    QVERIFY(!db.setPrerusPoradie(99, 1));
    PrerusenieModel model;
    db.nacitajPrerusenia(&model);
    QCOMPARE(model.getVaha(0), -1);
    // Callable from the screens.
    QVERIFY(QMetaObject::invokeMethod(&db, "setPrerusPoradie", Q_ARG(uint, 1), Q_ARG(int, 8)));
    db.nacitajPrerusenia(&model);
    QCOMPARE(model.getVaha(0), 8);
}

void TestCiselnikyDBManager::kindsHashGolden_data()
{
    QTest::addColumn<QStringList>("kinds"); // "pid|name|code"
    QTest::addColumn<QByteArray>("folded");
    QTest::newRow("empty") << QStringList{} << QByteArray("");
    QTest::newRow("one") << QStringList{QStringLiteral("1|Práca|P")} << QByteArray(":1:Praca:P");
    // Given as 7 then 3 but expected as 3 then 7: the hash goes by id, not by the order of
    // arrival.
    QTest::newRow("two") << QStringList{"7|Obed|O", QStringLiteral("3|Lekár|L")} << QByteArray(":3:Lekar:L:7:Obed:O");
    QTest::newRow("id above 127") << QStringList{QStringLiteral("200|Služobná cesta|SC")}
                                  << QByteArray(":200:Sluzobna cesta:SC");
}

void TestCiselnikyDBManager::kindsHashGolden()
{
    QFETCH(QStringList, kinds);
    QFETCH(QByteArray, folded);
    CiselnikyDBManager db(CISDB_FILE, true);
    for (const QString& kind : kinds) {
        // Each entry must have exactly these three parts, as at() does not allow an index past the
        // end.
        const QStringList f = kind.split('|');
        QCOMPARE(db.syncPrerus(Prerusenie(f.at(0).toInt(), f.at(1), f.at(2))), 1);
    }
    // Every kind adds ":id:name:code", folded to ASCII. "1|Práca|P" becomes ":1:Praca:P", and the
    // MD5 of that text is the expected hash.
    QCOMPARE(db.getPrerusHash(), md5(folded));
}

void TestCiselnikyDBManager::kindName()
{
    CiselnikyDBManager db(CISDB_FILE, true);
    db.syncPrerus(Prerusenie(5, "Obed", "O"));
    QCOMPARE(db.getPrerusNazov(5), QStringLiteral("Obed"));
    // Reading a name closes the connection, as reading the list does, so the next call has to open
    // it again by itself.
    QVERIFY(!db.isOpen());
    QCOMPARE(db.getPrerusNazov(6), QStringLiteral("?"));
    QCOMPARE(Prerusenie(5, "Obed", "O", 0, 0).toString(), QStringLiteral("PID=5 NAZOV=Obed SKATKA=O STAV=0"));
}

void TestCiselnikyDBManager::modelAccessors()
{
    PrerusenieModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.addPrerusenie(Prerusenie(3, "Lekar", "L", 0, 7));
    QCOMPARE(model.rowCount(), 1);
    const QModelIndex row = model.index(0);
    // The role numbers are written out: Qt::UserRole is 256, so the four roles are 257 to 260 and
    // 261 is the first unknown one. Renumbering them in the model makes this test fail.
    QCOMPARE(model.data(row, 257).toInt(), 3);
    QCOMPARE(model.data(row, 258).toString(), QStringLiteral("Lekar"));
    QCOMPARE(model.data(row, 259).toString(), QStringLiteral("L"));
    QCOMPARE(model.data(row, 260).toInt(), 7);
    QVERIFY(!model.data(row, 261).isValid());
    // The model has one row, so index(1) is invalid and must give an empty QVariant.
    QVERIFY(!model.data(model.index(1), 257).isValid());
    const auto roles = model.roleNames();
    QCOMPARE(roles.size(), 4);
    QCOMPARE(roles.value(257), QByteArray("pid"));
    QCOMPARE(roles.value(260), QByteArray("vaha"));
    // Row numbers outside the list give fixed answers on both sides: -1 for the id, "?" for the
    // texts and 0 for the order. That 0 cannot be told from a real order of 0.
    QCOMPARE(model.getPid(-1), -1);
    QCOMPARE(model.getPid(1), -1);
    QCOMPARE(model.getNazov(1), QStringLiteral("?"));
    QCOMPARE(model.getSkratka(-1), QStringLiteral("?"));
    QCOMPARE(model.getVaha(1), 0);
    model.clear();
    QCOMPARE(model.rowCount(), 0);
}

void TestCiselnikyDBManager::folding_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("folded");
    QTest::newRow("empty") << "" << "";
    QTest::newRow("slovak") << QStringLiteral("Čierna Žofia, Ľubomír Ďurčo") << "Cierna Zofia, Lubomir Durco";
    QTest::newRow("czech, hungarian") << QStringLiteral("Dvořák Ő") << "Dvorak O";
    QTest::newRow("separators kept") << ":00000003:a-b_c|1.5" << ":00000003:a-b_c|1.5";
    // Compatibility forms open into several characters. "½" becomes 1, U+2044 and 2; the fraction
    // slash is above 127 and drops out, leaving "12".
    QTest::newRow("compatibility forms") << QStringLiteral("\uFB01 \uFF21\uFF22 \u216B \u2122 \u2460 \u00BD")
                                         << "fi AB XII TM 1 12";
    QTest::newRow("no-break space") << QStringLiteral("a\u00A0b") << "a b";
    // These letters vanish but the spaces between them stay, hence the five spaces at the end. "µ"
    // does decompose, but to a Greek letter that is also above 127.
    QTest::newRow("no decomposition") << QStringLiteral("Gößl Łukasz Æ Ø đ µ €") << "Gol ukasz     ";
    QTest::newRow("only such letters") << QStringLiteral("ßßß") << "";
    QTest::newRow("surrogates") << QStringLiteral("a\U0001F600b") << "ab";
    // Joined from parts so that the QString really holds the zero and the text after it; a plain
    // literal would end at the zero.
    QTest::newRow("zero ends") << QString("ab") + QChar(0) + QString("cd") << "ab";
}

// Compares with results written out by hand, so it also guards against a mistake that toAscii()
// and plainFold() might share.
void TestCiselnikyDBManager::folding()
{
    QFETCH(QString, text);
    QFETCH(QString, folded);
    QCOMPARE(toAscii(text), folded);
}

// There is no column for the expected text: the test works it out with plainFold(), so a new row
// needs only an input.
void TestCiselnikyDBManager::foldingMatchesDecomposition_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QString();
    QTest::newRow("ascii only") << QStringLiteral(":00000003:Eva:Mala::1::0:0:-120 ~!@#$%^&*()[]{}");
    QTest::newRow("slovak") << QStringLiteral("Čierna Žofia, Ľubomír Ďurčo, ťava ôsmy ŔÁÄÉÍÓÚÝ ľščťžýáíéúäňô");
    QTest::newRow("people text") << QStringLiteral(":00000003:Eva:Malá::1::0:0:-120:00000015:Ján:Dlhý::0:A1:1:2:90.5");
    QTest::newRow("german") << QStringLiteral("Größe Übermäßig Ärger Öl straße ẞ");
    QTest::newRow("other latin") << QStringLiteral("Dvořák Łukasz Øre Æsir ǅ Ǆ ǈ ĳ ŉ ſ Ệ ș ţ");
    QTest::newRow("greek, cyrillic") << QStringLiteral("Ελληνικά ΐ Привет ёЁ й ѷ");
    QTest::newRow("symbols") << QStringLiteral("€ ™ ½ ① ⑴ ℃ № ﬁ ﬃ Ⅻ ＡＢ１ ㎏ ㈱ … ‰ ′″ ¼ ² µ © ® ª º ¸ ´ ¨");
    QTest::newRow("emoji") << QStringLiteral("a😀b👍🏽c👨‍👩‍👧d🇸🇰e ❤️ 🄐 🅰");
    QTest::newRow("supplementary letters") << QStringLiteral("𝐀𝐁𝟏 𝔄𝔅 𝟘 丽");
    QTest::newRow("combining marks") << QStringLiteral("e\u0301 a\u030C\u0323 \u0301start o\u0308\u0304 \u0327c end\u0300");
    QTest::newRow("marks after table letters") << QStringLiteral("á\u0323ž\u0301\u0300Ω\u0345");
    QTest::newRow("hangul, cjk, arabic") << QStringLiteral("한국어 漢字 ｶﾀｶﾅ ﷺ ﻼ");
    QTest::newRow("table edge") << QStringLiteral("\u04FF\u0500\u007F\u0080\u00A0x");
    QTest::newRow("lone surrogates") << QString("a") + QChar(0xD800) + "b" + QChar(0xDC00) + "c" + QChar(0xDBFF);
    QTest::newRow("zero after non-ascii") << QStringLiteral("Ž") + QChar(0) + QStringLiteral("Ž");
    // The zero stands between two characters that both need decomposing; the "fi" of the second
    // must not appear.
    QTest::newRow("zero inside a stretch") << QStringLiteral("漢") + QChar(0) + QStringLiteral("ﬁ");
}

void TestCiselnikyDBManager::foldingMatchesDecomposition()
{
    QFETCH(QString, text);
    QCOMPARE(toAscii(text), plainFold(text));
}

void TestCiselnikyDBManager::foldingEveryCharacter()
{
    // Every code point of the first three planes by itself and between
    // letters (lone surrogate units included).
    for (uint cp = 1; cp < 0x30000; ++cp) {
        QString one;
        // Code points above 0xFFFF need two UTF-16 units; the others, lone surrogates included,
        // fit in one.
        if (QChar::requiresSurrogates(cp))
            one = QString(QChar(QChar::highSurrogate(cp))) + QChar(QChar::lowSurrogate(cp));
        else
            one = QString(QChar(ushort(cp)));
        // The letters on both sides show that a character does not swallow or change its
        // neighbours.
        const QString framed = QStringLiteral("x") + one + QStringLiteral("y");
        // A plain comparison with QFAIL names the code point in the message, padded to four
        // digits: 0xE9 is reported as U+00e9.
        if (toAscii(one) != plainFold(one) || toAscii(framed) != plainFold(framed))
            QFAIL(qPrintable(QStringLiteral("U+%1 folds differently").arg(cp, 4, 16, QLatin1Char('0'))));
    }
}

void TestCiselnikyDBManager::md5Digits()
{
    QCOMPARE(md5Hex(QString()), QStringLiteral("d41d8cd98f00b204e9800998ecf8427e"));
    QCOMPARE(md5Hex(QStringLiteral("abc")), QStringLiteral("900150983cd24fb0d6963f7d28e17f72"));
    // The text counts only up to the first zero, the same rule as in the folding.
    QCOMPARE(md5Hex(QString("abc") + QChar(0) + QString("def")), md5Hex(QStringLiteral("abc")));
}

// A core application is enough here, since the tests open no window.
QTEST_GUILESS_MAIN(TestCiselnikyDBManager)
#include "tst_ciselnikydbmanager.moc"
