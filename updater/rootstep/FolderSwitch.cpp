/*
 * Replaces a program folder by a new tree built beside it, so that an interruption leaves either
 * the old or the new version to be found. The order is prepare(), which copies the folder to the
 * staging name, then seal(), flush() and commit(); discard() gives the new tree up. commit() and
 * rollback() first write a record with the identity of the tree they put in place, and recover()
 * compares it with what is on disk to complete or undo a broken run. Methods that return a text
 * return an empty one for success.
 */
#include "FolderSwitch.h"
#include "LogUnit.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

TEV_LOG_UNIT(lcFolderSwitch, "updater.folderswitch")

#ifndef RENAME_EXCHANGE
#define RENAME_EXCHANGE (1 << 1)
#endif

namespace {

QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

QString errorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

bool lstatPath(const QString& path, struct stat* st)
{
    return ::lstat(native(path).constData(), st) == 0;
}

// lstat looks at the name itself, so a link whose target is gone still counts as there, and
// removeTree() can clear such a name too.
bool exists(const QString& path)
{
    struct stat st;
    return lstatPath(path, &st);
}

// "device:inode" of a folder (not following a link), empty when there is none.
QString identity(const QString& path)
{
    // A rename within a file system keeps device and inode, so this pair shows which tree now
    // bears a name. If the record holds "2049:131" for the new tree and the program folder now has
    // "2049:131", the switch took place.
    struct stat st;
    if (!lstatPath(path, &st) || !S_ISDIR(st.st_mode))
        return QString();
    return QStringLiteral("%1:%2").arg(qulonglong(st.st_dev)).arg(qulonglong(st.st_ino));
}

// Swaps the two names in one atomic step, so there is no moment without a program folder. Both
// names must exist and lie on the same file system.
int renameExchange(const QString& a, const QString& b)
{
    return ::renameat2(AT_FDCWD, native(a).constData(), AT_FDCWD, native(b).constData(), RENAME_EXCHANGE);
}

QString renamePath(const QString& from, const QString& to)
{
    if (::rename(native(from).constData(), native(to).constData()) != 0)
        return QStringLiteral("cannot rename %1 to %2: %3").arg(from, to, errorText(errno));
    return QString();
}

bool syncPath(const QString& path, bool folder, int* error)
{
    // O_NOFOLLOW makes a link at the end of the path an error instead of flushing its target. A
    // descriptor opened for reading is enough for fsync on Linux.
    const int fd = ::open(native(path).constData(),
                          O_RDONLY | O_NOFOLLOW | O_CLOEXEC | (folder ? O_DIRECTORY : 0));
    if (fd < 0) {
        *error = errno;
        return false;
    }
    const bool ok = ::fsync(fd) == 0;
    // Taken before close(), which may change errno. *error is written only on failure, so callers
    // read it only after a false.
    if (!ok)
        *error = errno;
    ::close(fd);
    return ok;
}

void copyOwnerAndTimes(int fd, const QString& path, const struct stat& st, bool link)
{
    // Must run after the content is written, since writing would move the modification time again.
    // For files and folders the owner comes before the mode, because a change of owner can clear
    // the set-id bits that fchmod then restores. Only root can give files away, so others skip
    // that step. Failures are ignored: the copy then just keeps other attributes.
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    // A link is handled by its path, with calls that do not follow it, and the return comes before
    // the calls that need fd, which is -1 here.
    if (link) {
        if (::geteuid() == 0)
            (void)::lchown(native(path).constData(), st.st_uid, st.st_gid);
        (void)::utimensat(AT_FDCWD, native(path).constData(), times, AT_SYMLINK_NOFOLLOW);
        return;
    }
    if (::geteuid() == 0)
        (void)::fchown(fd, st.st_uid, st.st_gid);
    (void)::fchmod(fd, st.st_mode & 07777);
    (void)::futimens(fd, times);
}

// Copies one regular file; st is what the caller's lstat found and supplies owner, mode and times.
// The kernel copies the data where it can, otherwise a read and write loop does. A failure leaves
// a partial target behind, which prepare() removes together with the whole staging tree.
QString copyFile(const QString& from, const QString& to, const struct stat& st)
{
    const int in = ::open(native(from).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0)
        return QStringLiteral("cannot read %1: %2").arg(from, errorText(errno));
    // O_EXCL refuses a target that already exists. Mode 0600 keeps the copy to its owner until
    // copyOwnerAndTimes() sets the real mode.
    const int out = ::open(native(to).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0) {
        const int e = errno;
        ::close(in);
        return QStringLiteral("cannot write %1: %2").arg(to, errorText(e));
    }
    QString problem;
    bool plain = false;
    for (;;) {
        if (!plain) {
            // The null offsets make the call use and advance both files' own positions, which is
            // what lets the plain loop take over in the middle of a file. One call copies at most
            // 1 GiB, so a larger file takes several rounds until 0 reports the end.
            const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
            if (n > 0)
                continue;
            if (n == 0)
                break;
            if (errno == EINTR)
                continue;
            // These errors mean that the kernel or the file system cannot copy this way, not that
            // the data is bad. Other errors end the copy.
            if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP) {
                plain = true;  // read and write from where copy_file_range stopped
                continue;
            }
            problem = QStringLiteral("cannot copy %1: %2").arg(from, errorText(errno));
            break;
        }
        char buffer[65536];
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            problem = QStringLiteral("cannot read %1: %2").arg(from, errorText(errno));
            break;
        }
        // write() may take less than it was given: of 65536 bytes it may accept 40000, and the
        // next round then sends the remaining 25536 from that offset.
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out, buffer + done, size_t(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0) {
                problem = QStringLiteral("cannot write %1: %2").arg(to, errorText(errno));
                break;
            }
            done += w;
        }
        // The break above leaves only the write loop, so the read loop needs its own way out.
        if (!problem.isEmpty())
            break;
    }
    if (problem.isEmpty())
        copyOwnerAndTimes(out, to, st, false);
    ::close(in);
    // Some file systems report a failed write only on close, so this result counts too, unless an
    // earlier problem is already kept.
    if (::close(out) != 0 && problem.isEmpty())
        problem = QStringLiteral("cannot write %1: %2").arg(to, errorText(errno));
    return problem;
}

