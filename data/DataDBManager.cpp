/*
 * Keeps the people and their attendance events in an SQLite store and pairs each stored event with
 * a line in a text journal. At construction a store that is missing or empty is refused if the
 * journal names events; otherwise the schema is brought up to date, the file is checked on request
 * and missing journal lines are written. An event passes through zapisPrerusenie(): insertEvent()
 * commits the row and the person's count, the file's identity is tested, and only then does the
 * journal get its line. Statements needed at every card or event are kept compiled, apart for each
 * thread. Once the store is refused or its file is gone it is closed for good, and mFailure holds
 * the reason.
 */
#include "DataDBManager.h"
#include "DataSchema.h"
#include "Globals.h"
#include "JournalTail.h"
#include "LogUnit.h"
#include "LudiaModel.h"
#include "MessageHandler.h"
#include "PeopleList.h"
#include "TEVSettings.h"
#include "TextFolding.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <exception>

TEV_LOG_UNIT(lcStore, "tev.store")

namespace {
// Settings are read through the locked settings store, so worker threads may
// call the selections that need them; without a store the default applies.
QVariant setting(const QString& key, const QVariant& defaultValue)
{
    return gSettings ? gSettings->value(key, defaultValue) : defaultValue;
}

qint64 nowSecs()
{
    return QDateTime::currentSecsSinceEpoch();
}

// personFromRow() reads these fifteen columns by position, and nacitajZoznamLudi() writes out a
// list of its own with the same positions, so a change here must be made in both. The subquery
// names ludia, so a query using this text has to select from that table without an alias.
const QString PERSON_COLUMNS = QStringLiteral(
        "uid, dochid, karta, meno, priez, titul, admin, syn, saldo1, saldo2, saldo3, "
        "(SELECT COUNT(*) FROM fingers f WHERE f.uid = ludia.uid), fpID, acc, colorGrp");

// Reads the columns of PERSON_COLUMNS.
ClovekData personFromRow(const QSqlQuery& q)
{
    ClovekData c;
    c.uid = q.value(0).toUInt();
    c.dochid = q.value(1).toUInt();
    c.karta = q.value(2).toString();
    c.meno = q.value(3).toString();
    c.priez = q.value(4).toString();
    c.titul = q.value(5).toString();
    c.admin = q.value(6).toInt();
    c.syn = q.value(7).toInt();
    c.saldo1 = q.value(8).toDouble();
    c.saldo2 = q.value(9).toDouble();
    c.saldo3 = q.value(10).toDouble();
    c.fingers = quint16(q.value(11).toUInt());
    c.fpID = q.value(12).toUInt();
    c.acc = q.value(13).toInt() != 0;
    c.colorGrp = quint8(q.value(14).toUInt());
    return c;
}

// The text already holds the FROM part, so callers add only WHERE, ORDER BY and LIMIT. The LEFT
// JOIN keeps events whose person is no longer in ludia; their dochid is NULL and reads as 0. The
// number given is the one the person has now, not the one at the time of the event.
const QString EVENT_COLUMNS = QStringLiteral(
        "p.id, p.time, p.pid, p.smer, p.uid, p.karta, p.syn, p.backup, l.dochid "
        "FROM prerusenia p LEFT JOIN ludia l ON l.uid = p.uid");

PrerusenieData eventFromRow(const QSqlQuery& q)
{
    PrerusenieData p;
    p.id = q.value(0).toUInt();
    p.time = q.value(1).toUInt();
    p.pid = q.value(2).toUInt();
    p.smer = q.value(3).toUInt();
    p.uid = q.value(4).toUInt();
    p.karta = q.value(5).toString();
    p.syn = q.value(6).toUInt();
    p.backup = q.value(7).toUInt();
    p.dochid = q.value(8).toUInt();
    return p;
}

const QString JOURNAL_FILE = QStringLiteral("interrupts.log");

// The journal lies in the working folder, and speaks for a store file there only.
bool journalSpeaksFor(const QString& storeFile)
{
    // A name such as ":memory:" is no file, yet absolutePath() would place it in the working
    // folder, so it is ruled out first.
    return !storeFile.startsWith(QLatin1Char(':'))
            && QFileInfo(storeFile).absolutePath() == QFileInfo(JOURNAL_FILE).absolutePath();
}

// The event lines of the journal that speaks for the store.
int journalEventsOver(const QString& storeFile)
{
    // A store in another folder gives 0, which the callers treat like a journal without events.
    return journalSpeaksFor(storeFile) ? JournalTail(JOURNAL_FILE).eventLines() : 0;
}

// A missing store is made anew only where no journal names events.
bool mayOpen(const QString& fileName)
{
    // An existing file passes without a look at the journal; whether it is empty can only be told
    // once it is open, which emptyUnderJournal() does.
    return QFileInfo::exists(fileName) || journalEventsOver(fileName) == 0;
}

// At least eight digits: 42 becomes "00000042", and a longer number is not cut.
QString padded(uint dochid)
{
    return QStringLiteral("%1").arg(dochid, 8, 10, QLatin1Char('0'));
}

} // namespace

// The base class is told to open only when mayOpen() agrees, because SQLite creates a missing file
// on opening. The order of the steps matters: both refusals come before the schema work, and the
// journal is completed last, for a store that is still open. With checkNow the whole file is read
// through; without it only a failed opening is noticed.
DataDBManager::DataDBManager(QString fileName, bool openNow, QObject* parent, bool checkNow)
    : SQLiteManager(fileName, openNow && mayOpen(fileName), parent)
    , mPrerusLog(JOURNAL_FILE)
{
    qCDebug(lcStoreDetail) << "Construct DataDBManager";

    // The events the journal names were in a store that is gone: no empty
    // one is made in its place, as if there had been none.
    if (openNow && !isOpen() && !QFileInfo::exists(mFileName)) {
        // Counted again because the file can also be missing for another reason, such as a folder
        // that cannot be written. With no event named, the constructor goes on and the failed
        // opening is told further down.
        const int named = journalEventsOver(mFileName);
        if (named > 0) {
            refuse(QStringLiteral("missing, while %1 names %2 events: no new empty store is made over them "
                                  "(put the store back, or move %1 away to start anew)")
                           .arg(JOURNAL_FILE).arg(named));
            return;
        }
    }
    if (openNow && isOpen()) {
        const QString empty = emptyUnderJournal();
        if (!empty.isEmpty()) {
            refuse(empty);
            return;
        }
    }

    // Runs after both refusals, so a refused store is not changed by it.
    DataSchema(*this).bringUpToDate();

    if (openNow && !checkNow && !isOpen()) {
        mFailure = mDb.lastError().text().isEmpty() ? QStringLiteral("cannot be opened") : mDb.lastError().text();
        qCCritical(lcStore).noquote() << "DataDBManager:" << mFileName << "cannot be used:" << mFailure;
    } else if (openNow && checkNow) {
        // checkFile() also answers for a store that did not open, so mFailure gets its text in
        // either branch.
        mFailure = checkFile();
        if (!mFailure.isEmpty())
            qCCritical(lcStore).noquote() << "DataDBManager:" << mFileName << "cannot be used:" << mFailure;
        // Nothing more is written into a damaged file.
        if (mBroken)
            closeForGood(mFailure);
    }
    if (isOpen()) {
        // The store is this file for the whole run.
        mIdentity = FileIdentity::ofName(QFile::encodeName(mFileName));
        // Comes before any new event can be recorded through this object, so the restored lines
        // stand in the journal ahead of the new ones.
        writeMissingJournalLines();
    }
}

