#ifndef DOWNLOADFOLDER_H
#define DOWNLOADFOLDER_H

#include <QString>

// The wizard's download folder ("<temp>/tev-updater-XXXXXX", one per run) and
// what a killed run leaves of it. Static helpers, called by the wizard
// (Window) in the GUI thread at its start; nothing here is owned.
class DownloadFolder
{
public:
    // The name every run's download folder starts with.
    static QString prefix();

    // Locks the download folder of this run for as long as the run lives:
    // the descriptor to close at its end, -1 when it is held already.
    static int lock(const QString& folder);

    // Ends a copy of this program that a run forked to start a helper program
    // (7-Zip) and that was killed before it let the copy go on: the copy
    // waits for the word on an eventfd, which never comes, and holds the
    // run's files (the download folder's lock among them). Such a copy runs
    // this very program, is alone in its process (one thread, its parent
    // gone), and waits while holding an eventfd and the lock of a download
    // folder. True when one was ended.
    static bool endBlockedCopies();

    // Removes the download folders of runs that were killed: this user's, no
    // run holds their lock (or, without a lock, they are older than an hour);
    // own is this run's. ended: a blocked copy was just ended, so a lock may
    // take a moment to come free.
    static void removeStale(const QString& own, bool ended);
};

#endif // DOWNLOADFOLDER_H
