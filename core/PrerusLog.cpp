#include "PrerusLog.h"
#include "Globals.h"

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
        QFile file(mFileName);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
            qCritical() << "Canot open for write: " + mFileName;
            return;
        }
        QTextStream out(&file);
        out << text << '\n';
        if (debugLevel >= 2)
            qDebug() << "PrerusLog::loguj(" << text << ")";
        out.flush();
        file.close();
    } catch (const std::exception&) {
        qCritical() << "PrerusLog::loguj() - FAILURE!";
    } catch (...) {
        qCritical() << "PrerusLog::loguj() - FAILURE!";
    }
}