// The common end of the constructor's refusals. Unlike markBroken() it replaces mFailure and
// reports the failure itself; a later recheck() on the closed store answers with this cause.
void DataDBManager::refuse(const QString& cause)
{
    mFailure = cause;
    mBroken = true;
    qCCritical(lcStore).noquote() << "DataDBManager:" << mFileName << "cannot be used:" << cause;
    reportStorageFailure(mFileName, QStringLiteral("use"), cause);
    closeForGood(cause);
}

// Gives the reason to refuse an open store, or an empty text when it may be used. The store's own
// traces of events are looked for first, and the journal is counted only when there are none.
QString DataDBManager::emptyUnderJournal()
{
    bool events = false;
    bool sequence = false;
    {
        QSqlQuery q(db());
        // A file that cannot be read is the page check's to tell.
        if (!q.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' "
                                   "AND name IN ('prerusenia', 'sqlite_sequence')")))
            return QString();
        while (q.next()) {
            events = events || q.value(0).toString() == QLatin1String("prerusenia");
            sequence = sequence || q.value(0).toString() == QLatin1String("sqlite_sequence");
        }
        // A store that ever held an event: its events table holds one, or
        // its sequence has given an event its id.
        if (events && (!q.exec(QStringLiteral("SELECT EXISTS(SELECT 1 FROM prerusenia)")) || !q.next()
                       || q.value(0).toInt() != 0))
            return QString();
        // SQLite keeps the highest id given to an AUTOINCREMENT table here, even after its rows
        // are deleted. A store whose 500 events were all cleaned away has no rows but still seq
        // 500, and so is recognised as one that held events.
        if (sequence) {
            q.prepare(QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = :name"));
            q.bindValue(QStringLiteral(":name"), QStringLiteral("prerusenia"));
            if (!q.exec() || (q.next() && q.value(0).toLongLong() > 0))
                return QString();
        }
    }
    const int named = journalEventsOver(mFileName);
    if (named == 0)
        return QString();
    // The text follows the store's name in the log, so it starts in the middle of a sentence.
    return QStringLiteral("holds no event, while %1 names %2 events: it is not taken for their store "
                          "(put the store back, or move %1 away to start anew)")
            .arg(JOURNAL_FILE).arg(named);
}

// Gives an empty text while the name still leads to the file that was opened, otherwise what
// became of it. On Unix systems a removed file can still be written through its open handle, so a
// write that succeeds does not answer this question. Without a valid identity there is nothing to
// compare, and the file counts as present.
QString DataDBManager::fileGone() const
{
    if (!mIdentity.isValid())
        return QString();
    const QByteArray name = QFile::encodeName(mFileName);
    if (mIdentity.isNamedBy(name))
        return QString();
    // exists() follows a link and is false when its target is missing; isSymLink() still notices
    // that the name is taken.
    const QFileInfo now(mFileName);
    return now.exists() || now.isSymLink() ? QStringLiteral("another file took its name while the terminal ran")
                                           : QStringLiteral("removed while the terminal ran");
}

// Restores lines lost between an event's commit and its journal entry, for instance when the power
// failed. It walks back from the newest event until it meets one the journal names, then appends
// what it collected. With events 1 to 10 and a journal ending at 8, it collects 10 and 9, stops at
// 8, and appends 9 and then 10.
void DataDBManager::writeMissingJournalLines()
{
    if (!journalSpeaksFor(mFileName))
        return;
    // A journal that names no event yet: nothing to compare with.
    JournalTail tail(mPrerusLog.fileName());
    if (tail.eventLines() == 0)
        return;
    // The lines are written in the order of the events: the newest stored
    // event the journal names has its line, and so have all before it.
    QList<QString> missing; // newest first
    bool named = false;
    // A negative value marks the first round, which has no upper bound; ids are unsigned and
    // cannot collide with it.
    qint64 before = -1;
    {
        QSqlQuery q(db());
        q.setForwardOnly(true);
        // Reads the events in blocks of 256, each starting below the lowest id seen so far. With
        // 600 events and no match the blocks hold 256, 256 and 88 rows, and the empty fourth one
        // ends the loop.
        while (!named) {
            q.prepare(QStringLiteral("SELECT ") + EVENT_COLUMNS
                      + (before < 0 ? QString() : QStringLiteral(" WHERE p.id < :before"))
                      + QStringLiteral(" ORDER BY p.id DESC LIMIT 256"));
            if (before >= 0)
                q.bindValue(QStringLiteral(":before"), before);
            if (!q.exec())
                return; // the page check tells
            int rows = 0;
            while (q.next()) {
                ++rows;
                const PrerusenieData event = eventFromRow(q);
                // Set before the skip below: a block made up only of deleted people's events must
                // still move the bound, or the same block would be read again without end.
                before = event.id;
                // A person deleted since: the line's number cannot be told.
                if (event.dochid == 0)
                    continue;
                // Built by the same function as at recording, since the journal is searched for
                // this very text. A change of the line's format would keep older lines from
                // matching.
                const QString line = PrerusLog::eventLine(event.time, event.dochid, event.pid, event.smer);
                if (tail.take(line)) {
                    named = true;
                    break;
                }
                missing.append(line);
            }
            q.finish();
            if (rows == 0)
                break;
        }
    }
    releaseCache();
    // The journal names no stored event at all (the store's events are
    // older than its end, or its lines were written in another time zone):
    // only events after its last line can be missing from it.
    if (!named) {
        // The starts of the lines are compared as text. A line that starts the same as the last
        // one is dropped too, because it does not come after it.
        const QString last = tail.lastLine().left(14);
        missing.erase(std::remove_if(missing.begin(), missing.end(),
                                     [&last](const QString& line) { return line.left(14) <= last; }),
                      missing.end());
    }
    // The list is newest first, so it is walked backwards. The journal must stay in the order of
    // the events, as the search above relies on that at the next start.
    for (auto line = missing.crbegin(); line != missing.crend(); ++line) {
        if (mPrerusLog.append(*line))
            ++mJournalLinesRestored;
    }
    if (!missing.isEmpty())
        qCWarning(lcStore).noquote() << "DataDBManager:" << missing.size() << "stored events had no line in"
                                     << mPrerusLog.fileName() << "-" << mJournalLinesRestored << "written";
}

