/*
 * Runs 7-Zip as a child process to prove, vet and unpack one package. check() runs two commands in
 * order, an integrity test and then a technical listing, and hands the listing to checkListing(),
 * which returns the first reason to refuse it. extract() does not call check() itself, so the
 * caller must do that first and go on only when it returned an empty string.
 */
#include "Unpacker.h"

#include "ProgramNames.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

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

QString Unpacker::checkListing(const QByteArray& listing)
{
    // Output before the dashed line describes the archive itself and has a "Path = " line of its
    // own. Reading it as an entry would refuse a package that was named by an absolute path.
    const QStringList lines = QString::fromUtf8(listing).split(QLatin1Char('\n'));
    bool inEntries = false;
    int entries = 0;
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:"));
    static const QRegularExpression linkMode(QStringLiteral("(^|\\s)l[rwxsStT-]{9}(\\s|$)"));
    for (QString line : lines) {
        line.remove(QLatin1Char('\r'));
        if (!inEntries) {
            if (line.startsWith(QLatin1String("----------")))
                inEntries = true;
            continue;
        }
        // "Path = bin/a.so" gives eq 4, key "Path" and a value from position 7. Lines without a
        // key are skipped.
        const int eq = line.indexOf(QLatin1String(" = "));
        if (eq <= 0)
            continue;
        const QString key = line.left(eq);
        const QString value = line.mid(eq + 3);
        if (key == QLatin1String("Path")) {
            ++entries;
            if (value.startsWith(QLatin1Char('/')) || value.startsWith(QLatin1Char('\\')) || drive.match(value).hasMatch())
                return QStringLiteral("absolute path: %1").arg(value);
            // Whole components are compared, so "a/../b" is refused while "a..b" passes.
            const QStringList parts = value.split(QRegularExpression(QStringLiteral("[/\\\\]")));
            if (parts.contains(QStringLiteral("..")))
                return QStringLiteral("path leaves the folder: %1").arg(value);
        } else if ((key == QLatin1String("Symbolic Link") || key == QLatin1String("Hard Link")
                    || key == QLatin1String("Link"))
                   && !value.trimmed().isEmpty()) {
            // A link could lead a later entry outside the target, so one with a non-empty target
            // refuses the package.
            return QStringLiteral("link entry: %1").arg(value);
        } else if (key == QLatin1String("Attributes") && linkMode.match(value).hasMatch()) {
            return QStringLiteral("link entry (%1)").arg(value);
        }
    }
    if (!inEntries)
        return QStringLiteral("no listing");
    Q_UNUSED(entries)
    return QString();
}

QString Unpacker::check(const QString& package) const
{
    const ProcessRunner::Result test =
            ProcessRunner::run(mSevenZip, {QStringLiteral("t"), QStringLiteral("-bd"), QStringLiteral("--"), package},
                               mStartLimitMs, mLimitMs);
    // Text on the error stream fails the test even when the exit code is fine.
    if (!test.ok() || !test.err.trimmed().isEmpty())
        return QStringLiteral("archive test failed (exit code %1)%2")
                .arg(test.exitCode)
                .arg(test.finished ? QString() : QStringLiteral(", not finished in time"));
    const ProcessRunner::Result list = ProcessRunner::run(
            mSevenZip, {QStringLiteral("l"), QStringLiteral("-slt"), QStringLiteral("-bd"), QStringLiteral("--"), package},
            mStartLimitMs, mLimitMs);
    if (!list.ok())
        return QStringLiteral("archive listing failed (exit code %1)").arg(list.exitCode);
    return checkListing(list.out);
}

ProcessRunner::Result Unpacker::extract(const QString& package) const
{
    // "-o" and the folder form one argument. "--" ends the switches, so a package name that starts
    // with a dash stays a file name.
    return ProcessRunner::run(mSevenZip,
                              {QStringLiteral("x"), QStringLiteral("-bd"), QStringLiteral("-y"),
                               QStringLiteral("-o") + mTargetDir, QStringLiteral("--"), package},
                              mStartLimitMs, mLimitMs);
}
