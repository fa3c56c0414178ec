/*
 * Runs the backups of event photos, settings and logs into one backup folder. doBackup counts its
 * calls, starts a photo pass in mPrerusThread when one is due and copies the settings file in the
 * calling thread; doLogsBackup starts mLogsThread separately. Changed intervals arrive through the
 * onWrite signal of the settings. mPrerusThread is handed the database, so stopAndWait has to run
 * before the database goes.
 */
#include "BackupManager.h"
#include "LogUnit.h"
#include "LogsThread.h"
#include "OwnFolder.h"
#include "PreruseniaThread.h"
#include "TEVSettings.h"
#include "WholeCopy.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

TEV_LOG_UNIT(lcBackup, "tev.backup")

BackupManager::BackupManager(TEVSettings* settings, DataDBManager* db, QString backupFolder,
                             QString settingsFileName, QObject* parent)
    : QObject(parent)
    , mSettings(settings)
    , mDb(db)
    , mSettingsFileName(std::move(settingsFileName))
    , mBackupFolder(std::move(backupFolder))
{
    init();
}

BackupManager::BackupManager(TEVSettings* settings, DataDBManager* db, QObject* parent)
    : BackupManager(settings, db, QString(), QString(), parent)
{
}

// Both threads have ended before they are deleted, since destroying a running QThread aborts the
// program.
BackupManager::~BackupManager()
{
    stopAndWait();
    delete mPrerusThread;
    mPrerusThread = nullptr;
    delete mLogsThread;
    mLogsThread = nullptr;
}

void BackupManager::init()
{
    if (!makeOwnFolder(mBackupFolder, mBackupFolder))
        qCWarning(lcBackup) << "BackupManager::init() - adresar zaloh (" << mBackupFolder << ") nebol vytvoreny!";

    mPrerusThread = new PreruseniaThread(mDb, this);
    mLogsThread = new LogsThread();

    readPrerusInterval();
    mLogsInterval = mSettings->value(QStringLiteral("timeout/backupLogs"), 367u).toUInt();

    connect(mSettings, &TEVSettings::onWrite, this, &BackupManager::onSettingsChanged);
    connect(this, &BackupManager::doSyncSett, mSettings, &TEVSettings::syncSettings);
}

void BackupManager::readPrerusInterval()
{
    mPrerusInterval = mSettings->value(QStringLiteral("timeout/backupPrerus"), 2u).toUInt();
    // doBackup takes the minute count modulo this value, so 0 would divide by zero.
    if (mPrerusInterval == 0)
        mPrerusInterval = 1;
}

void BackupManager::stopAndWait()
{
    // Only the photo pass is asked to stop; the wait for mLogsThread lasts until its run is done.
    if (mPrerusThread) {
        mPrerusThread->stop();
        mPrerusThread->wait();
    }
    if (mLogsThread)
        mLogsThread->wait();
}

void BackupManager::doBackup()
{
    ++mMinutes;
    qCDebug(lcBackupSteps) << "BackupManager::doBackup():" << mMinutes;
    // With an interval of 2, passes are due at calls 2, 4 and 6; one still running at call 4 moves
    // the next start to 6.
    if (!mPrerusThread->isRunning() && mMinutes % mPrerusInterval == 0)
        mPrerusThread->startPass(mBackupFolder, QThread::LowestPriority);
    doIniBackup();
}

// Asks the photo pass to stop without waiting for its thread to end, unlike stopAndWait.
void BackupManager::doTerminate()
{
    qCDebug(lcBackupDetail) << "BackupManager::doTerminate()";
    mPrerusThread->stop();
}

void BackupManager::onSettingsChanged(QString key)
{
    qCDebug(lcBackupSteps) << "BackupManager::onSettingsChanged(" << key << ")";
    if (key == QLatin1String("timeout/backupPrerus"))
        readPrerusInterval();
    else if (key == QLatin1String("timeout/backupLogs"))
        mLogsInterval = mSettings->value(key, 367u).toUInt();
}

void BackupManager::doIniBackup()
{
    qCDebug(lcBackupSteps) << "BackupManager::doIniBackup()";
    if (!QFileInfo(mBackupFolder).isDir()) {
        qCWarning(lcBackup) << mBackupFolder << "is not valid directory!";
        return;
    }
    // With both objects in one thread, the connected syncSettings runs before emit returns, so the
    // size and time read below are those of the file just written.
    emit doSyncSett();

    const QFileInfo source(QDir::current().absoluteFilePath(mSettingsFileName));
    if (!source.exists()) {
        qCWarning(lcBackup) << "BackupManager: settings file" << source.absoluteFilePath() << "does NOT exists!";
        return;
    }
    const QString dest = mBackupFolder + QLatin1Char('/') + source.fileName();
    const QFileInfo destInfo(dest);
    if (destInfo.exists()) {
        // A change that keeps the size, such as a port going from 8080 to 8081, shows in the
        // source's later time, compared in whole seconds.
        if (destInfo.size() == source.size()
                && destInfo.lastModified().toSecsSinceEpoch() >= source.lastModified().toSecsSinceEpoch())
            return;
    }
    // The settings may hold the proxy password: the copy is the owner's only.
    if (!copyWhole(source.absoluteFilePath(), dest))
        qCWarning(lcBackup) << "BackupManager: zaloha INI (" << mSettingsFileName << "->" << dest << "zlyhala!";
}

void BackupManager::doLogsBackup()
{
    if (mLogsThread->isRunning())
        return;
    const QDateTime now = QDateTime::currentDateTime();
    // The thread is idle here, so its fields can be set without a lock. The 7th gives /logs/07, a
    // name that returns on the next month's 7th.
    mLogsThread->mFolder = QDir::toNativeSeparators(mBackupFolder + QStringLiteral("/logs/")
                                                    + now.toString(QStringLiteral("dd")));
    mLogsThread->mHour = now.toString(QStringLiteral("hh"));
    mLogsThread->start(QThread::LowestPriority);
}
