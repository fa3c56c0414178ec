/*
 * Keeps the terminal's own record and the list of event kinds in one SQLite file, and watches
 * whether that file can be used. The constructor makes missing tables and columns, checks the file
 * and remembers a failure in mFailure; recheck repeats the check later and brings the connection
 * back after a repair or replacement. Two kinds of failure are kept apart: damage sets mBroken and
 * holds until the file's stamp changes, while others are tried again at the next recheck. Table
 * methods open a closed connection first, since nacitajPrerusenia and getPrerusNazov close it when
 * done.
 */
#include "CiselnikyDBManager.h"
#include "FileLog.h"
#include "Globals.h"
#include "LogUnit.h"
#include "PrerusenieModel.h"
#include "TEVSettings.h"
#include "TextFolding.h"

#include <QDebug>
#include <QDateTime>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

TEV_LOG_UNIT(lcCodelists, "tev.codelists")

namespace {
// One log shared by the methods here, made on the first call.
FileLog& journal()
{
    static FileLog log(LOG_FILE);
    return log;
}

// A new column has to be added in several places that must agree: here, in the constructor's ALTER
// steps for files that lack it, in the UPDATE and INSERT statements, in termValues, and in
// nacitajTerminal, which reads the columns by position.
const QString TERM_TABLE_SQL = QStringLiteral(
        "CREATE TABLE term (tid INT NOT NULL, nazov VARCHAR(128) DEFAULT (null), "
        "model VARCHAR(128) DEFAULT (null), pn VARCHAR(128) DEFAULT (null), "
        "sn VARCHAR(128) DEFAULT (null), pcn8v VARCHAR(128) DEFAULT (null), "
        "pcn8d VARCHAR(128) DEFAULT (null), memu TINYINT NOT NULL DEFAULT (0), "
        "cpuu TINYINT NOT NULL DEFAULT (0), sdu TINYINT NOT NULL DEFAULT (0), "
        "vid INT NOT NULL DEFAULT (0), syn TINYINT NOT NULL DEFAULT (0), "
        "colorGroups TEXT DEFAULT (null), token VARCHAR(20) DEFAULT (null), terminalKey TEXT)");

// poradie starts at 50000, which fits although the type says TINYINT: SQLite takes that as integer
// affinity and does not limit the range. pid is the primary key, so a kind has one row.
const QString PRERUS_TABLE_SQL = QStringLiteral(
        "CREATE TABLE prerusenia (pid INT PRIMARY KEY  NOT NULL ,nazov VARCHAR(32),"
        "poradie TINYINT NOT NULL  DEFAULT (50000) ,skratka CHAR(3),typ INTEGER NOT NULL  DEFAULT (0) ,"
        "farba1 VARCHAR(20) DEFAULT (null) ,farba2 VARCHAR(20) DEFAULT (null) )");
} // namespace

