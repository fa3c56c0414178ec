#include "FolderLock.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

FolderLock::FolderLock(QString fileName)
    : mFileName(std::move(fileName))
{
}

FolderLock::~FolderLock()
{
#ifdef Q_OS_UNIX
    if (mFd >= 0)
        ::close(mFd);
#endif
}

FolderLock::Result FolderLock::tryLock(QString* error)
{
#ifdef Q_OS_UNIX
    if (mFd >= 0)
        return Result::Locked;
    // Owner-only like every file of the folder; never follows a link a
    // stranger may have put in its place.
    const int fd = ::open(QFile::encodeName(mFileName).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(errno));
        return Result::NoLockFile;
    }
    int rc = 0;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        const int cause = errno;
        ::close(fd);
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(cause));
        return cause == EWOULDBLOCK ? Result::HeldElsewhere : Result::NoLockFile;
    }
    mFd = fd;
    return Result::Locked;
#else
    Q_UNUSED(error)
    return Result::Locked;
#endif
}
