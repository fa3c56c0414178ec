#include "StoreWatch.h"
#include "CiselnikyDBManager.h"
#include "DataDBManager.h"
#include "FileLog.h"
#include "Globals.h"
#include "LogUnit.h"
#include "LudiaModel.h"
#include "ManagerPreruseni.h"
#include "MessageHandler.h"
#include "PrerusenieModel.h"
#include "StoreCheck.h"
#include "TEVSettings.h"
#include "TermRecord.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <cerrno>
#include <cstring>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

TEV_LOG_UNIT(lcStoreWatch, "tev.storewatch")

StoreWatch::StoreWatch(TEVSettings* settings, FileLog& log, TermRecord& record, const Parts& parts, QObject* parent)
    : QObject(parent)
    , mSettings(settings)
    , mLog(log)
    , mRecord(record)
    , mCodeLists(parts.codeLists)
    , mStore(parts.store)
    , mRecorder(parts.recorder)
    , mPeople(parts.people)
    , mKinds(parts.kinds)
{
}

StoreWatch::~StoreWatch()
{
    dropCheck();
}

uint StoreWatch::positiveSetting(const QString& key, uint defaultValue) const
{
    const uint v = mSettings->value(key, defaultValue).toUInt();
    return v == 0 ? defaultValue : v;
}

void StoreWatch::codeListsUnusable()
{
    // No event kinds can be read: nothing can be recorded, and the
    // screen says why instead of waiting for a server.
    const QString cause = QStringLiteral("%1: %2").arg(CISDB_FILE, mCodeLists->failure().simplified());
    // A damaged file waits for a technician to replace it (looked for at
    // every re-check); a full disk may pass.
    if (mCodeLists->isBroken())
        mCodeLists->closeForGood(cause);
    reportStorageFailure(CISDB_FILE, QStringLiteral("read"), mCodeLists->failure().simplified());
    mStoreFailing = true;
    mLog.loguj(QStringLiteral("Event kinds database %1 cannot be used (%2): terminal out of order")
                       .arg(CISDB_FILE, mCodeLists->failure().simplified()));
    mOutOfOrder = true;
    mOutOfOrderCause = cause;
    emit changed();
}


void StoreWatch::setRecorder(ManagerPreruseni* recorder, LudiaModel* people, PrerusenieModel* kinds)
{
    mRecorder = recorder;
    mPeople = people;
    mKinds = kinds;
}

void StoreWatch::watchStore(DataDBManager* store)
{
    mStore = store;
    // The pages of the store are checked in a worker that holds the file's
    // write lock from now until the check has passed: nothing is written to a
    // damaged store, and the screens need not wait for a check that grows
    // with it (it runs once the first frame is shown).
    if (!mStore->failure().isEmpty()) {
        dataStoreUnusable(mStore->failure());
    } else {
        mStoreCheck = new StoreCheck(mStore, this);
        connect(mStoreCheck, &StoreCheck::finished, this, &StoreWatch::storeChecked);
        mStoreCheck->start();
    }
    startStoreRecheck();
    connect(mStore, &DataDBManager::storageFailed, this, &StoreWatch::onStorageFailed);
    connect(mStore, &DataDBManager::journalFailed, this, &StoreWatch::onStoredEventFault);
    if (mCodeLists)
        connect(mCodeLists, &CiselnikyDBManager::storageFailed, this, &StoreWatch::onCodeListsFailed);
    // The lines a run that ended could not write any more.
    if (mStore->journalLinesRestored() > 0)
        mLog.loguj(QStringLiteral("Journal interrupts.log: the lines of %1 stored events were missing "
                                  "(the run before ended before it could write them): written now")
                           .arg(mStore->journalLinesRestored()));
    if (mStore->journalLinesOwed() > 0)
        onStorageFailed(QStringLiteral("interrupts.log: %1 event lines cannot be written").arg(mStore->journalLinesOwed()),
                        false);
}

void StoreWatch::proceedCheck()
{
    if (mStoreCheck)
        mStoreCheck->proceed();
}

void StoreWatch::dropCheck()
{
    delete mStoreCheck;
    mStoreCheck = nullptr;
}

