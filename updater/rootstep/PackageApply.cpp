/*
 * Takes packages through listing check, preparation, unpacking, moving and switching, with
 * Unpacker handling the archives and FolderSwitch the folders. The public steps must be called in
 * that order, as each leaves what a later one needs: checkListings() fills mListings, which
 * unpacked files are compared with, and unpacking fills mUnpacked, which moveIntoTree() works
 * through. report() sets mFailed, which is not cleared again, so every step after a failure
 * returns false without touching the folders.
 */
#include "PackageApply.h"
#include "LogUnit.h"

#include <QDebug>

TEV_LOG_UNIT(lcPackage, "updater.package")

PackageApply::PackageApply(const QString& sevenZip, FolderSwitch* folderSwitch, const QList<Package>& packages,
                           int unpackLimitMs)
    : mSevenZip(sevenZip)
    , mSwitch(folderSwitch)
    , mPackages(packages)
    , mUnpackLimitMs(unpackLimitMs)
{
}

// The flag is set before the handler is called and without regard to it, so a failure counts even
// when no handler is set.
void PackageApply::report(const Problem& problem)
{
    mFailed = true;
    if (mProblem)
        mProblem(problem);
}

bool PackageApply::checkListings()
{
    // Every package's listing is checked before anything is unpacked: one
    // refused package stops them all.
    const Unpacker lister(mSevenZip, mSwitch->folder(), mUnpackLimitMs);
    // With three packages and the second refused, keep-going still checks the third; otherwise the
    // loop ends after the second. The result is false both ways.
    for (int i = 0; i < mPackages.size() && (mKeepGoing || !mFailed); ++i) {
        QList<Unpacker::Entry> entries;
        const QString problem = lister.check(mPackages.at(i).path, &entries);
        if (!problem.isEmpty())
            report(Problem{Problem::Refused, i, problem, 0, QString()});
        // Added for a refused package too, so that the index in mListings stays the package's
        // index.
        mListings << entries;
        if (mProgress)
            mProgress(0);
    }
    return !mFailed;
}

bool PackageApply::prepare()
{
    if (mFailed)
        return false;
    const QString problem = mSwitch->prepare();
    // Index -1 says that the problem belongs to no single package.
    if (!problem.isEmpty())
        report(Problem{Problem::Prepare, -1, problem, 0, QString()});
    return !mFailed;
}

bool PackageApply::unpack()
{
    if (mFailed)
        return false;
    // With keep-going every package is unpacked and checked even after one failed.
    for (int i = 0; i < mPackages.size() && (mKeepGoing || !mFailed); ++i) {
        if (mStarting)
            mStarting(i);
        // The result is not needed here: a failure has already set mFailed through report(), and
        // the loop reads that. The note and the progress call follow for a failed package as well.
        unpackOne(i);
        mSwitch->note(QStringLiteral("unpacked %1").arg(i + 1));
        if (mProgress)
            mProgress(i + 1);
    }
    return !mFailed;
}

bool PackageApply::unpackOne(int index)
{
    const Unpacker lister(mSevenZip, mSwitch->folder(), mUnpackLimitMs);
    // One folder per package, named by its index, so that equal file names in two packages do not
    // mix before they are checked.
    const QString folder = mSwitch->unpackPath() + QLatin1Char('/') + QString::number(index);
    const ProcessRunner::Result r = lister.extract(mPackages.at(index).path, folder);
    if (!r.started) {
        report(Problem{Problem::NotStarted, index, QString(), 0, QString()});
        return false;
    }
    // Must come before the exit code is looked at, which means nothing for a process that did not
    // end by itself.
    if (!r.finished) {
        report(Problem{Problem::Killed, index, QString(), 0, QString()});
        return false;
    }
    if (mVerbose && !r.out.isEmpty())
        qCDebug(lcPackage) << "OUT:\n" << QString::fromLocal8Bit(r.out);
    if (mVerbose && !r.err.isEmpty())
        qCWarning(lcPackage) << "ERROR: " << QString::fromLocal8Bit(r.err);
    // Anything on the error stream counts as failure, even with exit code 0.
    if (r.crashed || r.exitCode != 0 || !r.err.isEmpty()) {
        // 7-Zip's own first line of complaint.
        const QString said = QString::fromLocal8Bit(r.err).trimmed().section(QLatin1Char('\n'), 0, 0).trimmed();
        report(Problem{Problem::Unpack, index, QString(), r.exitCode, said});
        return false;
    }
    // Needs the entry checkListings() made for this index, so unpacking without that step would
    // read past the list.
    const QString problem = Unpacker::checkUnpacked(folder, mListings.at(index));
    if (!problem.isEmpty()) {
        report(Problem{Problem::Refused, index, problem, 0, QString()});
        return false;
    }
    // Reached only by a package that passed every check. moveIntoTree() runs only if none failed,
    // so positions in mUnpacked then equal package indexes.
    mUnpacked << folder;
    return true;
}

bool PackageApply::moveIntoTree()
{
    if (mFailed)
        return false;
    // Package after package into the new tree: a package that needs a folder
    // where the tree (or an earlier package) has a file, or the other way
    // round, stops the update before the program folder changes.
    const Unpacker into(mSevenZip, mSwitch->stagingPath(), mUnpackLimitMs);
    // Stops at the first conflict whatever mKeepGoing says, unlike the two loops before.
    for (int i = 0; !mFailed && i < mUnpacked.size(); ++i) {
        const QString problem = into.moveIntoPlace(mUnpacked.at(i));
        if (!problem.isEmpty())
            report(Problem{Problem::Conflict, i, problem, 0, QString()});
        else
            mSwitch->note(QStringLiteral("moved %1").arg(i + 1));
    }
    return !mFailed;
}

bool PackageApply::finish(const QString& from, const QString& to, bool seal)
{
    if (mFailed)
        return false;
    // seal() changes owners and modes, so it comes before flush() to have them flushed too, and
    // commit() switches only a flushed tree. The first error text skips the rest and is reported
    // once, as Save.
    QString problem = seal ? mSwitch->seal() : QString();
    if (problem.isEmpty())
        problem = mSwitch->flush();
    if (problem.isEmpty())
        problem = mSwitch->commit(from, to);
    if (!problem.isEmpty())
        report(Problem{Problem::Save, -1, problem, 0, QString()});
    return !mFailed;
}
