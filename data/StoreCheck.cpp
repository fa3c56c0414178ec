/*
 * Checks the store in a worker thread on a connection of its own, inside a transaction that keeps
 * other writers out. Three semaphores order the two sides: mLocked ends the wait in start(), mGo
 * begins the check and mRelease ends the hold on a damaged file. The result comes back as a queued
 * call of workerDone(), so finished() needs a running event loop in this object's thread.
 */
#include "StoreCheck.h"
#include "DataDBManager.h"
#include "Globals.h"
#include "LogUnit.h"

#include <QDebug>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

TEV_LOG_UNIT(lcStoreCheck, "tev.storecheck")

StoreCheck::StoreCheck(DataDBManager* store, QObject* parent)
    : QObject(parent)
    , mStore(store)
    , mFileName(store->fileName())
    , mConnectionName(QStringLiteral("StoreCheck_%1").arg(quintptr(this), 0, 16))
{
}

StoreCheck::~StoreCheck()
{
    if (!mWorker)
        return;
    // Set before the releases, so that a worker woken by mGo sees it and skips the check. mRelease
    // is given in advance; without it, wait() would never return for a damaged file.
    mEnding.storeRelease(1);
    if (!mProceeded)
        mGo.release();
    mRelease.release();
    mWorker->wait();
    delete mWorker;
}

bool StoreCheck::start()
{
    if (mWorker)
        return false;
    mWorker = QThread::create([this]() {
        QString failure;
        bool locked = false;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), mConnectionName);
            db.setDatabaseName(mFileName);
            db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
            if (!SQLiteManager::openConnection(db)) {
                failure = db.lastError().text().isEmpty() ? QStringLiteral("cannot be opened") : db.lastError().text();
            } else {
                QSqlQuery begin(db);
                // IMMEDIATE takes the write lock at once, where a plain BEGIN would wait for the
                // first write. In WAL mode readers carry on meanwhile.
                locked = begin.exec(QStringLiteral("BEGIN IMMEDIATE"));
                if (!locked)
                    failure = begin.lastError().text();
            }
            mLockTaken = locked;
            mLocked.release();
            auto report = [this](const QString& text, bool damaged) {
                QMetaObject::invokeMethod(this, [this, text, damaged]() { workerDone(text, damaged); },
                                          Qt::QueuedConnection);
            };
            if (!locked) {
                report(failure, false);
            } else {
                // At the latest a second on: a write waiting for the lock
                // meanwhile (in the thread that would call proceed()) is not
                // held up for long.
                mGo.tryAcquire(1, 1000);
                bool damaged = false;
                failure = mEnding.loadAcquire() ? QStringLiteral("not checked")
                                                : DataDBManager::checkStore(db, &damaged);
                // Sent before the wait below; otherwise the result for a damaged file would not
                // arrive while the object lives.
                report(failure, damaged);
                if (damaged)
                    mRelease.acquire(); // the damaged file stays locked until the object goes
                QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
            }
            db.close();
        }
        // The block above has ended, so no handle or query uses the connection any more.
        QSqlDatabase::removeDatabase(mConnectionName);
    });
    mWorker->start();
    // Released on failure too, so start() returns either way. The wait can last as long as the
    // busy timeout, 10 seconds, when another connection is writing.
    mLocked.acquire();
    return mLockTaken;
}

void StoreCheck::proceed()
{
    if (!mWorker || mProceeded)
        return;
    mProceeded = true;
    mGo.release();
}

void StoreCheck::workerDone(const QString& failure, bool damaged)
{
    if (mDone)
        return;
    mDone = true;
    mFailure = failure;
    mDamaged = damaged;
    if (!failure.isEmpty())
        qCCritical(lcStoreCheck).noquote() << "StoreCheck:" << mFileName << "cannot be used:" << failure;
    if (damaged) {
        // Writes of the store's own connection now fail at once instead of
        // waiting for the lock.
        QSqlQuery q(QSqlDatabase::database(mStore->connectionName(), false));
        q.exec(QStringLiteral("PRAGMA query_only=1"));
    }
    emit finished(failure);
}
