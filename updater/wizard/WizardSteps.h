#ifndef WIZARDSTEPS_H
#define WIZARDSTEPS_H

#include "ServerSetup.h"
#include "UpdaterDescription.h"
#include "UpdaterTiming.h"
#include "WizardRun.h"

#include <QNetworkProxy>
#include <QObject>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>
#include <QVector>

#include <functional>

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
// table in `steps`), and says what the page shows through its properties;
// the dialog (Window) binds its widgets to them and hands the taps in. Runs in the GUI
// thread, with or without a dialog. Its start-up, texts and end are in
// WizardSteps.cpp, its steps in WizardStepsRun.cpp.
class WizardSteps : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString status READ status NOTIFY statusChanged)
    Q_PROPERTY(QString versionText READ versionText NOTIFY versionTextChanged)
    Q_PROPERTY(bool versionShown READ versionShown NOTIFY versionShownChanged)
    Q_PROPERTY(QString title READ title NOTIFY namesChanged)
    Q_PROPERTY(QString listTitle READ listTitle NOTIFY namesChanged)
    Q_PROPERTY(QString doneText READ doneText NOTIFY doneTextChanged)
    Q_PROPERTY(QString updatesText READ updatesText NOTIFY updatesTextChanged)
    Q_PROPERTY(bool updatesListShown READ updatesListShown NOTIFY updatesListShownChanged)
    Q_PROPERTY(QString runText READ runText NOTIFY runTextChanged)
    Q_PROPERTY(bool runChecked READ runChecked WRITE setRunChecked NOTIFY runCheckedChanged)
    Q_PROPERTY(Page page READ page NOTIFY pageChanged)
    Q_PROPERTY(QString nextText READ nextText NOTIFY nextTextChanged)
    Q_PROPERTY(bool nextEnabled READ nextEnabled NOTIFY nextEnabledChanged)
    Q_PROPERTY(bool doneEnabled READ doneEnabled NOTIFY doneEnabledChanged)
    Q_PROPERTY(bool supportEnabled READ supportEnabled NOTIFY supportEnabledChanged)
    Q_PROPERTY(bool autoRunShown READ autoRunShown NOTIFY autoRunShownChanged)
public:
    // The page shown, and the picture beside a step's caption.
    enum Page { UpdatePage, DonePage };
    Q_ENUM(Page)
    enum Icon { NoIcon, Working, Succeeded, Failed };
    Q_ENUM(Icon)
    // The step captions and their pictures, 1 to 6 from the top: list,
    // download, process check, service stop, apply, service start.
    static constexpr int Rows = 6;
    // Exit codes besides 0 (every package applied) and 5 (invalid range).
    enum ExitCode { ExitIncomplete = 2 };

    explicit WizardSteps(QObject* parent = nullptr);
    ~WizardSteps() override;

    // Prepares the run from the program's arguments and folder.
    void init(const QStringList& arguments, const QString& programDir);
    bool parseJSONFile(const QString& path);

    UpdaterTiming timing;
    // How the program ends (default: the application's exit) and how an
    // address is opened (default: the desktop's URL opener).
    void setQuitHandler(std::function<void(int)> quit) { mQuit = std::move(quit); }
    void setUrlOpener(std::function<bool(const QUrl&)> opener) { mOpenUrl = std::move(opener); }
    // Watches the steps of the program folder's switch (see FolderSwitch::setObserver
    // and FolderSwitch::setExchange).
    void setSwitchObserver(std::function<void(const QString&, const QString&)> observer, bool exchange = true)
    {
        mSwitchObserver = std::move(observer);
        mSwitchByExchange = exchange;
    }
    // The administrator's update settings file and, besides root, the owner
    // it may have (tests: their own user). Before init().
    void setRootSettings(const QString& path, uint trustedOwner)
    {
        mRootSettingsPath = path;
        mRootOwner = trustedOwner;
    }

    // What the page shows.
    QString status() const { return mStatus; }
    bool stepStarted() const { return mStepStarted; }
    QString versionText() const { return mVersionText; }
    bool versionShown() const { return mVersionShown; }
    QString title() const { return mTitle; }
    QString listTitle() const { return mListTitle; }
    QString doneText() const { return mDoneText; }
    QString updatesText() const { return mUpdatesText; }
    bool updatesListShown() const { return mUpdatesListShown; }
    QString runText() const { return mRunText; }
    bool runChecked() const { return mRunChecked; }
    Page page() const { return mPage; }
    QString nextText() const { return mNextText; }
    bool nextEnabled() const { return mNextEnabled; }
    bool doneEnabled() const { return mDoneEnabled; }
    bool supportEnabled() const { return mSupportEnabled; }
    bool autoRunShown() const { return mAutoRunShown; }
    Icon stepIcon(int row) const { return mIcons.value(row, NoIcon); }
    bool captionEnabled(int row) const { return mCaptions.value(row, false); }

    // The run's state: the steps' own, and a test's way to put the run at a
    // point and to read where it got.
    WizardRun& run() { return mRun; }
    const WizardRun& run() const { return mRun; }
    bool showsWindow() const { return mRun.options.gui || !mRun.options.autoRun; }
    QTranslator* translator() const { return mTranslator; }

    // The texts again, in the language now installed.
    void retranslate();
    // The first page's text until a step or the module's names write it (the dialog's form has it).
    void setReadyText(const QString& text);
    // What the page shows, as a step says it.
    void setStatus(const QString& text);
    void setStepIcon(int row, int icon);
    void enableStepCaptions();
    // The program ends with code (once).
    void quit(int code);

