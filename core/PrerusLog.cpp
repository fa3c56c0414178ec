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

PrerusLog::~PrerusLog()
{
    closeKept();
}

void PrerusLog::closeKept()
{
#ifdef Q_OS_UNIX
    if (mFd >= 0)
        ::close(mFd);
#endif
    mFd = -1;
}

void PrerusLog::loguj(QString text)
{
    try {
        if (debugLevel >= 2)
            qDebug() << "PrerusLog::loguj(" << text << ")";
#ifdef Q_OS_UNIX
        // A line is written with every event, on the road from the Entry tap
        // to the confirmation, so the file is kept open between lines: one
        // look at the name (is it still this file?) and one write of the whole
        // line (appended at once, whoever else appends). When the name leads
        // elsewhere or nowhere (the file was moved away or removed), the file
        // is opened again under its name, created owner-only; a file found
        // wider open is narrowed as at start.
        const QByteArray line = text.toUtf8() + '\n';
        const QByteArray name = QFile::encodeName(mFileName);
        QMutexLocker hold(&mLock);
        struct stat info;
        if (mFd >= 0
            && (name != mOpenName || ::stat(name.constData(), &info) != 0 || quint64(info.st_dev) != mDevice
                || quint64(info.st_ino) != mInode))
            closeKept();
        if (mFd < 0) {
            mFd = ::open(name.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
            if (mFd < 0) {
                const QString error = QString::fromLocal8Bit(std::strerror(errno));
                reportStorageFailure(mFileName, QStringLiteral("open for writing"), error);
                qCritical() << "Canot open for write: " + mFileName;
                return;
            }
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
            written = ::write(mFd, line.constData(), size_t(line.size()));
        } while (written < 0 && errno == EINTR);
        if (written != ssize_t(line.size())) {
            reportStorageFailure(mFileName, QStringLiteral("write"),
                                 written < 0 ? QString::fromLocal8Bit(std::strerror(errno)) : QStringLiteral("short write"));
            // The next line opens the file again.
            closeKept();
        }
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