// The first cause stays in mFailure, since later ones often only follow from it; closeForGood()
// gets the present one.
void DataDBManager::markBroken(const QString& cause)
{
    mBroken = true;
    if (mFailure.isEmpty())
        mFailure = cause;
    closeForGood(cause);
}

// Tries whether the store can be used again and returns an empty text if so, otherwise the reason.
// A store closed for good is not opened again. Success clears mFailure, so an earlier passing
// fault, such as a full disk, is forgotten.
QString DataDBManager::recheck()
{
    if (isClosedForGood())
        return mFailure.isEmpty() ? QStringLiteral("closed") : mFailure;
    // A write into a file that is gone would go through and prove nothing.
    const QString gone = fileGone();
    if (!gone.isEmpty()) {
        reportStorageFailure(mFileName, QStringLiteral("use"), gone);
        markBroken(gone);
        return gone;
    }
    if (!isOpen() && !openDB())
        return mDb.lastError().text().isEmpty() ? QStringLiteral("cannot be opened") : mDb.lastError().text();
    // A write that must reach the disk, as an event's does.
    QSqlQuery q(db());
    // BEGIN IMMEDIATE takes the write lock at once instead of at the first write. The chain stops
    // at the first step that fails, so the query's last error belongs to that step.
    const bool ok = q.exec(QStringLiteral("BEGIN IMMEDIATE"))
            && q.exec(QStringLiteral("INSERT OR REPLACE INTO vars (key, value) VALUES('storeCheck', %1)")
                              .arg(nowSecs()))
            && q.exec(QStringLiteral("COMMIT"));
    if (ok) {
        mFailure.clear();
        return QString();
    }
    // Copied before the ROLLBACK, which runs on the same query and would replace the error.
    const QSqlError error = q.lastError();
    q.exec(QStringLiteral("ROLLBACK"));
    if (isDamageError(error))
        mBroken = true;
    return error.text();
}

// Checks the object's own connection. A store that is not open gives a reason but is not marked
// broken, because only damage found in the file sets mBroken.
QString DataDBManager::checkFile()
{
    if (!isOpen())
        return mDb.lastError().text().isEmpty() ? QStringLiteral("cannot be opened") : mDb.lastError().text();
    bool damaged = false;
    const QString failure = checkStore(db(), &damaged);
    // The check read every page.
    releaseCache();
    if (damaged)
        mBroken = true;
    return failure;
}

// Returns an empty text for a usable store, otherwise what is wrong. The flag damaged may be null;
// it tells a damaged file from one that merely could not be read this time. It is cleared at the
// start, so the caller need not set it.
QString DataDBManager::checkStore(QSqlDatabase db, bool* damaged)
{
    if (damaged)
        *damaged = false;
    // Reads every page: a file that is not a database fails the statement, a
    // damaged page shows as a line other than "ok".
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("PRAGMA quick_check(1)"))) {
        reportIfStorageError(db.databaseName(), QStringLiteral("read"), q.lastError());
        if (damaged)
            *damaged = isDamageError(q.lastError());
        return q.lastError().text();
    }
    // With the limit of 1 the check stops at the first problem, so one row is enough to judge by.
    // No row at all gives a text other than "ok" and thus counts as damage.
    const QString result = q.next() ? q.value(0).toString() : QStringLiteral("no check result");
    q.finish();
    if (result != QLatin1String("ok")) {
        if (damaged)
            *damaged = true;
        return result;
    }
    // An empty database or one of another program passes the page check, so the two tables the
    // rest relies on must be there as well. A failing query counts as a missing table.
    for (const char* table : {"prerusenia", "ludia"}) {
        q.prepare(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name = :name"));
        q.bindValue(QStringLiteral(":name"), QLatin1String(table));
        if (!q.exec() || !q.next()) {
            if (damaged)
                *damaged = true;
            return QStringLiteral("table %1 missing").arg(QLatin1String(table));
        }
    }
    return QString();
}

DataDBManager::~DataDBManager()
{
    qCDebug(lcStoreDetail) << "Destruct DataDBManager";
}

// ---- people --------------------------------------------------------------------

ClovekData DataDBManager::nacitajCloveka(uint id, bool byDochId)
{
    const char* flag = byDochId ? "true" : "false";
    qCDebug(lcStoreSteps).noquote() << QString::asprintf("DataDBManager::nacitajCloveka(id: %u, dochId: %s)", id, flag);
    // Stays an empty person with uid 0 when no row matches or the query fails; the caller cannot
    // tell these two apart.
    ClovekData c;
    QSqlQuery q(db());
    q.prepare(QStringLiteral("SELECT ") + PERSON_COLUMNS
              + (byDochId ? QStringLiteral(" FROM ludia WHERE dochid = :id") : QStringLiteral(" FROM ludia WHERE uid = :id")));
    q.bindValue(QStringLiteral(":id"), id);
    if (q.exec()) {
        while (q.next())
            c = personFromRow(q);
    }
    qCDebug(lcStoreDetail) << "DataDBManager::nacitajCloveka(" << id << flag << ") = " << c.withMaskedCard().toString();
    return c;
}

ClovekData DataDBManager::nacitajCloveka(QString karta)
{
    qCDebug(lcStoreSteps).noquote() << QStringLiteral("DataDBManager::nacitajCloveka(%1)").arg(maskedCardCode(karta));
    // Looking up a card uses a kept statement, so the SQL is not compiled again at each reading.
    QSqlQuery local;
    QSqlQuery& q = keptStatement(mCardQuery, local);
    const bool ok = execKept(q, QStringLiteral("SELECT ") + PERSON_COLUMNS + QStringLiteral(" FROM ludia WHERE karta = :karta"),
                             [&karta](QSqlQuery& query) { query.bindValue(QStringLiteral(":karta"), karta); });
    ClovekData c;
    if (ok) {
        // Should several rows match, the last one read is returned.
        while (q.next())
            c = personFromRow(q);
        // The statement lives on after this call, so its result is released here and not by a
        // destructor.
        q.finish();
    }
    qCDebug(lcStoreDetail) << "DataDBManager::nacitajCloveka(" << maskedCardCode(karta) << ") = " << c.withMaskedCard().toString();
    return c;
}

