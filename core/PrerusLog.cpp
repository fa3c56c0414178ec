#include "PrerusLog.h"
#include "Globals.h"
#include "MessageHandler.h"

#include <QDebug>

#include <exception>

PrerusLog::PrerusLog(QString fileName)
    : FileLog(std::move(fileName))
{
}

void PrerusLog::loguj(QString text)
{
    append(text);
}

bool PrerusLog::append(const QString& text)
{
    try {
        if (debugLevel >= 2)
            qDebug() << "PrerusLog::loguj(" << text << ")";
        QString failedOperation;
        QString reason;
        if (!mFile.append(mFileName, text.toUtf8() + '\n', &failedOperation, &reason)) {
            reportStorageFailure(mFileName, failedOperation, reason);
            if (failedOperation == QLatin1String("open for writing"))
                qCritical() << "Canot open for write: " + mFileName;
            qCritical().noquote() << "PrerusLog: cannot" << failedOperation << mFileName + ":" << reason;
            return false;
        }
        return true;
    } catch (const std::exception&) {
        qCritical() << "PrerusLog::loguj() - FAILURE!";
    } catch (...) {
        qCritical() << "PrerusLog::loguj() - FAILURE!";
    }
    return false;
}
