#include "PinnedFile.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <sys/mount.h>

PinnedFile::PinnedFile(const QString& path)
    : mPath(QFileInfo(path).absoluteFilePath())
{
    const QByteArray name = QFile::encodeName(mPath);
    if (::mount(name.constData(), name.constData(), nullptr, MS_BIND, nullptr) != 0) {
        mError = QString::fromLocal8Bit(std::strerror(errno));
        return;
    }
    mPinned = true;
}

PinnedFile::~PinnedFile()
{
    release();
}

void PinnedFile::release()
{
    if (!mPinned)
        return;
    // The file may still be open: detached now, gone when the last one closes.
    ::umount2(QFile::encodeName(mPath).constData(), MNT_DETACH);
    mPinned = false;
}
