/*
 * Holds a working folder through flock locks, taken first on the lock file and then on the folder.
 * tryLock() opens the folder, gets a checked descriptor from openLockFile() and locks both. Every
 * refusal goes through release(), so no half-taken lock stays behind. Outside Unix nothing is
 * locked and tryLock() reports Locked.
 */
#include "FolderLock.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {
QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

#ifdef Q_OS_UNIX
// Exclusive, without waiting; 0 or the error.
int lockExclusive(int fd)
{
    int rc = 0;
    // A signal can interrupt flock, so EINTR means another try and not a refusal.
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    return rc == 0 ? 0 : errno;
}
#endif
} // namespace

FolderLock::FolderLock(QString fileName)
    : mFileName(std::move(fileName))
{
}

FolderLock::~FolderLock()
{
    release();
}

void FolderLock::release()
{
#ifdef Q_OS_UNIX
    // Closing the descriptors is what drops the locks; the -1 set afterwards lets release() run
    // twice and tryLock() start afresh.
    if (mFd >= 0)
        ::close(mFd);
    if (mFolderFd >= 0)
        ::close(mFolderFd);
#endif
    mFd = -1;
    mFolderFd = -1;
}

#ifdef Q_OS_UNIX
int FolderLock::openLockFile(QString* error, bool* absent) const
{
    const QByteArray name = QFile::encodeName(mFileName);
    const QString shown = QFileInfo(mFileName).fileName();
    // Owner-only like every file of the folder; never follows a link a
    // stranger may have put in its place, never waits on a pipe.
    int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0600);
    // Kept at once, because the lstat below may overwrite errno.
    int cause = fd < 0 ? errno : 0;
    struct stat found;
    const bool exists = ::lstat(name.constData(), &found) == 0;
    if (fd < 0 && exists && S_ISREG(found.st_mode) && (cause == EACCES || cause == EROFS)) {
        // A lock file that can only be read locks as well.
        fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
        cause = fd < 0 ? errno : 0;
    }
    // Absent needs both: nothing bears the name, and the folder refused a new file. A dangling
    // link counts as existing, since lstat looks at the link itself.
    if (fd < 0) {
        *absent = !exists && (cause == EACCES || cause == EROFS);
        if (exists && S_ISLNK(found.st_mode))
            *error = QStringLiteral("%1 is a symbolic link").arg(shown);
        else if (exists && S_ISDIR(found.st_mode))
            *error = QStringLiteral("%1 is a folder").arg(shown);
        else
            *error = QStringLiteral("%1 cannot be opened: %2").arg(shown, systemError(cause));
        return -1;
    }
    struct stat info;
    // Opening can succeed on a pipe or a device too, so the type is checked on the descriptor,
    // which a later change of the name cannot affect.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        *error = QStringLiteral("%1 is not a regular file").arg(shown);
        return -1;
    }
    return fd;
}
#endif

FolderLock::Result FolderLock::tryLock(QString* error)
{
#ifdef Q_OS_UNIX
    // A repeated call keeps what is held. Both are tested because mFd stays -1 when the folder's
    // lock was taken alone.
    if (mFd >= 0 || mFolderFd >= 0)
        return Result::Locked;
    QString why;
    auto refuse = [&](Result result) {
        release();
        if (error)
            *error = why;
        return result;
    };
    const QByteArray folder = QFile::encodeName(QFileInfo(mFileName).path());
    mFolderFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (mFolderFd < 0) {
        why = QStringLiteral("the folder cannot be opened: %1").arg(systemError(errno));
        return refuse(Result::NoLockFile);
    }
    bool absent = false;
    mFd = openLockFile(&why, &absent);
    // With absent set this is no refusal: the lock file is skipped and the folder's lock decides.
    if (mFd < 0 && !absent)
        return refuse(Result::NoLockFile);
    if (mFd >= 0) {
        if (const int cause = lockExclusive(mFd)) {
            why = systemError(cause);
            // EWOULDBLOCK is flock's answer under LOCK_NB when the lock is held through another
            // open of the file.
            return refuse(cause == EWOULDBLOCK ? Result::HeldElsewhere : Result::NoLockFile);
        }
    }
    // The folder itself: held by a terminal whose lock file was deleted or
    // replaced meanwhile.
    if (const int cause = lockExclusive(mFolderFd)) {
        why = systemError(cause);
        return refuse(cause == EWOULDBLOCK ? Result::HeldElsewhere : Result::NoLockFile);
    }
    return Result::Locked;
#else
    Q_UNUSED(error)
    return Result::Locked;
#endif
}
