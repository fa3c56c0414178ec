#include "RootStepLock.h"
#include "LogUnit.h"

#include <QDebug>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

TEV_LOG_UNIT(lcRootLock, "updater.rootlock")

RootStepLock::RootStepLock(const QString& folder)
{
    const QFileInfo info(QDir::cleanPath(folder));
    mPath = info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".lock");
}

RootStepLock::~RootStepLock()
{
    if (mFd >= 0)
        ::close(mFd);
}

QString RootStepLock::acquire(int waitMs)
{
    if (mFd >= 0)
        return QString();
    const QByteArray path = QFile::encodeName(mPath);
    // A new lock is made in its mode whatever the umask.
    int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd >= 0 && ::fchmod(fd, 0600) != 0) {
        const int e = errno;
        ::close(fd);
        return QStringLiteral("the lock file %1 cannot be made mode 0600: %2").arg(mPath, QString::fromLocal8Bit(std::strerror(e)));
    }
    if (fd < 0 && errno == EEXIST)
        fd = ::open(path.constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return QStringLiteral("the lock file %1 cannot be opened: %2").arg(mPath, QString::fromLocal8Bit(std::strerror(errno)));
    // Only a file of this step's own user counts (root's beside root's folder).
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        ::close(fd);
        return QStringLiteral("the lock file %1 is no regular file of uid %2").arg(mPath).arg(::geteuid());
    }
    // Anyone who can open the lock can hold it and keep every step out.
    // Narrowing it now would not take it from a process that opened it
    // while it was open to others, and putting a new file in its place could
    // hand two steps a lock each: a lock in another mode is not used.
    if ((st.st_mode & 07777) != 0600) {
        ::close(fd);
        return QStringLiteral("the lock file %1 has the mode %2, not 0600: it is not used (remove it, and the next step makes it "
                              "anew)")
                .arg(mPath)
                .arg(QString::number(st.st_mode & 07777, 8).rightJustified(4, QLatin1Char('0')));
    }
    const QDeadlineTimer deadline(qMax(0, waitMs));
    bool told = false;
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            mFd = fd;
            if (told)
                qCDebug(lcRootLock).noquote() << "Got the lock" << mPath;
            return QString();
        }
        const int e = errno;
        if (e != EWOULDBLOCK && e != EINTR) {
            ::close(fd);
            return QStringLiteral("the lock file %1 cannot be locked: %2").arg(mPath, QString::fromLocal8Bit(std::strerror(e)));
        }
        if (deadline.hasExpired()) {
            ::close(fd);
            return QStringLiteral("another update step (switch, rollback or recovery) held the lock %1 for more than %2 s")
                    .arg(mPath)
                    .arg(qMax(0, waitMs) / 1000.0);
        }
        if (!told)
            qCWarning(lcRootLock).noquote() << "Another update step holds the lock" << mPath << "- waiting for it, at most"
                                            << qMax(0, waitMs) / 1000.0 << "s";
        told = true;
        QThread::msleep(quint64(qMin<qint64>(50, qMax<qint64>(1, deadline.remainingTime()))));
    }
}