// The entries of a folder, without "." and "..".
QStringList entries(const QString& folder, QString* problem)
{
    // An empty list means an empty folder or a failure; only problem tells them apart. It is left
    // untouched on success, so the caller must pass it in empty.
    QStringList names;
    DIR* dir = ::opendir(native(folder).constData());
    if (!dir) {
        *problem = QStringLiteral("cannot read the folder %1: %2").arg(folder, errorText(errno));
        return names;
    }
    while (const struct dirent* e = ::readdir(dir)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
            continue;
        names << QFile::decodeName(e->d_name);
    }
    ::closedir(dir);
    return names;
}

// Copies the folder from (which exists) to the new folder to, not following links.
QString copyTree(const QString& from, const QString& to)
{
    struct stat st;
    if (!lstatPath(from, &st))
        return QStringLiteral("cannot read %1: %2").arg(from, errorText(errno));
    // mkdir fails when the target exists, so a copy is never mixed into an older tree. With 0700
    // the entries can be added even when the source folder is read-only; its own mode follows at
    // the end.
    if (::mkdir(native(to).constData(), 0700) != 0)
        return QStringLiteral("cannot make the folder %1: %2").arg(to, errorText(errno));
    QString problem;
    const QStringList names = entries(from, &problem);
    if (!problem.isEmpty())
        return problem;
    for (const QString& name : names) {
        const QString source = from + QLatin1Char('/') + name;
        const QString target = to + QLatin1Char('/') + name;
        struct stat entry;
        if (!lstatPath(source, &entry))
            return QStringLiteral("cannot read %1: %2").arg(source, errorText(errno));
        if (S_ISDIR(entry.st_mode)) {
            problem = copyTree(source, target);
        } else if (S_ISREG(entry.st_mode)) {
            problem = copyFile(source, target, entry);
        } else if (S_ISLNK(entry.st_mode)) {
            // readlink adds no terminator and cuts a long target without an error, hence the one
            // byte more than lstat reported. For the target "lib" the buffer has 4 bytes: 3 read
            // is complete, 4 means the link has grown since and is refused.
            QByteArray link(int(entry.st_size) + 1, '\0');
            const ssize_t n = ::readlink(native(source).constData(), link.data(), size_t(link.size()));
            if (n < 0 || n >= link.size())
                return QStringLiteral("cannot read the link %1").arg(source);
            link.truncate(int(n));
            if (::symlink(link.constData(), native(target).constData()) != 0)
                return QStringLiteral("cannot make the link %1: %2").arg(target, errorText(errno));
            copyOwnerAndTimes(-1, target, entry, true);
        } else {
            // Sockets, pipes and devices are no part of a program.
            qCWarning(lcFolderSwitch).noquote() << "Not copied into the new program folder (no file, folder or link):" << source;
        }
        if (!problem.isEmpty())
            return problem;
    }
    // The folder's own mode and times last: its entries are in.
    const int fd = ::open(native(to).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        copyOwnerAndTimes(fd, to, st, false);
        ::close(fd);
    }
    return QString();
}

