#include "PrerusLog.h"
#include "Globals.h"
#include "MessageHandler.h"

#include <QDebug>
#include <QFile>
#include <QTextStream>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <exception>

PrerusLog::PrerusLog(QString fileName)
    : FileLog(std::move(fileName))
{
}

PrerusLog::~PrerusLog() = default;

void PrerusLog::loguj(QString text)
{
    try {
        if (debugLevel >= 2)
            qDebug() << "PrerusLog::loguj(" << text << ")";
#ifdef Q_OS_UNIX
        // A line is written with every event, on the road from the Entry tap
        // to the confirmation: one open that creates the file owner-only, one
        // write of the whole line (appended at once, whoever else appends),
        // one close. A file found wider open is narrowed as at start.
        const QByteArray line = text.toUtf8() + '\n';
        const int fd = ::open(QFile::encodeName(mFileName).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) {
            const QString error = QString::fromLocal8Bit(std::strerror(errno));
            reportStorageFailure(mFileName, QStringLiteral("open for writing"), error);
            qCritical() << "Canot open for write: " + mFileName;
            return;
        }
        struct stat info;
        if (::fstat(fd, &info) == 0 && (info.st_mode & 077) != 0)
            ::fchmod(fd, info.st_mode & 0700);
        ssize_t written;
        do {
            written = ::write(fd, line.constData(), size_t(line.size()));
        } while (written < 0 && errno == EINTR);
        if (written != ssize_t(line.size()))
            reportStorageFailure(mFileName, QStringLiteral("write"),
                                 written < 0 ? QString::fromLocal8Bit(std::strerror(errno)) : QStringLiteral("short write"));
        ::close(fd);
#else
        restrictToOwner(mFileName);
        QFile file(mFileName);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
            reportStorageFailure(mFileName, QStringLiteral("open for writing"), file.errorString());
            qCritical() << "Canot open for write: " + mFileName;
            return;
        }
        QTextStream out(&file);
        out << text << '\n';
        out.flush();
        if (out.status() != QTextStream::Ok || file.error() != QFileDevice::NoError)
            reportStorageFailure(mFileName, QStringLiteral("write"), file.errorString());
        file.close();
#endif
    } catch (const std::exception&) {
        qCritical() << "PrerusLog::loguj() - FAILURE!";
    } catch (...) {
        qCritical() << "PrerusLog::loguj() - FAILURE!";
    }
}
