#include "FileIdentity.h"

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#endif

FileIdentity FileIdentity::ofName(const QByteArray& name)
{
    FileIdentity identity;
#ifdef Q_OS_UNIX
    // Linux (6.13 on) gives a file whose times were looked at since its last
    // change a fine-grained time at its next write, and that moves the time
    // every later write on the filesystem gets: the write-ahead log of an
    // event's commit then takes a new time at every commit, and its sync
    // writes one more block to the disk (measured with a plain stat here: one
    // more disk write per event, about 40 us on a quiet disk). So the device
    // and inode alone are asked for.
#if defined(STATX_INO)
    struct statx info;
    if (::statx(AT_FDCWD, name.constData(), AT_SYMLINK_NOFOLLOW, STATX_INO | STATX_TYPE, &info) == 0) {
        identity.mValid = (info.stx_mask & STATX_INO) && S_ISREG(info.stx_mode);
        identity.mDevice = quint64(makedev(info.stx_dev_major, info.stx_dev_minor));
        identity.mInode = quint64(info.stx_ino);
        return identity;
    }
    if (errno != ENOSYS)
        return identity;
#endif
    struct stat plain;
    if (::lstat(name.constData(), &plain) == 0 && S_ISREG(plain.st_mode)) {
        identity.mValid = true;
        identity.mDevice = quint64(plain.st_dev);
        identity.mInode = quint64(plain.st_ino);
    }
#else
    Q_UNUSED(name)
#endif
    return identity;
}

#ifdef Q_OS_UNIX
FileIdentity FileIdentity::ofDescriptor(int fd)
{
    FileIdentity identity;
    struct stat info;
    if (fd >= 0 && ::fstat(fd, &info) == 0) {
        identity.mValid = true;
        identity.mDevice = quint64(info.st_dev);
        identity.mInode = quint64(info.st_ino);
    }
    return identity;
}
#endif

bool FileIdentity::isNamedBy(const QByteArray& name) const
{
    return mValid && ofName(name) == *this;
}