void StoreWatch::storeChecked(QString failure)
{
    if (failure.isEmpty()) {
        mLog.loguj(QStringLiteral("Data database %1 checked").arg(QFileInfo(DATA_DB_FILE).fileName()));
        mRecord.queueIniForSync();
    } else {
        // A file found damaged stays closed until a technician acts; one that
        // could not be read for now (a disk error) is tried again.
        if (mStoreCheck && mStoreCheck->isDamaged())
            mStore->markBroken(failure);
        dataStoreUnusable(failure);
        startStoreRecheck();
    }
}

void StoreWatch::dataStoreUnusable(const QString& failure)
{
    // Nothing can be recorded: the operator must see it on the screen.
    const QString file = QFileInfo(DATA_DB_FILE).fileName();
    mLog.loguj(QStringLiteral("Data database %1 cannot be used (%2): terminal out of order")
                       .arg(file, failure.simplified()));
    if (mOutOfOrderCause.isEmpty())
        mOutOfOrderCause = QStringLiteral("%1: %2").arg(file, failure.simplified());
    // A file that cannot be opened or written now may be later; a damaged one waits for a technician.
    mStoreFailing = !mStore->isBroken();
    mOutOfOrder = true;
    if (mRecorder)
        mRecorder->setRefusing(true, mOutOfOrderCause);
    emit changed();
}

void StoreWatch::onStorageFailed(const QString& cause, bool broken)
{
    if (broken && mStore && !mStore->isBroken()) {
        mStore->markBroken(cause);
        mStoreFailing = false;
    }
    if (mOutOfOrder) {
        if (broken && mOutOfOrderCause != cause) {
            mLog.loguj(QStringLiteral("Storage failure (%1): the data database waits for a technician").arg(cause));
            mOutOfOrderCause = cause;
            if (mRecorder)
                mRecorder->setRefusing(true, cause);
            emit changed();
        }
        return;
    }
    mLog.loguj(QStringLiteral("Storage failure (%1): terminal out of order").arg(cause));
    mOutOfOrder = true;
    mOutOfOrderCause = cause;
    mStoreFailing = !broken;
    if (mRecorder)
        mRecorder->setRefusing(true, cause);
    emit changed();
    startStoreRecheck();
}

void StoreWatch::onCodeListsFailed(const QString& cause, bool broken)
{
    if (!broken) {
        onStorageFailed(cause, false);
        return;
    }
    mCodeLists->markBroken(cause);
    if (!mOutOfOrder) {
        onStorageFailed(cause, false);
        return;
    }
    mStoreFailing = true;
    if (mOutOfOrderCause != cause) {
        mLog.loguj(QStringLiteral("Storage failure (%1): the event kinds database waits for a technician").arg(cause));
        mOutOfOrderCause = cause;
        emit changed();
    }
    startStoreRecheck();
}

void StoreWatch::onStoredEventFault(const QString& cause)
{
    if (mOutOfOrder) {
        onStorageFailed(cause, false);
        return;
    }
    mConfirmationHeld = true;
    onStorageFailed(cause, false);
    const uint seconds = positiveSetting(QStringLiteral("timeout/defaultPrerus"), 8);
    QTimer::singleShot(int(seconds) * 1000, this, &StoreWatch::confirmationClosed);
}

void StoreWatch::confirmationClosed()
{
    if (!mConfirmationHeld)
        return;
    mConfirmationHeld = false;
    emit changed();
}

void StoreWatch::startStoreRecheck()
{
    // While in order the check looks only at whether data.db is still the
    // file of its name; a store that waits for a technician is not looked at.
    if (!mStoreFailing && (mOutOfOrder || !mStore)) {
        if (mStoreRecheck)
            mStoreRecheck->stop();
        return;
    }
    if (!mStoreRecheck) {
        mStoreRecheck = new QTimer(this);
        mStoreRecheck->setObjectName(QStringLiteral("storeRecheck"));
        connect(mStoreRecheck, &QTimer::timeout, this, &StoreWatch::recheckStore);
    }
    mStoreRecheck->start(int(positiveSetting(QStringLiteral("timeout/storeRecheck"), 60)) * 1000);
}

