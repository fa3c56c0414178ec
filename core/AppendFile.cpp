#include "AppendFile.h"
#include "MessageHandler.h"

#include <QFile>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#endif

AppendFile::~AppendFile()
{
    closeKept();
}

void AppendFile::closeKept()
{
#ifdef Q_OS_UNIX
    if (mFd >= 0)
        ::close(mFd);
#endif
    mFd = -1;
}

#ifdef Q_OS_UNIX
bool AppendFile::namesKeptFile(const QByteArray& name) const
{
    // Only the device and inode number are asked for, never the file's times.
    // Linux (6.13 on) gives a file whose times were looked at since its last
    // change a fine-grained time at its next write, and that moves the time
    // every later write on the filesystem gets: the write-ahead log of an
    // event's commit then takes a new time at every commit, and its sync
    // writes one more block to the disk (measured with a plain stat here: one
    // more disk write per event, about 40 us on a quiet disk).
    // A link put in the file's place is never the file kept open.
#if defined(STATX_INO)
    struct statx info;
    if (::statx(AT_FDCWD, name.constData(), AT_SYMLINK_NOFOLLOW, STATX_INO | STATX_TYPE, &info) == 0)
        return (info.stx_mask & STATX_INO) && S_ISREG(info.stx_mode)
                && quint64(makedev(info.stx_dev_major, info.stx_dev_minor)) == mDevice
                && quint64(info.stx_ino) == mInode;
    if (errno != ENOSYS)
        return false;
#endif
    struct stat plain;
    return ::lstat(name.constData(), &plain) == 0 && S_ISREG(plain.st_mode) && quint64(plain.st_dev) == mDevice
            && quint64(plain.st_ino) == mInode;
}

int AppendFile::openOwnFile(const QByteArray& name, int flags, bool create, QString* reason)
{
    auto refuse = [&](const QString& why) {
        if (reason)
            *reason = why;
        return -1;
    };
    // Not blocking: a pipe without a reader is refused rather than waited on.
    int openFlags = flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    if (create)
        openFlags |= O_CREAT;
    int fd;
    do {
        fd = ::open(name.constData(), openFlags, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int openError = errno;
        struct stat found;
        if (::lstat(name.constData(), &found) == 0) {
            if (S_ISLNK(found.st_mode))
                return refuse(QStringLiteral("it is a symbolic link, and a log is never written through a link"));
            if (S_ISDIR(found.st_mode))
                return refuse(QStringLiteral("it is a folder"));
            if (!S_ISREG(found.st_mode))
                return refuse(QStringLiteral("it is not a regular file"));
        }
        return refuse(QString::fromLocal8Bit(std::strerror(openError)));
    }
    struct stat info;
    if (::fstat(fd, &info) != 0) {
        const QString why = QString::fromLocal8Bit(std::strerror(errno));
        ::close(fd);
        return refuse(why);
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        return refuse(QStringLiteral("it is not a regular file"));
    }
    if (info.st_uid != ::geteuid()) {
        ::close(fd);
        return refuse(QStringLiteral("it belongs to another user"));
    }
    if ((info.st_mode & 077) != 0)
        ::fchmod(fd, info.st_mode & 0700);
    const int plainFlags = ::fcntl(fd, F_GETFL);
    if (plainFlags != -1)
        ::fcntl(fd, F_SETFL, plainFlags & ~O_NONBLOCK);
    return fd;
}
#endif

bool AppendFile::append(const QString& fileName, const QByteArray& bytes, QString* failedOperation, QString* reason)
{
    auto fail = [&](const QString& operation, const QString& why) {
        if (failedOperation)
            *failedOperation = operation;
        if (reason)
            *reason = why;
        return false;
    };
    QMutexLocker hold(&mLock);
#ifdef Q_OS_UNIX
    const QByteArray name = QFile::encodeName(fileName);
    if (mFd >= 0 && (name != mOpenName || !namesKeptFile(name)))
        closeKept();
    if (mFd < 0) {
        QString why;
        mFd = openOwnFile(name, O_WRONLY | O_APPEND, true, &why);
        if (mFd < 0)
            return fail(QStringLiteral("open for writing"), why);
        struct stat info;
        if (::fstat(mFd, &info) == 0) {
            mDevice = quint64(info.st_dev);
            mInode = quint64(info.st_ino);
        }
        mOpenName = name;
    }
    ssize_t written;
    do {
        written = ::write(mFd, bytes.constData(), size_t(bytes.size()));
    } while (written < 0 && errno == EINTR);
    if (written != ssize_t(bytes.size())) {
        const QString why = written < 0 ? QString::fromLocal8Bit(std::strerror(errno)) : QStringLiteral("short write");
        // The next line opens the file again.
        closeKept();
        return fail(QStringLiteral("write"), why);
    }
    return true;
#else
    restrictToOwner(fileName);
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return fail(QStringLiteral("open for writing"), file.errorString());
    if (file.write(bytes) != bytes.size() || !file.flush())
        return fail(QStringLiteral("write"), file.errorString());
    return true;
#endif
}
