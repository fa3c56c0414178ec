#include "Maintainer.h"
#include "LDBMaintenanceThread.h"
#include "LogUnit.h"

#include <QDebug>

TEV_LOG_UNIT(lcMaintenance, "tev.maintenance")

Maintainer::Maintainer(TEVSettings* settings, DataDBManager* db, QObject* parent)
    : QObject(parent)
    , mSettings(settings)
    , mDb(db)
    , mThread(new LDBMaintenanceThread(settings, db, this))
{
}

Maintainer::~Maintainer()
{
    // The thread is a child: it must not be destroyed while a pass runs.
    stopAndWait();
}

void Maintainer::stopAndWait()
{
    mThread->requestInterruption();
    mThread->wait();
}

void Maintainer::doMaintenance()
{
    qCDebug(lcMaintenance) << "Maintainer::doMaintenance()";
    if (!mThread->isRunning())
        mThread->start(QThread::IdlePriority);
}
