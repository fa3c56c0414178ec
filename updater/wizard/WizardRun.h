#ifndef WIZARDRUN_H
#define WIZARDRUN_H

#include "DownloadItem.h"
#include "UpdateItem.h"
#include "UpdaterDescription.h"
#include "UpdaterTiming.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

// The state of one update run: what it was started with, where the step
// machine is, what was listed, downloaded and applied, and how the service
// and the user's taps stand. WizardSteps owns one and its steps read and
// write it; a test puts a run at a point by setting it and reads its outcome
// from it.
struct WizardRun
{
    // How the run reaches outside it, set before WizardSteps::init(): the
    // length of its pauses (tests shorten them), how the program ends
    // (WizardSteps sets the application's exit), how an address is opened
    // (the desktop's URL opener), who watches the steps of the program
    // folder's switch (see FolderSwitch::setObserver and
    // FolderSwitch::setExchange), and the administrator's update settings
    // file with, besides root, the owner it may have (empty: the fixed one;
    // tests: a file of their own user).
    UpdaterTiming timing;
    std::function<void(int)> quit;
    std::function<bool(const QUrl&)> openUrl;
    std::function<void(const QString&, const QString&)> switchObserver;
    bool switchByExchange = true;
    QString rootSettingsPath;
    uint rootOwner = 0;

    // What the run was started with: the arguments, the install folder, the
    // options of the description, the update service and its limits.
    QStringList arguments;
    QString installDir;
    UpdaterDescription::Options options{false, true, true, false, true, true, QStringLiteral("OZR"),
                                        QStringLiteral("OZR.exe")};
    QString user;
    QString token;
    QString serviceUrl;
    QString downloadBase;
    bool requireSha256 = false;
    int transferTimeoutMs = 60000;
    int unpackLimitMs = 300000;
    QString switchCommand;         // set: the system switches the program folder
    QString stagingDir;
    QString resultFile;
    QString descriptionProblem;    // why the update description was not taken
    QString downloadFolder;        // this run's own download folder

    // The updates: those still asked for, the one being listed (its versions
    // and module), and those whose lists were taken, as asked for.
    QList<UpdateItem> pendingUpdates;
    UpdateItem currentUpdate;
    QString fromVersion;
    QString toVersion;
    QString module;
    bool versionIds = false;
    QList<UpdateItem> listedUpdates;

    // The step the machine is at (while a step's call runs: the next one).
    quint16 updateStep = 0;

    // The packages listed and their downloads (by the downloader's job), and
    // the downloader's last failure: code and text.
    QList<DownloadItem> downloads;
    QMap<int, int> jobIndex;
    quint16 finishedCount = 0;
    quint16 failedCount = 0;
    int lastTransferError = 0;
    QString lastTransferText;
    QList<int> lastTransferSsl;

    // The process check, the service and the apply.
    quint8 processChecks = 0;
    QStringList blocking;          // the last process check's blocking programs, with their paths
    quint8 stopRounds = 0;
    bool serviceWasRunning = false;
    bool serviceFailed = false;    // the service did not start again
    bool anythingUnpacked = false;
    bool allApplied = false;
    QString applyProblem;          // why the last apply step failed (at its end: the page's text)
    QStringList doneLines;         // what was done, one line per update

    // The user's part: the step "try again" runs (-1: none offered), the
    // service step after an apply's failure running, and what was tapped
    // while the failure was shown.
    int retryStep = -1;
    bool failurePassage = false;
    enum AfterFailure { AfterNothing, AfterDone, AfterRetry };
    AfterFailure afterFailure = AfterNothing;

    // The run ended.
    bool finished = false;
};

#endif // WIZARDRUN_H
