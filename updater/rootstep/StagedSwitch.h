#ifndef STAGEDSWITCH_H
#define STAGEDSWITCH_H

#include "UpdateItem.h"

#include <QCoreApplication>
#include <QList>
#include <QString>
#include <QStringList>

// The wizard's side of an update whose program folder only the system may
// change: the packages are downloaded into the staging folder, the request
// "request.json" names the updates and the staged files, and the switch
// command (for example "systemctl start tev-update.service", an argument
// list split at white space, run without a shell) asks the system's update
// step ("updater --apply-staged") to check them and switch. Its outcome is
// read back from the result file, which must answer this very request.
class StagedSwitch
{
    Q_DECLARE_TR_FUNCTIONS(StagedSwitch)
public:
    struct Outcome
    {
        bool switched = false;
        QString logged;  // for the log (English)
        QString shown;   // for the page
        QString from;
        QString to;
    };

    StagedSwitch(const QString& stagingDir, const QString& command, const QString& resultFile, int limitMs);

    QString stagingDir() const { return mStagingDir; }
    // Makes the staging folder (owner-only) when there is none, and removes
    // what an earlier update left in it. Empty on success, else why not.
    QString prepare() const;
    // Writes the request, runs the switch command, reads the result.
    Outcome run(const QList<UpdateItem>& updates, const QStringList& packages);
    // Removes the staged packages and the request (nothing else: a folder
    // set wrongly to one that holds other files keeps them).
    void clear() const;

private:
    QStringList ownFiles() const;
    // The system step's result code in the page's words.
    static QString causeInWords(const QString& code);

    QString mStagingDir;
    QStringList mCommand;
    QString mResultFile;
    int mLimitMs;
};

#endif // STAGEDSWITCH_H
