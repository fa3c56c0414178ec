#ifndef FOLDERLOCK_H
#define FOLDERLOCK_H

#include <QString>

// One terminal per working folder: exclusive locks (flock) on the lock file
// in the folder and on the folder itself, held for the life of the object
// through descriptors kept open (and not handed to programs the terminal
// starts). The system releases them when the process ends, however it ends.
// The folder's own lock keeps the folder even when the lock file is deleted
// or replaced while the terminal runs; the lock file is what older versions
// and tools (flock(1)) look at.
// It fails closed: a lock file that is there but cannot be used (a folder, a
// symbolic link, a file that cannot be opened) is a refusal with its reason.
// Only in a folder that takes no new file is the folder's own lock enough.
class FolderLock
{
public:
    enum class Result {
        Locked,        // this process holds the folder
        HeldElsewhere, // another process holds it
        NoLockFile     // the lock cannot be taken (the reason tells why)
    };

    explicit FolderLock(QString fileName);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    // Tries once, without waiting. error gets the reason when the result is
    // not Locked.
    Result tryLock(QString* error = nullptr);
    QString fileName() const { return mFileName; }

private:
    void release();
    // Opens the lock file; -1 and the reason when it cannot be used.
    // *absent: it is not there and cannot be made (a folder taking no file).
    int openLockFile(QString* error, bool* absent) const;

    QString mFileName;
    int mFd = -1;
    int mFolderFd = -1;
};

#endif // FOLDERLOCK_H