// Picks the compiled statement for the calling thread: the member itself in the thread that owns
// this object, otherwise one that threadStatement() gives for the member's address. Qt allows a
// connection and its queries only in the thread that opened it, so the member must not be used
// elsewhere.
QSqlQuery& DataDBManager::keptStatement(QSqlQuery& kept, QSqlQuery& local) const
{
    Q_UNUSED(local)
    return inOwnThread() ? kept : threadStatement(&kept);
}

// Runs a kept statement and tells whether it ran. The values are bound inside run(), since a
// second run works on a newly compiled statement that has none. The caller finishes the statement
// after reading its result.
bool DataDBManager::execKept(QSqlQuery& q, const QString& sql, const std::function<void(QSqlQuery&)>& bind)
{
    auto run = [this, &q, &sql, &bind](bool compile) {
        if (compile) {
            q = QSqlQuery(db());
            q.setForwardOnly(true);
            if (!q.prepare(sql))
                return false;
        }
        bind(q);
        return q.exec();
    };
    // Compiled on first use, and again when it cannot run because the
    // connection was closed and opened since. A failure of the file itself
    // is not run again: the second run would only hide its cause (a COMMIT
    // refused for a full disk ends the transaction, and a second COMMIT
    // finds none).
    const bool fresh = q.lastQuery() != sql;
    // A statement compiled just now is not tried a second time, as compiling it again would change
    // nothing. Only one left from an earlier call gets the second run.
    bool ok = run(fresh);
    if (!ok && !fresh && !isStorageError(q.lastError()))
        ok = run(true);
    // Noted only when the outcome is final, so a failure cured by compiling again leaves no trace.
    if (!ok)
        noteStorageError(operationOf(sql), q.lastError());
    return ok;
}

// The model is given the people only after a complete read; when that fails it keeps the ones it
// has.
bool DataDBManager::nacitajLudi(LudiaModel* model)
{
    qCDebug(lcStoreDetail) << "DataDBManager::nacitajLudi(LudiaModel *model)";
    if (!model)
        return false;
    PeopleList people;
    int width = 4;
    const bool ok = nacitajZoznamLudi(people, width);
    if (ok)
        model->setPeople(people, width);
    return ok;
}

// Reads through the PeopleList variant and copies each person out. On failure the list is empty
// and idWidth keeps its old value.
bool DataDBManager::nacitajZoznamLudi(QVector<ClovekData>& list, int& idWidth)
{
    list.clear();
    PeopleList people;
    if (!nacitajZoznamLudi(people, idWidth))
        return false;
    list.reserve(people.size());
    for (int i = 0; i < people.size(); ++i)
        list.append(people.at(i));
    return true;
}

// Reads the people for display, always by colour group first and then in the order set. On failure
// the list is left empty and idWidth is not touched.
bool DataDBManager::nacitajZoznamLudi(PeopleList& list, int& idWidth)
{
    list.clear();
    QString order;
    // Only these fixed texts get into the SQL, never the setting itself. Any value other than 1 to
    // 3, the default 0 included, puts the people with the most events first, with the number
    // deciding between equals.
    switch (setting(QStringLiteral("global/orderPeople"), 0u).toUInt()) {
    case 1: order = QStringLiteral("dochid"); break;
    case 2: order = QStringLiteral("meno"); break;
    case 3: order = QStringLiteral("priez"); break;
    default: order = QStringLiteral("numprerus DESC, dochid"); break;
    }
    QSqlQuery q(db());
    // Room for the whole list at once: its people and the bytes of their texts.
    if (q.exec(QStringLiteral("SELECT COUNT(*), TOTAL(LENGTH(CAST(karta AS BLOB)) + LENGTH(CAST(meno AS BLOB)) "
                              "+ LENGTH(CAST(priez AS BLOB)) + LENGTH(CAST(titul AS BLOB))) FROM ludia"))
        && q.next()) {
        // For 1,000 people with 30,000 bytes of text this reserves 34,000 bytes, as each person
        // has four texts. The sum is made in double and capped at 2e9, so it fits an int. If the
        // count fails, only the reservation is lost.
        const int people = q.value(0).toInt();
        // Each person's texts have a byte of length each besides.
        list.reserve(people, int(qMin(q.value(1).toDouble() + 4.0 * people, 2e9)));
    }
    q.finish();
    // Row by row: the driver keeps no second copy of every row.
    q.setForwardOnly(true);
    // Has the positions of PERSON_COLUMNS so that personFromRow() can read it, but with zeros for
    // the three balances: people from this list carry no balance.
    const bool ok = q.exec(QStringLiteral(
            "SELECT uid, dochid, karta, meno, priez, titul, admin, syn, 0, 0, 0, "
            "(SELECT COUNT(*) FROM fingers f WHERE f.uid = ludia.uid), fpID, acc, colorGrp "
            "FROM ludia ORDER BY colorGrp, ") + order);
    int width = 4;
    if (ok) {
        while (q.next()) {
            const ClovekData person = personFromRow(q);
            list.append(person);
            // Digits of the longest attendance number, and at least 4: the numbers 7 and 12345
            // give 5.
            width = qMax(width, QString::number(person.dochid).size());
        }
    }
    // next() returns false at the end of the rows and on an error alike, so the error is asked for
    // after the loop. A list cut short is thrown away instead of passing for the whole one.
    const bool failed = !ok || q.lastError().isValid();
    // Copied before finish(), which clears the error of an active query.
    const QString error = q.lastError().text();
    q.finish();
    releaseCache();
    if (failed) {
        qCCritical(lcStore) << "DataDBManager::nacitajZoznamLudi():" << error;
        list.clear();
        return false;
    }
    idWidth = width;
    qCDebug(lcStoreDetail) << "DataDBManager::nacitajZoznamLudi(): DONE " << list.size();
    return true;
}

