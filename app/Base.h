#ifndef BASE_H
#define BASE_H

#include "ClockSync.h"
#include "CloudHost.h"
#include "CloudOrders.h"
#include "FaceFlows.h"
#include "FileLog.h"
#include "ServerLink.h"
#include "ServerStates.h"
#include "SetupPin.h"
#include "StoreWatch.h"
#include "TermData.h"
#include "TermRecord.h"
#include "UpdateHandOver.h"
#include "UsageFigures.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>

class BackupManager;
class CamControl;
class CameraWatchdogShutdown;
class CiselnikyDBManager;
class Clovek;
class Cron;
class DataDBManager;
class Downloader;
class DBSync;
class Face;
class FingersList;
class Informator;
class Kyvor;
class LudiaModel;
class Maintainer;
class ManagerLudi;
class ManagerPreruseni;
class MysqlManager;
class NetworkManager;
class PrerusenieModel;
class QQmlApplicationEngine;
class SoundManager;
class TEVSettings;

// The terminal's controller and composition root: creates the back-end
// components, then each unit that owns one concern once the components it
// needs are made (handing them over as plain pointers), wires them with
// member pointers, serves the screens (context property "base"), which reach
// the units they call and listen to as its properties (base.setupPin,
// base.link, base.faceFlows, base.handOver, base.usage), and runs the
// periodic jobs from the one-second tick. The units:
//   TermRecord     - where the terminal record (mData) and tev.ini are kept
//   StoreWatch     - out of order when a store fails, back in order after
//   ServerLink     - link state, server discovery and the network proxy
//   ClockSync      - the clock against the attendance server's
//   CloudOrders    - what the cloud service orders, from its replies
//   UpdateHandOver - the offered version and the hand-over to the wizard
//   FaceFlows      - face and QR identification
//   SetupPin       - the setup screen's PIN
//   UsageFigures   - the usage figures in the terminal record
// Hooks named by the screens or peers but called by nothing are in
// BaseHooks.cpp. Thread: the GUI thread. Owner: main(), or a test.
class Base : public QObject, public CloudHost
{
    Q_OBJECT
    // True when the terminal cannot record events (its event database is
    // damaged or cannot be opened); the screens then say it is out of order.
    Q_PROPERTY(bool outOfOrder READ isOutOfOrder NOTIFY outOfOrderChanged)
    // Why, in a line for the technician (the file and the system's words).
    Q_PROPERTY(QString outOfOrderCause READ outOfOrderCause NOTIFY outOfOrderChanged)
    // The punch at the attendance screen (an AttendanceTransaction).
    Q_PROPERTY(QObject* attendance MEMBER mAttendance CONSTANT)
    // The units the screens call, each for its own concern.
    Q_PROPERTY(SetupPin* setupPin READ setupPin CONSTANT)
    Q_PROPERTY(ServerLink* link READ link CONSTANT)
    Q_PROPERTY(FaceFlows* faceFlows READ faceFlows CONSTANT)
    Q_PROPERTY(UpdateHandOver* handOver READ handOver CONSTANT)
    Q_PROPERTY(UsageFigures* usage READ usage CONSTANT)
public:
    Base(TEVSettings* settings, NetworkManager* networkManager, FileLog* log,
         QQmlApplicationEngine* engine, QObject* parent = nullptr);
    ~Base() override;

    void init();
    // The components of a controller that is not started, made by its caller
    // (init makes its own): tev.db, the event kinds, data.db, the attendance
    // server's client and its sync, and the cloud client (with this
    // controller as its host). Any may be null.
    struct Parts
    {
        CiselnikyDBManager* codeLists = nullptr;
        PrerusenieModel* kinds = nullptr;
        DataDBManager* store = nullptr;
        MysqlManager* server = nullptr;
        DBSync* sync = nullptr;
        Kyvor* cloud = nullptr;
    };
    // Takes the parts over (they go with the controller) and makes the units
    // on them as init does, without the screens and the jobs; init does
    // nothing after it.
    void assemble(const Parts& parts);

    bool isOutOfOrder() const { return mStoreWatch && mStoreWatch->isOutOfOrder(); }
    QString outOfOrderCause() const { return mStoreWatch ? mStoreWatch->outOfOrderCause() : QString(); }
    SetupPin* setupPin() const { return mSetupPin.get(); }
    ServerLink* link() const { return mLink; }
    FaceFlows* faceFlows() const { return mFaceFlows; }
    UpdateHandOver* handOver() const { return mHandOver; }
    UsageFigures* usage() const { return mUsage; }
    // The units the screens do not call; null before init (or assemble).
    TermRecord* record() const { return mRecord.get(); }
    ClockSync* clock() const { return mClock; }
    CloudOrders* cloudOrders() const { return mCloudOrders; }

    // The terminal record; the units read and change it, the cloud client
    // reads it as its host.
    TermData mData;

    // doRestart() was called: the terminal is to start again once it has ended.
    bool restartAsked() const { return mRestartAsked; }

    // CloudHost
    const TermData& cloudTermData() const override { return mData; }
    void cloudFlushUsages() override { mUsage->flushCpu(); }
    QString cloudSyncItems() override { return mCloudOrders ? mCloudOrders->syncItems() : QString(); }


signals:
    void outOfOrderChanged();
    void workingStart();
    void workingEnd();
    void stopBackgroundActivity();
    void ozrSyncFinished();
    void irEvent();
    void userIdentityChecked(QString status, uint fingerID);
    void freeScanIdentityChecked(uint uid, uint fpID, uint tplID);
    void sigScreenSaverLevelChanged(int level);
    // A reply of the cloud service was dealt with (CloudOrders, which the
    // screens do not reach).
    void kyvorReplyFinished();

public slots:
    void doSyncOZR();
    void doSyncKyvor();
    void doQuit();
    // Ends the terminal in order, as doQuit() does, to start it again:
    // main() sees restartAsked() once the event loop is over (SelfRestart).
    void doRestart();
    // The language the screens were started in ("EN", "SK").
    QString runningLanguage() const { return mRunningLanguage; }
    bool isNetwork();
    bool isPIN();
    bool isSchemaToken();

