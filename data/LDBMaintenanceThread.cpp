/*
 * Runs one pass in the worker thread: it fetches the ids of the events to delete once, then
 * removes them one by one, each event before its photo. Events that become due during the pass
 * wait for another one.
 */
#include "LDBMaintenanceThread.h"
#include "DataDBManager.h"
#include "Globals.h"
#include "LogUnit.h"
#include "TEVSettings.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>

TEV_LOG_UNIT(lcPrune, "tev.prune")

LDBMaintenanceThread::LDBMaintenanceThread(TEVSettings* settings, DataDBManager* db, QObject* parent)
    : QThread(parent)
    , mSettings(settings)
    , mDb(db)
{
}

void LDBMaintenanceThread::run()
{
    qCDebug(lcPrune) << "LDBMaintenanceThread::run()";

    // Has to live until run() ends, as the mDb calls below run on this thread's connection.
    SQLiteManager::ThreadConnection connection(mDb);
    if (!connection.isOpen()) {
        qCWarning(lcPrune) << "LDBMaintenanceThread::run() - no connection to the data database";
        return;
    }

    const bool isSyn = mSettings->value(QStringLiteral("maintenance/onlySyncPrerus"), true).toBool();
    QList<uint> ids;
    mDb->nacitajNepotrebnePrerusenia(ids, isSyn);
    if (!ids.isEmpty())
        qCDebug(lcPrune) << "LDBMaintenanceThread::run() - mazem" << ids.size() << "preruseni..";

    for (uint id : qAsConst(ids)) {
        // At exit the rest waits for the next pass.
        if (isInterruptionRequested())
            break;
        // An event that cannot be deleted keeps its photo, and the pass goes on with the next id.
        if (!mDb->vymazPrerusenie(id)) {
            qCDebug(lcPrune) << "LDBMaintenanceThread::run(): prerusenie " << id << " sa nepodarilo zmazat!";
            continue;
        }
        const QString photo = eventPhotoPath(id);
        const QFileInfo info(photo);
        // An event without a photo file is no error and logs nothing.
        if (info.exists() && info.isFile()) {
            qCDebug(lcPrune) << "Mazem obr.:" << photo;
            if (!QFile::remove(photo))
                qCWarning(lcPrune) << "Obrazok" << photo << "sa nepodarilo zmazat!";
        }
    }
}
