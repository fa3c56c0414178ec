/*
 * Checks a 7-Zip listing, compares an unpacked folder with it and moves that folder's content into
 * the target folder. Control is meant to pass from check() to extract(), then checkUnpacked() with
 * the entries check() filled in, then moveIntoPlace(). That order is the caller's to keep: no
 * method starts the next one or remembers that an earlier one passed. The checks and the move
 * answer with a text, where empty means success.
 */
#include "Unpacker.h"

#include "ProgramNames.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>

#include <cstdio>

QString Unpacker::findSevenZip(const QString& installDir)
{
    const QString local = installDir + QLatin1Char('/') + programFileName(QStringLiteral("7za.exe"));
    const QFileInfo info(local);
    if (info.isFile() && info.isExecutable())
        return local;
    return QStandardPaths::findExecutable(programFileName(QStringLiteral("7za.exe")));
}

Unpacker::Unpacker(const QString& sevenZip, const QString& targetDir, int limitMs, int startLimitMs)
    : mSevenZip(sevenZip)
    , mTargetDir(targetDir)
    , mLimitMs(limitMs)
    , mStartLimitMs(startLimitMs)
{
}

// Works as a small state machine: lines are skipped up to the dashes, then each "Path" line opens
// an entry and the "key = value" lines after it fill in that last entry. The caller's list is
// written only when the whole listing passes, so a refusal leaves it untouched.
QString Unpacker::checkListing(const QByteArray& listing, QList<Entry>* entries)
{
    const QStringList lines = QString::fromUtf8(listing).split(QLatin1Char('\n'));
    bool inEntries = false;
    QList<Entry> listed;
    // Also catches "C:file", which starts with no slash yet does not stay under the folder.
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:"));
    // A Unix mode that begins with "l", as in "A_ lrwxrwxrwx": the l and nine mode letters must
    // stand as a word of their own.
    static const QRegularExpression linkMode(QStringLiteral("(^|\\s)l[rwxsStT-]{9}(\\s|$)"));
    for (QString line : lines) {
        line.remove(QLatin1Char('\r'));
        if (!inEntries) {
            // The block before the dashes describes the archive itself. It has a "Path" line too,
            // often absolute, which would get a good package refused.
            if (line.startsWith(QLatin1String("----------")))
                inEntries = true;
            continue;
        }
        // Splits at the first " = ", so "Path = a = b.txt" keeps "a = b.txt" as its value.
        const int eq = line.indexOf(QLatin1String(" = "));
        if (eq <= 0)
            continue;
        const QString key = line.left(eq);
        const QString value = line.mid(eq + 3);
        if (key == QLatin1String("Path")) {
            if (value.startsWith(QLatin1Char('/')) || value.startsWith(QLatin1Char('\\')) || drive.match(value).hasMatch())
                return QStringLiteral("absolute path: %1").arg(value);
            // Both slashes separate, so "a\..\b" is refused on every platform; whole parts are
            // compared, so "a..b" passes.
            const QStringList parts = value.split(QRegularExpression(QStringLiteral("[/\\\\]")));
            if (parts.contains(QStringLiteral("..")))
                return QStringLiteral("path leaves the folder: %1").arg(value);
            Entry entry;
            entry.path = value;
            listed << entry;
        } else if ((key == QLatin1String("Symbolic Link") || key == QLatin1String("Hard Link")
                    || key == QLatin1String("Link"))
                   && !value.trimmed().isEmpty()) {
            return QStringLiteral("link entry: %1").arg(value);
        } else if (key == QLatin1String("Attributes") && linkMode.match(value).hasMatch()) {
            return QStringLiteral("link entry (%1)").arg(value);
        } else if (!listed.isEmpty()) {
            // "Folder = +" (zip and others) or a "D" among the attribute letters (7z).
            if (key == QLatin1String("Folder"))
                listed.last().folder = listed.last().folder || value == QLatin1String("+");
            else if (key == QLatin1String("Attributes"))
                listed.last().folder = listed.last().folder || value.section(QLatin1Char(' '), 0, 0).contains(QLatin1Char('D'));
            else if (key == QLatin1String("Size")) {
                // A size that is empty or no number becomes -1, and checkUnpacked() then leaves
                // the size of that file out of its comparison.
                bool ok = false;
                const qint64 size = value.toLongLong(&ok);
                listed.last().size = ok ? size : -1;
            }
        }
    }
    // Tells output that is no listing from an archive without entries: the latter has the dashes
    // and passes with an empty list.
    if (!inEntries)
        return QStringLiteral("no listing");
    if (entries)
        *entries = listed;
    return QString();
}