// Every file and folder of a tree (links left out: their folder holds them).
void collect(const QString& folder, QStringList* files, QStringList* folders, QString* problem)
{
    // A folder is listed before what it holds. lstat below keeps the walk inside the tree, because
    // a link to a folder is not entered.
    folders->append(folder);
    const QStringList names = entries(folder, problem);
    for (const QString& name : names) {
        const QString path = folder + QLatin1Char('/') + name;
        struct stat st;
        if (!lstatPath(path, &st)) {
            *problem = QStringLiteral("cannot read %1: %2").arg(path, errorText(errno));
            return;
        }
        if (S_ISDIR(st.st_mode))
            collect(path, files, folders, problem);
        else if (S_ISREG(st.st_mode))
            files->append(path);
        if (!problem->isEmpty())
            return;
    }
}

// Makes a folder and everything in it writable by its owner, so that it can be deleted.
void makeWritable(const QString& folder)
{
    // The lstat check ends the recursion at files and at links, so nothing outside the tree gets a
    // new mode.
    struct stat st;
    if (!lstatPath(folder, &st) || !S_ISDIR(st.st_mode))
        return;
    // Must come before the entries are read, since listing and entering the folder need these
    // owner rights as well.
    if ((st.st_mode & 0700) != 0700)
        (void)::chmod(native(folder).constData(), (st.st_mode & 07777) | 0700);
    QString ignored;
    for (const QString& name : entries(folder, &ignored))
        makeWritable(folder + QLatin1Char('/') + name);
}

} // namespace

FolderSwitch::FolderSwitch(const QString& folder)
{
    // cleanPath drops a slash at the end, without which "/opt/suite/" would have an empty file
    // name. Here it gives the parent "/opt" and the name "suite".
    const QFileInfo info(QDir::cleanPath(folder));
    mFolder = info.absoluteFilePath();
    mParent = info.absolutePath();
    mName = info.fileName();
}

// In the order in which a full run reports them. "aside" comes only when two renames replace the
// exchange, and "kept" is left out when the replaced tree could not be stored as the previous
// version.
QStringList FolderSwitch::steps()
{
    return {QStringLiteral("copying"),  QStringLiteral("copied"),  QStringLiteral("flushed"),
            QStringLiteral("recorded"), QStringLiteral("aside"),   QStringLiteral("switched"),
            QStringLiteral("kept"),     QStringLiteral("done")};
}

// Builds a hidden name in the parent folder: for /opt/suite and the kind "x" it is /opt/.suite.x.
// Being in the same folder, it can normally be reached by a plain rename.
QString FolderSwitch::sibling(const QString& kind) const
{
    return mParent + QStringLiteral("/.") + mName + QLatin1Char('.') + kind;
}

// The observer is optional. flush() calls this from its worker threads, so an observer must not
// depend on the thread it runs in.
void FolderSwitch::tell(const QString& kind, const QString& what) const
{
    if (mObserver)
        mObserver(kind, what);
}

// A missing or unreadable record gives an empty map, which recover() takes as no run in progress.
// The first "=" splits a line, so "from=a=b" gives the value "a=b"; lines without a key are
// skipped.
QMap<QString, QString> FolderSwitch::readRecord(const QString& path)
{
    QMap<QString, QString> values;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return values;
    const QList<QByteArray> lines = file.read(65536).split('\n');
    for (const QByteArray& line : lines) {
        const int eq = line.indexOf('=');
        if (eq > 0)
            values.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1)));
    }
    return values;
}