// Unlike nacitajZoznamLudi() this reads the balances too and sorts by attendance number alone. The
// result tells whether the query started; an error on the way is logged, and the people read until
// then stay in the list.
bool DataDBManager::nacitajLudi(QList<ClovekData>& list)
{
    qCDebug(lcStoreDetail) << "DataDBManager::nacitajLudi(QList<ClovekData>&)";
    list.clear();
    QSqlQuery q(db());
    q.setForwardOnly(true);
    const bool ok = q.exec(QStringLiteral("SELECT ") + PERSON_COLUMNS + QStringLiteral(" FROM ludia ORDER BY dochid"));
    if (ok) {
        qCDebug(lcStoreDetail) << "DataDBManager::nacitajLudi(QList<ClovekData>&): nacitavam z DB";
        while (q.next()) {
            list.append(personFromRow(q));
            qCDebug(lcStoreData) << list.last().withMaskedCard().toString();
        }
    }
    if (q.lastError().isValid())
        qCCritical(lcStore) << "DataDBManager::nacitajLudi() - SQL ERROR:" << q.lastError().text();
    qCDebug(lcStoreData) << "DataDBManager::nacitajLudi(QList<ClovekData>&): DONE:" << list.size();
    return ok;
}

int DataDBManager::pocetAdminov()
{
    QSqlQuery q(db());
    // -1 means the count could not be read, as opposed to 0 for no administrator.
    int result = -1;
    if (q.exec(QStringLiteral("SELECT COUNT(*) FROM ludia WHERE admin = 1")) && q.next())
        result = q.value(0).toInt();
    else
        qCCritical(lcStore) << "DataDBManager::pocetAdminov():" << q.lastError().text();
    qCDebug(lcStoreDetail) << "DataDBManager::pocetAdminov()=" << result;
    return result;
}

// Adds a person, or overwrites the one with the same attendance number. The uid in c plays no
// part: if row 7 already has number 42, a person given with 42 changes row 7. The syn value is
// stored as given, while upravCloveka() resets it. The new row's uid is not handed back.
bool DataDBManager::pridajCloveka(const ClovekData& c, bool emitSync)
{
    qCDebug(lcStoreDetail) << "DataDBManager::pridajCloveka(" << c.withMaskedCard().toString() << ")";
    QSqlQuery local;
    QSqlQuery& q = keptStatement(mAddPersonQuery, local);
    // A person with the same attendance number is updated in place: the row
    // keeps its uid, so its events, templates and counters stay with it.
    const bool ok = execKept(q, QStringLiteral(
            "INSERT INTO ludia (dochid, karta, titul, meno, priez, admin, syn, saldo1, saldo2, saldo3, acc, colorGrp) "
            "VALUES(:dochid, :karta, :titul, :meno, :priez, :admin, :syn, :saldo1, :saldo2, :saldo3, :acc, :colorGrp) "
            "ON CONFLICT(dochid) DO UPDATE SET karta = excluded.karta, titul = excluded.titul, "
            "meno = excluded.meno, priez = excluded.priez, admin = excluded.admin, syn = excluded.syn, "
            "saldo1 = excluded.saldo1, saldo2 = excluded.saldo2, saldo3 = excluded.saldo3, "
            "acc = excluded.acc, colorGrp = excluded.colorGrp"), [&c](QSqlQuery& b) {
        b.bindValue(QStringLiteral(":dochid"), c.dochid);
        b.bindValue(QStringLiteral(":karta"), c.karta);
        b.bindValue(QStringLiteral(":titul"), c.titul);
        b.bindValue(QStringLiteral(":meno"), c.meno);
        b.bindValue(QStringLiteral(":priez"), c.priez);
        b.bindValue(QStringLiteral(":admin"), c.admin);
        b.bindValue(QStringLiteral(":syn"), c.syn);
        b.bindValue(QStringLiteral(":saldo1"), c.saldo1);
        b.bindValue(QStringLiteral(":saldo2"), c.saldo2);
        b.bindValue(QStringLiteral(":saldo3"), c.saldo3);
        b.bindValue(QStringLiteral(":acc"), c.acc ? 1 : 0);
        b.bindValue(QStringLiteral(":colorGrp"), uint(c.colorGrp));
    });
    if (!ok) {
        qCCritical(lcStore) << q.lastError().text();
        return false;
    }
    // Read before finish(), because a query that is no longer active answers -1.
    const bool changed = q.numRowsAffected() > 0;
    q.finish();
    if (!changed)
        return false;
    if (emitSync)
        emit sigSync();
    return true;
}

// Changes the person with this uid, the attendance number included. Whatever c.syn says, syn
// becomes 0, since the server does not yet hold the new version. SQLite counts a matched row even
// when its values stay the same, so false means a failed statement or an unknown uid.
bool DataDBManager::upravCloveka(const ClovekData& c, bool emitSync)
{
    qCDebug(lcStoreDetail) << "DataDBManager::upravCloveka(" << c.withMaskedCard().toString() << ")";
    QSqlQuery q(db());
    if (!execBound(q, QStringLiteral(
                "UPDATE ludia SET dochid = :dochid, karta = :karta, titul = :titul, meno = :meno, priez = :priez, "
                "admin = :admin, syn = 0, saldo1 = :saldo1, saldo2 = :saldo2, saldo3 = :saldo3, acc = :acc, "
                "colorGrp = :colorGrp WHERE uid = :uid"),
                   {{QStringLiteral(":dochid"), c.dochid},
                    {QStringLiteral(":karta"), c.karta},
                    {QStringLiteral(":titul"), c.titul},
                    {QStringLiteral(":meno"), c.meno},
                    {QStringLiteral(":priez"), c.priez},
                    {QStringLiteral(":admin"), c.admin},
                    {QStringLiteral(":saldo1"), c.saldo1},
                    {QStringLiteral(":saldo2"), c.saldo2},
                    {QStringLiteral(":saldo3"), c.saldo3},
                    {QStringLiteral(":acc"), c.acc ? 1 : 0},
                    {QStringLiteral(":colorGrp"), uint(c.colorGrp)},
                    {QStringLiteral(":uid"), c.uid}}))
        return false;
    const bool changed = q.numRowsAffected() > 0;
    if (changed && emitSync)
        emit sigSync();
    return changed;
}