QString Unpacker::check(const QString& package, QList<Entry>* entries) const
{
    const ProcessRunner::Result list = ProcessRunner::run(
            mSevenZip, {QStringLiteral("l"), QStringLiteral("-slt"), QStringLiteral("-bd"), QStringLiteral("--"), package},
            mStartLimitMs, mLimitMs);
    // Any text on the error channel refuses the package, even with exit code 0.
    if (!list.ok() || !list.err.trimmed().isEmpty())
        return QStringLiteral("archive listing failed (exit code %1)%2")
                .arg(list.exitCode)
                .arg(list.finished ? QString() : QStringLiteral(", not finished in time"));
    return checkListing(list.out, entries);
}

ProcessRunner::Result Unpacker::extract(const QString& package, const QString& folder) const
{
    // "-y" answers 7-Zip's questions, as nobody is there to do it, and "--" keeps a package name
    // that starts with "-" from being read as an option.
    return ProcessRunner::run(mSevenZip,
                              {QStringLiteral("x"), QStringLiteral("-bd"), QStringLiteral("-y"),
                               QStringLiteral("-o") + (folder.isEmpty() ? mTargetDir : folder), QStringLiteral("--"),
                               package},
                              mStartLimitMs, mLimitMs);
}

// Compares in both directions: the walk over the disk finds extra files, links and wrong sizes,
// and the loop over the listing finds what is missing.
QString Unpacker::checkUnpacked(const QString& folder, const QList<Entry>& entries)
{
    // The last entry of a path is the one left on disk.
    QHash<QString, Entry> expected;
    // Brings listed paths into the form relativeFilePath() gives: "./a//b.txt" becomes "a/b.txt".
    for (const Entry& e : entries)
        expected.insert(QDir::cleanPath(e.path), e);
    const QDir root(folder);
    QSet<QString> found;
    // Without Hidden and System the walk would pass over dot files, broken links and special
    // files, and they would go unreported.
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        const QString path = root.relativeFilePath(info.filePath());
        // Must come before isDir(), which follows links: a link to a folder would otherwise pass
        // as a folder.
        if (info.isSymLink())
            return QStringLiteral("link unpacked: %1").arg(path);
        if (info.isDir()) {
            // Folders come listed or as the way to a listed file.
            continue;
        }
        const auto e = expected.constFind(path);
        if (e == expected.cend() || e->folder)
            return QStringLiteral("not in the listing: %1").arg(path);
        if (!info.isFile())
            return QStringLiteral("not a plain file: %1").arg(path);
        if (e->size >= 0 && info.size() != e->size)
            return QStringLiteral("size mismatch: %1 (%2 bytes, listed %3)").arg(path).arg(info.size()).arg(e->size);
        found.insert(path);
    }
    for (auto e = expected.cbegin(); e != expected.cend(); ++e) {
        // The walk records files only, so a listed folder is looked up on the disk itself.
        if (e->folder ? !QFileInfo(root.filePath(e.key())).isDir() : !found.contains(e.key()))
            return QStringLiteral("not unpacked: %1").arg(e.key());
    }
    return QString();
}

// Works in three steps: collect the relative paths, look for conflicts, then make folders and move
// files. A failure in the last step returns at once, and files moved before it stay in the target.
QString Unpacker::moveIntoPlace(const QString& folder) const
{
    const QDir source(folder);
    const QDir target(mTargetDir);
    QStringList folders;
    QStringList files;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QString path = source.relativeFilePath(it.filePath());
        (it.fileInfo().isDir() ? folders : files) << path;
    }
    // Everything in the way first: nothing moves when something would fail.
    for (const QString& path : qAsConst(folders)) {
        const QFileInfo there(target.filePath(path));
        // exists() follows links and is false for a dangling one, hence the extra isSymLink(). A
        // link to an existing folder counts as a folder here.
        if ((there.exists() || there.isSymLink()) && !there.isDir())
            return QStringLiteral("a file is where a folder goes: %1").arg(path);
    }
    for (const QString& path : qAsConst(files)) {
        const QFileInfo there(target.filePath(path));
        // A link to a folder is not in the way, since a rename replaces the link and not the
        // folder behind it.
        if (there.isDir() && !there.isSymLink())
            return QStringLiteral("a folder is where a file goes: %1").arg(path);
    }
    for (const QString& path : qAsConst(folders)) {
        // mkpath() makes missing parents and succeeds when the folder is there already, so the
        // order of the list does not matter.
        if (!target.mkpath(path))
            return QStringLiteral("cannot make the folder %1").arg(path);
    }
    for (const QString& path : qAsConst(files)) {
        const QString from = source.filePath(path);
        const QString to = target.filePath(path);
        // A rename replaces the file in place at once (a program running from
        // it keeps its old copy); where it cannot replace, the old one goes first.
        if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
            continue;
        // QFile::rename() refuses an existing target, so the old file has to be gone before it is
        // called.
        QFile::remove(to);
        if (!QFile::rename(from, to))
            return QStringLiteral("cannot move %1 into place").arg(path);
    }
    return QString();
}
