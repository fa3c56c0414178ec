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
#if defined(STATX_INO)
    struct statx info;
    if (::statx(AT_FDCWD, name.constData(), 0, STATX_INO, &info) == 0)
        return (info.stx_mask & STATX_INO)
                && quint64(makedev(info.stx_dev_major, info.stx_dev_minor)) == mDevice
                && quint64(info.stx_ino) == mInode;
    if (errno != ENOSYS)
        return false;
#endif
    struct stat plain;
    return ::stat(name.constData(), &plain) == 0 && quint64(plain.st_dev) == mDevice
            && quint64(plain.st_ino) == mInode;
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
        mFd = ::open(name.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        if (mFd < 0)
            return fail(QStringLiteral("open for writing"), QString::fromLocal8Bit(std::strerror(errno)));
        struct stat info;
        if (::fstat(mFd, &info) == 0) {
            if ((info.st_mode & 077) != 0)
                ::fchmod(mFd, info.st_mode & 0700);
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