// Deletes the person and the stored fingerprints, but not the events, which from then on read with
// dochid 0. The fingerprints are removed even when no person had this uid, and a failure there is
// only logged and does not change the result.
bool DataDBManager::zmazCloveka(uint uid, bool emitSignals)
{
    qCDebug(lcStoreDetail) << "DataDBManager::zmazCloveka(" << uid << ")";
    // Sent before the row is deleted, so a directly connected slot can still read the person. It
    // goes out whether or not the uid exists.
    if (emitSignals)
        emit sigZmazCloveka(uid);
    QSqlQuery q(db());
    if (!execBound(q, QStringLiteral("DELETE FROM ludia WHERE uid = :uid"), {{QStringLiteral(":uid"), uid}}))
        return false;
    const bool deleted = q.numRowsAffected() > 0;
    if (!deleteFingerTemplateByUid(uid, -1))
        qCWarning(lcStore) << "fingers not removed!";
    if (deleted && emitSignals)
        emit sigSync();
    return deleted;
}

// False also when no person has this uid.
bool DataDBManager::setClovekSyn(uint uid, int syn)
{
    qCDebug(lcStoreDetail) << "DataDBManager::setClovekSyn(" << uid << ", " << syn << ")";
    QSqlQuery q(db());
    return execBound(q, QStringLiteral("UPDATE ludia SET syn = :syn WHERE uid = :uid"),
                     {{QStringLiteral(":syn"), syn}, {QStringLiteral(":uid"), uid}})
            && q.numRowsAffected() > 0;
}

void DataDBManager::setClovekIOstatus(uint uid, uint status)
{
    qCDebug(lcStoreDetail) << "DataDBManager::setClovekIOstatus(" << uid << ", " << status << ")";
    QSqlQuery q(db());
    execBound(q, QStringLiteral("UPDATE ludia SET IOstatus = :status WHERE uid = :uid"),
              {{QStringLiteral(":status"), status}, {QStringLiteral(":uid"), uid}});
}

uint DataDBManager::getClovekIOstatus(uint uid)
{
    qCDebug(lcStoreDetail) << "DataDBManager::getClovekIOstatus(" << uid << ")";
    // Returned when there is no such person or the read fails; a status that is NULL in the row
    // reads as 0.
    uint status = 255;
    QSqlQuery q(db());
    q.prepare(QStringLiteral("SELECT IOstatus FROM ludia WHERE uid = :uid"));
    q.bindValue(QStringLiteral(":uid"), uid);
    if (q.exec() && q.next())
        status = q.value(0).toUInt();
    qCDebug(lcStoreData) << "DataDBManager::getClovekIOstatus(" << uid << ")=" << status;
    return status;
}

// Returns the MD5 digest of all people as hex text, so two lists can be compared without sending
// them. Field order, separators, padding and the sorting by number all go into the digest, so
// changing one of them changes it for the same people.
QString DataDBManager::getLudiaSyncString(bool withSaldo)
{
    qCDebug(lcStoreSteps) << "DataDBManager::getLudiaSyncString(" << (withSaldo ? "true" : "false") << ")";
    // The debug lines show the text with every card code masked; it is only
    // built when they are written.
    const bool shown = lcStoreDetail().isDebugEnabled() || lcStoreData().isDebugEnabled();
    QString shownText;
    // The digest is the MD5 of the folded text of all people. Each person's
    // text is folded and hashed as it is read, never the whole list's text
    // at once (tens of MB with 100,000 people). A person's text starts with
    // an ASCII separator, so folding it alone gives the same characters as
    // folding the whole; the fold ends at a NUL character, and so does the
    // digest.
    QCryptographicHash md5(QCryptographicHash::Md5);
    bool ended = false;
    {
        QSqlQuery q(db());
        q.setForwardOnly(true);
        if (q.exec(QStringLiteral("SELECT dochid, karta, meno, priez, titul, admin, saldo1, acc, colorGrp "
                                  "FROM ludia ORDER BY dochid"))) {
            const QChar sep(QLatin1Char(':'));
            while (!ended && q.next()) {
                // The text is built in three parts, before the card code, the code and after it,
                // so the debug text can take the masked code in the middle while the digest gets
                // the real one.
                const QString karta = q.value(1).toString();
                // Person 42, Jan Novak, without a title, no administrator, card AB12, access
                // allowed, colour group 3, gives ":00000042:Jan:Novak::0:AB12:1:3" when the
                // balance is left out. An empty field keeps its separator.
                QString person = sep + padded(q.value(0).toUInt());
                person += sep + q.value(2).toString();
                person += sep + q.value(3).toString();
                person += sep + q.value(4).toString();
                person += sep + QString::number(q.value(5).toInt());
                person += sep;
                QString rest = sep + (q.value(7).toInt() != 0 ? QLatin1Char('1') : QLatin1Char('0'));
                rest += sep + QString::number(q.value(8).toUInt());
                // "%g" writes six significant digits: 1234567 becomes "1.23457e+06". Balances that
                // differ only beyond that give the same digest.
                if (withSaldo)
                    rest += sep + QString::asprintf("%g", q.value(6).toDouble());
                const QString text = person + karta + rest;
                QByteArray folded = toAscii(text).toLatin1();
                const int nul = folded.indexOf('\0');
                if (nul >= 0)
                    folded.truncate(nul);
                // A NUL in the folded bytes or in the source text makes this person the last: the
                // text up to it is hashed below, and the loop then stops.
                ended = nul >= 0 || text.contains(QChar(0));
                md5.addData(folded);
                if (shown) {
                    shownText += person;
                    shownText += maskedCardCode(karta);
                    shownText += rest;
                }
            }
        }
    }
    releaseCache();
    qCDebug(lcStoreData) << "DataDBManager::getLudiaSyncString(): " << shownText;
    qCDebug(lcStoreDetail) << "DataDBManager::getLudiaSyncString() - normal: " << toAscii(shownText);
    return QString::fromLatin1(md5.result().toHex());
}

// ---- events --------------------------------------------------------------------

