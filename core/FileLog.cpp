#include "FileLog.h"
#include "AppendFile.h"
#include "Globals.h"
#include "MessageHandler.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>

#include <exception>

FileLog::FileLog(QString fileName)
    : mFileName(std::move(fileName))
    , mTimeFormat(QStringLiteral("yyyy-MM-dd hh:mm:ss"))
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
        // opened for each line, never through a link, and only as a regular
        // file of this process's user.
        const QString line = QDateTime::currentDateTime().toString(mTimeFormat)
                + QStringLiteral(" => ") + text + QLatin1Char('\n');
        AppendFile file;
        QString failedOperation;
        QString reason;
        if (!file.append(mFileName, line.toUtf8(), &failedOperation, &reason)) {
            reportStorageFailure(mFileName, failedOperation, reason);
            if (failedOperation == QLatin1String("open for writing"))
                qCritical() << "Canot open for write: " + mFileName;
        }
        if (debugLevel >= 1)
            qDebug().noquote() << line;
    } catch (const std::exception&) {
        qCritical() << "FileLog::loguj() - FAILURE!";
    } catch (...) {
        qCritical() << "FileLog::loguj() - FAILURE!";
    }
}
