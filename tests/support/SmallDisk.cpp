#include "SmallDisk.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

SmallDisk::SmallDisk(const QString& folder, int kibibytes)
    : mFolder(QDir(folder).absolutePath())
    , mFiller(mFolder + QStringLiteral("/.filler"))
{
    const QByteArray options = QByteArray("size=") + QByteArray::number(kibibytes) + "k,mode=0700";
    if (::mount("tmpfs", QFile::encodeName(mFolder).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                options.constData()) != 0) {
        mError = QString::fromLocal8Bit(std::strerror(errno));
        return;
    }
    mMounted = true;
    // The working folder is the mounted one from now on, not the one under it.
    if (::chdir(QFile::encodeName(mFolder).constData()) != 0)
        mError = QString::fromLocal8Bit(std::strerror(errno));
}

SmallDisk::~SmallDisk()
{
    if (!mMounted)
        return;
    // Files may still be open: detached now, gone when the last one closes.
    ::umount2(QFile::encodeName(mFolder).constData(), MNT_DETACH);
}

bool SmallDisk::fill()
{
    const int fd = ::open(QFile::encodeName(mFiller).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    static const char block[4096] = {};
    while (::write(fd, block, sizeof block) > 0) {
    }
    // The last partial block, byte by byte.
    while (::write(fd, block, 1) > 0) {
    }
    const bool full = errno == ENOSPC;
    ::close(fd);
    return full;
}

void SmallDisk::free()
{
    QFile::remove(mFiller);
}