QString FolderSwitch::writeRecord(const QMap<QString, QString>& values) const
{
    // Written beside, flushed, and renamed over the record: it is whole or the one before.
    const QString temporary = recordPath() + QStringLiteral(".tmp");
    QByteArray text;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        QString value = it.value();
        // A line break would end the value early and turn its rest into a line of its own when
        // readRecord() reads it back.
        value.replace(QLatin1Char('\n'), QLatin1Char(' '));
        text += it.key().toUtf8() + '=' + value.toUtf8() + '\n';
    }
    const int fd = ::open(native(temporary).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return QStringLiteral("cannot write %1: %2").arg(temporary, errorText(errno));
    // A partial write counts as a failure, and the flush must succeed before the rename below, or
    // a power loss could leave the record's name on incomplete content.
    const bool ok = ::write(fd, text.constData(), size_t(text.size())) == ssize_t(text.size()) && ::fsync(fd) == 0;
    const int e = errno;
    ::close(fd);
    if (!ok)
        return QStringLiteral("cannot write %1: %2").arg(temporary, errorText(e));
    const QString problem = renamePath(temporary, recordPath());
    // The rename itself is an entry in the parent folder and lasts through a power loss only once
    // that folder is flushed.
    return problem.isEmpty() ? syncParent() : problem;
}

QString FolderSwitch::syncParent() const
{
    int error = 0;
    if (!syncPath(mParent, true, &error))
        return QStringLiteral("cannot flush the folder %1: %2").arg(mParent, errorText(error));
    return QString();
}

// A path that does not exist is a success, so callers need not check first.
QString FolderSwitch::removeTree(const QString& path) const
{
    if (!exists(path))
        return QString();
    // Out of its meaningful name at once, then deleted: a half-deleted tree
    // is only ever found as the discard folder.
    QString from = path;
    // The discard name must be free, since a folder cannot be renamed onto one with content. The
    // inner call gets the discard path itself, skips this block and so ends the recursion.
    if (path != discardPath()) {
        const QString problem = removeTree(discardPath());
        if (!problem.isEmpty())
            return problem;
        const QString renamed = renamePath(path, discardPath());
        if (!renamed.isEmpty())
            return renamed;
        from = discardPath();
    }
    struct stat st;
    // A plain file or a link under the name is unlinked as it is; the target of a link stays
    // untouched.
    if (lstatPath(from, &st) && !S_ISDIR(st.st_mode)) {
        if (::unlink(native(from).constData()) != 0)
            return QStringLiteral("cannot remove %1: %2").arg(from, errorText(errno));
        return QString();
    }
    makeWritable(from);
    if (!QDir(from).removeRecursively())
        return QStringLiteral("cannot remove %1").arg(from);
    return QString();
}

