/*
 * Creates a folder path and limits its folders to their owner. makeOwnFolder normalises path and
 * top, makes top with mkpath, then walks down the remaining parts, making each missing one and
 * passing each to narrow. Without a usable top, an absolute path is made whole and only its last
 * folder is narrowed, while a relative path is walked from its first part.
 */
#include "OwnFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {
void narrow(const QString& folder)
{
#ifdef Q_OS_UNIX
    const QByteArray name = QFile::encodeName(folder);
    struct stat info;
    // lstat looks at the entry itself, so a symbolic link fails S_ISDIR and its target keeps its
    // mode.
    if (::lstat(name.constData(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid()
            && (info.st_mode & 07777) != 0700)
        ::chmod(name.constData(), 0700);
#else
    Q_UNUSED(folder)
#endif
}
} // namespace

bool makeOwnFolder(const QString& path, const QString& top)
{
    const QString clean = QDir::cleanPath(path);
    QString start = top.isEmpty() ? QString() : QDir::cleanPath(top);
    // The slash keeps /data/foto2 from counting as below /data/foto.
    if (!start.isEmpty() && clean != start && !clean.startsWith(start + QLatin1Char('/')))
        start.clear();
    // The folders from top down, top included; every missing one is made.
    QString folder;
    QStringList below;
    if (!start.isEmpty()) {
        folder = start;
        if (!QFileInfo(start).isDir() && !QDir().mkpath(start))
            return false;
        narrow(start);
        below = clean.mid(start.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    } else if (QDir::isAbsolutePath(clean)) {
        // No top: only what is made here is narrowed.
        if (!QFileInfo(clean).isDir() && !QDir().mkpath(clean))
            return false;
        narrow(clean);
        return QFileInfo(clean).isDir();
    } else {
        below = clean.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    }
    for (const QString& part : qAsConst(below)) {
        folder = folder.isEmpty() ? part : folder + QLatin1Char('/') + part;
        if (!QFileInfo(folder).isDir()) {
#ifdef Q_OS_UNIX
            ::mkdir(QFile::encodeName(folder).constData(), 0700);
#else
            QDir().mkdir(folder);
#endif
        }
        narrow(folder);
    }
    return QFileInfo(clean).isDir();
}
