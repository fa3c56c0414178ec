#ifndef FOLDERLOCK_H
#define FOLDERLOCK_H

#include <QString>

// One terminal per working folder: an exclusive lock (flock) on a lock file
// in the folder, held for the life of the object through a descriptor kept
// open (and not handed to programs the terminal starts). The system releases
// it when the process ends, however it ends.
class FolderLock
{
public:
    enum class Result {
        Locked,        // this process holds the folder
        HeldElsewhere, // another process holds it
        NoLockFile     // the lock file cannot be opened (e.g. a read-only folder)
    };

    explicit FolderLock(QString fileName);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    // Tries once, without waiting. error gets the system's reason when the
    // result is not Locked.
    Result tryLock(QString* error = nullptr);
    QString fileName() const { return mFileName; }

private:
    QString mFileName;
    int mFd = -1;
};

#endif // FOLDERLOCK_H
