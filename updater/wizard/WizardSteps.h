#ifndef WIZARDSTEPS_H
#define WIZARDSTEPS_H

#include "ServerSetup.h"
#include "UpdaterDescription.h"
#include "WizardPage.h"
#include "WizardRun.h"

#include <QNetworkProxy>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

class Downloader;
class QTemporaryDir;
class QTimer;
class QTranslator;
class RUXAPI;
class UpdaterSettings;

// The update wizard's steps: asks the update web service for the packages of
// each requested update, downloads them, makes sure the suite's programs are
// not running, stops the suite's HTTP service, builds the new program folder
// from the packages and switches it in (itself, InPlaceApply, or through the
// system's step, StagedSwitch), starts the service again and reports every
// step. It owns the run's state (WizardRun) and the order of its steps (the
// table in `steps`), and writes what the page shows into its page model
// (WizardPage); the dialog (Window) binds its widgets to that and hands the
// taps in. Runs in the GUI thread, with or without a dialog. Its start-up,
// texts and end are in WizardSteps.cpp, its steps in WizardStepsRun.cpp.
class WizardSteps : public QObject
{
    Q_OBJECT
public:
    // Exit codes besides 0 (every package applied) and 5 (invalid range).
    enum ExitCode { ExitIncomplete = 2 };
    // The steps of a run, in the machine's order (the table in `steps`).
    enum StepId : quint16 { ListStep, DownloadStep, CheckStep, StopStep, ApplyStep, StartStep, EndStep };

    explicit WizardSteps(QObject* parent = nullptr);
    ~WizardSteps() override;

    // Prepares the run from the program's arguments and folder.
    void init(const QStringList& arguments, const QString& programDir);

    // What the page shows.
    WizardPage* page() const { return mPage; }
    // The run's state: the steps' own, and a test's way to set the run up
    // before init(), to put it at a point and to read where it got.
    WizardRun& run() { return mRun; }
    const WizardRun& run() const { return mRun; }
    bool showsWindow() const { return mRun.options.gui || !mRun.options.autoRun; }

    // The texts again, in the language now installed.
    void retranslate();
    // The program ends with code (once).
    void quit(int code);
    // The work of step at once: without the wait before it and the picture
    // and text the machine shows first, with the run where it stands (a
    // test puts it there through run()); what follows comes as the step has it.
    void runStep(StepId step);

public slots:
    // The taps on Continue (or Try again), Done and Support. Continue goes
    // on to the step the machine is at. While an apply's failure is on the
    // page, a tap on Continue or Done is taken at once and done once the
    // service step has run.
    void next();
    void done();
    void support();

signals:
    // A translation was installed: the texts change with the language.
    void translationInstalled();
    // Done ended the run well (before ending).
    void accepted();
    // The run ends: nothing is shown any more.
    void ending();

private:
    // One step of a run: the step the machine is at while it runs, the option
    // that turns it on (nullptr: always; off: passed by, at once or after a
    // short break), its picture's row and status text, what it does first, and
    // the call that does the work after delayMs. A step whose next is itself
    // is the last: its call runs at once.
    struct Step
    {
        quint16 next;
        bool UpdaterDescription::Options::*enabled;
        int iconRow;
        const char* status;
        void (WizardSteps::*enter)();
        void (WizardSteps::*run)();
        int delayMs;
        bool skipAtOnce;
    };
    static const Step steps[];
    // The steps' calls (the table in `steps`), and the answers they wait for;
    // gotoNextStep goes on to the step the machine is at (the automatic
    // start, Continue when no failure waits, and each step's end).
    void gotoNextStep();
    void doRuxApiGet();
    void upsGetResponse(QVariantMap info, QVariantMap data);
    void startDownloader();
    void downloadFinished(int jobID, int errCode);
    void checkRunningProcesses();
    void applyUpdates();
    void stopZHL();
    void startZHL();
    // Calls call after specifiedMs (as timing scales it).
    void after(int specifiedMs, void (WizardSteps::*call)());
    void beginList();
    // The service did not stop or start: the page asks the user to do it (request) and to go on.
    void askForHand(const QString& request);
    void showEnd();
    void applyInPlace(const QString& sevenZip);
    void checkRunningProcesses_checkCount();

    // The suite's HTTP service's name.
    static QString serviceName();
    static QString cleanSlashes(const QString& path);

    // The parts of init(), in order.
    void findFolders(const QString& programDir);
    bool parseJSONFile(const QString& path);
    void openSettings();
    void loadTranslation();
    void readServiceSettings();
    void configureServer();
    void readVersionArguments(const QStringList& arguments);
    void readDescription(const QString& path);
    void prepareFirstPage();
    void createTransfers();
    void checkServiceFolder();
    void processNextUpdate();

    // The module's names on the page, and the first page's text until a step writes it.
    void setGuiNames();
    void applyNames();
    void setUpdatesLabel();
    // A line added to the page shown: what the user asked for did not happen.
    void showNotice(const QString& text);
    void checkDownloadsDone();
    void completeDownload(int index, int errCode);
    QString verifyPackage(const DownloadItem& item) const;
    void failAndQuit(int specifiedMs);
    // A list that does not lead beyond the installed version from its first
    // version on is no update: true when it refused it (the page and the log
    // say why).
    bool refuseLowerVersion(const QList<DownloadItem>& listed);
    // The apply step when the system switches the program folder (update/switchCommand).
    void applyStaged();
    bool startRunProgram();
    QString runProgramPath() const;
    void pause(int specifiedMs);
    // The update description or the arguments cannot be used: the first page says why.
    void refuseUpdate(const QString& reason);
    // Interactive mode: Continue becomes "try again" and runs step from scratch.
    void offerRetry(quint16 step);
    // The apply failed and the page says why: Done and Try again are live
    // and stay so until one is tapped. The service step still comes first,
    // after the given wait or at the tap, and what was tapped is done at its end.
    void applyFailed(int specifiedMs);
    void passFailure();
    // The failure is on the page and its service step has not ended yet.
    bool failurePending() const;
    // A tap on Done or Try again while the failure is on the page.
    void takeTapOnFailure(int tapped);
    QVariant setting(const QString& key, const QVariant& defaultValue) const;

    // The status text as a step says it (after an apply's failure under
    // the failure), and the captions of the steps this run takes.
    void setStatus(const QString& text);
    void enableStepCaptions();
    // A text in the dialog's translation context.
    static QString windowTr(const char* source);

    // What the page shows.
    WizardPage* mPage = nullptr;

    // The run.
    WizardRun mRun;
    RUXAPI* mRuxApi = nullptr;
    Downloader* mDownloader = nullptr;
    QTemporaryDir* mTempDir = nullptr;
    int mDownloadLock = -1;        // held while this run's download folder lives
    QNetworkProxy mProxy;
    ServerSetup* mServerSetup = nullptr;
    ServerSetup::Options mServerOptions;  // programs and limits of the server set-up, from the settings
    QTranslator* mTranslator = nullptr;
    QTimer* mFailureWait = nullptr; // running: an apply failure is shown before the service step
    UpdaterSettings* mSettings = nullptr;  // from init() on
};

#endif // WIZARDSTEPS_H