// Tables come before columns, as the ALTER steps need term to exist. With openNow the state of the
// file is settled here too, so that recheck knows whether to try again or to wait for another
// file.
CiselnikyDBManager::CiselnikyDBManager(QString fileName, bool openNow, QObject* parent)
    : SQLiteManager(std::move(fileName), openNow, parent)
{
    qCDebug(lcCodelistsDetail) << "Construct CiselnikyDBManager";
    createMissingTables();

    QSqlQuery q(db());
    if (openNow) {
        if (!isOpen()) {
            mFailure = mDb.lastError().text().isEmpty() ? QStringLiteral("cannot be opened") : mDb.lastError().text();
        } else {
            mFailure = checkFile(&mBroken);
        }
        if (!mFailure.isEmpty()) {
            qCCritical(lcCodelists).noquote() << "CiselnikyDBManager:" << mFileName << "cannot be used:" << mFailure;
            // Remembered so that recheck can tell this damaged file from one put in its place.
            if (mBroken)
                mBrokenStamp = fileStamp();
        }
    }
    // A term table made by TERM_TABLE_SQL has these three columns already; only a table that lacks
    // them is altered, and its existing rows then read NULL there. A failed ALTER is logged and
    // construction goes on.
    if (!checkColumn(QStringLiteral("term"), QStringLiteral("colorGroups"))) {
        qCDebug(lcCodelistsDetail) << "vytvorit stlpec colorGroups";
        if (!q.exec(QStringLiteral("ALTER TABLE term ADD COLUMN colorGroups TEXT")))
            qCCritical(lcCodelists) << q.lastError().text();
    }
    if (!checkColumn(QStringLiteral("term"), QStringLiteral("token"))) {
        qCDebug(lcCodelistsDetail) << "vytvorit stlpec token";
        if (!q.exec(QStringLiteral("ALTER TABLE term ADD COLUMN token VARCHAR(20)")))
            qCCritical(lcCodelists) << q.lastError().text();
    }
    if (!checkColumn(QStringLiteral("term"), QStringLiteral("terminalKey"))) {
        qCDebug(lcCodelistsDetail) << "vytvorit stlpec terminalKey";
        if (!q.exec(QStringLiteral("ALTER TABLE term ADD COLUMN terminalKey TEXT")))
            qCCritical(lcCodelists) << q.lastError().text();
    }

    // The setting is a list of pids, such as 3, 7; entries that are no unsigned number are
    // skipped. nacitajPrerusenia leaves these kinds out of the model, while getPrerusHash still
    // counts them.
    if (gSettings) {
        const QStringList hidden = gSettings->value(QStringLiteral("global/disInterupts")).toStringList();
        for (const QString& entry : hidden) {
            bool ok = false;
            const uint pid = entry.trimmed().toUInt(&ok, 10);
            if (ok)
                mHiddenPrerus.append(pid);
        }
    }
}

// The second table is tried even when the first could not be made; false means at least one
// failed. Demo kinds go only into a table made just now, so a list already in the file is not
// overwritten by them.
bool CiselnikyDBManager::createMissingTables()
{
    bool made = true;
    if (!checkTable(QStringLiteral("term")) && !createTable(QStringLiteral("term"))) {
        journal().loguj("FAILED: CiselnikyDBManager::createTable(term)");
        made = false;
    }
    if (!checkTable(QStringLiteral("prerusenia"))) {
        if (!createTable(QStringLiteral("prerusenia"))) {
            journal().loguj("FAILED: CiselnikyDBManager::createTable(prerusenia)");
            made = false;
        } else if (argumentGiven(QStringLiteral("-fillDemoData"))) {
            fillDemoData();
        }
    }
    return made;
}

// Returns an empty string for a usable file, otherwise the cause. *damaged separates broken
// content from a failure of another kind: the callers wait for a new file after the first and
// simply try again after the second.
QString CiselnikyDBManager::checkFile(bool* damaged)
{
    *damaged = false;
    QSqlQuery q(db());
    // The file is small: every page of both tables is read and checked.
    if (!q.exec(QStringLiteral("PRAGMA quick_check"))) {
        *damaged = isDamageError(q.lastError());
        return q.lastError().text();
    }
    QStringList problems;
    while (q.next())
        problems.append(q.value(0).toString());
    q.finish();
    // A sound file yields the single row ok; anything else, no row at all included, counts as
    // damage. The text repeats SQLite's own message for a corrupt file and adds the first problem
    // found.
    if (problems != QStringList{QStringLiteral("ok")}) {
        *damaged = true;
        return QStringLiteral("database disk image is malformed (%1)").arg(problems.value(0).simplified());
    }
    // quick_check passes a file that lacks a table; the counts catch that.
    for (const char* table : {"term", "prerusenia"}) {
        if (!q.exec(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table)))) {
            *damaged = isDamageError(q.lastError());
            return q.lastError().text();
        }
        // Resets the statement, so its read lock on the file does not outlast the check.
        q.finish();
    }
    return QString();
}

