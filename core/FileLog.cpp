#include "FileLog.h"
#include "Globals.h"
#include "MessageHandler.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QTextStream>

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
        // The journal can name people and settings: its owner's only.
        restrictToOwner(mFileName);
        QFile file(mFileName);
        const bool opened = file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text);
        if (!opened) {
            reportStorageFailure(mFileName, QStringLiteral("open for writing"), file.errorString());
            qCritical() << "Canot open for write: " + mFileName;
        }
        const QString line = QDateTime::currentDateTime().toString(mTimeFormat)
                + QStringLiteral(" => ") + text + QLatin1Char('\n');
        if (opened) {
            QTextStream out(&file);
            out << line;
            out.flush();
            if (out.status() != QTextStream::Ok || file.error() != QFileDevice::NoError)
                reportStorageFailure(mFileName, QStringLiteral("write"), file.errorString());
        }
        if (debugLevel >= 1)
            qDebug().noquote() << line;
        file.close();
    } catch (const std::exception&) {
        qCritical() << "FileLog::loguj() - FAILURE!";
    } catch (...) {
        qCritical() << "FileLog::loguj() - FAILURE!";
    }
}
