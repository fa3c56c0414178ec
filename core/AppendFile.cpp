/*
 * Appends bytes to a file through a descriptor that stays open between calls, and holds back in
 * memory what could not be written. On Unix an append takes the lock, checks that the descriptor
 * still belongs to the given name, mends the last line once per opening, then writes the backlog
 * and the new bytes together. A failed write closes the descriptor, so that the next append looks
 * at the file's end again. Elsewhere the file is opened through QFile for each append, with the
 * same backlog but no mending.
 */
#include "AppendFile.h"
#include "MessageHandler.h"

#include <QFile>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

// The limit counts bytes, not lines. keepWhenRefused matters only where the Unix branch cannot
// open the file; after a failed write the bytes go to the backlog either way.
AppendFile::AppendFile(int backlogLimit, bool keepWhenRefused)
    : mBacklogLimit(backlogLimit)
    , mKeepWhenRefused(keepWhenRefused)
{
}

AppendFile::~AppendFile()
{
    closeKept();
}

// Takes no lock itself. The torn range noted by writeWhole is left standing, because mendTail
// needs it after the next opening.
void AppendFile::closeKept()
{
#ifdef Q_OS_UNIX
    if (mFd >= 0)
        ::close(mFd);
#endif
    mFd = -1;
    mTailChecked = false;
}

// Keeps the bytes of one call whole or drops them whole, so no half line enters the backlog here.
// With a limit of 100 and 80 bytes waiting, 30 more are dropped, while a later 20 still fit.
void AppendFile::keepBack(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return;
    if (mBacklog.size() + bytes.size() > mBacklogLimit) {
        // A piece without a line break still counts as one dropped line.
        mDropped += qMax(1, int(bytes.count('\n')));
        return;
    }
    mBacklog += bytes;
}

int AppendFile::backlogLines() const
{
    QMutexLocker hold(&mLock);
    return int(mBacklog.count('\n'));
}

// Hands the note over once and clears it. The count of dropped lines waits until the backlog is
// empty, so it can grow meanwhile and is told as one sum.
QString AppendFile::takeRepairNote()
{
    QMutexLocker hold(&mLock);
    QString note = mRepairNote;
    if (mDropped > 0 && mBacklog.isEmpty()) {
        if (!note.isEmpty())
            note += QStringLiteral("; ");
        note += QStringLiteral("%1 lines could not be written and were dropped").arg(mDropped);
        mDropped = 0;
    }
    mRepairNote.clear();
    return note;
}

// An empty backlog returns true without touching the file. A failure leaves the backlog as it was,
// since keepBack ignores empty input.
bool AppendFile::flushBacklog(const QString& fileName, QString* failedOperation, QString* reason)
{
    return append(fileName, QByteArray(), failedOperation, reason);
}
#ifdef Q_OS_UNIX
// Returns a descriptor the caller must close, or -1 with the reason. Type and owner are checked on
// the open descriptor, so they hold for the very file that will be written, whatever happens to
// the name.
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
        // Saved first, because lstat may overwrite errno. The lstat only finds a clearer reason
        // for the refusal.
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
    // Takes the rights of group and others away: 0644 & 0700 gives 0600.
    if ((info.st_mode & 077) != 0)
        ::fchmod(fd, info.st_mode & 0700);
    // Non-blocking mode was only for the opening; the writes that follow expect a blocking
    // descriptor.
    const int plainFlags = ::fcntl(fd, F_GETFL);
    if (plainFlags != -1)
        ::fcntl(fd, F_SETFL, plainFlags & ~O_NONBLOCK);
    return fd;
}
#endif

