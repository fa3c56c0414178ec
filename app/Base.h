#ifndef BASE_H
#define BASE_H

#include "CloudHost.h"
#include "DataDBManager.h"
#include "FileLog.h"
#include "ServerStates.h"
#include "SyncItem.h"
#include "TermData.h"
#include "VersionInfo.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QNetworkProxy>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QVariantMap>

#include <functional>

class AsyncPinger;
class StoreCheck;
class QTimer;
class BackupManager;
class CamControl;
class CameraWatchdogShutdown;
class CiselnikyDBManager;
class Clovek;
class Cron;
class DataDBManager;
class DBSync;
class Downloader;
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
class NtphClient;
class PrerusenieModel;
class QrDecoder;
class QQmlApplicationEngine;
class SoundManager;
class QTemporaryDir;
class TEVSettings;

// The terminal's controller: creates, wires and drives every back-end
// component, serves the screens (context property "base") and runs the
// periodic jobs from the one-second tick.
class Base : public QObject, public CloudHost
{
    Q_OBJECT
    // True when the terminal cannot record events (its event database is
    // damaged or cannot be opened); the screens then say it is out of order.
    Q_PROPERTY(bool outOfOrder READ isOutOfOrder NOTIFY outOfOrderChanged)
    // Why, in a line for the technician (the file and the system's words).
    Q_PROPERTY(QString outOfOrderCause READ outOfOrderCause NOTIFY outOfOrderChanged)
public:
    Base(TEVSettings* settings, NetworkManager* networkManager, FileLog* log,
         QQmlApplicationEngine* engine, QObject* parent = nullptr);
    ~Base() override;

    void init();
    bool isOutOfOrder() const { return mOutOfOrder; }
    QString outOfOrderCause() const { return mOutOfOrderCause; }

    // The clock the setup-PIN lockout reads (milliseconds since 1970);
    // an empty function restores the real clock.
    void setPinClock(std::function<qint64()> nowMs);

    // A face nobody's is refused once it stayed this long, over this many frames.
    static constexpr int unknownFaceMs = 1000;
    static constexpr int unknownFaceFrames = 3;
    // A refused QR code is refused again only after it was out of sight this long.
    static constexpr int qrForgetMs = 3000;

    // The terminal record; read by the cloud client through gBase.
    TermData mData;

    // CloudHost
    const TermData& cloudTermData() const override { return mData; }
    void cloudFlushUsages() override { flushUsagesCPU(); }
    QString cloudSyncItems() override { return getSyncItems(); }

    bool applyKyvorItem(QString field, QVariant data);
    void setTermSchema(QVariantMap schema, bool save);
    QString loadIni(bool sync);
    void saveIni();
    // A settings text without the lines of the secret settings
    // (TEVSettings::secretKeys()): the text sent to the cloud service goes
    // without them, and a text it pushes gets the local values back.
    static QString stripSecretSettings(const QString& ini);

    // Writes data as a new update description in the temporary folder (a file
    // of its own, readable by the owner only); its path, or empty on failure.
    QString makeUpdateJson(QByteArray data);
    QString makeUpdateJson(QJsonObject json);
    // Starts the updater beside this program, detached, with the description's path.
    bool runUpdater(QString jsonPath);

signals:
    void outOfOrderChanged();
    void workingStart();
    void workingEnd();
    void stopBackgroundActivity();
    void ozrSyncFinished();
    void hwInfoChanged();
    void irEvent();
    void userIdentityChecked(QString status, uint fingerID);
    void freeScanIdentityChecked(uint uid, uint fpID, uint tplID);
    void sigScreenSaverLevelChanged(int level);
    void proxyStateChanged(int status);
    void serverFinded(QString serverHost, ushort serverPort);
    void findServerDone(bool isOK);
    void kyvorReplyFinished();
    void newVersionAvailable(QString version);
    void qrCodeReaded(uint personalId, QString firstName, QString lastName);
    void faceDetected(short faces);
    void faceRecognized(int faceID);
    // One face has stayed in view for a while (unknownFaceMs, and
    // unknownFaceFrames frames at least) without being anybody's: once for
    // the run of such frames.
    void faceNotRecognized();
    // A QR code that identifies nobody who may record: once per distinct code.
    void qrCodeRefused();
    void faceEnrolled(uint enrolled);

public slots:
    // Hands the offered update over to the updater; true when it was started.
    bool runUpdate();