void StoreWatch::recheckStore()
{
    if (mStore && !mStoreFailing && !mOutOfOrder) {
        const QString gone = mStore->fileGone();
        if (!gone.isEmpty()) {
            reportStorageFailure(mStore->fileName(), QStringLiteral("use"), gone);
            onStorageFailed(QStringLiteral("%1: %2").arg(QFileInfo(DATA_DB_FILE).fileName(), gone), true);
        }
        return;
    }
    if (!mStoreFailing || !mStore) {
        if (mStoreRecheck)
            mStoreRecheck->stop();
        return;
    }
    // A damaged tev.db first: nothing else is tried while it waits for its
    // replacement.
    if (mCodeLists && mCodeLists->isBroken() && !recheckCodeLists())
        return;
    QString failure = mStore->recheck();
    if (failure.isEmpty())
        failure = probeFolder();
    if (failure.isEmpty())
        failure = mStore->flushJournal();
    if (failure.isEmpty() && mCodeLists && !mCodeLists->failure().isEmpty() && !recheckCodeLists())
        return;
    if (!failure.isEmpty()) {
        if (mStore->isBroken()) {
            mStoreFailing = false;
            mStoreRecheck->stop();
            mOutOfOrderCause = QStringLiteral("%1: %2").arg(QFileInfo(DATA_DB_FILE).fileName(), failure);
            mLog.loguj(QStringLiteral("Storage check failed (%1): the data database waits for a technician")
                               .arg(mOutOfOrderCause));
            emit changed();
        } else {
            qCDebug(lcStoreWatchSteps).noquote() << "StoreWatch: storage still failing:" << failure;
        }
        return;
    }
    mStoreFailing = false;
    mOutOfOrder = false;
    mOutOfOrderCause.clear();
    if (mRecorder)
        mRecorder->setRefusing(false);
    // Lists read while the store failed may be empty: read them again.
    if (mPeople)
        mStore->nacitajLudi(mPeople);
    mLog.loguj("Storage works again: terminal back in order");
    // The start's page check could not read the file then: what follows a
    // passed check is done now.
    if (mStoreCheck && mStoreCheck->isDone() && !mStoreCheck->failure().isEmpty() && !mStoreCheck->isDamaged())
        mRecord.queueIniForSync();
    emit changed();
}

bool StoreWatch::recheckCodeLists()
{
    const QString failure = mCodeLists->recheck();
    if (!failure.isEmpty()) {
        const QString cause = QStringLiteral("%1: %2").arg(CISDB_FILE, failure.simplified());
        if (mOutOfOrderCause != cause) {
            mOutOfOrderCause = cause;
            emit changed();
        }
        return false;
    }
    // Read at start from a file that failed: read again.
    mLog.loguj(QStringLiteral("Event kinds database %1 can be read again").arg(CISDB_FILE));
    mRecord.load();
    if (mKinds)
        mCodeLists->nacitajPrerusenia(mKinds);
    emit codeListsRestored();
    return true;
}

QString StoreWatch::probeFolder()
{
    // The photos are written into their folder and the journal into the
    // working folder (most often the same disk): a probe of the size of a
    // photo must reach the photos' disk.
    const bool photoFolder = QFileInfo(PIC_EVENT_DIR).isDir();
    const QString name = photoFolder ? PIC_EVENT_DIR + QStringLiteral("/store-check.tmp")
                                     : QStringLiteral("store-check.tmp");
    QFile probe(name);
    QString failure;
    if (!probe.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        failure = probe.errorString();
    } else {
        const QByteArray block(64 * 1024, '\0');
        if (probe.write(block) != block.size() || !probe.flush())
            failure = probe.errorString();
#ifdef Q_OS_UNIX
        else if (::fsync(probe.handle()) != 0)
            failure = QString::fromLocal8Bit(std::strerror(errno));
#endif
        probe.close();
    }
    QFile::remove(name);
    if (failure.isEmpty())
        return QString();
    return (photoFolder ? QStringLiteral("photo folder: ") : QStringLiteral("working folder: ")) + failure;
}