// Settles what an interrupted commit() or rollback() left, going by the record and by which trees
// exist. First it clears leftovers, then it makes sure that there is a program folder, then it
// sorts the remaining trees and records the outcome. With nothing left over it changes nothing,
// and rollback() calls it first for that reason.
QString FolderSwitch::recover()
{
    const QMap<QString, QString> record = readRecord(recordPath());
    const QString state = record.value(QStringLiteral("state"));
    const QString wanted = record.value(QStringLiteral("tree"));
    QStringList done;
    QString problem;
    // Notes a finished step or keeps the first problem. Later steps still run after a failure, so
    // as much as possible is put in order.
    auto step = [&](const QString& what, const QString& result) {
        if (result.isEmpty())
            done << what;
        else if (problem.isEmpty())
            problem = result;
    };

    // Goes first because the later calls of removeTree() need the discard name for themselves.
    if (exists(discardPath()))
        step(QStringLiteral("removed a tree left half-deleted"), removeTree(discardPath()));
    if (exists(unpackPath()))
        step(QStringLiteral("removed the unpack folders of an interrupted run"), removeTree(unpackPath()));
    QFile::remove(recordPath() + QStringLiteral(".tmp"));

    const bool switching = state == QLatin1String("switching");
    const bool rollingBack = state == QLatin1String("rolling back");
    if (!exists(mFolder)) {
        // Only a two-rename switch or rollback leaves no folder: the tree it
        // was putting in place goes there when it is the recorded one, else
        // the replaced one goes back.
        if (switching && !wanted.isEmpty() && identity(stagingPath()) == wanted)
            step(QStringLiteral("completed an interrupted switch"), renamePath(stagingPath(), mFolder));
        else if (rollingBack && !wanted.isEmpty() && identity(previousPath()) == wanted)
            step(QStringLiteral("completed an interrupted rollback"), renamePath(previousPath(), mFolder));
        else if (exists(oldPath()))
            step(QStringLiteral("put the replaced tree back"), renamePath(oldPath(), mFolder));
        if (!exists(mFolder))
            return QStringLiteral("the program folder %1 is missing and nothing can take its place").arg(mFolder);
    }
    // Determined only now, because the block above may just have put the recorded tree in place.
    // An empty wanted must not count: a record without a tree proves nothing about the folder.
    const bool switched = !wanted.isEmpty() && identity(mFolder) == wanted;
    if (exists(oldPath())) {
        // The tree a two-rename step replaced: kept after a switch, dropped after a rollback.
        if ((switching || state == QLatin1String("switched")) && switched) {
            // The older version has to go before the next rename, which cannot replace a folder
            // with content.
            step(QStringLiteral("removed the older version"), removeTree(previousPath()));
            step(QStringLiteral("kept the replaced tree as the previous version"), renamePath(oldPath(), previousPath()));
        } else {
            step(QStringLiteral("removed a replaced tree"), removeTree(oldPath()));
        }
    }
    if (exists(stagingPath())) {
        if (switching && switched) {
            // Exchanged: the staging name holds the tree the switch replaced.
            step(QStringLiteral("removed the older version"), removeTree(previousPath()));
            step(QStringLiteral("kept the replaced tree as the previous version"), renamePath(stagingPath(), previousPath()));
        } else {
            step(QStringLiteral("removed an unfinished new tree"), removeTree(stagingPath()));
        }
    }
    // After an exchange the previous name holds the version that the rollback took out, so it is
    // dropped. If the exchange never happened, switched is false and the previous version stays
    // available.
    if (rollingBack && switched && exists(previousPath()))
        step(QStringLiteral("removed the version a rollback replaced"), removeTree(previousPath()));

    // Replaces the state of a running switch by its outcome. If the record says "switching" with
    // tree "2049:131" and the program folder has another identity, the new state is "not
    // switched".
    if (switching || rollingBack) {
        QMap<QString, QString> updated = record;
        if (switching)
            updated.insert(QStringLiteral("state"), switched ? QStringLiteral("switched") : QStringLiteral("not switched"));
        else
            updated.insert(QStringLiteral("state"), switched ? QStringLiteral("rolled back") : QStringLiteral("not rolled back"));
        step(QStringLiteral("recorded the outcome"), writeRecord(updated));
    }
    // Makes the renames and removals above durable. A successful flush adds an empty entry to
    // done, which is taken out again so that the log names only real steps.
    if (!done.isEmpty())
        step(QString(), syncParent());
    done.removeAll(QString());
    if (!done.isEmpty())
        qCWarning(lcFolderSwitch).noquote() << "Program folder" << mFolder << "after an interrupted run:" << done.join(QStringLiteral("; "));
    if (!problem.isEmpty())
        qCWarning(lcFolderSwitch).noquote() << "Program folder" << mFolder << "not recovered:" << problem;
    return problem;
}

// Builds the staging copy that the update then changes, and an empty unpack folder; the program
// folder itself is only read. Leftovers of both names go first, because copyTree() and mkdir
// refuse a name that exists.
QString FolderSwitch::prepare()
{
    tell(QStringLiteral("step"), QStringLiteral("copying"));
    QString problem = removeTree(stagingPath());
    if (problem.isEmpty())
        problem = removeTree(unpackPath());
    if (problem.isEmpty() && !QFileInfo(mFolder).isDir())
        problem = QStringLiteral("%1 is no folder").arg(mFolder);
    if (problem.isEmpty())
        problem = copyTree(mFolder, stagingPath());
    if (problem.isEmpty() && ::mkdir(native(unpackPath()).constData(), 0700) != 0)
        problem = QStringLiteral("cannot make the folder %1: %2").arg(unpackPath(), errorText(errno));
    if (!problem.isEmpty()) {
        qCWarning(lcFolderSwitch).noquote() << "New program folder not prepared:" << problem;
        // Removes whatever was already made. Its own failure is only logged, so the caller gets
        // the first problem.
        discard();
        return problem;
    }
    tell(QStringLiteral("step"), QStringLiteral("copied"));
    return QString();
}