    QString getSystemInfo(QString key);

    void doReboot(QString msg);
    void doReboot();
    bool startSupport();

    QString guiType();
    QString getVersion();
    bool getCrFlipData();
    uchar getCardCodeLimit();
    bool getTrimCodeRightmost();
    uint getCardReaderType();
    int getCardReaderTimeoutInterval();
    void incrementCrNum();
    void setWindowFlags();
    Qt::WindowFlags getWindowFlags(Qt::WindowFlags curFlags);
    void crDataReaded(QString data, uint dataID);
    void onAccess(bool isGranted);
    bool initFingerprintModule();
    void updateFingerpritUsage();
    bool addFingerprint4Person(uint uid, uint finger);
    bool getFingersToList(uint uid);
    bool getFingersToList();
    void checkUserIdentity(uint uid);
    bool deleteFingerprint(uint uid, uint fingerID);

private slots:
    void doSyncTermData();
    void onSettingsChanged(QString key);

    void onCronSec(uint cnt);
    void onCronMin(uint cnt);
    void onCronHour(uint cnt);
    void pauseCron();

    // Hooks (BaseHooks.cpp).
    void tvStarted();
    void tvError(QProcess::ProcessError error);
    void onCamRestart();
    void restoreScreenSaver();
    void slotIRevent();
    void sSaverLevelChanged(int level);
    void onMouseEventTrigerred();
    void deleteDummyFingers();
    void onFreeScan(uint userID, uint tplID);
    void faceRecReadyStatusChanged(bool status);

private:
    friend class TestBase;
    friend class TestStorageFailure;
    friend class TestStoreFaults;

    // The units made once their parts are: the terminal record and the store
    // watch on tev.db; the units that talk to the cloud client.
    void makeRecord();
    void makeCloudUnits();

    // The steps of init, in order.
    void openCodeLists();
    void readTerminalRecord();
    void loadEventKinds();
    void startSound();
    // The attendance server's client; the colour groups tev.db held at the start.
    QString startServerClient();
    void openDataStore();
    void startBackup();
    void startCamera();
    void startFaceAndQr();
    void startRecorder();
    void startPeople(const QString& colorGroups);
    void exportToScreens();
    void startCloudClient(bool ownProxy);
    // Loads the screens; false when there are none.
    bool showScreens();
    void startJobs();
    // Once the window has drawn its first frame: the work that grows with the
    // data and is not needed for it.
    void afterFirstFrame();

    void readIntervals();
    // One pass of the event loop before a job that may take a while.
    static void processPendingEvents();

    TEVSettings* mSettings = nullptr;
    NetworkManager* mNetworkManager = nullptr;
    QQmlApplicationEngine* mEngine = nullptr;
    FileLog mLog;

    // The components, made by init (or handed to assemble); each unit is made
    // after the components it needs and gets them. Slovak names: "ciselniky" code
    // lists (tev.db), "prerusenie" event or event kind, "ludia" people,
    // "clovek" person, "akt" current.
    CiselnikyDBManager* mCisDBMan = nullptr;
    Informator* mInformator = nullptr;
    PrerusenieModel* mPrerusModel = nullptr;
    QString mPrerusHash; // event-kind hash at start, for the attendance-server client
    SoundManager* mSndMan = nullptr;
    DataDBManager* mDataDBMan = nullptr;
    BackupManager* mBackupManager = nullptr;
    CamControl* mCamCtrl = nullptr;
    CameraWatchdogShutdown* mCamWatchdog = nullptr;
    Clovek* mAktClovek = nullptr;
    ManagerPreruseni* mManPrerus = nullptr;
    QObject* mAttendance = nullptr;
    LudiaModel* mLudiaModel = nullptr;
    ManagerLudi* mManagerLudi = nullptr;
    Maintainer* mMaintainer = nullptr;
    Downloader* mDownloader = nullptr;
    MysqlManager* mMysqlManager = nullptr;
    DBSync* mDbSync = nullptr;
    Cron* mCron = nullptr;
    FingersList* mFingers = nullptr;
    Kyvor* mKyvor = nullptr;

    bool mInitDone = false;
    bool mFirstFrameShown = false;
    bool mPeopleListJournaled = false;
    bool mNetworking = true;
    uint mKyvorInterval = 293;
    uint mParseInterval = 139;
    uint mProxyInterval = 61;
    uint mMaintenanceInterval = 2;
    uint mCamRestartsLimit = 0;
    bool mPin = false;
    QString mRunningLanguage;
    bool mRestartAsked = false;
    QString mBackupDir;
    QString mUpdateResult; // the update report this start read

    // The units, each owning its concern's state.
    std::unique_ptr<SetupPin> mSetupPin;
    std::unique_ptr<TermRecord> mRecord;
    StoreWatch* mStoreWatch = nullptr;
    ServerLink* mLink = nullptr;
    ClockSync* mClock = nullptr;
    UpdateHandOver* mHandOver = nullptr;
    CloudOrders* mCloudOrders = nullptr;
    FaceFlows* mFaceFlows = nullptr;
    UsageFigures* mUsage = nullptr;
};

#endif // BASE_H
