#include "MessageHandler.h"
#include "AppendFile.h"
#include "Globals.h"
#include "LocalTime.h"

#include <QDateTime>
#include <QFile>
#include <QMutex>
#include <QSet>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {
QMutex reportMutex;

const char* prefixFor(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg: return "D: ";
    case QtWarningMsg: return "W: ";
    case QtCriticalMsg: return "C: ";
    case QtFatalMsg: return "F: ";
    case QtInfoMsg: return "";
    }
    return "";
}

// "yyMMdd-hhmmss ", local time.
QByteArray stampNow()
{
    // The clock QDateTime reads everywhere else: std::time() may read the
    // coarse clock, a tick behind, and stamp a line with the second before.
    const std::time_t now = std::time_t(QDateTime::currentSecsSinceEpoch());
    std::tm local{};
    if (!toLocalTime(now, &local))
        return QDateTime::currentDateTime().toString(QStringLiteral("yyMMdd-hhmmss ")).toLatin1();
    char stamp[32];
    const int n = std::snprintf(stamp, sizeof stamp, "%02d%02d%02d-%02d%02d%02d ", local.tm_year % 100, local.tm_mon + 1,
                                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return QByteArray(stamp, qBound(0, n, int(sizeof stamp) - 1));
}
} // namespace

void messageHandler(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    // Kept open for the whole run (never destroyed: a message can come while
    // the process ends). Lines are written at the default verbosity on every
    // event's road, so a line costs one write, without reopening the file or
    // setting its rights each time.
    static AppendFile* const debugLog = new AppendFile;
    QString failedOperation;
    QString failure;
    const QByteArray line = stampNow() + prefixFor(type) + text.toUtf8() + '\n';
    if (debugLog->append(DEBUG_LOG_FILE, line, &failedOperation, &failure)) {
        const QString repair = debugLog->takeRepairNote();
        if (!repair.isEmpty())
            debugLog->append(DEBUG_LOG_FILE, stampNow() + "W: Debug log repaired: " + repair.toUtf8() + '\n');
    } else {
        reportStorageFailure(DEBUG_LOG_FILE, failedOperation, failure);
        // The message itself must not be lost with its journal.
        if (type == QtCriticalMsg || type == QtFatalMsg)
            std::fprintf(stderr, "%s%s\n", prefixFor(type), text.toLocal8Bit().constData());
    }
    if (type == QtFatalMsg)
        std::abort();
}

void reportStorageFailure(const QString& file, const QString& operation, const QString& error)
{
    static QSet<QString> reported;
    const QString line = QStringLiteral("TEV: cannot %1 %2: %3").arg(operation, file, error);
    QMutexLocker lock(&reportMutex);
    if (reported.contains(line))
        return;
    reported.insert(line);
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
}

bool restrictToOwner(const QString& fileName, QString* reason)
{
#ifdef Q_OS_UNIX
    // Opened for reading only: narrowing needs no right to write, and the
    // file's own descriptor is narrowed, never whatever the name leads to.
    const int fd = AppendFile::openOwnFile(QFile::encodeName(fileName), O_RDONLY, true, reason);
    if (fd < 0)
        return false;
    struct stat info;
    bool narrowed = ::fstat(fd, &info) == 0
            && ((info.st_mode & 07777) == 0600 || ::fchmod(fd, 0600) == 0);
    if (!narrowed && reason)
        *reason = QString::fromLocal8Bit(std::strerror(errno));
    ::close(fd);
    return narrowed;
#else
    const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    QFile file(fileName);
    if (!file.exists() && file.open(QIODevice::WriteOnly))
        file.close();
    if (!file.exists()) {
        if (reason)
            *reason = file.errorString();
        return false;
    }
    return file.setPermissions(ownerOnly);
#endif
}
