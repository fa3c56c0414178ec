/*
 * Finds running programs by taking one snapshot of the process list and comparing the start of
 * each executable path with a wanted path. Paths are brought to forward slashes first, so the
 * wanted paths must use them too. The check before an update ignores letter case, while the folder
 * search respects it.
 */
#include "SuitePrograms.h"

#include "LogUnit.h"
#include "ProcessList.h"
#include "ProgramNames.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>

TEV_LOG_UNIT(lcPrograms, "updater.programs")

SuitePrograms::Found SuitePrograms::find(const QString& runPath, const QString& title, const QString& installDir)
{
    Found found;
    QList<ProcessList::Entry> entries;
    // The names stay empty here as well, so a caller must test listed before it reads an empty
    // list as "nothing runs".
    if (!ProcessList::instance()->list(&entries)) {
        qCWarning(lcPrograms) << "'ExecutablePath' not found!";
        found.listed = false;
        return found;
    }
    const qint64 self = QCoreApplication::applicationPid();
    auto blocks = [&](const QString& target) {
        // Every string starts with the empty string, so without this test an empty target would
        // match the first other process.
        if (target.isEmpty())
            return false;
        const QString t = target.toLower();
        for (const ProcessList::Entry& e : qAsConst(entries)) {
            if (e.pid == self)
                continue;
            if (QDir::fromNativeSeparators(e.path).toLower().startsWith(t))
                return true;
        }
        return false;
    };
    if (runPath.isEmpty()) {
        qCDebug(lcPrograms) << "exePath: (none, check skipped)";
    } else {
        qCDebug(lcPrograms) << "exePath:" << runPath;
        if (blocks(runPath)) {
            found.names << title;
            found.detailed << title + QStringLiteral(" (") + runPath + QLatin1Char(')');
        }
    }
    const QString launcher = installDir + QLatin1Char('/') + programFileName(QStringLiteral("launcher.exe"));
    qCDebug(lcPrograms) << "exePath:" << launcher;
    if (blocks(launcher)) {
        found.names << QStringLiteral("ZORVANDEK Launcher");
        found.detailed << QStringLiteral("ZORVANDEK Launcher (") + launcher + QLatin1Char(')');
    }
    return found;
}

QStringList SuitePrograms::runningFrom(const QString& folder)
{
    QStringList found;
    QList<ProcessList::Entry> entries;
    // An unreadable process list gives the same empty result as a folder from which nothing runs.
    if (!ProcessList::instance()->list(&entries))
        return found;
    const qint64 self = QCoreApplication::applicationPid();
    // The added slash keeps neighbours out: "/opt/a" becomes "/opt/a/", which "/opt/ab/x" does not
    // start with.
    const QString prefix = folder + QLatin1Char('/');
    for (const ProcessList::Entry& e : qAsConst(entries)) {
        if (e.pid != self && QDir::fromNativeSeparators(e.path).startsWith(prefix))
            found << QStringLiteral("%1 (%2)").arg(e.path).arg(e.pid);
    }
    return found;
}
