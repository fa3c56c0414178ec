#include "LogsThread.h"
#include "Globals.h"

#include <QDebug>

LogsThread::LogsThread(QObject* parent)
    : QThread(parent)
{
}

void LogsThread::run()
{
    if (debugLevel >= 1)
        qDebug() << "LogsThread::run()";
}