public slots:
    // The taps on Continue (or Try again), Done, Support and the run box.
    // While an apply's failure is on the page, a tap on Continue or Done is
    // taken at once and done once the service step has run.
    void next();
    void done();
    void support();
    void setRunChecked(bool checked);

    // The steps' calls (the table in `steps`), and the answers they wait for;
    // gotoNextStep goes on to the step the machine is at (the automatic
    // start, and Continue when no failure waits).
    void gotoNextStep();
    void doRuxApiGet();
    void upsGetResponse(QVariantMap info, QVariantMap data);
    void startDownloader();
    void downloadFinished(int jobID, int errCode);
    void checkRunningProcesses();
    void applyUpdates();
    void stopZHL();
    void startZHL();

signals:
    void statusChanged(const QString& text);
    void versionTextChanged(const QString& text);
    void versionShownChanged(bool shown);
    void namesChanged();
    void doneTextChanged(const QString& text);
    void updatesTextChanged(const QString& text);
    void updatesListShownChanged(bool shown);
    void runTextChanged(const QString& text);
    void runCheckedChanged(bool checked);
    void pageChanged(WizardSteps::Page page);
    void nextTextChanged(const QString& text);
    void nextEnabledChanged(bool enabled);
    void doneEnabledChanged(bool enabled);
    void supportEnabledChanged(bool enabled);
    void autoRunShownChanged(bool shown);
    void stepIconChanged(int row, WizardSteps::Icon icon);
    void captionsChanged();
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

    // The setters of what the page shows (each says when it changed).
    void setVersionText(const QString& text);
    void setVersionShown(bool shown);
    void setDoneText(const QString& text);
    void setRunText(const QString& text);
    void setPage(Page page);
    void setNextText(const QString& text);
    void setNextEnabled(bool enabled);
    void setDoneEnabled(bool enabled);
    void setSupportEnabled(bool enabled);
    // A text in the dialog's translation context.
    static QString windowTr(const char* source);

    // What the page shows.
    QString mStatus;
    QString mVersionText;
    bool mVersionShown = true;
    QString mTitle;
    QString mListTitle;
    QString mDoneText;
    QString mUpdatesText;
    bool mUpdatesListShown = true;
    QString mRunText;
    bool mRunChecked = true;
    Page mPage = UpdatePage;
    QString mNextText;
    bool mNextEnabled = true;
    bool mDoneEnabled = false;
    bool mSupportEnabled = true;
    bool mAutoRunShown = false;
    QVector<Icon> mIcons = QVector<Icon>(Rows + 1, NoIcon);   // by row, 1 to Rows
    QVector<bool> mCaptions = QVector<bool>(Rows + 1, false);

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
    bool mStepStarted = false;     // a step wrote the status text
    QTimer* mFailureWait = nullptr; // running: an apply failure is shown before the service step
    std::function<void(int)> mQuit;
    std::function<bool(const QUrl&)> mOpenUrl;
    std::function<void(const QString&, const QString&)> mSwitchObserver;
    bool mSwitchByExchange = true;
    QString mRootSettingsPath;     // the administrator's settings file (empty: the fixed one)
    uint mRootOwner = 0;
    UpdaterSettings* mSettings = nullptr;  // from init() on
};

#endif // WIZARDSTEPS_H
