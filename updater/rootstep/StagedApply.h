#ifndef STAGEDAPPLY_H
#define STAGEDAPPLY_H

#include "PackageApply.h"
#include "UpdateItem.h"

#include <QByteArray>
#include <QJsonValue>
#include <QVariantMap>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class RootStepLock;

// The last step of an update, run by the system (as root) for the terminal's
// user, who cannot write the program folder: "updater --apply-staged".
//
// The wizard, running as the terminal's user, downloaded the packages into
// the staging folder and wrote "request.json" there: the updates asked for
// and the file names of the staged packages. Nothing of that is taken on
// trust. This step
//  - reads its settings only from the administrator's file (RootUpdateSettings);
//  - holds the folder's lock (RootStepLock) for its whole run, completes or
//    undoes what an interrupted step left, and only then reads the installed
//    version from the folder's own version file (InstalledVersion);
//  - reads the request (bounded, strict JSON, plain file names only) and
//    refuses another module than the terminal's and one that goes backwards;
//  - asks the configured update service itself for the list of packages of
//    each update (the same query the wizard makes) and refuses a package
//    that is not in it, a list entry without a size or a SHA-256, and a list
//    that does not lead strictly beyond the installed version (whatever the
//    request's versions or ids say: the list's own versions count);
//  - takes an update only when it starts where the folder stands: its list,
//    asked by ids or by versions, is the service's list by versions from the
//    installed version (or where the update before it ended) to the last
//    version it reaches, no version left out, and the request's from, fromId,
//    to and toId all agree with it ("base" otherwise);
//  - copies each staged package (no link, a regular file of the listed size)
//    into a folder of its own that only it can write, and checks the copy's
//    SHA-256 against the list;
//  - unpacks and checks the packages, builds the new tree beside the program
//    folder (FolderSwitch), makes it its own (owner and group of this process,
//    no write bits for group and others, no set-id bits), flushes it and
//    switches; the replaced tree stays as the one previous version. The new
//    tree's version file holds the version the list reached, and the
//    switch's record names the versions as the folder and the list give them.
// The program folder does not change unless the switch happens. The outcome
// goes into the result file and the log.
class StagedApply : public QObject
{
    Q_OBJECT
public:
    enum ExitCode { Switched = 0, Failed = 2, Refused = 5 };

    static QString defaultStagingDir();   // "/var/lib/tev/update"
    static QString defaultResultFile();   // "/var/lib/tev-update/result.json"
    static QString requestFileName();     // "request.json"
    // The one module whose folder this step switches: "TEV".
    static QString moduleTitle();
    // A name the staging folder may hold: letters, digits, ".", "_" and "-",
    // not starting with a dot (so never "." or ".." and never a path).
    static bool isPlainFileName(const QString& name);

    // folder: the program folder; settingsPath: the administrator's settings
    // file; trustedOwner: besides root, the user that may own it (this
    // process's own user when it is not root).
    StagedApply(const QString& folder, const QString& settingsPath, uint trustedOwner, QObject* parent = nullptr);

    // Runs the whole step, writes the result file, and returns the exit code.
    int run();

private:
    struct Package
    {
        QString name;      // the staged file's name
        QString ver;
        uint vid = 0;
        qint64 size = -1;
        QByteArray sha256;
        QString copy;      // the checked private copy
    };
    struct Outcome
    {
        int code = Switched;
        QString kind;      // a word for the wizard: settings, busy, installed, request, module, downgrade, base,
                           // list, unlisted, unchecked, staged, size, sha256, package, conflict, disturbed, switch
        QString reason;    // for the log
    };
    // A version as a list of the service names it.
    struct Listed
    {
        QString ver;
        uint vid = 0;
    };

    Outcome step();
    Outcome takeFolder(RootStepLock* lock, int waitMs);
    Outcome readRequest(int stagingFd);
    Outcome readPackages(const QJsonValue& packages);
    Outcome matchStaged() const;
    Outcome checkChain(const UpdateItem& update, const QString& start, int first);
    Outcome askList(const QString& sw, const QString& range, QVariantList* list) const;
    Outcome askVersions(const QString& sw, const QString& range, QList<Listed>* versions) const;
    Outcome fetchList(const UpdateItem& update, const QString& downloadBase, QString* floor);
    Outcome readListEntry(const QVariantMap& entry, const QString& where, const QString& downloadBase, const QString& floor,
                          Package* package) const;
    Outcome copyPackage(int stagingFd, Package* package, const QString& folder);
    Outcome apply(int unpackLimitMs);
    Outcome outcomeOf(const PackageApply::Problem& problem, int unpackLimitMs) const;
    void writeResult(const Outcome& outcome);

    QString mFolder;
    QString mSettingsPath;
    uint mTrustedOwner = 0;
    QString mServiceUrl;
    int mTimeoutMs = 60000;
    QString mResultPath;
    QString mRequestId;
    QList<UpdateItem> mUpdates;
    QStringList mStaged;   // names the request gives
    QList<Package> mPackages;  // in the service's order
    QString mInstalled;  // the folder's version file, read under the lock after recovery
    QString mReached;    // the version the service's list leads to
    QString mFrom;
    QString mTo;
    QString mUser;
    QString mToken;
};

#endif // STAGEDAPPLY_H
