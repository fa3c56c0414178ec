#include "PreruseniaThread.h"
#include "DataDBManager.h"
#include "Globals.h"
#include "LogUnit.h"
#include "OwnFolder.h"
#include "PrerusenieData.h"
#include "WholeCopy.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

TEV_LOG_UNIT(lcPhotoBackup, "tev.photobackup")

namespace {
// Only a file with exactly these bytes counts as the same photo.
bool sameContent(const QString& a, const QString& b)
{
    QFile fa(a);
    QFile fb(b);
    if (fa.size() != fb.size())
        return false;
    if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly))
        return false;
    while (!fa.atEnd()) {
        if (fa.read(65536) != fb.read(65536))
            return false;
    }
    return true;
}

// Upper bound of the distinct names tried for one event.
const int MAX_NAME_TRIES = 100;
} // namespace

PreruseniaThread::PreruseniaThread(DataDBManager* db, QObject* parent)
    : QThread(parent)
    , mDb(db)
{
}

void PreruseniaThread::startPass(const QString& backupFolder, QThread::Priority priority)
{
    mBackupFolder = backupFolder;
    // Cleared here rather than in run(): a stop asked for between start() and
    // the first line of run() must not be lost.
    mStop = false;
    start(priority);
}

QString PreruseniaThread::backupName(const PrerusenieData& e)
{
    const QDateTime t = QDateTime::fromSecsSinceEpoch(qint64(e.time));
    return QStringLiteral("%1-%2-%3-%4-")
            .arg(t.toString(QStringLiteral("yyyyMMddhhmmss")))
            .arg(e.dochid, 8, 10, QLatin1Char('0'))
            .arg(e.pid)
            .arg(e.smer == 1 ? QLatin1Char('1') : QLatin1Char('0'))
            + QStringLiteral(".jpg");
}

void PreruseniaThread::run()
{
    qCDebug(lcPhotoBackupSteps) << "PreruseniaThread::run()";

    SQLiteManager::ThreadConnection connection(mDb);
    if (!connection.isOpen()) {
        qCWarning(lcPhotoBackup) << "PreruseniaThread::run() - no connection to the data database";
        return;
    }

    QList<PrerusenieData> list;
    mDb->nacitajPrerusenia(list, false, true);
    for (const PrerusenieData& e : qAsConst(list)) {
        if (mStop) {
            qCDebug(lcPhotoBackupSteps) << "PreruseniaThread::run() - breaking foreach (doTerminate)";
            break;
        }
        backupEvent(e);
    }
}

bool PreruseniaThread::backupEvent(const PrerusenieData& e)
{
    const QDateTime t = QDateTime::fromSecsSinceEpoch(qint64(e.time));
    const QString dayDir = QDir(mBackupFolder).absolutePath() + t.toString(QStringLiteral("/yyyy/MM/dd"));
    // The photos' names tell who came when: the folders are the owner's only.
    if (!makeOwnFolder(dayDir, QDir(mBackupFolder).absolutePath()))
        qCWarning(lcPhotoBackup) << "Make path" << dayDir << "FAILED!";

    const QString source = eventPhotoPath(e.id);
    const QFileInfo sourceInfo(source);
    if (!sourceInfo.exists() || !sourceInfo.isFile()) {
        // No photo was taken or it is gone: there is nothing to keep.
        qCWarning(lcPhotoBackup) << source << "is NOT VALID file!";
        mDb->setPrerusBackup(e.id, 1);
        return true;
    }

    // The usual name; when another photo already holds it, a name with the
    // event id, then numbered ones. A destination with the same bytes is
    // this photo copied by an earlier pass whose mark was not written.
    const QString name = backupName(e);
    const QString stem = name.left(name.size() - 4);  // without ".jpg"
    for (int attempt = 0; attempt < MAX_NAME_TRIES; ++attempt) {
        QString fileName = name;
        if (attempt == 1)
            fileName = QStringLiteral("%1%2.jpg").arg(stem).arg(e.id);
        else if (attempt > 1)
            fileName = QStringLiteral("%1%2_%3.jpg").arg(stem).arg(e.id).arg(attempt);
        const QString dest = dayDir + QLatin1Char('/') + fileName;

        if (QFileInfo::exists(dest)) {
            if (sameContent(source, dest)) {
                qCDebug(lcPhotoBackupDetail) << "uz zalohovane" << source << "=" << dest;
                mDb->setPrerusBackup(e.id, 1);
                return true;
            }
            continue;
        }

        qCDebug(lcPhotoBackupDetail) << "kopirujem" << source << "do" << dest;
        if (copyWhole(source, dest)) {
            mDb->setPrerusBackup(e.id, 1);
            return true;
        }
        break;
    }
    qCWarning(lcPhotoBackup) << "Prerusenie " << e.id << " sa nepodarilo zalohovat!";
    return false;
}