// Size, modification time and change time, joined by colons, tell one state of the file from
// another. The change time catches a replacement of equal size that kept its old modification
// time, as on Unix a copy cannot carry the change time over. A missing file gives an empty stamp,
// which differs from that of an existing one.
QString CiselnikyDBManager::fileStamp() const
{
    const QFileInfo info(mFileName);
    if (!info.exists())
        return QString();
    return QStringLiteral("%1:%2:%3").arg(info.size()).arg(info.lastModified().toMSecsSinceEpoch())
            .arg(info.fileTime(QFileDevice::FileMetadataChangeTime).toMSecsSinceEpoch());
}

// The stamp is taken only on the first report. If the file is replaced before a second report
// arrives, the old stamp stays and recheck still sees the difference.
void CiselnikyDBManager::markBroken(const QString& cause)
{
    if (!mBroken)
        mBrokenStamp = fileStamp();
    mBroken = true;
    mFailure = cause;
    closeForGood(cause);
}

// Returns an empty string when the file can be used, otherwise the cause. A damaged file takes the
// first branch and costs only a stamp comparison until it changes; in the other case the
// connection is reopened if needed and the file is checked in full on each call.
QString CiselnikyDBManager::recheck()
{
    // mBroken is tested as well because the constructor sets it without calling closeForGood.
    if (isClosedForGood() || mBroken) {
        // Waits for a technician: a new file in its place (none at all is made anew).
        if (fileStamp() == mBrokenStamp)
            return mFailure;
        journal().loguj(QStringLiteral("Event kinds database %1 was replaced: checking it").arg(mFileName));
        allowReopen();
        // A connection still open would go on reading the replaced file.
        if (isOpen())
            closeDB();
        // On this return mBroken and the old stamp stay, so the next call comes back to this
        // branch and tries again while the stamp differs.
        if (!openDB())
            return mDb.lastError().text().isEmpty() ? QStringLiteral("cannot be opened") : mDb.lastError().text();
        createMissingTables();
        bool damaged = false;
        const QString failure = checkFile(&damaged);
        if (!failure.isEmpty()) {
            // The new file may fail for a reason other than damage: mBroken then turns false and
            // the failure no longer waits for a replacement. The stamp is taken after
            // createMissingTables, which may have written to the file; an earlier one would make
            // the same file look replaced.
            mBroken = damaged;
            mFailure = failure;
            mBrokenStamp = fileStamp();
            if (damaged)
                closeForGood(failure);
            return failure;
        }
        mBroken = false;
        mBrokenStamp.clear();
        mFailure.clear();
        return QString();
    }
    // A file that could not be read is opened afresh: the connection would
    // go on reading the file it opened (a file put in its place is another),
    // and would keep what it found wrong with its first page.
    const bool failed = !mFailure.isEmpty();
    if (failed && isOpen())
        closeDB();
    if (!isOpen() && !openDB())
        return mDb.lastError().text().isEmpty() ? QStringLiteral("cannot be opened") : mDb.lastError().text();
    // A file that reads: the tables it lacks (a file made anew has none).
    if (failed && QSqlQuery(db()).exec(QStringLiteral("PRAGMA schema_version")))
        createMissingTables();
    bool damaged = false;
    const QString failure = checkFile(&damaged);
    if (!failure.isEmpty()) {
        // Damage closes the file until it is replaced. Another failure is only noted, and the
        // non-empty mFailure makes the next call reopen the connection.
        if (damaged)
            markBroken(failure);
        else
            mFailure = failure;
        return failure;
    }
    mFailure.clear();
    return QString();
}

CiselnikyDBManager::~CiselnikyDBManager()
{
    qCDebug(lcCodelistsDetail) << "Destruct CiselnikyDBManager";
}

// name chooses one of two fixed statements; another name leaves ok false, and the call fails with
// no statement run.
bool CiselnikyDBManager::createTable(QString name)
{
    QSqlQuery q(db());
    bool ok = false;
    if (name == QLatin1String("term"))
        ok = q.exec(TERM_TABLE_SQL);
    else if (name == QLatin1String("prerusenia"))
        ok = q.exec(PRERUS_TABLE_SQL);
    if (!ok)
        qCCritical(lcCodelists) << q.lastError().text();
    return ok;
}