uint DataDBManager::zapisPrerusenie(uint pid, uint smer, QString karta, uint uid, uint dochid, uint time)
{
    qCDebug(lcStoreSteps) << "DataDBManager::zapisPrerusenie(" << pid << smer << maskedCardCode(karta) << ")";
    // The result is the id of the stored event, or 0 when it was not recorded, on an exception
    // too, so callers need to test only the number.
    try {
        // Only the owning thread opens the store on demand; in another thread db() has to supply
        // an open connection by itself.
        if (inOwnThread() && !isOpen())
            openDB();
        if (!db().isOpen()) {
            qCCritical(lcStore) << "nemozem zapisat prerusenie - databaza nieje otvorena!";
            return 0;
        }
        // The row always carries the real time of the event.
        if (time == 0)
            time = uint(nowSecs());
        // The attendance number is not stored in the row, which finds it through uid; dochid is
        // only for the journal line.
        const uint id = insertEvent(pid, smer, karta, uid, time);
        if (id == 0)
            return 0;
        // Committed into a file that is gone: not stored, and no line names it.
        const QString gone = fileGone();
        // Tested after the commit and not before it, since a file removed or replaced in between
        // would otherwise go unnoticed.
        if (!gone.isEmpty()) {
            qCCritical(lcStore).noquote() << "DataDBManager: event" << id << "not recorded:" << mFileName << gone;
            reportStorageFailure(mFileName, QStringLiteral("use"), gone);
            emit storageFailed(QStringLiteral("%1: %2").arg(QFileInfo(mFileName).fileName(), gone), true);
            return 0;
        }

        // The journal line follows the commit: the journal never names an
        // event the store does not hold.
        if (!mPrerusLog.append(PrerusLog::eventLine(time, dochid, pid, smer))) {
            // The event is stored; only its line is missing, and is kept
            // for the journal's return.
            const QString cause = QStringLiteral("%1: cannot write the line of event %2")
                                          .arg(mPrerusLog.fileName()).arg(id);
            qCCritical(lcStore).noquote() << "DataDBManager:" << cause;
            emit journalFailed(cause);
        }

        // Sent also when the journal line could not be written, as the event itself is stored.
        emit sigPrerusenieZapisane(pid);
        return id;
    } catch (...) {
        qCCritical(lcStore) << "DataDBManager::zapisPrerusenie() - FAILURE!";
        return 0;
    }
}

// Tries to write the lines that are waiting and returns an empty text when none is left. The
// number in the message is asked for after the attempt, so it counts only the lines still waiting.
QString DataDBManager::flushJournal()
{
    if (mPrerusLog.backlogLines() == 0 || mPrerusLog.flushBacklog())
        return QString();
    return QStringLiteral("%1: %2 event lines cannot be written").arg(mPrerusLog.fileName()).arg(mPrerusLog.backlogLines());
}

// Returns the id of the new row, or 0 when nothing was kept. BEGIN, INSERT, UPDATE and COMMIT run
// in this order, each through keptStatement(), and each is finished here because it outlives the
// call.
uint DataDBManager::insertEvent(uint pid, uint smer, const QString& karta, uint uid, uint time)
{
    // The row and the person's count are committed together: one durable
    // commit per event, and a crash never leaves one without the other.
    // BEGIN and COMMIT are kept compiled like the two statements.
    QSqlDatabase conn = db();
    const auto noValues = [](QSqlQuery&) {};
    QSqlQuery localBegin;
    QSqlQuery& begin = keptStatement(mBeginQuery, localBegin);
    // False for instance when the connection is already inside a transaction. The row is then
    // still inserted, but this method neither commits nor rolls back what it did not begin.
    const bool inTransaction = execKept(begin, QStringLiteral("BEGIN"), noValues);
    begin.finish();
    QSqlQuery localInsert;
    QSqlQuery& q = keptStatement(mAddEventQuery, localInsert);
    const bool inserted = execKept(q, QStringLiteral("INSERT INTO prerusenia (time, pid, smer, karta, uid) "
                                                     "VALUES(:time, :pid, :smer, :karta, :uid)"),
                                   [&](QSqlQuery& b) {
        b.bindValue(QStringLiteral(":time"), time);
        b.bindValue(QStringLiteral(":pid"), pid);
        b.bindValue(QStringLiteral(":smer"), smer);
        b.bindValue(QStringLiteral(":karta"), karta);
        b.bindValue(QStringLiteral(":uid"), uid);
    });
    if (!inserted) {
        qCCritical(lcStore) << "INSERT INTO prerusenia FAILURE!" << q.lastError().text();
        q.finish();
        if (inTransaction)
            conn.rollback();
        return 0;
    }
    // Read before finish(), because an inactive query gives no id, and before the UPDATE and
    // COMMIT run.
    const uint id = q.lastInsertId().toUInt();
    q.finish();

    QSqlQuery localCount;
    QSqlQuery& count = keptStatement(mCountEventQuery, localCount);
    if (!execKept(count, QStringLiteral("UPDATE ludia SET numprerus = numprerus + 1 WHERE uid = :uid"),
                  [uid](QSqlQuery& b) { b.bindValue(QStringLiteral(":uid"), uid); })) {
        // A count that fails for a reason other than the file is only logged, and the event is
        // committed without it: numprerus serves to order the people list, while the event must
        // not be lost. A uid that matches nobody updates no row and is no failure.
        qCCritical(lcStore) << "Inkrementacia numprerus zlyhala:" << count.lastError().text();
        if (inTransaction && isStorageError(count.lastError())) {
            // The file failed under the transaction: nothing of it is kept.
            count.finish();
            conn.rollback();
            return 0;
        }
    }
    count.finish();
    if (inTransaction) {
        QSqlQuery localCommit;
        QSqlQuery& commit = keptStatement(mCommitQuery, localCommit);
        // Until this succeeds the id obtained above stands for nothing durable, so a failed COMMIT
        // returns 0 in spite of it.
        const bool committed = execKept(commit, QStringLiteral("COMMIT"), noValues);
        commit.finish();
        if (!committed) {
            qCCritical(lcStore) << "INSERT INTO prerusenia FAILURE!" << commit.lastError().text();
            // SQLite may have ended the transaction by itself, for example on a full disk; the
            // rollback then has nothing left to undo.
            conn.rollback();
            return 0;
        }
    }
    return id;
}

// The newest event is the one with the highest id, so the order of recording decides and not the
// time in the row. Without an event, or when the query fails, the record stays as it was
// constructed.
PrerusenieData DataDBManager::nacitajPoslednePrerusenie(uint uid)
{
    qCDebug(lcStoreDetail) << "DataDBManager::nacitajPoslednePrerusenie(" << uid << ")";
    PrerusenieData p;
    QSqlQuery q(db());
    if (!execBound(q, QStringLiteral("SELECT ") + EVENT_COLUMNS
                   + QStringLiteral(" WHERE p.uid = :uid ORDER BY p.id DESC LIMIT 1"),
                   {{QStringLiteral(":uid"), uid}}, "SQL Error: "))
        return p;
    if (q.next()) {
        p = eventFromRow(q);
        // The record is handed out with backup 0 whatever the row holds, so this field says
        // nothing about the stored event.
        p.backup = 0;
    }
    return p;
}

