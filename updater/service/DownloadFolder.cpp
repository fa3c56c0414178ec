/*
 * Marks a run's download folder as in use with a lock file and clears away what dead runs left,
 * with the help of Linux's /proc. lock() takes an flock on ".lock" in the folder, and
 * removeStale() tries the same lock on the other folders to learn whether their run still lives. A
 * forked copy can hold such a lock after its run has died, so endBlockedCopies() belongs before
 * removeStale(), which takes its result as "ended".
 */
#include "DownloadFolder.h"
#include "LogUnit.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

TEV_LOG_UNIT(lcDownloads, "updater.downloads")

namespace {
const QString DOWNLOAD_FOLDER_PREFIX = QStringLiteral("tev-updater-");
const QString DOWNLOAD_LOCK = QStringLiteral(".lock");
} // namespace

QString DownloadFolder::prefix()
{
    return DOWNLOAD_FOLDER_PREFIX;
}

// The kernel drops an flock when the last descriptor of that open file closes, also when the
// process is killed, so no cleanup is needed to free it. A file that cannot be opened gives -1 as
// well.
int DownloadFolder::lock(const QString& folder)
{
    // O_CLOEXEC keeps a started helper program from inheriting the lock and holding it after the
    // run; O_NOFOLLOW makes the call fail when the name is a link.
    const int fd = ::open(QFile::encodeName(folder + QLatin1Char('/') + DOWNLOAD_LOCK).constData(),
                          O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool DownloadFolder::endBlockedCopies()
{
    bool ended = false;
    struct stat own;
    // Device and inode identify the program file itself, whatever path it was started by.
    if (::stat("/proc/self/exe", &own) != 0)
        return false;
    const qint64 self = QCoreApplication::applicationPid();
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& pid : pids) {
        bool number = false;
        const qint64 id = pid.toLongLong(&number);
        if (!number || id == self)
            continue;
        const QByteArray base = "/proc/" + pid.toLatin1();
        struct stat exe;
        if (::stat((base + "/exe").constData(), &exe) != 0 || exe.st_dev != own.st_dev || exe.st_ino != own.st_ino)
            continue;
        QFile statFile(QString::fromLatin1(base + "/stat"));
        if (!statFile.open(QIODevice::ReadOnly))
            continue;
        // After "(name)": state, ppid, ..., the number of threads (the 18th field after the name).
        const QByteArray stat = statFile.readAll();
        // The name may hold spaces and brackets, so the fields are counted from the last ")": "7
        // (a) b) S 1 ..." gives "S" and "1" first.
        const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        // Sleeping, adopted by process 1 and with a single thread, as a fork copies only the
        // calling thread.
        if (fields.size() < 18 || fields.at(0) != "S" || fields.at(1) != "1" || fields.at(17) != "1")
            continue;
        bool eventfd = false;
        bool lock = false;
        const QStringList fds = QDir(QString::fromLatin1(base + "/fd")).entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot);
        for (const QString& fd : fds) {
            char link[4096];
            // readlink() adds no terminating zero, so the length has to come from n.
            const ssize_t n = ::readlink((base + "/fd/" + fd.toLatin1()).constData(), link, sizeof link);
            if (n <= 0)
                continue;
            const QString target = QFile::decodeName(QByteArray(link, int(n)));
            eventfd = eventfd || target == QLatin1String("anon_inode:[eventfd]");
            lock = lock || (target.contains(QLatin1Char('/') + DOWNLOAD_FOLDER_PREFIX) && target.endsWith(QLatin1Char('/') + DOWNLOAD_LOCK));
        }
        // kill() returns once the signal is sent, not once the process is gone, which is why
        // removeStale() may have to wait for the lock.
        if (eventfd && lock && ::kill(pid_t(id), SIGKILL) == 0) {
            ended = true;
            qCWarning(lcDownloads).noquote() << "Ended a copy of the updater that a killed run left waiting (pid" << id << ")";
        }
    }
    return ended;
}

void DownloadFolder::removeStale(const QString& own, bool ended)
{
    const QDir temp(QDir::tempPath());
    // The wildcard below is only a first choice; this asks for exactly six letters or digits, so
    // "tev-updater-old" is left alone.
    static const QRegularExpression name(QStringLiteral("^") + DOWNLOAD_FOLDER_PREFIX + QStringLiteral("[A-Za-z0-9]{6}$"));
    const QFileInfoList found = temp.entryInfoList({DOWNLOAD_FOLDER_PREFIX + QLatin1Char('*')},
                                                   QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QFileInfo& info : found) {
        if (!name.match(info.fileName()).hasMatch() || info.absoluteFilePath() == own || info.isSymLink()
            || info.ownerId() != ::geteuid())
            continue;
        bool stale = false;
        const QString lock = info.absoluteFilePath() + QLatin1Char('/') + DOWNLOAD_LOCK;
        const int fd = ::open(QFile::encodeName(lock).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) {
            // The lock is free once a blocked copy that held it has ended.
            stale = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
            // Up to 50 tries, 20 ms apart, so about one second at most for each folder.
            for (int i = 0; !stale && i < 50 && ended; ++i) {
                QThread::msleep(20);
                stale = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
            }
            ::close(fd);
        } else {
            // A run that has just made its folder may not have locked it yet; the hour keeps such
            // a folder from being removed.
            stale = info.lastModified().secsTo(QDateTime::currentDateTime()) > 3600;
        }
        if (stale) {
            const bool removed = QDir(info.absoluteFilePath()).removeRecursively();
            qCWarning(lcDownloads).noquote() << "Download folder of an interrupted run" << (removed ? "removed:" : "NOT removed:")
                                             << info.absoluteFilePath();
        }
    }
}