    void doSyncOZR();
    void doSyncKyvor();
    void doKyvorEvent(uint eid, QString typ);
    void prepareIni4sync();
    void check4NewVersion();
    void doQuit();
    bool isNetwork();
    bool isPIN();
    bool isSchemaToken();

    QString getHWInfo(QString key);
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
    bool checkSetupPin();
    bool verifySetupPin(uint pin);
    void saveSetupPin(uint pin);
    int setupPinLockSeconds();
    // Milliseconds the setup PIN stays locked; 0 when it is not locked.
    int setupPinLockMs();
    void crDataReaded(QString data, uint dataID);
    void onAccess(bool isGranted);
    bool initFingerprintModule();
    void updateFingerpritUsage();
    bool addFingerprint4Person(uint uid, uint finger);
    bool getFingersToList(uint uid);
    bool getFingersToList();
    void checkUserIdentity(uint uid);
    bool deleteFingerprint(uint uid, uint fingerID);
    int setSystemDate(QString newDate);
    void checkServerSetup(QString host, ushort port);

    void proxyChangedState(ServerStates status);
    int getProxyState();
    void startFindServer();
    void setNetworkProxy(bool applicationProxy);
    void setNetworkProxy(bool networkProxyEnabled, bool networkProxy4All);

    void startFaceEnroll(uint pid);
    void stopFaceEnroll();
    void applyFaceEnroll();
    void startFaceDetect();
    void stopFaceDetect();
    void startFaceRecognize();
    void stopFaceRecognize();
    // Removes the person's faces from the image base and trains again: their
    // faces are no longer recognised.
    void removeFacePerson(uint pid);

private slots:
    void downloadFinished(int jobID, int errCode);
    void doSyncTermData();
    void onSettingsChanged(QString key);
    bool loadData();
    bool saveData();
    void onPrerusenieZapisane(uint pid);
    // A store (database, journal, photo folder) failed while running: out of
    // order with the cause in the journal, events refused, and a re-check
    // every "timeout/storeRecheck" seconds (60) until a durable write goes
    // through again. A damaged data database is closed and stays so.
    void onStorageFailed(const QString& cause, bool broken);
    void recheckStore();

    void onCronSec(uint cnt);
    void onCronMin(uint cnt);
    // A ping of the link check: a change against the known link state has
    // the attendance-server client poll at once, which sets the state.
    void linkPingFinished(bool reachable);
    // The data store's check done in its worker: a damaged store puts the
    // terminal out of order.
    void storeChecked(QString failure);
    void onCronHour(uint cnt);
    void pauseCron();

    void sysInfoChanged(QString key, uint value);
    void isSDCardChanged(bool isSd);
    void sysInfoTotalChanged(QString key, uint value);
    void flushUsagesCPU();

    void tvStarted();
    void tvError(QProcess::ProcessError error);
    void onCamRestart();

    void restoreScreenSaver();
    void slotIRevent();
    void sSaverLevelChanged(int level);
    void onMouseEventTrigerred();
    void deleteDummyFingers();
    void onFreeScan(uint userID, uint tplID);
    void updateTimeNTP();
    void getNtphOffset();
    void currentNtphOffset(qint32 offset, bool validResult);

    void findServerResponse(QVariantMap data);

    void kyvorReply(QString reply, int status, QString errMsg, QString url);
    QString getSyncItems();
    void tarbalFinished(QObject* object, QString file, int status);
    void sendLogsDoneFailed(uint eid);
    void addIniToSyncItems();
    void checkQRcode();
    void doFaceDetect();
    void doFaceRecognize();
    void faceRecReadyStatusChanged(bool status);
    void doFaceEnroll();
    // The face front's results, from its worker thread.
    void faceDetectDone(int faces);
    void faceRecognizeDone(int faces, int id);
    void faceEnrollDone(int result);
    void faceTrainingDone(bool trained);

private:
    friend class TestBase;
    friend class TestBaseSync;
    friend class TestBaseCloud;
    friend class BaseCloudFuzz;
    friend class TestFaceFlows;
    friend class TestBaseHandover;
    friend class TestStorageFailure;

    // Notes a cloud order (remote event or pushed item) as carried out; see
    // DataDBManager::takeCloudOrder. Failed without a data database.
    DataDBManager::Taken takeCloudOrder(const QString& kind, uint id);
    bool eventTakenBefore(uint eid);
    static bool knownKyvorItem(const QString& field);
    // The cloud client's reply-stamp bar from the data database, and kept
    // there whenever it goes up.
    void keepReplyStamp();
    // Tells a QR text that identifies nobody, unless it was refused already
    // and has been seen since within qrForgetMs.
    void refuseQrText(const QString& text);

