/*
 * Drives one PackageApply over the downloaded packages and turns what goes wrong into a log line
 * and a translated sentence for the page. run() connects the callbacks, has the listings checked,
 * looks for programs still running from the folder, and only then prepares, unpacks, moves and
 * switches. The first step that returns false ends the chain, and the prepared tree is thrown
 * away. The steps hand their reasons to the problem handler: failed() words them, and fail() logs
 * each and keeps the first for problem().
 */
#include "InPlaceApply.h"

#include "DownloadItem.h"
#include "FailureWords.h"
#include "LogUnit.h"
#include "SuitePrograms.h"

#include <QDebug>
#include <QFileInfo>

TEV_LOG_UNIT(lcInPlace, "updater.inplace")

InPlaceApply::InPlaceApply(const QString& installDir, int unpackLimitMs)
    : mInstallDir(installDir)
    , mUnpackLimitMs(unpackLimitMs)
{
}

// Only stores both values: they reach a FolderSwitch when run() makes its own, so they must be set
// before run().
void InPlaceApply::setSwitchObserver(FolderSwitch::Observer observer, bool exchange)
{
    mObserver = std::move(observer);
    mExchange = exchange;
}

bool InPlaceApply::run(const QString& sevenZip, const QList<DownloadItem>& downloads, const QString& from, const QString& to)
{
    // The new program folder is prepared in full beside the one in use, and
    // one atomic step puts it in place (PackageApply); until that step the
    // program folder is not touched at all.
    FolderSwitch folderSwitch(mInstallDir);
    folderSwitch.setObserver(mObserver);
    folderSwitch.setExchange(mExchange);
    // Built in the order of downloads, so that one index fits both lists in the callbacks below.
    // The callbacks hold references to them, and both outlive steps.
    QList<PackageApply::Package> packages;
    for (const DownloadItem& item : qAsConst(downloads))
        packages << PackageApply::Package{item.path, QFileInfo(item.path).fileName()};
    PackageApply steps(sevenZip, &folderSwitch, packages, mUnpackLimitMs);
    steps.setKeepGoing(true);
    steps.setVerbose(true);
    // The reason a package or the switch failed: in the log now, on the page at the end.
    steps.setProblemHandler([this, &packages](const PackageApply::Problem& p) {
        // Problems of the whole tree (Prepare, Save) come with index -1, which at() must not be
        // given.
        failed(p, p.index >= 0 ? packages.at(p.index).name : QString());
    });
    steps.setStarting([&packages, &downloads](int i) {
        qCDebug(lcInPlace) << "processing file:" << packages.at(i).name << "(vid:" << downloads.at(i).vid << ")";
    });
    steps.setProgress(mProgress);
    bool ready = steps.checkListings();
    if (ready) {
        // A program that runs from the folder (a server of the suite, whose
        // data may lie there) would go on writing into the replaced tree.
        const QStringList inUse = SuitePrograms::runningFrom(mInstallDir);
        // Calls fail() directly, as this refusal does not come from PackageApply. steps knows
        // nothing of it, so ready has to carry it to the chain below.
        if (!inUse.isEmpty())
            fail(QStringLiteral("Update not applied, programs run from %1: %2").arg(mInstallDir, inUse.join(QStringLiteral(", "))),
                 tr("Z priečinka programu ešte bežia programy: %1").arg(inUse.join(QStringLiteral(", "))));
        ready = inUse.isEmpty();
    }
    // The order is fixed, and && stops at the first failure. The false leaves out seal(), so
    // owners and modes in the new tree are not changed before the switch.
    if (ready && steps.prepare() && steps.unpack() && steps.moveIntoTree() && steps.finish(from, to, false))
        return true;
    folderSwitch.discard();
    return false;
}

void InPlaceApply::fail(const QString& logged, const QString& shown)
{
    qCWarning(lcInPlace).noquote() << logged;
    // The first problem wins: with two refused packages the log gets both warnings, the page the
    // first one.
    if (mProblem.isEmpty())
        mProblem = shown;
}

void InPlaceApply::failed(const PackageApply::Problem& p, const QString& name)
{
    switch (p.kind) {
    case PackageApply::Problem::Refused:
        fail(QStringLiteral("Package refused: %1 - %2").arg(name, p.detail),
             tr("Balík %1 bol odmietnutý: %2").arg(name, FailureWords::problemInWords(p.detail)));
        break;
    case PackageApply::Problem::Prepare:
        fail(QStringLiteral("Update not applied: %1").arg(p.detail),
             tr("Nový priečinok programu sa nedá pripraviť: %1").arg(p.detail));
        break;
    case PackageApply::Problem::NotStarted:
        fail(QStringLiteral("Unzipper not started: %1").arg(name), tr("Správca balíkov sa nedá spustiť."));
        break;
    case PackageApply::Problem::Killed:
        // Whole seconds, at least 1: a limit of 90500 ms is shown as 90, one of 500 ms as 1
        // instead of 0.
        fail(QStringLiteral("Unzipper killed after %1 ms: %2").arg(mUnpackLimitMs).arg(name),
             tr("Rozbaľovanie balíka %1 neskončilo do %2 s.").arg(name).arg(qMax(1, mUnpackLimitMs / 1000)));
        break;
    case PackageApply::Problem::Unpack:
        // said is empty when 7-Zip wrote no complaint; the exit code is then all there is to show.
        fail(QStringLiteral("Unzipper exit code: %1 (%2)").arg(p.exitCode).arg(name),
             p.said.isEmpty() ? tr("Balík %1 sa nedá rozbaliť (7-Zip skončil s kódom %2).").arg(name).arg(p.exitCode)
                                   : tr("Balík %1 sa nedá rozbaliť: %2").arg(name, p.said));
        break;
    case PackageApply::Problem::Conflict:
        fail(QStringLiteral("Update not applied, %1 conflicts: %2").arg(name, p.detail),
             tr("Balík %1 sa nezhoduje s priečinkom programu: %2").arg(name, FailureWords::problemInWords(p.detail)));
        break;
    case PackageApply::Problem::Save:
        fail(QStringLiteral("Update not applied: %1").arg(p.detail),
             tr("Nový priečinok programu sa nedá uložiť: %1").arg(p.detail));
        break;
    }
}
