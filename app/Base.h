#ifndef BASE_H
#define BASE_H

#include "FileLog.h"
#include "ServerStates.h"
#include "TermData.h"
#include "VersionInfo.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QNetworkProxy>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QVariantMap>

class BackupManager;
class CamControl;
class CameraWatchdogShutdown;
class CiselnikyDBManager;
class Clovek;
class Cron;
class DataDBManager;
class DBSync;
class Downloader;
class FingersList;
class Informator;
class LudiaModel;
class Maintainer;
class ManagerLudi;
class ManagerPreruseni;
class MysqlManager;
class NetworkManager;
class NtphClient;
class PrerusenieModel;
class QQmlApplicationEngine;
class SoundManager;
class TEVSettings;

// The terminal's controller: creates, wires and drives every back-end
// component, serves the screens (context property "base") and runs the
// periodic jobs from the one-second tick.
class Base : public QObject
{
    Q_OBJECT
public:
    Base(TEVSettings* settings, NetworkManager* networkManager, FileLog* log,
         QQmlApplicationEngine* engine, QObject* parent = nullptr);
    ~Base() override;

    void init();

    // The terminal record; read by the cloud client through gBase.
    TermData mData;

    // Writes data as a new update description in the temporary folder (a file
    // of its own, readable by the owner only); its path, or empty on failure.
    QString makeUpdateJson(QByteArray data);
    QString makeUpdateJson(QJsonObject json);
    // Starts the updater beside this program, detached, with the description's path.
    bool runUpdater(QString jsonPath);

signals:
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

public slots:
    // Hands the offered update over to the updater; true when it was started.
    bool runUpdate();

    void doSyncOZR();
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

private slots:
    void downloadFinished(int jobID, int errCode);
    void doSyncTermData();
    void onSettingsChanged(QString key);
    bool loadData();
    bool saveData();
    void onPrerusenieZapisane(uint pid);

    void onCronSec(uint cnt);
    void onCronMin(uint cnt);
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

private:
    friend class TestBase;
    friend class TestBaseSync;
    friend class TestBaseHandover;

    void readIntervals();
    // One pass of the event loop before a job that may take a while.
    static void processPendingEvents();

    TEVSettings* mSettings = nullptr;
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
    bool mNetworking = true;
    uint mKyvorInterval = 293;
    uint mParseInterval = 139;
    uint mProxyInterval = 61;
    uint mMaintenanceInterval = 2;
    uint mCamRestartsLimit = 0;
    bool mBioFace = false;
    quint8 mFaceRepeat = 2;
    bool mAutosort = true;
    bool mPin = false;

    QNetworkProxy mProxy;
    QString mBackupDir;
    QList<uint> mCpuSamples;

    // Installed and offered program version (the cloud's "upd" reply).
    VersionInfo mCurrentVersion;
    VersionInfo mUpdateVersion;
};

#endif // BASE_H