#ifdef Q_OS_UNIX
// Needs mFd open for reading too, as it reads the last byte, and a reason that is not null.
bool AppendFile::mendTail(QString* reason)
{
    struct stat info;
    if (::fstat(mFd, &info) != 0) {
        *reason = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    if (info.st_size == 0)
        return true;
    char last = 0;
    if (::pread(mFd, &last, 1, info.st_size - 1) != 1) {
        *reason = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    if (last == '\n')
        return true;
    // A write of this process torn earlier: cut away again.
    if (quint64(info.st_ino) == mTornInode && qint64(info.st_size) == mTornEnd
            && ::ftruncate(mFd, off_t(mTornStart)) == 0) {
        mTornStart = mTornEnd = -1;
        return true;
    }
    // Torn by something else (a power loss, another program): ended, so that
    // the next line stands on its own.
    ssize_t written;
    do {
        written = ::write(mFd, "\n", 1);
    } while (written < 0 && errno == EINTR);
    if (written != 1) {
        *reason = written < 0 ? QString::fromLocal8Bit(std::strerror(errno)) : QStringLiteral("short write");
        return false;
    }
    mTornStart = mTornEnd = -1;
    if (!mRepairNote.isEmpty())
        mRepairNote += QStringLiteral("; ");
    mRepairNote += QStringLiteral("the last line of %1 was cut short; it was ended with a line break")
                           .arg(QFile::decodeName(mOpenName));
    return true;
}

bool AppendFile::writeWhole(const QByteArray& bytes, QString* reason)
{
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(mFd, bytes.constData() + done, size_t(bytes.size() - done));
        if (written > 0) {
            done += written;
            continue;
        }
        if (written < 0 && errno == EINTR)
            continue;
        *reason = written < 0 ? QString::fromLocal8Bit(std::strerror(errno)) : QStringLiteral("short write");
        break;
    }
    if (done == bytes.size())
        return true;
    if (done > 0) {
        // Appended: the file offset is the end of the part written. It is
        // cut away while nothing was appended after it.
        const off_t end = ::lseek(mFd, 0, SEEK_CUR);
        struct stat info;
        // For example, 120 of 300 bytes reach a file of 5000: end is 5120, and the file is cut
        // back to 5000. A size other than 5120 means the end is no longer ours, so nothing is cut
        // and the range 5000 to 5120 is noted for mendTail.
        const bool cut = end >= done && ::fstat(mFd, &info) == 0 && info.st_size == end
                && ::ftruncate(mFd, end - off_t(done)) == 0;
        if (!cut && end >= done) {
            mTornInode = mIdentity.inode();
            mTornStart = qint64(end) - done;
            mTornEnd = qint64(end);
        }
        *reason = QStringLiteral("%1 after %2 of %3 bytes%4")
                          .arg(*reason).arg(done).arg(bytes.size())
                          .arg(cut ? QStringLiteral(", taken back") : QString());
    }
    return false;
}
#endif

// After a failed write the bytes are already in the backlog, or counted as dropped, so a caller
// that passes them again would have them written twice.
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
    if (bytes.isEmpty() && mBacklog.isEmpty())
        return true;
#ifdef Q_OS_UNIX
    const QByteArray name = QFile::encodeName(fileName);
    if (mFd >= 0 && (name != mOpenName || !mIdentity.isNamedBy(name)))
        closeKept();
    if (mFd < 0) {
        QString why;
        mFd = openOwnFile(name, O_RDWR | O_APPEND, true, &why);
        if (mFd < 0) {
            if (mKeepWhenRefused)
                keepBack(bytes);
            return fail(QStringLiteral("open for writing"), why);
        }
        mIdentity = FileIdentity::ofDescriptor(mFd);
        mOpenName = name;
    }
    QString why;
    if (!mTailChecked) {
        if (!mendTail(&why)) {
            keepBack(bytes);
            closeKept();
            return fail(QStringLiteral("write"), why);
        }
        mTailChecked = true;
    }
    // The lines kept back first, in one write with the new one.
    const QByteArray all = mBacklog.isEmpty() ? bytes : mBacklog + bytes;
    if (!writeWhole(all, &why)) {
        // Only the new bytes are added: the older lines are still in mBacklog, and keeping the
        // joined copy would double them.
        keepBack(bytes);
        // The next line opens the file again and looks at its end.
        closeKept();
        return fail(QStringLiteral("write"), why);
    }
    mBacklog.clear();
    return true;
#else
    restrictToOwner(fileName);
    QFile file(fileName);
    const QByteArray all = mBacklog + bytes;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
        keepBack(bytes);
        return fail(QStringLiteral("open for writing"), file.errorString());
    }
    // QFile buffers, so the flush brings out a write error before the backlog is cleared.
    if (file.write(all) != all.size() || !file.flush()) {
        keepBack(bytes);
        return fail(QStringLiteral("write"), file.errorString());
    }
    mBacklog.clear();
    return true;
#endif
}
