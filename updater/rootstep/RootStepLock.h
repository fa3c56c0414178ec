#ifndef ROOTSTEPLOCK_H
#define ROOTSTEPLOCK_H

#include <QString>

// One root step at a time on a program folder: the update's switch
// ("--apply-staged"), "--rollback" and "--recover" each hold an exclusive
// flock on the file ".<name>.lock" beside the folder (for /opt/tev/app:
// /opt/tev/.app.lock, made by the first step, root's like its folder, mode
// 0600: a lock in any other mode is not used) for their whole run. The system drops the lock when the process ends, however
// it ends, so a killed step never blocks the next one.
class RootStepLock
{
public:
    explicit RootStepLock(const QString& folder);
    ~RootStepLock();
    RootStepLock(const RootStepLock&) = delete;
    RootStepLock& operator=(const RootStepLock&) = delete;

    QString path() const { return mPath; }
    // Takes the lock, waiting up to waitMs for the step that holds it (a line
    // in the log when it has to wait). Empty when held, else why not: the
    // other step still held it, or the lock file cannot be used.
    QString acquire(int waitMs);
    bool held() const { return mFd >= 0; }

private:
    QString mPath;
    int mFd = -1;
};

#endif // ROOTSTEPLOCK_H
