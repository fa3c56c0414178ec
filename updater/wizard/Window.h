#ifndef WINDOW_H
#define WINDOW_H

#include "DownloadItem.h"
#include "PackageApply.h"
#include "ServerSetup.h"
#include "UpdaterDescription.h"
#include "UpdateItem.h"
#include "UpdaterTiming.h"
#include "WindowForm.h"

#include <QDialog>
#include <QList>
#include <QMap>
#include <QNetworkProxy>
#include <QPixmap>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <functional>

class Downloader;
class QLabel;
class QMovie;
class QSettings;
class QTimer;
class QTemporaryDir;
class QTranslator;
class RUXAPI;
class RootUpdateSettings;
class UpdaterSettings;
class WindowForm;

// The update wizard: asks the update web service for the packages of each
// requested update, downloads them, makes sure the suite's programs are not
// running, stops the suite's HTTP service, builds the new program folder
// from the packages and switches it in (itself, PackageApply, or through the
// system's step, StagedSwitch), starts the service again and reports every
// step. Runs in the GUI thread; main() owns it. Its start-up, page and end
// are in Window.cpp, its steps (the table in `steps`) in WindowSteps.cpp.
class Window : public QDialog
{
    Q_OBJECT
public:
    explicit Window(QWidget* parent = nullptr);
    ~Window() override;

    // Prepares the wizard from the program's arguments and folder.
    void init();
    void init(const QStringList& arguments, const QString& programDir);

    bool parseJSONFile(QString path);

    // "X" and Escape: nothing is deleted or started, and the program ends.
    void reject() override;

    // True when the option GUI is on or auto is off (the window is shown).
    bool showsWindow() const { return optGUI || !optAuto; }
    // The description's and the words' helpers (UpdaterDescription), by their old names.
    static bool descriptionRunsHeadless(const QString& path) { return UpdaterDescription::descriptionRunsHeadless(path); }
    static QString moduleTitle(const QString& word) { return UpdaterDescription::moduleTitle(word); }
    static bool isPlainToken(const QString& text) { return UpdaterDescription::isPlainToken(text); }
    static bool versionLess(const QString& a, const QString& b) { return UpdaterDescription::versionLess(a, b); }
    static QString packageFileName(int index, const QUrl& url) { return UpdaterDescription::packageFileName(index, url); }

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

    // Exit codes besides 0 (every package applied) and 5 (invalid range).
    enum ExitCode { ExitIncomplete = 2 };

protected:
    void changeEvent(QEvent* event) override;

private slots:
    void gotoNextStep();
    void doRuxApiGet();
    void upsGetResponse(QVariantMap info, QVariantMap data);
    void startDownloader();
    void downloadFinished(int jobID, int errCode);
    void checkRunningProcesses();
    void checkRunningProcesses_checkCount();
    void applyUpdates();
    void stopZHL();
    void startZHL();
    void on_butSupport_clicked();
    void on_butDone_clicked();
    void processNextUpdate();
    void setGuiNames();

private:
    friend class TestUpdaterWizard;
    friend class TestUpdaterDescription;
    friend class WindowFuzz;

    // One step of a run: the step the machine is at while it runs, the option
    // that turns it on (nullptr: always; off: passed by, at once or after a
    // short break), its icon and status text, what it does first, and the
    // call that does the work after delayMs. A step whose next is itself is
    // the last: its call runs at once.
    struct Step
    {
        quint16 next;
        bool Window::*enabled;
        QLabel* WindowForm::*icon;
        const char* status;
        void (Window::*enter)();
        void (Window::*run)();
        int delayMs;
        bool skipAtOnce;
    };
    static const Step steps[];
    // Calls call after specifiedMs (as timing scales it).
    void after(int specifiedMs, void (Window::*call)());
    void beginList();
    // The service did not stop or start: the page asks the user to do it (request) and to go on.
    void askForHand(const QString& request);
    void showEnd();
    void applyInPlace(const QString& sevenZip);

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