// Gives the whole staging tree to the effective user and group and takes write permission from
// group and others. Belongs before flush(), which then also brings the changed owners and modes to
// disk, and before commit(), after which the tree no longer has the staging name.
QString FolderSwitch::seal()
{
    QStringList files;
    QStringList folders;
    QString problem;
    collect(stagingPath(), &files, &folders, &problem);
    if (!problem.isEmpty())
        return problem;
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    // The links too (collect leaves them out).
    QStringList links;
    // A read error can be ignored here, since collect() has just read the same folders and would
    // have reported it.
    for (const QString& folder : qAsConst(folders)) {
        QString ignored;
        for (const QString& name : entries(folder, &ignored)) {
            struct stat st;
            const QString path = folder + QLatin1Char('/') + name;
            if (lstatPath(path, &st) && S_ISLNK(st.st_mode))
                links << path;
        }
    }
    // Links are changed by path with lchown, which acts on the link and not on its target. They
    // get no mode, as Linux does not use one for them.
    for (const QString& path : qAsConst(links)) {
        struct stat st;
        if (lstatPath(path, &st) && (st.st_uid != uid || st.st_gid != gid)
            && ::lchown(native(path).constData(), uid, gid) != 0)
            return QStringLiteral("cannot give %1 to uid %2: %3").arg(path).arg(uid).arg(errorText(errno));
    }
    for (const QStringList* group : {&files, &folders}) {
        for (const QString& path : *group) {
            // Check and changes go through one descriptor, so they concern the same file even if
            // the name were to change in between.
            const int fd = ::open(native(path).constData(),
                                  O_RDONLY | O_NOFOLLOW | O_CLOEXEC | (group == &folders ? O_DIRECTORY : 0));
            struct stat st;
            if (fd < 0 || ::fstat(fd, &st) != 0) {
                const int e = errno;
                if (fd >= 0)
                    ::close(fd);
                return QStringLiteral("cannot read %1: %2").arg(path, errorText(e));
            }
            QString failed;
            if ((st.st_uid != uid || st.st_gid != gid) && ::fchown(fd, uid, gid) != 0)
                failed = QStringLiteral("cannot give %1 to uid %2: %3").arg(path).arg(uid).arg(errorText(errno));
            // fchown drops set-id bits by itself; the mode is set last either way.
            const mode_t mode = st.st_mode & 0777 & ~mode_t(S_IWGRP | S_IWOTH);
            // From 04775 the mask leaves 0775 and then 0755. Comparing all of 07777 matters: 04755
            // and 0755 differ only in the set-id bit, and that bit has to go as well.
            if (failed.isEmpty() && (st.st_mode & 07777) != mode && ::fchmod(fd, mode) != 0)
                failed = QStringLiteral("cannot set the mode of %1: %2").arg(path, errorText(errno));
            ::close(fd);
            if (!failed.isEmpty())
                return failed;
        }
    }
    return QString();
}