// A failed query gives false just as an absent tid does; only the journal line tells them apart.
bool CiselnikyDBManager::checkTerminal(uint tid)
{
    if (!isOpen())
        openDB();
    QSqlQuery q(db());
    q.prepare(QStringLiteral("SELECT COUNT(tid) FROM term WHERE tid = :tid"));
    q.bindValue(QStringLiteral(":tid"), tid);
    if (!q.exec()) {
        journal().loguj(QString::asprintf("CiselnikyDBManager::checkTerminal(%d): %s", int(tid),
                                          q.lastError().text().toLatin1().constData()));
        return false;
    }
    return q.next() && q.value(0).toInt() != 0;
}

namespace {
const QString TERM_UPDATE_SQL = QStringLiteral(
        "UPDATE term SET nazov = :nazov, model = :model, pn = :pn, sn = :sn, pcn8v = :pcn8v, "
        "pcn8d = :pcn8d, memu = :memu, cpuu = :cpuu, sdu = :sdu, vid = :vid, syn = :syn, "
        "colorGroups = :clrGrps, token = :token, terminalKey = :tkey WHERE tid = :tid");
const QString TERM_INSERT_SQL = QStringLiteral(
        "INSERT INTO term (tid, nazov, model, pn, sn, pcn8v, pcn8d, memu, cpuu, sdu, vid, syn, "
        "colorGroups, token, terminalKey) VALUES(:tid, :nazov, :model, :pn, :sn, :pcn8v, :pcn8d, :memu, "
        ":cpuu, :sdu, :vid, :syn, :clrGrps, :token, :tkey)");

// One map serves both statements, as they use the same 15 placeholders.
QVariantMap termValues(const TermData& data)
{
    return {{QStringLiteral(":tid"), uint(data.tid)},
            {QStringLiteral(":nazov"), data.nazov},
            {QStringLiteral(":model"), data.model},
            {QStringLiteral(":pn"), data.pn},
            {QStringLiteral(":sn"), data.sn},
            {QStringLiteral(":pcn8v"), data.pcn8v},
            {QStringLiteral(":pcn8d"), data.pcn8d},
            {QStringLiteral(":memu"), int(data.memu)},
            {QStringLiteral(":cpuu"), int(data.cpuu)},
            {QStringLiteral(":sdu"), int(data.sdu)},
            {QStringLiteral(":vid"), uint(data.vid)},
            {QStringLiteral(":syn"), uint(data.syn)},
            {QStringLiteral(":clrGrps"), data.colorGroups},
            {QStringLiteral(":token"), data.token},
            {QStringLiteral(":tkey"), data.terminalKey}};
}
} // namespace

// Adds or updates one terminal and leaves the rows of other tids in place, where replaceTerminal
// removes them. False when tid is 0, the statement failed or no row was written.
bool CiselnikyDBManager::ulozTerminal(TermData data)
{
    qCDebug(lcCodelistsDetail) << "CiselnikyDBManager::ulozTerminal()";
    if (data.tid == 0)
        return false;
    if (!isOpen())
        openDB();
    QSqlQuery q(db());
    // term has no unique key on tid, so this lookup, not the database, is what keeps a known tid
    // from getting a second row.
    const QString sql = checkTerminal(uint(data.tid)) ? TERM_UPDATE_SQL : TERM_INSERT_SQL;
    if (!execBound(q, sql, termValues(data), "CiselnikyDBManager::ulozTerminal():"))
        return false;
    // Auto-commit mode: the statement is committed when it returns.
    return q.numRowsAffected() > 0;
}

