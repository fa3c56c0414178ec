#ifndef STORECHECK_H
#define STORECHECK_H

#include <QObject>
#include <QSemaphore>
#include <QString>

class DataDBManager;
class QThread;

// The page check of a data store (DataDBManager::checkStore) run in a worker
// thread, so that a large file does not hold up the start of the screens.
//
// The worker holds the file's write lock from before start() returns until
// the check has passed: a write of any connection meanwhile waits for it
// (the connections' busy timeout) instead of reaching the file. A file that
// the check finds damaged stays locked until this object is deleted, and the
// store's own connection is switched to read-only, so nothing is ever written
// to a damaged file. A file that could not be read for now (a disk error)
// is let go, so that a later write may find the disk working again.
class StoreCheck : public QObject
{
    Q_OBJECT
public:
    explicit StoreCheck(DataDBManager* store, QObject* parent = nullptr);
    ~StoreCheck() override;

    // Starts the worker and returns once it holds the write lock (false: the
    // lock could not be taken; the check then fails). The check itself
    // waits for proceed() (at most a second), so that it need not share the
    // machine with the start of the screens; the lock is held meanwhile.
    bool start();
    void proceed();
    bool isDone() const { return mDone; }
    // Empty while running or when the file is sound.
    QString failure() const { return mFailure; }
    // The failure showed the file damaged (not only unreadable for now).
    bool isDamaged() const { return mDamaged; }

signals:
    // In the store's thread; failure empty: the file is sound and writable.
    void finished(QString failure);

private:
    void workerDone(const QString& failure, bool damaged);

    DataDBManager* mStore;
    QString mFileName;
    QString mConnectionName;
    QThread* mWorker = nullptr;
    QSemaphore mLocked;
    QSemaphore mRelease; // lets the worker of a failed check give up its lock
    QSemaphore mGo;      // lets the worker run the check
    QAtomicInt mEnding;  // the object is being deleted: no check any more
    bool mProceeded = false;
    bool mLockTaken = false; // written by the worker before mLocked
    bool mDone = false;
    bool mDamaged = false;
    QString mFailure;
};

#endif // STORECHECK_H
