/*
 * Builds the tables of data.db by looking at what the open file contains, not at a stored version
 * number. bringUpToDate() calls create() when the file or its events table is absent, then step 1
 * for the people table, then walks UPGRADE_STEPS. A new file takes the same path, because the
 * CREATE texts hold only part of the current columns and the steps add the others. A failed
 * statement is logged and the run goes on.
 */
#include "DataSchema.h"
#include "DataDBManager.h"
#include "Globals.h"
#include "LogUnit.h"
#include "TEVSettings.h"

#include <QDebug>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>

TEV_LOG_UNIT(lcSchema, "tev.schema")

namespace {

// Runs one schema statement; a failure is logged and reported.
bool execSchema(QSqlQuery& q, const QString& sql)
{
    if (q.exec(sql))
        return true;
    qCCritical(lcSchema) << q.lastError().text();
    return false;
}

// Holds syn but not backup, so a new file skips step 2 and gets backup from step 3. AUTOINCREMENT
// keeps SQLite from giving a deleted event's id to a later one.
const QString CREATE_PRERUSENIA = QStringLiteral(
        "CREATE TABLE prerusenia (id INTEGER PRIMARY KEY AUTOINCREMENT, time INT NOT NULL DEFAULT 0, "
        "pid INT NOT NULL, smer TINYINT NOT NULL DEFAULT 0, uid INT NOT NULL DEFAULT 0, "
        "karta VARCHAR(16), syn TINYINT NOT NULL DEFAULT 0)");
// Has fpID and acc but not numprerus, IOstatus or colorGrp: on a table made from this text steps 8
// and 9 are skipped, while 4, 7 and 10 add their columns.
const QString CREATE_LUDIA = QStringLiteral(
        "CREATE TABLE ludia (uid INTEGER PRIMARY KEY AUTOINCREMENT, dochid INT NOT NULL DEFAULT 0, "
        "karta VARCHAR(16), meno VARCHAR(16), priez VARCHAR(16), titul VARCHAR(16), "
        "admin TINYINT NOT NULL DEFAULT 0, saldo1 DOUBLE NOT NULL DEFAULT 0, "
        "saldo2 DOUBLE NOT NULL DEFAULT 0, saldo3 DOUBLE NOT NULL DEFAULT 0, fpID INT NOT NULL DEFAULT 0, "
        "acc TINYINT NOT NULL DEFAULT 0, syn TINYINT NOT NULL DEFAULT 0)");
// (fpID, tplID) identifies a template, and UNIQUE (uid, finger) allows a person one template per
// finger.
const QString CREATE_FINGERS = QStringLiteral(
        "CREATE TABLE fingers (fpID INT NOT NULL DEFAULT 0, uid INT NOT NULL DEFAULT 0, template BLOB, "
        "tplID INT NOT NULL DEFAULT 0, finger TINYINT(1) NOT NULL DEFAULT 0, "
        "syn TINYINT(1) NOT NULL DEFAULT 0, PRIMARY KEY (fpID, tplID), UNIQUE (uid, finger))");
const QString CREATE_I_DOCHID = QStringLiteral("CREATE UNIQUE INDEX iDochID ON ludia (dochid)");
const QString CREATE_I_SYN = QStringLiteral("CREATE INDEX iSyn ON ludia (syn)");
const QString CREATE_I_KARTA2 = QStringLiteral("CREATE INDEX iKarta2 ON ludia (karta)");
const QString CREATE_I_FINGERS = QStringLiteral("CREATE INDEX iFingers_uid ON fingers (uid)");

// The upgrade steps 2 to 10: the column (table, column) or the table (table,
// nullptr) whose absence calls for the step, what the debug log says, and
// the statement.
struct UpgradeStep
{
    const char* table;
    const char* column;
    const char* note;
    const char* sql;
};
// The position gives the step number: entry i is step i + 2, so entry 6 (ludia.fpID) is step 8.
// upgrade() ties extra work to steps 2 and 8, so a new entry belongs at the end. An added NOT NULL
// column needs its non-null DEFAULT, without which SQLite refuses the ALTER.
const UpgradeStep UPGRADE_STEPS[] = {
    {"prerusenia", "syn", "vytvorit stlpec syn",
     "ALTER TABLE prerusenia ADD COLUMN syn TINYINT NOT NULL DEFAULT 0"},
    {"prerusenia", "backup", "vytvorit stlpec backup",
     "ALTER TABLE prerusenia ADD COLUMN backup TINYINT NOT NULL DEFAULT 0"},
    {"ludia", "numprerus", "vytvorit stlpec numprerus",
     "ALTER TABLE ludia ADD COLUMN numprerus INT NOT NULL DEFAULT 0"},
    {"sync", nullptr, "vytvorit tabulku sync",
     "CREATE TABLE sync (id INTEGER PRIMARY KEY AUTOINCREMENT, ts INT NOT NULL DEFAULT 0, field VARCHAR(64), "
     "data BLOB)"},
    {"vars", nullptr, "vytvorit tabulku vars", "CREATE TABLE vars (key VARCHAR(64) UNIQUE, value BLOB)"},
    {"ludia", "IOstatus", "vytvorit stlpec IOstatus",
     "ALTER TABLE ludia ADD COLUMN IOstatus TINYINT NOT NULL DEFAULT 0"},
    {"ludia", "fpID", "vytvorit stlpec fpID & tab. fingers", "ALTER TABLE ludia ADD COLUMN fpID INT NOT NULL DEFAULT 0"},
    {"ludia", "acc", "vytvorit stlpec acc", "ALTER TABLE ludia ADD COLUMN acc TINYINT(1) NOT NULL DEFAULT 0"},
    {"ludia", "colorGrp", "vytvorit stlpec colorGrp",
     "ALTER TABLE ludia ADD COLUMN colorGrp TINYINT(3) NOT NULL DEFAULT 0"},
};

} // namespace

