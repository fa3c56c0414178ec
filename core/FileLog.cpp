#include "FileLog.h"
#include "AppendFile.h"
#include "LogUnit.h"
#include "MessageHandler.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>

#include <exception>

TEV_LOG_UNIT(lcJournal, "tev.journal")

FileLog::FileLog(QString fileName)
    : FileLog(std::move(fileName), 64 * 1024, false)
{
}

FileLog::FileLog(QString fileName, int backlogLimit, bool keepWhenRefused)
    : mFileName(std::move(fileName))
    , mTimeFormat(QStringLiteral("yyyy-MM-dd hh:mm:ss"))
    , mFile(backlogLimit, keepWhenRefused)
{
    // A journal left wider open by an earlier version is narrowed at start.
    if (!mFileName.isEmpty() && QFile::exists(mFileName))
        restrictToOwner(mFileName);
}

FileLog::~FileLog() = default;

void FileLog::loguj(QString text)
{
    try {
        // The journal can name people and settings: its owner's only. It is
        // never opened through a link, and only as a regular file of this
        // process's user.
        const QString stamp = QDateTime::currentDateTime().toString(mTimeFormat) + QStringLiteral(" => ");
        const QString line = stamp + text + QLatin1Char('\n');
        QString failedOperation;
        QString reason;
        if (!mFile.append(mFileName, line.toUtf8(), &failedOperation, &reason)) {
            reportStorageFailure(mFileName, failedOperation, reason);
            if (failedOperation == QLatin1String("open for writing"))
                qCCritical(lcJournal) << "Canot open for write: " + mFileName;
        } else {
            const QString repair = mFile.takeRepairNote();
            if (!repair.isEmpty())
                mFile.append(mFileName, (stamp + QStringLiteral("Journal repaired: ") + repair + QLatin1Char('\n')).toUtf8());
        }
        qCDebug(lcJournalSteps).noquote() << line;
    } catch (const std::exception&) {
        qCCritical(lcJournal) << "FileLog::loguj() - FAILURE!";
    } catch (...) {
        qCCritical(lcJournal) << "FileLog::loguj() - FAILURE!";
    }
}