// Brings the whole new tree to disk before commit() may give it the program folder's name;
// otherwise a power loss after the switch could leave files there without their content.
QString FolderSwitch::flush()
{
    QStringList files;
    QStringList folders;
    QString problem;
    collect(stagingPath(), &files, &folders, &problem);
    if (!problem.isEmpty())
        return problem;
    // Files first, then their folders, each group by a few threads at once
    // (the file system commits concurrent flushes together).
    std::mutex lock;
    for (const QStringList* group : {&files, &folders}) {
        const bool folder = group == &folders;
        // Each worker takes the next free index, so every path is handled once however the threads
        // run. A failure does not stop the others; they finish the group.
        std::atomic<int> next(0);
        // hardware_concurrency() may return 0 when the number is not known. The bounds turn 0 into
        // 1, leave 4 as 4 and cut 32 to 8.
        const int workers = qBound(1, int(std::thread::hardware_concurrency()), 8);
        std::vector<std::thread> threads;
        for (int t = 0; t < workers; ++t) {
            threads.emplace_back([&]() {
                for (int i = next++; i < group->size(); i = next++) {
                    int error = 0;
                    const bool ok = syncPath(group->at(i), folder, &error);
                    // Guards problem, of which only the first is kept, and also means that the
                    // observer is never called by two workers at once.
                    std::lock_guard<std::mutex> guard(lock);
                    if (!ok && problem.isEmpty())
                        problem = QStringLiteral("cannot flush %1: %2").arg(group->at(i), errorText(error));
                    if (ok)
                        tell(QStringLiteral("sync"), group->at(i));
                }
            });
        }
        for (std::thread& t : threads)
            t.join();
        // Checked only after the join, when no thread can still write to problem. After a failed
        // file the folders are not flushed at all.
        if (!problem.isEmpty())
            return problem;
    }
    problem = syncParent();
    if (problem.isEmpty()) {
        tell(QStringLiteral("sync"), mParent);
        tell(QStringLiteral("step"), QStringLiteral("flushed"));
    }
    return problem;
}

// Puts the tree named in under the name out; on success the replaced tree ends up under in,
// whichever way was taken. aside is used only by the two renames, as the place where the replaced
// tree waits.
QString FolderSwitch::exchangeOrRename(const QString& in, const QString& out, const QString& aside)
{
    if (mTryExchange && renameExchange(in, out) == 0) {
        mExchanged = true;
        tell(QStringLiteral("step"), QStringLiteral("switched"));
        return QString();
    }
    // With the exchange turned off, EINVAL stands for a file system without it and leads to the
    // two renames.
    const int e = mTryExchange ? errno : EINVAL;
    // Any other error is returned while both names are still as they were.
    if (e != EINVAL && e != ENOSYS && e != EOPNOTSUPP)
        return QStringLiteral("cannot exchange %1 and %2: %3").arg(in, out, errorText(e));
    // The file system has no exchange: two renames, which recover() completes
    // or undoes when a kill comes between them.
    qCWarning(lcFolderSwitch).noquote() << "The file system of" << mParent << "refuses RENAME_EXCHANGE (" + errorText(e)
                                                                              + "): switching by two renames";
    mExchanged = false;
    // The name must be free, or the rename of a folder onto it would fail.
    QString problem = removeTree(aside);
    if (problem.isEmpty())
        problem = renamePath(out, aside);
    if (!problem.isEmpty())
        return problem;
    tell(QStringLiteral("step"), QStringLiteral("aside"));
    problem = renamePath(in, out);
    if (!problem.isEmpty()) {
        // The new tree could not take the name, so the old one goes back to it; without this the
        // program folder would be missing until recover() runs.
        renamePath(aside, out);
        return problem;
    }
    tell(QStringLiteral("step"), QStringLiteral("switched"));
    // Both names as the exchange leaves them: the replaced tree under "in".
    return renamePath(aside, in);
}

// Needs the staging tree, finished and flushed. The record goes to disk before a name changes,
// since recover() can recognise the new tree only by the identity stored in it. from and to are
// the version texts that a later rollback() reports, in reverse.
QString FolderSwitch::commit(const QString& from, const QString& to)
{
    const QString tree = identity(stagingPath());
    if (tree.isEmpty())
        return QStringLiteral("no new tree at %1").arg(stagingPath());
    QMap<QString, QString> record{{QStringLiteral("state"), QStringLiteral("switching")},
                                  {QStringLiteral("tree"), tree},
                                  {QStringLiteral("from"), from},
                                  {QStringLiteral("to"), to},
                                  {QStringLiteral("time"), QDateTime::currentDateTimeUtc().toString(Qt::ISODate)}};
    QString problem = writeRecord(record);
    if (!problem.isEmpty())
        return problem;
    tell(QStringLiteral("step"), QStringLiteral("recorded"));
    problem = exchangeOrRename(stagingPath(), mFolder, oldPath());
    if (!problem.isEmpty()) {
        record.insert(QStringLiteral("state"), QStringLiteral("not switched"));
        writeRecord(record);
        return problem;
    }
    // Switched; what follows only tidies up (and recover() does it when a kill comes first).
    syncParent();
    // The older version makes room first; then the replaced tree moves from the staging name to
    // the previous one, where rollback() looks for it.
    problem = removeTree(previousPath());
    if (problem.isEmpty())
        problem = renamePath(stagingPath(), previousPath());
    if (problem.isEmpty())
        tell(QStringLiteral("step"), QStringLiteral("kept"));
    removeTree(unpackPath());
    record.insert(QStringLiteral("state"), QStringLiteral("switched"));
    const QString recorded = writeRecord(record);
    tell(QStringLiteral("step"), QStringLiteral("done"));
    qCDebug(lcFolderSwitch).noquote() << "Program folder" << mFolder << "switched to the new tree"
                                      << (mExchanged ? "(one exchange)" : "(two renames)");
    // Trouble in tidying up is only logged and the result is still a success, because the new
    // version is already in place.
    if (!problem.isEmpty() || !recorded.isEmpty())
        qCWarning(lcFolderSwitch).noquote() << "After the switch of" << mFolder << ":" << (problem.isEmpty() ? recorded : problem);
    return QString();
}