void DataSchema::bringUpToDate()
{
    const bool isFile = QFileInfo(mDb.fileName()).isFile();
    const bool hasEvents = mDb.checkTable(QStringLiteral("prerusenia"));
    if (!isFile || !hasEvents) {
        if (!create())
            qCCritical(lcSchema) << "create DB FAILURE!";
    }
    // Called without a check because step 1 makes its own and returns at once when ludia exists.
    // It has to precede the loop, whose ALTERs on ludia need the table.
    upgrade(1);
    for (unsigned i = 0; i < sizeof UPGRADE_STEPS / sizeof UPGRADE_STEPS[0]; ++i) {
        const UpgradeStep& step = UPGRADE_STEPS[i];
        const QString table = QLatin1String(step.table);
        // Each check sees what the earlier steps changed. When only vars is missing, entry 4
        // matches and upgrade(6) runs.
        const bool missing = step.column ? !mDb.checkColumn(table, QLatin1String(step.column)) : !mDb.checkTable(table);
        if (missing)
            upgrade(i + 2);
    }
}

bool DataSchema::create()
{
    qCDebug(lcSchemaSteps) << "DataSchema::createDB()";
    QSqlQuery q(mDb.db());
    const bool table = execSchema(q, CREATE_PRERUSENIA);
    const bool iPid = execSchema(q, QStringLiteral("CREATE INDEX iPid ON prerusenia (pid)"));
    const bool iKarta = execSchema(q, QStringLiteral("CREATE INDEX iKarta ON prerusenia (karta)"));
    execSchema(q, CREATE_LUDIA);
    execSchema(q, CREATE_FINGERS);
    execSchema(q, CREATE_I_DOCHID);
    execSchema(q, CREATE_I_SYN);
    execSchema(q, CREATE_I_KARTA2);
    execSchema(q, CREATE_I_FINGERS);

    // Only the events table and its two indexes decide the result; failures on ludia and fingers
    // are just logged.
    const bool ok = table && iPid && iKarta;
    if (ok) {
        // The demo rows go in before the later steps run, so their INSERTs may name only columns
        // of CREATE_LUDIA.
        if (argumentGiven(QStringLiteral("-fillDemoData")))
            fillDemoData();
    } else {
        qCCritical(lcSchema) << "createDB FAILURE! (create table = " << table << " create index iPid = " << iPid
                             << " create index iKarta = " << iKarta << ")";
    }
    return ok;
}

