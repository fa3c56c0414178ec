#include "PrerusLog.h"
#include "Globals.h"
#include "MessageHandler.h"

#include <QDebug>
#include <QFile>
#include <QTextStream>

#include <exception>

PrerusLog::PrerusLog(QString fileName)
    : FileLog(std::move(fileName))
{
}

PrerusLog::~PrerusLog() = default;

void PrerusLog::loguj(QString text)
{
    try {
        restrictToOwner(mFileName);
        QFile file(mFileName);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
            reportStorageFailure(mFileName, QStringLiteral("open for writing"), file.errorString());
            qCritical() << "Canot open for write: " + mFileName;
            return;
        }
        QTextStream out(&file);
        out << text << '\n';
        if (debugLevel >= 2)
            qDebug() << "PrerusLog::loguj(" << text << ")";
        out.flush();
        if (out.status() != QTextStream::Ok || file.error() != QFileDevice::NoError)
            reportStorageFailure(mFileName, QStringLiteral("write"), file.errorString());
        file.close();
    } catch (const std::exception&) {
        qCritical() << "PrerusLog::loguj() - FAILURE!";
    } catch (...) {
        qCritical() << "PrerusLog::loguj() - FAILURE!";
    }
}