// Tries both folders even when the first cannot be removed. Folders that do not exist count as
// removed, so it can be called at any point of prepare().
void FolderSwitch::discard()
{
    const QString a = removeTree(stagingPath());
    const QString b = removeTree(unpackPath());
    if (!a.isEmpty() || !b.isEmpty())
        qCWarning(lcFolderSwitch).noquote() << "New program folder not removed:" << (a.isEmpty() ? b : a);
}

// Exchanges the program folder with the previous version and then deletes the version taken out,
// so a second call finds no previous version until another switch has kept one.
QString FolderSwitch::rollback(QString* report)
{
    QString problem = recover();
    if (!problem.isEmpty())
        return problem;
    // Read after recover(), which may itself have just stored or removed the previous version.
    const QString tree = identity(previousPath());
    if (tree.isEmpty())
        return QStringLiteral("there is no previous version of %1").arg(mFolder);
    const QMap<QString, QString> last = readRecord(recordPath());
    // The version in place is the one the last switch put there, unless that switch was undone.
    const bool lastSwitched = last.value(QStringLiteral("state")) == QLatin1String("switched");
    const QString current = lastSwitched ? last.value(QStringLiteral("to")) : QString();
    const QString previous = lastSwitched ? last.value(QStringLiteral("from")) : QString();
    // The tree recorded is now the previous version. With this state recover() checks whether that
    // one reached the program folder.
    QMap<QString, QString> record{{QStringLiteral("state"), QStringLiteral("rolling back")},
                                  {QStringLiteral("tree"), tree},
                                  {QStringLiteral("from"), current},
                                  {QStringLiteral("to"), previous},
                                  {QStringLiteral("time"), QDateTime::currentDateTime().toString(Qt::ISODate)}};
    problem = writeRecord(record);
    if (!problem.isEmpty())
        return problem;
    problem = exchangeOrRename(previousPath(), mFolder, oldPath());
    if (!problem.isEmpty()) {
        record.insert(QStringLiteral("state"), QStringLiteral("not rolled back"));
        writeRecord(record);
        return problem;
    }
    syncParent();
    // The version that was replaced goes: no more than one old version, and never the failed one.
    const QString removed = removeTree(previousPath());
    record.insert(QStringLiteral("state"), QStringLiteral("rolled back"));
    writeRecord(record);
    // The rollback already stands, so a version that could not be deleted is only logged.
    if (!removed.isEmpty())
        qCWarning(lcFolderSwitch).noquote() << "After the rollback of" << mFolder << ":" << removed;
    // After a switch from 2.4.6 to 2.4.7 this reads "2.4.7 -> 2.4.6". When the last record is not
    // that of a finished switch, both sides become "?".
    const QString text = QStringLiteral("%1 -> %2")
                                 .arg(current.isEmpty() ? QStringLiteral("?") : current,
                                      previous.isEmpty() ? QStringLiteral("?") : previous);
    if (report)
        *report = text;
    qCWarning(lcFolderSwitch).noquote() << "Program folder" << mFolder << "rolled back to its previous version:" << text
                                        << (mExchanged ? "(one exchange)" : "(two renames)");
    return QString();
}