    void handleSyncReply(const QVariantMap& res);
    void handleDoneEvents(const QVariantMap& reply);
    void handleUpdReply(const QVariantMap& res);
    void waitForArchivers();
    // Takes the face front (a child) and connects its results to the face flows.
    void setFace(Face* face);

    void readIntervals();
    // Pings the attendance server every "timeout/linkCheck" seconds (4; 0
    // off), so the link state on screen follows it within seconds.
    void startLinkCheck();
    // One pass of the event loop before a job that may take a while.
    static void processPendingEvents();

    TEVSettings* mSettings = nullptr;
    AsyncPinger* mLinkPinger = nullptr;
    QTimer* mLinkTimer = nullptr;
    NetworkManager* mNetworkManager = nullptr;
    QQmlApplicationEngine* mEngine = nullptr;
    FileLog mLog;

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
    LudiaModel* mLudiaModel = nullptr;
    ManagerLudi* mManagerLudi = nullptr;
    Maintainer* mMaintainer = nullptr;
    Downloader* mDownloader = nullptr;
    QMap<int, uint> mDownloadEvents; // downloader job -> cloud event id
    MysqlManager* mMysqlManager = nullptr;
    DBSync* mDbSync = nullptr;
    Cron* mCron = nullptr;
    FingersList* mFingers = nullptr;
    NtphClient* mNtphClient = nullptr;
    quint8 mNtphRetries = 0;

    bool mInitDone = false;
    bool mOutOfOrder = false;
    void dataStoreUnusable(const QString& failure);
    // Once the window has drawn its first frame: the work that grows with the
    // data and is not needed for it.
    void afterFirstFrame();
    StoreCheck* mStoreCheck = nullptr;
    bool mFirstFrameShown = false;
    bool mPeopleListJournaled = false;
    QString mOutOfOrderCause;
    bool mStoreFailing = false;   // out of order for a failure that may pass
    QTimer* mStoreRecheck = nullptr;
    void startStoreRecheck();
    // A durable write of a photo's size into the working folder; empty when it went through.
    static QString probeFolder();
    bool mNetworking = true;
    uint mKyvorInterval = 293;
    uint mParseInterval = 139;
    uint mProxyInterval = 61;
    uint mMaintenanceInterval = 2;
    uint mCamRestartsLimit = 0;
    bool mBioFace = false;
    quint8 mFaceRepeat = 2;
    QrDecoder* mQrDecoder = nullptr;  // QR mode only
    Face* mFace = nullptr;
    bool mFaceDetecting = false;
    bool mFaceRecognizing = false;
    bool mFaceEnrolling = false;
    uint mEnrollPid = 0;              // 0 = no enrolment
    uint mDetectCounter = 0;
    uint mRecoCounter = 0;
    int mPrevFaces = 0;
    int mPrevLabel = 0;
    // The run of one-face frames that are nobody's: frames, since when, and
    // whether it was reported.
    int mUnknownFrames = 0;
    QElapsedTimer mUnknownSince;
    bool mUnknownReported = false;
    // The QR texts refused lately, each with the time since it was last seen.
    QHash<QString, QElapsedTimer> mQrRefused;
    int mLastEnrolled = 0;
    bool mAutosort = true;
    bool mPin = false;

    qint64 pinNowMs() const;
    std::function<qint64()> mPinClock;

    QNetworkProxy mProxy;
    QString mBackupDir;
    QList<uint> mCpuSamples;

    Kyvor* mKyvor = nullptr;
    QMap<uint, QString> mEventTypes;      // events waiting for the service's answer
    QMap<uint, QVariantMap> mEventData;   // data of LOGS, UPDATE and INFO events
    QHash<QObject*, uint> mTarballs;      // running log archivers and their events
    QHash<QObject*, QTemporaryDir*> mTarballDirs; // the folder of each archive
    QMap<QString, SyncItem> mSentItems;   // the sync items as the last poll sent them
    bool mIniPushed = false;              // an "ini" item of this batch changed the text
    // Installed and offered program version (the cloud's "upd" reply).
    VersionInfo mCurrentVersion;
    VersionInfo mUpdateVersion;
};

#endif // BASE_H
