#ifndef PACKAGEAPPLY_H
#define PACKAGEAPPLY_H

#include "FolderSwitch.h"
#include "Unpacker.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// Builds the new program folder from a set of packages and switches it in:
// every package's listing is checked, the new tree is prepared beside the
// program folder (a copy of it, FolderSwitch), each package is unpacked into
// a folder of its own and checked against its listing, its files move into
// the new tree, the tree is (optionally) sealed, flushed and switched in one
// step. Until that step the program folder is not touched at all; after a
// problem the caller discards the new tree.
//
// Shared by the wizard's own switch (Window, in the GUI thread, events kept
// running through the progress call) and the system's step (StagedApply).
// Each phase reports its problems through the problem call, in the caller's
// words; the caller owns this object and the FolderSwitch it works on.
class PackageApply
{
public:
    struct Package
    {
        QString path;   // the package file
        QString name;   // its name in the log and on the page
    };
    struct Problem
    {
        enum Kind {
            Refused,      // listing or unpacked tree refused (detail: the unpacker's reason)
            Prepare,      // the new tree could not be made (detail)
            NotStarted,   // 7-Zip did not start
            Killed,       // 7-Zip ran out of time
            Unpack,       // 7-Zip failed (exitCode, said: its first line of complaint)
            Conflict,     // a package does not fit the tree (detail)
            Save          // sealing, flushing or switching failed (detail)
        };
        Kind kind = Refused;
        int index = -1;   // the package, -1: none
        QString detail;
        int exitCode = 0;
        QString said;
    };

    PackageApply(const QString& sevenZip, FolderSwitch* folderSwitch, const QList<Package>& packages, int unpackLimitMs);

    // Called for every problem, in the order found.
    void setProblemHandler(std::function<void(const Problem&)> handler) { mProblem = std::move(handler); }
    // Called after each listing (0) and each unpacked package (how many so far).
    void setProgress(std::function<void(int)> progress) { mProgress = std::move(progress); }
    // Called before each package is unpacked (its index).
    void setStarting(std::function<void(int)> starting) { mStarting = std::move(starting); }
    // Keep going after a problem in a phase, so that the log names every problem at once.
    void setKeepGoing(bool keepGoing) { mKeepGoing = keepGoing; }
    // 7-Zip's output goes to the log.
    void setVerbose(bool verbose) { mVerbose = verbose; }

    // The phases, in order; each returns false once a problem was reported
    // (in this phase or an earlier one) and then does nothing more.
    bool checkListings();
    bool prepare();
    bool unpack();
    bool moveIntoTree();
    // Seals (when asked), flushes and switches the new tree in.
    bool finish(const QString& from, const QString& to, bool seal);

    bool failed() const { return mFailed; }

private:
    void report(const Problem& problem);
    bool unpackOne(int index);

    QString mSevenZip;
    FolderSwitch* mSwitch;
    QList<Package> mPackages;
    int mUnpackLimitMs;
    QList<QList<Unpacker::Entry>> mListings;
    QStringList mUnpacked;
    bool mFailed = false;
    bool mKeepGoing = false;
    bool mVerbose = false;
    std::function<void(const Problem&)> mProblem;
    std::function<void(int)> mProgress;
    std::function<void(int)> mStarting;
};

#endif // PACKAGEAPPLY_H