// Like the variant above, but only among the person's events with this pid; a newer event with
// another pid is passed over.
PrerusenieData DataDBManager::nacitajPoslednePrerusenie(uint uid, uint pid)
{
    qCDebug(lcStoreDetail) << "DataDBManager::nacitajPoslednePrerusenie(" << uid << pid << ")";
    PrerusenieData p;
    QSqlQuery q(db());
    if (!execBound(q, QStringLiteral("SELECT ") + EVENT_COLUMNS
                   + QStringLiteral(" WHERE p.uid = :uid AND p.pid = :pid ORDER BY p.id DESC LIMIT 1"),
                   {{QStringLiteral(":uid"), uid}, {QStringLiteral(":pid"), pid}}, "SQL Error: "))
        return p;
    if (q.next()) {
        p = eventFromRow(q);
        p.backup = 0;
    }
    return p;
}

// False also when no event has this id. Only the row is deleted; the journal keeps its line and
// the person's numprerus stays as it is.
bool DataDBManager::vymazPrerusenie(uint id)
{
    qCDebug(lcStoreDetail) << "DataDBManager::vymazPrerusenie(" << id << ")";
    QSqlQuery q(db());
    return execBound(q, QStringLiteral("DELETE FROM prerusenia WHERE id = :id"), {{QStringLiteral(":id"), id}},
                     "SQL Error: ")
            && q.numRowsAffected() > 0;
}

// An event with syn 0 is picked up by loadUnsyncedAfter(); any other value ends that, but
// nacitajNepotrebnePrerusenia() with isSyn asks for exactly 1.
bool DataDBManager::setPrerusSyn(uint id, int syn)
{
    qCDebug(lcStoreDetail) << "DataDBManager::setPrerusSyn(" << id << ", " << syn << ")";
    QSqlQuery q(db());
    return execBound(q, QStringLiteral("UPDATE prerusenia SET syn = :syn WHERE id = :id"),
                     {{QStringLiteral(":syn"), syn}, {QStringLiteral(":id"), id}})
            && q.numRowsAffected() > 0;
}

// The value 0 keeps the event among those nacitajPrerusenia() gives for backup, and 1 makes it a
// candidate for nacitajNepotrebnePrerusenia().
bool DataDBManager::setPrerusBackup(uint id, int backup)
{
    qCDebug(lcStoreDetail) << "DataDBManager::setPrerusBackup(" << id << ", " << backup << ")";
    QSqlQuery q(db());
    return execBound(q, QStringLiteral("UPDATE prerusenia SET backup = :backup WHERE id = :id"),
                     {{QStringLiteral(":backup"), backup}, {QStringLiteral(":id"), id}})
            && q.numRowsAffected() > 0;
}

// With both flags set forBackup wins, and with neither all events are read, without a limit. The
// selections give at most 1,000 events and promise no order, so a caller gets the rest by marking
// these and asking again. A failed query leaves the list empty.
void DataDBManager::nacitajPrerusenia(QList<PrerusenieData>& list, bool forSyn, bool forBackup)
{
    list.clear();
    qCDebug(lcStoreDetail) << "DataDBManager::nacitajPrerusenia(forSyn=" << forSyn << ", forBackup=" << forBackup << ")";
    QSqlQuery q(db());
    q.setForwardOnly(true);
    QString sql = QStringLiteral("SELECT ") + EVENT_COLUMNS;
    QVariantMap values;
    if (forBackup) {
        const qint64 timeout = setting(QStringLiteral("timeout/zmazaniePrerusenia"), 60u).toUInt();
        // Events are left out until they are older than the timeout in seconds. With 60, an event
        // of time 1000 is not given at 1060, where the bound is 1000, but is given at 1061.
        const qint64 bound = nowSecs() - timeout;
        qCDebug(lcStoreData) << "DataDBManager::nacitajPrerusenia(): timeout:" << timeout << " interval: " << bound;
        sql += QStringLiteral(" WHERE p.backup = 0 AND p.time < :bound LIMIT 1000");
        values.insert(QStringLiteral(":bound"), bound);
    } else if (forSyn) {
        sql += QStringLiteral(" WHERE p.syn = 0 LIMIT 1000");
    }
    if (!execBound(q, sql, values, "SQL Error: "))
        return;
    while (q.next())
        list.append(eventFromRow(q));
}

// Reads the unsynchronised events block by block: the caller starts with 0 and passes the last id
// it got. Events that stay unsynchronised are thus not returned again in the same pass, which
// works only because the rows are sorted by id. In SQLite a negative limit means no limit.
void DataDBManager::loadUnsyncedAfter(QList<PrerusenieData>& list, uint afterId, int limit)
{
    list.clear();
    qCDebug(lcStoreDetail) << "DataDBManager::loadUnsyncedAfter(" << afterId << limit << ")";
    QSqlQuery q(db());
    q.setForwardOnly(true);
    if (!execBound(q, QStringLiteral("SELECT ") + EVENT_COLUMNS
                           + QStringLiteral(" WHERE p.syn = 0 AND p.id > :after ORDER BY p.id LIMIT :limit"),
                   {{QStringLiteral(":after"), afterId}, {QStringLiteral(":limit"), limit}}, "SQL Error: "))
        return;
    while (q.next())
        list.append(eventFromRow(q));
}

// Collects the ids of events that may be deleted: backed up, older than the set age and, with
// isSyn, also synchronised. Nothing is deleted here; vymazPrerusenie() does that for one id. After
// a failed query the list is empty.
void DataDBManager::nacitajNepotrebnePrerusenia(QList<uint>& ids, bool isSyn)
{
    ids.clear();
    qCDebug(lcStoreDetail) << "DataDBManager::nacitajNepotrebnePrerusenia(isSyn=" << isSyn << ")";
    // The setting is in hours. It is widened to 64 bits before the multiplication, so a large
    // value does not overflow; the default 24 gives 86,400 seconds.
    const qint64 age = qint64(setting(QStringLiteral("maintenance/minVekPrerus"), 24u).toUInt()) * 3600;
    QSqlQuery q(db());
    q.setForwardOnly(true);
    if (!execBound(q, QStringLiteral("SELECT id FROM prerusenia WHERE backup = 1 AND time < :bound")
                   + (isSyn ? QStringLiteral(" AND syn = 1") : QString()),
                   {{QStringLiteral(":bound"), nowSecs() - age}}, "SQL Error: ")) {
        qCDebug(lcStoreData) << "Last Query: " << q.lastQuery();
        return;
    }
    while (q.next())
        ids.append(q.value(0).toUInt());
}