// Leaves term with the given row only. Delete and insert share one transaction, so a failure in
// either brings the old rows back. The order around it matters: secure_delete has to be on before
// the delete, and the checkpoint has to follow the commit, as SQLite refuses one inside a write
// transaction.
bool CiselnikyDBManager::replaceTerminal(const TermData& data)
{
    qCDebug(lcCodelistsDetail) << "CiselnikyDBManager::replaceTerminal()";
    if (data.tid == 0)
        return false;
    if (!isOpen())
        openDB();
    QSqlDatabase connection = db();
    QSqlQuery q(connection);
    // Deleted rows are overwritten with zeros rather than left in free pages.
    if (!q.exec(QStringLiteral("PRAGMA secure_delete = ON"))) {
        qCCritical(lcCodelists) << "CiselnikyDBManager::replaceTerminal():" << q.lastError().text();
        return false;
    }
    if (!connection.transaction()) {
        qCCritical(lcCodelists) << "CiselnikyDBManager::replaceTerminal():" << connection.lastError().text();
        return false;
    }
    // Anything but one inserted row counts as a failure, which undoes the delete as well.
    const bool stored = q.exec(QStringLiteral("DELETE FROM term"))
            && execBound(q, TERM_INSERT_SQL, termValues(data), "CiselnikyDBManager::replaceTerminal():")
            && q.numRowsAffected() == 1;
    if (!stored) {
        if (q.lastError().isValid())
            qCCritical(lcCodelists) << "CiselnikyDBManager::replaceTerminal():" << q.lastError().text();
        connection.rollback();
        return false;
    }
    if (!connection.commit()) {
        qCCritical(lcCodelists) << "CiselnikyDBManager::replaceTerminal():" << connection.lastError().text();
        connection.rollback();
        return false;
    }
    // The log still holds the pages as they were: write them back and empty it.
    if (!q.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")) || !q.next() || q.value(0).toInt() != 0)
        qCWarning(lcCodelists) << "CiselnikyDBManager::replaceTerminal(): the log could not be emptied now"
                               << q.lastError().text();
    // Reached even when the checkpoint was blocked, which SQLite reports by a first column other
    // than 0: the new row is committed by then.
    return true;
}

// term can hold several rows, since ulozTerminal adds one for each new tid; the highest rowid is
// normally the one inserted last. An update keeps its rowid, so storing an older tid again does
// not make it the row read here.
TermData CiselnikyDBManager::nacitajTerminal()
{
    TermData data;
    if (!isOpen())
        openDB();
    QSqlQuery q(db());
    if (!q.exec(QStringLiteral("SELECT tid, nazov, model, pn, sn, pcn8v, pcn8d, memu, cpuu, sdu, vid, syn, "
                               "colorGroups, token, terminalKey FROM term ORDER BY rowid DESC LIMIT 1"))) {
        journal().loguj(QStringLiteral("CiselnikyDBManager::nacitajTerminal: ") + q.lastError().text());
        noteStorageError(QStringLiteral("read"), q.lastError());
        return data;
    }
    if (q.next()) {
        // The positions follow the column list of the SELECT above, from tid at 0 to terminalKey
        // at 14.
        data.tid = q.value(0).toInt();
        data.nazov = q.value(1).toString();
        data.model = q.value(2).toString();
        data.pn = q.value(3).toString();
        data.sn = q.value(4).toString();
        data.pcn8v = q.value(5).toString();
        data.pcn8d = q.value(6).toString();
        data.memu = q.value(7).toInt();
        data.cpuu = q.value(8).toInt();
        data.sdu = q.value(9).toInt();
        data.vid = q.value(10).toInt();
        data.syn = q.value(11).toInt();
        data.colorGroups = q.value(12).toString();
        data.token = q.value(13).toString();
        data.terminalKey = q.value(14).toString();
    }
    return data;
}

// tid 0 stands for no terminal: ulozTerminal and replaceTerminal refuse to store it. out is
// overwritten even when the result is false.
bool CiselnikyDBManager::loadTermData(TermData& out)
{
    out = nacitajTerminal();
    return out.tid != 0;
}

// There is no WHERE, so every row of term gets the groups and getColorGroups finds them whichever
// row is newest. With an empty table nothing is changed and the result is false.
bool CiselnikyDBManager::setColorGroups(QString grps)
{
    qCDebug(lcCodelistsSteps) << "CiselnikyDBManager::setColorGroups(" << grps << ")";
    if (!isOpen())
        openDB();
    QSqlQuery q(db());
    return execBound(q, QStringLiteral("UPDATE term SET colorGroups = :cg"), {{QStringLiteral(":cg"), grps}},
                     "CiselnikyDBManager::setColorGroups() - UPDATE: ")
            && q.numRowsAffected() > 0;
}

// An empty string may mean no row, no groups or a failed query; a failure is not logged here.
QString CiselnikyDBManager::getColorGroups()
{
    qCDebug(lcCodelistsSteps) << "CiselnikyDBManager::getColorGroups()";
    if (!isOpen())
        openDB();
    QSqlQuery q(db());
    if (q.exec(QStringLiteral("SELECT colorGroups FROM term ORDER BY rowid DESC LIMIT 1")) && q.next())
        return q.value(0).toString();
    return QString();
}

// ---- event kinds --------------------------------------------------------------

void CiselnikyDBManager::nacitajPrerusenia(PrerusenieModel* model)
{
    qCDebug(lcCodelistsDetail) << "CiselnikyDBManager::nacitajPrerusenia(): mazem zoznam";
    if (!model)
        return;
    // Emptied before the read, so a failed query leaves an empty model rather than the old list.
    model->clear();
    if (!isOpen())
        openDB();
    {
        // The query has its own block so that it is gone before closeDB; a live one would still
        // hold a statement on the connection.
        QSqlQuery q(db());
        // Lowest poradie first, with pid breaking ties. decPrerusOrder takes 1 off per call, so a
        // kind used three times goes from 50000 to 49997 and is listed before an unused one.
        if (q.exec(QStringLiteral("SELECT pid, nazov, skratka, poradie FROM prerusenia ORDER BY poradie, pid"))) {
            qCDebug(lcCodelistsDetail) << "CiselnikyDBManager::nacitajPrerusenia(): nacitavam z DB";
            while (q.next()) {
                const int pid = q.value(0).toInt();
                // A negative pid cast to uint would become a large number, -1 turning into
                // 4294967295, and might match a hidden entry.
                if (pid >= 0 && mHiddenPrerus.contains(uint(pid)))
                    continue;
                const Prerusenie kind(pid, q.value(1).toString(), q.value(2).toString(), 0, q.value(3).toInt());
                model->addPrerusenie(kind);
                qCDebug(lcCodelistsData) << QStringLiteral("%1 %2 - %3").arg(kind.pid).arg(kind.skratka, kind.nazov);
            }
        } else {
            journal().loguj(QStringLiteral("CiselnikyDBManager::nacitajPrerusenia: ") + q.lastError().text());
            noteStorageError(QStringLiteral("read"), q.lastError());
        }
    }
    qCDebug(lcCodelistsDetail) << "CiselnikyDBManager::nacitajPrerusenia(): DONE";
    closeDB();
}

// Updates first and inserts only when no row has the pid. SQLite counts a matched row as affected
// even when its values stay the same, so an unchanged kind returns 1 and is not inserted again.
// The update leaves poradie and the colours alone, so the order built up by use survives; a new
// kind starts at the default 50000. -1 means that a statement failed.
int CiselnikyDBManager::syncPrerus(const Prerusenie& kind)
{
    if (!isOpen())
        openDB();
    QSqlQuery q(db());
    const QVariantMap values{{QStringLiteral(":pid"), kind.pid},
                             {QStringLiteral(":nazov"), kind.nazov},
                             {QStringLiteral(":skratka"), kind.skratka}};
    if (!execBound(q, QStringLiteral("UPDATE prerusenia SET nazov = :nazov, skratka = :skratka WHERE pid = :pid "),
                   values, "CiselnikyDBManager::syncPrerus() - UPDATE: "))
        return -1;
    const int updated = q.numRowsAffected();
    if (updated > 0)
        return updated;

    if (!execBound(q, QStringLiteral("INSERT INTO prerusenia (pid, nazov, skratka) VALUES(:pid, :nazov, :skratka)"),
                   values, "CiselnikyDBManager::syncPrerus() - INSERT: "))
        return -1;
    return q.numRowsAffected();
}

void CiselnikyDBManager::fillDemoData()
{
    qCDebug(lcCodelistsSteps) << "CiselnikyDBManager::fillDemoData()";
    // The kinds the attendance-server double also serves, so a demo terminal
    // keeps them when it is connected to the double.
    const QList<Prerusenie> kinds{{1, QStringLiteral("Práca"), QStringLiteral("P")},
                                  {3, QStringLiteral("Lekár"), QStringLiteral("L")},
                                  {7, QStringLiteral("Obed"), QStringLiteral("O")}};
    // A kind that cannot be stored is logged and the rest are still tried.
    for (const Prerusenie& kind : kinds) {
        if (syncPrerus(kind) < 0)
            qCCritical(lcCodelists) << "CiselnikyDBManager::fillDemoData(): demo event kind" << kind.pid << "not stored";
    }
}

bool CiselnikyDBManager::delOtherPrerus(const QList<uint>& pids)
{
    qCDebug(lcCodelistsDetail) << "CiselnikyDBManager::delOtherPrerus()";
    // An empty list would give NOT IN(), which SQLite accepts as true for every row, and all kinds
    // would go; delAllPrerus is the call for that.
    if (pids.isEmpty())
        return false;
    if (!isOpen())
        openDB();
    QStringList holders;
    // The names count from 1 while the loop that binds them indexes from 0: pids 3 and 7 give NOT
    // IN(:pid_1, :pid_2), with 3 bound to :pid_1.
    for (int i = 1; i <= pids.size(); ++i)
        holders << QStringLiteral(":pid_%1").arg(i);
    const QString sql = QStringLiteral("DELETE FROM prerusenia WHERE pid NOT IN(") + holders.join(QStringLiteral(", "))
            + QLatin1Char(')');
    qCDebug(lcCodelistsData) << "delOtherPrerus()-sql: " << sql;
    QSqlQuery q(db());
    QVariantMap values;
    for (int i = 0; i < pids.size(); ++i)
        values.insert(holders.at(i), pids.at(i));
    if (!execBound(q, sql, values, "CiselnikyDBManager::delOtherPrerus(): "))
        return false;
    qCDebug(lcCodelistsDetail) << "q.numRowsAffected() = " << q.numRowsAffected();
    // True even when no row was deleted: the table then held only listed kinds.
    return true;
}

bool CiselnikyDBManager::delAllPrerus(int& deleted)
{
    qCDebug(lcCodelistsDetail) << "CiselnikyDBManager::delAllPrerus()";
    if (!isOpen())
        openDB();
    QSqlQuery q(db());
    if (!q.exec(QStringLiteral("DELETE FROM prerusenia "))) {
        qCCritical(lcCodelists) << "CiselnikyDBManager::delAllPrerus(): " << q.lastError().text();
        return false;
    }
    // Read before q is reused for VACUUM, which would replace the count.
    const int count = q.numRowsAffected();
    if (!q.exec(QStringLiteral("VACUUM")))
        qCWarning(lcCodelists) << "CiselnikyDBManager: SQLite ERROR: " << q.lastError().text();
    // An empty table gives false with deleted set to 0, while a failed DELETE gives false and
    // leaves deleted as the caller had it. A failed VACUUM changes neither, as the rows are
    // already gone.
    deleted = count;
    return count > 0;
}

bool CiselnikyDBManager::decPrerusOrder(uint pid)
{
    if (!isOpen())
        openDB();
    // Called after every recorded event. The order of the kinds is a
    // preference, so this commit gets no sync of its own: an event then costs
    // one synced commit, its row in the data database. The write-ahead log
    // keeps this file consistent whatever happens, and the next synced commit
    // or checkpoint of the file makes the step durable; a power cut before
    // that loses only the last steps of the order.
    QSqlQuery pragma(db());
    pragma.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
    QSqlQuery q(db());
    const bool ok = execBound(q, QStringLiteral("UPDATE prerusenia SET  poradie = poradie - 1  WHERE pid = :pid "),
                              {{QStringLiteral(":pid"), pid}}, "CiselnikyDBManager::decPrerusOrder(): ")
            && q.numRowsAffected() > 0;
    // Set whether or not the update worked: the setting belongs to the connection, so later
    // commits on it, such as that of replaceTerminal, would otherwise go without their own sync.
    if (!pragma.exec(QStringLiteral("PRAGMA synchronous=FULL")))
        qCCritical(lcCodelists) << "CiselnikyDBManager::decPrerusOrder(): synchronous=FULL failed:" << pragma.lastError().text();
    return ok;
}

// Sets an absolute position, where decPrerusOrder steps down by one; false when no kind has the
// pid.
bool CiselnikyDBManager::setPrerusPoradie(uint pid, int poradie)
{
    if (!isOpen())
        openDB();
    QSqlQuery q(db());
    return execBound(q, QStringLiteral("UPDATE prerusenia SET poradie = :poradie WHERE pid = :pid "),
                     {{QStringLiteral(":poradie"), poradie}, {QStringLiteral(":pid"), pid}},
                     "CiselnikyDBManager::setPrerusPoradie() - UPDATE: ")
            && q.numRowsAffected() > 0;
}

// Each kind adds :pid:nazov:skratka, so demo kinds 1 and 7 alone give :1:Práca:P:7:Obed:O as the
// text that is hashed. Sorting by pid and leaving poradie out keeps the hash the same when only
// the order of the kinds changes. A failed query hashes the empty text, as an empty table does.
QString CiselnikyDBManager::getPrerusHash()
{
    qCDebug(lcCodelistsDetail) << "CiselnikyDBManager::getPrerusHash()";
    mPrerusHash.clear();
    if (!isOpen())
        openDB();
    QString text;
    {
        QSqlQuery q(db());
        if (q.exec(QStringLiteral("SELECT pid, nazov, skratka FROM prerusenia ORDER BY pid"))) {
            while (q.next()) {
                text += QStringLiteral(":%1:%2:%3").arg(q.value(0).toString(), q.value(1).toString(),
                                                       q.value(2).toString());
            }
        } else {
            journal().loguj(QStringLiteral("CiselnikyDBManager::nacitajPrerusenia: ") + q.lastError().text());
            noteStorageError(QStringLiteral("read"), q.lastError());
        }
    }
    mPrerusHash = md5Hex(toAscii(text));
    journal().loguj(QStringLiteral("CiselnikyDBManager::getPrerusHash(): ") + mPrerusHash);
    return mPrerusHash;
}

QString CiselnikyDBManager::getPrerusNazov(uint pid)
{
    // Stays ? when the pid is unknown or the query fails.
    QString nazov = QStringLiteral("?");
    if (!isOpen())
        openDB();
    {
        QSqlQuery q(db());
        q.prepare(QStringLiteral("SELECT nazov FROM prerusenia WHERE pid = :pid"));
        q.bindValue(QStringLiteral(":pid"), pid);
        if (!q.exec()) {
            journal().loguj(QStringLiteral("CiselnikyDBManager::nacitajPrerusenia: ") + q.lastError().text());
            noteStorageError(QStringLiteral("read"), q.lastError());
        } else if (q.next()) {
            nazov = q.value(0).toString();
        }
    }
    // Closed only after the block above has destroyed the query; the next method that needs the
    // connection opens it again.
    closeDB();
    return nazov;
}
