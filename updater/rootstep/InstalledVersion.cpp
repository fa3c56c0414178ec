/*
 * Reads and replaces the one-line version file of a program folder. read() opens the file first
 * and judges the open descriptor, so that the checks and the reading concern the same file even if
 * the name is changed meanwhile; the bytes must then pass a length and a format test. write()
 * fills a temporary file in the same folder, flushes it and renames it over the old one, so a
 * reader finds either the old text or the new.
 */
#include "InstalledVersion.h"

#include "UpdaterDescription.h"
#include "VersionOrder.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Well above the 64 bytes accepted below, so a cut-off read cannot pass for a version: of a
// 10000-byte file at most 257 bytes are read, and that is refused as too long.
const int MAX_SIZE = 256;

QString errorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}
} // namespace

QString InstalledVersion::fileName()
{
    return QStringLiteral("VERSION");
}

QString InstalledVersion::read(const QString& folder, uint trustedOwner, QString* problem)
{
    const QString path = folder + QLatin1Char('/') + fileName();
    // O_NOFOLLOW makes the open fail if the file itself is a link. O_NONBLOCK keeps a FIFO of that
    // name from blocking the open until a writer comes; the S_ISREG test then refuses it.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // Saved at once, since building the message may change errno.
        const int e = errno;
        *problem = e == ENOENT ? QStringLiteral("the program folder has no version file %1").arg(path)
                               : QStringLiteral("the version file %1 cannot be read: %2").arg(path, errorText(e));
        return QString();
    }
    struct stat st;
    QByteArray bytes(MAX_SIZE + 1, '\0');
    // Stays -1 in every refusing branch, so one close() and one test serve them all.
    ssize_t n = -1;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        *problem = QStringLiteral("the version file %1 is no regular file").arg(path);
    else if (st.st_uid != 0 && st.st_uid != trustedOwner)
        *problem = QStringLiteral("the version file %1 belongs to uid %2").arg(path).arg(st.st_uid);
    else if (st.st_mode & (S_IWGRP | S_IWOTH))
        *problem = QStringLiteral("the version file %1 is writable by group or others").arg(path);
    else
        n = ::read(fd, bytes.data(), size_t(bytes.size()));
    ::close(fd);
    if (n < 0) {
        // Empty here means that ::read() itself failed, provided the caller passed *problem in
        // empty.
        if (problem->isEmpty())
            *problem = QStringLiteral("the version file %1 cannot be read").arg(path);
        return QString();
    }
    bytes.truncate(int(n));
    // Takes off one newline at most: "1.9.0\n" goes from 6 bytes to 5, and a file without one is
    // accepted too.
    if (bytes.endsWith('\n'))
        bytes.chop(1);
    const QString version = QString::fromLatin1(bytes);
    if (bytes.size() > 64 || !UpdaterDescription::isPlainToken(version) || !VersionOrder::isVersion(version)) {
        *problem = QStringLiteral("the version file %1 holds no version").arg(path);
        return QString();
    }
    return version;
}

QString InstalledVersion::write(const QString& folder, const QString& version)
{
    const QString path = folder + QLatin1Char('/') + fileName();
    // In the same folder, because rename() cannot cross file systems. A leftover of a killed run
    // is unlinked first, or O_EXCL would fail on it.
    const QString temporary = folder + QStringLiteral("/.") + fileName() + QStringLiteral(".tmp");
    const QByteArray text = version.toLatin1() + '\n';
    ::unlink(QFile::encodeName(temporary).constData());
    const int fd = ::open(QFile::encodeName(temporary).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return QStringLiteral("cannot write %1: %2").arg(temporary, errorText(errno));
    // The umask may narrow the mode given to open() (077 would leave 0600), so fchmod() sets it
    // again. A short write counts as failure, and fsync() comes before the rename so that the
    // final name never leads to unflushed text.
    const bool ok = ::fchmod(fd, 0644) == 0 && ::write(fd, text.constData(), size_t(text.size())) == ssize_t(text.size())
                    && ::fsync(fd) == 0;
    // Kept because close() and unlink() may overwrite errno; a failed rename() sets its own, hence
    // the choice below.
    const int e = errno;
    ::close(fd);
    // rename() puts the file in place of whatever has the name, a link included, never through it.
    if (!ok || ::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) != 0) {
        const int why = ok ? errno : e;
        ::unlink(QFile::encodeName(temporary).constData());
        return QStringLiteral("cannot write the version file %1: %2").arg(path, errorText(why));
    }
    return QString();
}
