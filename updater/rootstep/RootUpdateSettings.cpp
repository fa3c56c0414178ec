/*
 * Reads the administrator's settings file once, in the constructor, and keeps its values in memory
 * if the file and its folder pass the owner and mode checks. The file is opened first, then
 * checked and read through that one descriptor, so a change of the path in between cannot mix two
 * files. An object ends in one of three states: Absent when there is no file, Refused with a kind
 * and a log text, or Trusted with the values filled in. Refusals go through refuse(), which also
 * drops the values, so lookups then give the caller's default.
 */
#include "RootUpdateSettings.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const qint64 MAX_SIZE = 64 * 1024;

QString errorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

bool ownerAllowed(uid_t uid, uint trustedOwner)
{
    // Root's files count even when another owner is given; with a trustedOwner of 0 both halves
    // mean root.
    return uid == 0 || uid == uid_t(trustedOwner);
}
} // namespace

QString RootUpdateSettings::defaultPath()
{
    return QStringLiteral("/etc/tev/update.ini");
}

QStringList RootUpdateSettings::decisiveKeys()
{
    return {QStringLiteral("update/serviceUrl"),   QStringLiteral("update/downloadUrl"),
            QStringLiteral("update/requireSha256"), QStringLiteral("update/switchCommand"),
            QStringLiteral("update/stagingDir"),    QStringLiteral("update/resultFile")};
}

namespace {
// At most max bytes of fd, fewer at its end or on an error.
QByteArray readUpTo(int fd, qint64 max)
{
    // The cast to int holds because the caller asks for at most MAX_SIZE + 1 bytes, 65537.
    QByteArray bytes(int(max), '\0');
    qint64 got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, size_t(bytes.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += n;
    }
    bytes.truncate(int(got));
    return bytes;
}
} // namespace

RootUpdateSettings::RootUpdateSettings(const QString& path, uint trustedOwner)
    : mPath(path)
{
    const QByteArray native = QFile::encodeName(path);
    // Not following a link, and not waiting on a pipe put in its place.
    const int fd = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int e = errno;
        if (e == ENOENT)
            return;  // Absent: the other settings files count
        // O_NOFOLLOW makes open() fail with ELOOP when the last part of the path is a link; links
        // among the folders above it are still followed.
        if (e == ELOOP)
            refuse(NotAFile, QStringLiteral("%1 is a symbolic link").arg(path));
        else
            refuse(Unreadable, QStringLiteral("cannot read %1: %2").arg(path, errorText(e)));
        return;
    }
    struct stat st;
    QByteArray bytes;
    if (::fstat(fd, &st) != 0) {
        refuse(Unreadable, QStringLiteral("cannot read %1: %2").arg(path, errorText(errno)));
    } else if (!S_ISREG(st.st_mode)) {
        refuse(NotAFile, QStringLiteral("%1 is no regular file").arg(path));
    } else if (!ownerAllowed(st.st_uid, trustedOwner)) {
        refuse(WrongOwner, QStringLiteral("%1 belongs to uid %2, not to root").arg(path).arg(st.st_uid));
    } else if (st.st_mode & (S_IWGRP | S_IWOTH)) {
        refuse(Writable, QStringLiteral("%1 is writable by group or others (mode %2)")
                                 .arg(path)
                                 .arg(QString::number(st.st_mode & 07777, 8)));
    } else if (st.st_size > MAX_SIZE) {
        refuse(TooLarge, QStringLiteral("%1 is larger than %2 bytes").arg(path).arg(MAX_SIZE));
    } else {
        // One byte more than fstat() gave: for a file of 100 bytes 101 are asked for, and getting
        // all 101 shows that it grew.
        bytes = readUpTo(fd, st.st_size + 1);
        if (bytes.size() > st.st_size)
            refuse(TooLarge, QStringLiteral("%1 grew while it was read").arg(path));
    }
    ::close(fd);
    // The state is still Absent here unless a check above refused, and the descriptor is closed
    // either way.
    if (mState == Refused)
        return;

    // Its folder: whoever may write it may put another file in its place.
    const QString folder = QFileInfo(path).absolutePath();
    struct stat dir;
    // stat() follows links, so it is the real folder that gets judged.
    if (::stat(QFile::encodeName(folder).constData(), &dir) != 0) {
        refuse(FolderUnsafe, QStringLiteral("cannot read the folder %1: %2").arg(folder, errorText(errno)));
        return;
    }
    if (!ownerAllowed(dir.st_uid, trustedOwner) || (dir.st_mode & (S_IWGRP | S_IWOTH))) {
        refuse(FolderUnsafe, QStringLiteral("the folder %1 belongs to uid %2 or is writable by group or others (mode %3)")
                                     .arg(folder)
                                     .arg(dir.st_uid)
                                     .arg(QString::number(dir.st_mode & 07777, 8)));
        return;
    }

    // The bytes that were checked, parsed as the other settings files are,
    // from a private copy (never from the path again).
    QTemporaryFile copy;
    // The flush matters: QSettings opens the copy by its name and would not see bytes still in
    // this object's buffer.
    if (!copy.open() || copy.write(bytes) != bytes.size() || !copy.flush()) {
        refuse(Unreadable, QStringLiteral("cannot read %1: no temporary copy").arg(path));
        return;
    }
    QSettings settings(copy.fileName(), QSettings::IniFormat);
    // Has to come before any value is read, because the codec decides how text beyond ASCII is
    // decoded.
    settings.setIniCodec("UTF-8");
    if (settings.status() != QSettings::NoError) {
        refuse(Unreadable, QStringLiteral("%1 is no readable settings file").arg(path));
        return;
    }
    // Copied into mValues because the settings object and its temporary file both end with the
    // constructor.
    const QStringList keys = settings.allKeys();
    for (const QString& key : keys)
        mValues.insert(key, settings.value(key));
    // Set last, so no earlier return can leave the object Trusted.
    mState = Trusted;
}

void RootUpdateSettings::refuse(Problem problem, const QString& text)
{
    mState = Refused;
    mKind = problem;
    mProblem = text;
    mValues.clear();
}

QString RootUpdateSettings::problemInWords() const
{
    // There is no default label, so a compiler can warn when a new kind has no text here; such a
    // kind would fall through to the English log text.
    switch (mKind) {
    case NoProblem: return QString();
    case NotAFile: return tr("súbor nastavení aktualizácií %1 nie je obyčajný súbor").arg(mPath);
    case WrongOwner: return tr("súbor nastavení aktualizácií %1 nepatrí správcovi systému (root)").arg(mPath);
    case Writable:
        return tr("do súboru nastavení aktualizácií %1 môže zapisovať aj niekto iný než správca systému").arg(mPath);
    case FolderUnsafe:
        return tr("do priečinka súboru nastavení aktualizácií %1 môže zapisovať aj niekto iný než správca systému")
                .arg(mPath);
    case TooLarge: return tr("súbor nastavení aktualizácií %1 je príliš veľký").arg(mPath);
    case Unreadable: return tr("súbor nastavení aktualizácií %1 sa nedá čítať").arg(mPath);
    }
    return mProblem;
}
