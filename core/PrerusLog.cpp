/*
 * Writes event journal lines to a file and formats the line of one event. loguj and append hand
 * the text to mFile, and flushBacklog has mFile write what it kept back; both outcomes go through
 * report, which logs a failure and turns it into the returned bool. eventLine only builds text, so
 * its caller still has to pass the result on to be written.
 */
#include "PrerusLog.h"
#include "LocalTime.h"
#include "LogUnit.h"
#include "MessageHandler.h"

#include <QDateTime>
#include <QDebug>

#include <cstdio>
#include <ctime>
#include <exception>

TEV_LOG_UNIT(lcEventJournal, "tev.eventjournal")

// An event line is some 30 bytes: room for tens of thousands.
PrerusLog::PrerusLog(QString fileName)
    : FileLog(std::move(fileName), 1024 * 1024, true)
{
}

// The result is dropped here; a caller that must know whether the line was written uses append.
void PrerusLog::loguj(QString text)
{
    append(text);
}

bool PrerusLog::append(const QString& text)
{
    // A C++ exception on the way to the file ends as a logged failure and false, not in the
    // caller.
    try {
        qCDebug(lcEventJournalDetail) << "PrerusLog::loguj(" << text << ")";
        QString failedOperation;
        QString reason;
        const bool written = mFile.append(mFileName, text.toUtf8() + '\n', &failedOperation, &reason);
        return report(written, failedOperation, reason);
    } catch (const std::exception&) {
        qCCritical(lcEventJournal) << "PrerusLog::loguj() - FAILURE!";
    } catch (...) {
        qCCritical(lcEventJournal) << "PrerusLog::loguj() - FAILURE!";
    }
    return false;
}

bool PrerusLog::flushBacklog()
{
    QString failedOperation;
    QString reason;
    const bool written = mFile.flushBacklog(mFileName, &failedOperation, &reason);
    return report(written, failedOperation, reason);
}

bool PrerusLog::report(bool written, const QString& failedOperation, const QString& reason)
{
    // Taken before the result is looked at, so a repair is logged after a successful write too.
    const QString repair = mFile.takeRepairNote();
    if (!repair.isEmpty())
        qCWarning(lcEventJournal).noquote() << "PrerusLog: repaired:" << repair;
    if (written)
        return true;
    reportStorageFailure(mFileName, failedOperation, reason);
    if (failedOperation == QLatin1String("open for writing"))
        qCCritical(lcEventJournal) << "Canot open for write: " + mFileName;
    qCCritical(lcEventJournal).noquote() << "PrerusLog: cannot" << failedOperation << mFileName + ":" << reason
                                         << QStringLiteral("(%1 lines kept back)").arg(mFile.backlogLines());
    return false;
}

// The line is made on every event write: the C library's local time is a
// fraction of the cost of Qt's conversion and formatting.
QString PrerusLog::eventLine(uint time, uint dochid, uint pid, uint smer)
{
    // Example: dochid 42, pid 3 and smer 1 end the line with -00000042-3-1-; a smer other than 1
    // gives 0.
    const std::time_t t = std::time_t(time);
    std::tm local{};
    if (!toLocalTime(t, &local)) {
        return QStringLiteral("%1-%2-%3-%4-")
                .arg(QDateTime::fromSecsSinceEpoch(time).toString(QStringLiteral("yyyyMMddhhmmss")),
                     QStringLiteral("%1").arg(dochid, 8, 10, QLatin1Char('0')), QString::number(pid),
                     smer == 1 ? QStringLiteral("1") : QStringLiteral("0"));
    }
    char line[80];
    const int n = std::snprintf(line, sizeof line, "%04d%02d%02d%02d%02d%02d-%08u-%u-%c-", local.tm_year + 1900,
                                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, dochid, pid,
                                smer == 1 ? '1' : '0');
    // snprintf returns the length it wanted, or a negative number on failure; the bound keeps the
    // count within 0 to 79.
    return QString::fromLatin1(line, qBound(0, n, int(sizeof line) - 1));
}