    void setStepIcon(QLabel* label, int kind);
    void enableStepCaptions();
    void setUpdatesLabel();
    void setStatus(const QString& text);
    // A line added to the page shown: what the user asked for did not happen.
    void showNotice(const QString& text);
    void loadStyleSheet();
    void applyNames();
    void checkDownloadsDone();
    void completeDownload(int index, int errCode);
    QString verifyPackage(const DownloadItem& item) const;
    void failAndQuit(int specifiedMs);
    // A list whose last version is lower than the installed one is no update:
    // true when it refused it (the page and the log say why).
    bool refuseLowerVersion(const QString& last);
    // The apply step when the system switches the program folder (update/switchCommand).
    void applyStaged();
    void quitApp(int code);
    bool startRunProgram();
    QString runProgramPath() const;
    void pause(int specifiedMs);
    // The update description or the arguments cannot be used: the first page says why.
    void refuseUpdate(const QString& reason);
    // Interactive mode: Continue becomes "try again" and runs step from scratch.
    void offerRetry(quint16 step);
    // The apply failed and the page says why: Done and Try again answer at
    // once. The service step still comes first, after the given wait or at
    // the tap, and what was tapped is done at the end.
    void applyFailed(int specifiedMs);
    void passFailure();
    QVariant setting(const QString& key, const QVariant& defaultValue) const;

    WindowForm* ui = nullptr;
    QMovie* mRoller = nullptr;
    QPixmap mOkPicture;
    QPixmap mFailPicture;
    quint16 updateStep = 0;
    QString vDestination;
    QString vCurrent;
    QString swType;
    RUXAPI* ruxApi = nullptr;
    Downloader* downloader = nullptr;
    QList<DownloadItem> downloads;
    QMap<int, int> jobIndex;
    quint16 finishedCount = 0;
    quint16 failedCount = 0;
    QTemporaryDir* tempDir = nullptr;
    int mDownloadLock = -1;        // held while this run's download folder lives
    QNetworkProxy proxy;
    ServerSetup* serverSetup = nullptr;
    ServerSetup::Options mServerOptions;  // programs and limits of the server set-up, from the settings
    bool serviceWasRunning = false;
    bool versionIds = false;
    QTranslator* translator = nullptr;
    QString installDir;
    QList<UpdateItem> pendingUpdates;
    bool optGUI = true;
    bool optAuto = false;
    bool optService = true;
    bool optDelete = false;
    UpdateItem currentUpdate;
    QString runTitle = QStringLiteral("OZR");
    QString runPath = QStringLiteral("OZR.exe");
    bool runEnabled = true;
    QStringList doneLines;
    bool allApplied = false;
    quint8 processChecks = 0;
    bool optCheck = true;

    QStringList mArguments;
    QString mUser;
    QString mToken;
    QString mDownloadBase;
    QString mServiceUrl;
    bool mRequireSha256 = false;
    int mTransferTimeoutMs = 60000;
    int mUnpackLimitMs = 300000;
    quint8 mStopRounds = 0;
    bool mStepStarted = false;     // a step wrote the status text
    bool mAnythingUnpacked = false;
    bool mServiceFailed = false;   // the service did not start again
    bool mFinished = false;
    QStringList mBlocking;         // the last process check's blocking programs, with their paths
    QString mDescriptionProblem;   // why the update description was not taken
    int mRetryStep = -1;           // the step "try again" runs, -1: none offered
    QTimer* mFailureWait = nullptr; // running: an apply failure is shown before the service step
    enum AfterFailure { AfterNothing, AfterDone, AfterRetry };
    AfterFailure mAfterFailure = AfterNothing; // tapped while the failure was shown
    int mLastTransferError = 0;    // the downloader's last failure: code and text
    QString mLastTransferText;
    QList<int> mLastTransferSsl;
    std::function<void(int)> mQuit;
    std::function<bool(const QUrl&)> mOpenUrl;
    std::function<void(const QString&, const QString&)> mSwitchObserver;
    bool mSwitchByExchange = true;
    QString mApplyProblem;         // why the last apply step failed (at its end: the page's text)
    QString mRootSettingsPath;     // the administrator's settings file (empty: the fixed one)
    uint mRootOwner = 0;
    UpdaterSettings* mSettings = nullptr;  // from openSettings() on
    QString mSwitchCommand;        // set: the system switches the program folder
    QString mStagingDir;
    QString mResultFile;
    QList<UpdateItem> mListedUpdates;  // the updates whose lists were taken, as asked for
};

#endif // WINDOW_H
