/*
 * Writes one debug line when the thread runs, then the thread ends.
 */
#include "LogsThread.h"
#include "LogUnit.h"

#include <QDebug>

TEV_LOG_UNIT(lcLogBackup, "tev.logbackup")

LogsThread::LogsThread(QObject* parent)
    : QThread(parent)
{
}

void LogsThread::run()
{
    qCDebug(lcLogBackupSteps) << "LogsThread::run()";
}