void DataSchema::upgrade(unsigned step)
{
    qCDebug(lcSchemaSteps) << "DataSchema::updateDB(" << step << ")";
    QSqlQuery q(mDb.db());
    if (step == 1) {
        // A file from before the people table.
        if (mDb.checkTable(QStringLiteral("ludia")))
            return;
        // Events already in the file get uid 0, which matches no person, as SQLite numbers people
        // from 1.
        execSchema(q, QStringLiteral("ALTER TABLE prerusenia ADD COLUMN uid INTEGER NOT NULL DEFAULT 0"));
        execSchema(q, CREATE_LUDIA);
        execSchema(q, CREATE_I_DOCHID);
        execSchema(q, CREATE_I_SYN);
        execSchema(q, CREATE_I_KARTA2);
        // The new people table already has fpID, so step 8 never runs for
        // this file: the fingerprint table comes with the people table here.
        if (!mDb.checkTable(QStringLiteral("fingers"))) {
            execSchema(q, CREATE_FINGERS);
            execSchema(q, CREATE_I_FINGERS);
        }
        // Demo people only when the command line asks for them.
        if (argumentGiven(QStringLiteral("-fillDemoData")))
            fillDemoData();
        return;
    }
    const UpgradeStep& s = UPGRADE_STEPS[step - 2];
    qCDebug(lcSchemaDetail) << s.note;
    const bool done = execSchema(q, QLatin1String(s.sql));
    // Existing events take the new column's default 0, which marks them as not synchronised;
    // setting them to 1 keeps the whole history from being sent again. Without the column the
    // UPDATE could not run, hence the test of done.
    if (step == 2 && done) {
        qCDebug(lcSchemaDetail) << "vsetky existujuce prerusenia nastavit ako synchronizovane aby nedoslo k hromadnej duplicite";
        execSchema(q, QStringLiteral("UPDATE prerusenia SET syn = 1 WHERE syn = 0"));
    } else if (step == 8) {
        // Table fingers has no entry of its own in UPGRADE_STEPS: a missing ludia.fpID stands for
        // both.
        execSchema(q, CREATE_FINGERS);
        execSchema(q, CREATE_I_FINGERS);
    }
}

void DataSchema::addDemoPerson(unsigned dochid, const char* cardSetting, const char* name, int admin)
{
    // cardSetting is the key of a setting, not a card number; without gSettings or that key the
    // card stays empty.
    const QString card = gSettings ? gSettings->value(QLatin1String(cardSetting), QString()).toString() : QString();
    QSqlQuery q(mDb.db());
    mDb.execBound(q, QStringLiteral("INSERT INTO ludia (dochid, karta, meno, priez, admin) "
                                    "VALUES(:dochid, :karta, :meno, :priez, :admin)"),
                  {{QStringLiteral(":dochid"), dochid},
                   {QStringLiteral(":karta"), card},
                   {QStringLiteral(":meno"), QLatin1String(name)},
                   {QStringLiteral(":priez"), QString()},
                   {QStringLiteral(":admin"), admin}});
}

void DataSchema::fillDemoData()
{
    qCDebug(lcSchemaSteps) << "DataSchema::fillDemoData()";
    qCDebug(lcSchemaDetail) << "Vytvaram uzivatela Admin";
    addDemoPerson(1, "global/demoAdminCard", "Admin", 1);

    if (!argumentGiven(QStringLiteral("-noRandomData"))) {
        qCDebug(lcSchemaDetail) << "Vytvaram 1000 nahodnych zaznamov v tab. ludia";
        auto randomText = [](int length) {
            QString s;
            // The codes run from 35 to 125: remainder 0 gives '#', 90 gives '}'. A single quote
            // can occur, which is harmless because the text is bound and not pasted into the SQL.
            for (int i = 0; i < length; ++i)
                s.append(QChar(ushort(QRandomGenerator::global()->generate() % 91 + 35)));
            return s;
        };
        QSqlQuery q(mDb.db());
        // These 1000 numbers stay clear of 1 and 2, used for the two fixed people, as the unique
        // index on dochid demands.
        for (uint dochid = 1001; dochid <= 2000; ++dochid) {
            const QString karta = randomText(9);
            const QString meno = randomText(8);
            const QString priez = randomText(8);
            mDb.execBound(q, QStringLiteral("INSERT INTO ludia (dochid, karta, meno, priez, admin) "
                                            "VALUES(:dochid, :karta, :meno, :priez, 0)"),
                          {{QStringLiteral(":dochid"), dochid},
                           {QStringLiteral(":karta"), karta},
                           {QStringLiteral(":meno"), meno},
                           {QStringLiteral(":priez"), priez}});
        }
    }

    qCDebug(lcSchemaDetail) << "Vytvaram uzivatela Tobel";
    addDemoPerson(2, "global/demoUserCard", "Tobel", 0);
    qCDebug(lcSchemaDetail) << "DataSchema: databaza je naplnena DEMO datami";
}
