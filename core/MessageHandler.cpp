#include "MessageHandler.h"
#include "Globals.h"

#include <QDateTime>
#include <QFile>
#include <QMutex>
#include <QSet>
#include <QTextStream>

#include <cstdio>
#include <cstdlib>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {
QMutex logMutex;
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
} // namespace

void messageHandler(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    QString failedOperation;
    QString failure;
    {
        QMutexLocker lock(&logMutex);
        restrictToOwner(DEBUG_LOG_FILE);
        QFile file(DEBUG_LOG_FILE);
        if (file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
            QTextStream out(&file);
            out << QDateTime::currentDateTime().toString(QStringLiteral("yyMMdd-hhmmss "))
                << prefixFor(type) << text << '\n';
            out.flush();
            if (out.status() != QTextStream::Ok || file.error() != QFileDevice::NoError) {
                failedOperation = QStringLiteral("write");
                failure = file.errorString();
            }
            file.close();
        } else {
            failedOperation = QStringLiteral("open for writing");
            failure = file.errorString();
        }
    }
    if (!failedOperation.isEmpty()) {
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

bool restrictToOwner(const QString& fileName)
{
    const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    QFile file(fileName);
    if (!file.exists()) {
#ifdef Q_OS_UNIX
        // Created with the owner's rights only, whatever the umask.
        const int fd = ::open(QFile::encodeName(fileName).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0)
            ::close(fd);
#else
        if (file.open(QIODevice::WriteOnly))
            file.close();
#endif
    }
    if (!file.exists())
        return false;
    return file.setPermissions(ownerOnly);
}
