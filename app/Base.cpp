/*
 * Builds the terminal's components one after another in init(), where each step uses pointers set
 * by earlier steps, and exposes them to the QML screens before those load. assemble() takes ready
 * components instead and makes only the units that sit on top of them. Once the screens are up,
 * three cron ticks (second, minute, hour) drive the polls, the synchronisation, the backup and the
 * maintenance. mData is the shared terminal record: the start fills it, settings writes change it,
 * and the server and cloud units are given it. The destructor closes the screens, then stops the
 * workers, then deletes what they worked on.
 */
#include "Base.h"
#include "AttendanceTransaction.h"
#include "BackupManager.h"
#include "CamControl.h"
#include "CameraImageProvider.h"
#include "CameraWatchdogShutdown.h"
#include "CiselnikyDBManager.h"
#include "ClockSync.h"
#include "CloudOrders.h"
#include "Clovek.h"
#include "Cron.h"
#include "DBSync.h"
#include "DataDBManager.h"
#include "Downloader.h"
#include "Face.h"
#include "FingersList.h"
#include "Globals.h"
#include "Informator.h"
#include "Kyvor.h"
#include "LogUnit.h"
#include "LudiaModel.h"
#include "Maintainer.h"
#include "ManagerLudi.h"
#include "ManagerPreruseni.h"
#include "MysqlManager.h"
#include "NetworkManager.h"
#include "PictureProvider.h"
#include "PowerControl.h"
#include "PrerusenieModel.h"
#include "QrDecoder.h"
#include "SecretSettings.h"
#include "ServerLink.h"
#include "SetupPin.h"
#include "SoundManager.h"
#include "StoreWatch.h"
#include "UpdateReport.h"
#include "SupportTool.h"
#include "TEVSettings.h"
#include "TarbalThread.h"
#include "TermRecord.h"
#include "UpdateHandOver.h"
#include "UsageFigures.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QLocale>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickWindow>
#include <QTimer>

TEV_LOG_UNIT(lcBase, "tev.base")

namespace {
// A setting that must be a positive number; 0, a missing key or a text that
// is not a number give the default.
uint positiveSetting(TEVSettings* settings, const QString& key, uint defaultValue)
{
    // toUInt() gives 0 for a text that is not a number, so "abc" under kyvor/synInterval ends as
    // 293. The result must not be 0, because the cron handlers use these intervals as the divisor
    // of a modulo.
    const uint v = settings->value(key, defaultValue).toUInt();
    return v == 0 ? defaultValue : v;
}

// A bare file name: startSupport() resolves it against the current directory of the process, not
// the folder of the executable.
const QString SUPPORT_TOOL = QStringLiteral("TeamViewerQS.exe");
} // namespace

// Makes only what must exist before init() or assemble(). The server and cloud clients are still
// null here, so the link and the clock start without them.
Base::Base(TEVSettings* settings, NetworkManager* networkManager, FileLog* log,
           QQmlApplicationEngine* engine, QObject* parent)
    : QObject(parent)
    , mSettings(settings)
    , mNetworkManager(networkManager)
    , mEngine(engine)
    , mBackupDir(QStringLiteral("backup"))
    , mSetupPin(new SetupPin)
{
    // The log may be null. Only its file name and time format are taken over, so mLog is a
    // separate object that writes to the same file.
    if (log) {
        mLog.setFileName(log->fileName());
        mLog.setTimeFormat(log->timeFormat());
    }

    QCoreApplication::setOrganizationName(QStringLiteral("ZORVANDEK"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("zorvandek.com"));
    QCoreApplication::setApplicationName(QStringLiteral("TEV"));

    // From here on a settings write can arrive before the record and the data store are made,
    // which is why onSettingsChanged() tests those pointers before it uses them.
    connect(mSettings, &TEVSettings::onWrite, this, &Base::onSettingsChanged);

    // Read before the link and the clock are made, since both take the value as a constructor
    // argument. Later changes reach them through onSettingsChanged().
    mNetworking = mSettings->value(QStringLiteral("global/networking"), true).toBool();
    readIntervals();
    mCamRestartsLimit = mSettings->value(QStringLiteral("global/camRestartsLimit"), 0u).toUInt();
    mFingers = new FingersList(this);

    // The link and the clock are needed before the clients they talk to:
    // each client is handed to them once it is made.
    mLink = new ServerLink(mSettings, mData, mNetworking, mLog, nullptr, nullptr, this);
    // A signal connected to a signal: a dropped link stops the synchronisation and the backup by
    // the same route as pauseCron().
    connect(mLink, &ServerLink::linkDropped, this, &Base::stopBackgroundActivity);

    mClock = new ClockSync(mSettings, mNetworking, nullptr, this);

    mUsage = new UsageFigures(mData, this);
}

// The other way to set up a Base, with components the caller has already made. Base takes
// ownership: the destructor deletes the parts passed in just as it deletes those init() makes.
void Base::assemble(const Parts& parts)
{
    // Makes a later init() return at once, so the parts given here are not replaced by new ones.
    mInitDone = true;
    mCisDBMan = parts.codeLists;
    mPrerusModel = parts.kinds;
    mDataDBMan = parts.store;
    mMysqlManager = parts.server;
    mDbSync = parts.sync;
    mKyvor = parts.cloud;
    // Needs mCisDBMan, and has to come before makeCloudUnits(), which dereferences mRecord.
    makeRecord();
    mRecord->setStore(mDataDBMan);
    mLink->setServer(mMysqlManager);
    makeCloudUnits();
}

// Used by both assemble() and openCodeLists(). The data store may not exist yet, so the record is
// made without it and gets it through setStore(), and the watch is given just the code lists.
void Base::makeRecord()
{
    // The record comes first because the watch is constructed with a reference to it.
    mRecord = std::make_unique<TermRecord>(mData, mSettings, mCisDBMan);
    StoreWatch::Parts watched;
    watched.codeLists = mCisDBMan;
    mStoreWatch = new StoreWatch(mSettings, mLog, *mRecord, watched, this);
    connect(mStoreWatch, &StoreWatch::changed, this, &Base::outOfOrderChanged);
    // A replaced tev.db: the server's event kinds are compared with it at once.
    connect(mStoreWatch, &StoreWatch::codeListsRestored, this, [this] {
        // The hash is renewed and handed to the client before the poll starts; otherwise the poll
        // would compare the server's kinds with the hash of the replaced file. The client may
        // still be null, because the watch is made before startServerClient() runs.
        mPrerusHash = mCisDBMan->getPrerusHash();
        if (mMysqlManager)
            mMysqlManager->mPrerusLocalHash = mPrerusHash;
        doSyncOZR();
    });
}

// Runs last in both ways of setting up, since it needs the record, the data store, the server
// client and the cloud client. The clock and the link, which were made with a null cloud client,
// receive it here.
void Base::makeCloudUnits()
{
    mClock->setCloud(mKyvor);
    mLink->setCloud(mKyvor);

    mHandOver = new UpdateHandOver(mData, mKyvor, this);

    mCloudOrders = new CloudOrders(mSettings, mData, *mRecord, mDataDBMan, mMysqlManager, mKyvor, mBackupDir, this);
    // The result and the connections below are in place before connectClient(), so the first reply
    // handled already finds its receivers.
    mCloudOrders->setUpdateResult(mUpdateResult);
    connect(mCloudOrders, &CloudOrders::replyHandled, this, &Base::kyvorReplyFinished);
    connect(mCloudOrders, &CloudOrders::workingStart, this, &Base::workingStart);
    connect(mCloudOrders, &CloudOrders::workingEnd, this, &Base::workingEnd);
    connect(mCloudOrders, &CloudOrders::updateInfo, mHandOver, &UpdateHandOver::takeUpdateInfo);
    // The overload with a text is chosen: it plays the sound, logs the reason and reboots three
    // seconds later.
    connect(mCloudOrders, &CloudOrders::rebootRequested, this, qOverload<QString>(&Base::doReboot));
    mCloudOrders->connectClient();
}

// Two different rules apply here. positiveSetting() replaces just 0 by the default, so 1 stays 1.
// qMax() raises small values to a floor: a HWinfoInterval of 10 becomes 29, and so does a text
// that is not a number, while a missing key gives 139.
void Base::readIntervals()
{
    mKyvorInterval = positiveSetting(mSettings, QStringLiteral("kyvor/synInterval"), 293);
    mParseInterval = qMax(29u, mSettings->value(QStringLiteral("global/HWinfoInterval"), 139u).toUInt());
    mMaintenanceInterval = positiveSetting(mSettings, QStringLiteral("timeout/maintenaceLDB"), 2);
    mProxyInterval = qMax(31u, mSettings->value(QStringLiteral("serverNQD/synInterval"), 61u).toUInt());
}

Base::~Base()
{
    // The screens go first: no binding or handler may reach a component that
    // is being deleted below.
    if (mEngine) {
        // The list is a copy, so deleting a root object cannot disturb the loop.
        const auto roots = mEngine->rootObjects();
        for (QObject* root : roots) {
            if (auto* window = qobject_cast<QQuickWindow*>(root))
                window->close();
            delete root;
        }
    }
    // Stopped before the workers, so that no tick can start a new backup, maintenance or
    // synchronisation while they are being waited for.
    if (mCron)
        mCron->stop();

    // Worker threads are stopped and waited for here, before their owners and
    // the data database are deleted.
    if (mBackupManager)
        mBackupManager->stopAndWait();
    if (mMaintainer)
        mMaintainer->stopAndWait();
    if (mDbSync)
        mDbSync->stopSyncThread();
    // Log archivers end before the cloud client and the databases go.
    if (mCloudOrders)
        mCloudOrders->waitForArchivers();
    // Deleting a QObject also removes it from its parent's children, so the components made with
    // this as parent are not deleted a second time when Base's own QObject part goes.
    delete mKyvor;
    mKyvor = nullptr;

    // The engine owns the image provider and outlives this step, while the provider holds the
    // camera pointer. It is taken out first so that no image request can reach a deleted camera.
    if (mEngine && mCamCtrl)
        mEngine->removeImageProvider(QStringLiteral("camera"));
    delete mCamCtrl;
    mCamCtrl = nullptr;
    delete mMaintainer;
    mMaintainer = nullptr;
    delete mDownloader;
    mDownloader = nullptr;
    delete mSndMan;
    mSndMan = nullptr;
    delete mAktClovek;
    mAktClovek = nullptr;
    delete mManagerLudi;
    mManagerLudi = nullptr;
    delete mManPrerus;
    mManPrerus = nullptr;
    delete mLudiaModel;
    mLudiaModel = nullptr;
    // DBSync was given the code lists, the data store, the server client and the kinds model, so
    // it goes before all four. Its thread has already been stopped above.
    delete mDbSync;
    mDbSync = nullptr;
    // The watch was handed the store by watchStore(), so its check has to let go before the store
    // is deleted on the next step.
    if (mStoreWatch)
        mStoreWatch->dropCheck();
    delete mDataDBMan;
    mDataDBMan = nullptr;
    delete mMysqlManager;
    mMysqlManager = nullptr;
    delete mPrerusModel;
    mPrerusModel = nullptr;
    delete mCisDBMan;
    mCisDBMan = nullptr;
    delete mInformator;
    mInformator = nullptr;
}

// ---- start -------------------------------------------------------------------

void Base::init()
{
    // Set by an earlier init() or by assemble(); in either case the components exist and a second
    // pass would make them again.
    if (mInitDone)
        return;
    mInitDone = true;
    // The result is kept in mUpdateResult until makeCloudUnits() passes it on, as the cloud client
    // does not exist this early.
    mLog.loguj("Base::init():");
    // A new version that did not come up was rolled back before this start.
    mUpdateResult = UpdateReport::takeNew(*mSettings);
    if (!mUpdateResult.isEmpty())
        mLog.loguj(mUpdateResult);
    // Archive folders of a run that was killed while packing logs.
    TarbalThread::removeStaleWorkFolders();

    // With useForAll the proxy is set up for all connections here. With the proxy enabled but
    // useForAll off, the link just keeps it, and startCloudClient() below gives it to the cloud
    // client alone.
    const bool proxyEnabled = mSettings->value(QStringLiteral("proxy/enabled"), false).toBool();
    const bool proxy4All = mSettings->value(QStringLiteral("proxy/useForAll"), false).toBool();
    if (proxyEnabled) {
        mLog.loguj("Inicializujem NetworkProxy...");
        qCDebug(lcBaseSteps) << "NetworkProxy4All:" << proxy4All;
        mLink->setNetworkProxy(proxy4All);
    }

    // The record made in this step is used by the next one, and the terminal data filled there is
    // handed to the server client in startServerClient().
    openCodeLists();
    readTerminalRecord();
    if (mSettings->value(QStringLiteral("time/useNTPH"), true).toBool()) {
        mLog.loguj("Inicializujem NtphClient...");
        mClock->start();
    }
    loadEventKinds();
    startSound();
    // The colour groups are carried over to startPeople(), because the people model that needs
    // them is made several steps later.
    const QString colorGroups = startServerClient();
    openDataStore();
    startBackup();
    startCamera();
    startFaceAndQr();
    startRecorder();
    startPeople(colorGroups);
    exportToScreens();
    startCloudClient(proxyEnabled && !proxy4All);
    // False means that no screen could be loaded and the quit is already scheduled, so neither the
    // polls nor cron are started.
    if (!showScreens())
        return;
    startJobs();
}

// The watch must exist before a failure of the code lists can be reported to it, hence
// makeRecord() stands between opening them and asking for the failure.
void Base::openCodeLists()
{
    mLog.loguj("Inicializujem CiselnikyDBManager...");
    mCisDBMan = new CiselnikyDBManager(CISDB_FILE, true);
    makeRecord();
    if (!mCisDBMan->failure().isEmpty())
        mStoreWatch->codeListsUnusable();
    // A record that cannot be loaded is logged and the start goes on with the values
    // readTerminalRecord() sets.
    if (!mRecord->load())
        qCCritical(lcBase) << "Base::Base(): FAILED loadData()";
}

void Base::readTerminalRecord()
{
    mLog.loguj("Inicializujem Informator...");
    // value(0) gives an empty string for an empty argument list, where an index access would fail.
    mInformator = new Informator(QCoreApplication::arguments().value(0));
    mData.sdCard = false;
    mData.memu = -1;
    mData.cpuu = -1;
    mData.hddu = -1;
    mData.sdu = -1;
    mData.ver = mInformator->appVer();
    mData.rev = mInformator->gitRev();
    mData.ip = mNetworkManager ? mNetworkManager->getIP() : QStringLiteral("0.0.0.0");
    mData.btime = mInformator->parseBootTime();
    mData.nazov = mSettings->value(QStringLiteral("global/terminalName"), QString()).toString();
    mData.ini = mRecord->loadIni(false);
    mData.screenSaverLevel = 0;
    mLog.loguj(QStringLiteral("Ver.: ") + mData.ver + QStringLiteral(" , rev.: ") + mData.rev);
}

void Base::loadEventKinds()
{
    mPrerusModel = new PrerusenieModel();
    mLog.loguj("Nacitavam prerusenia");
    mCisDBMan->nacitajPrerusenia(mPrerusModel);
    // Read after the kinds are loaded and kept, because the server client that compares it with
    // the server's hash is made two steps later.
    mPrerusHash = mCisDBMan->getPrerusHash();
}

void Base::startSound()
{
    mLog.loguj("Inicializujem SoundManager...");
    // Upper case makes "sk" and "SK" the same language. The value is kept in mRunningLanguage, so
    // a setting changed during the run does not alter what this run was started in.
    mSndMan = new SoundManager();
    // Spoken in the language the screens were started in.
    mRunningLanguage = mSettings->value(QStringLiteral("global/language"), QStringLiteral("SK")).toString().toUpper();
    mSndMan->setLanguage(mRunningLanguage);
    mSndMan->setVolume(mSettings->value(QStringLiteral("audio/volume"), 50).toInt());
    mSndMan->setMute(mSettings->value(QStringLiteral("audio/mute"), false).toBool());
}

// Makes the client, fills in everything it needs and only then calls init() on it. The stored
// colour groups are returned for the people model; an empty string means there are none, and it is
// not passed on.
QString Base::startServerClient()
{
    mLog.loguj("Inicializujem MysqlManager...");
    mMysqlManager = new MysqlManager(mSndMan, mSettings, this);
    connect(mMysqlManager, &MysqlManager::syncTermData, this, &Base::doSyncTermData);
    const QString colorGroups = mCisDBMan->getColorGroups();
    if (!colorGroups.isEmpty())
        mMysqlManager->setColorGroups(colorGroups);
    // Groups that arrive from the server go back into the code lists, from where the next start
    // reads them.
    connect(mMysqlManager, &MysqlManager::colorGroupsChanged, mCisDBMan, &CiselnikyDBManager::setColorGroups);
    mMysqlManager->mMac = mNetworkManager ? mNetworkManager->getMac() : QString();
    mMysqlManager->mIP = mNetworkManager ? mNetworkManager->getIP() : QStringLiteral("0.0.0.0");
    mMysqlManager->setTermData(mData);
    mMysqlManager->loadSettings();
    mMysqlManager->mPrerusLocalHash = mPrerusHash;
    mMysqlManager->init();
    // The link check starts after the link has been given its client, since the link was
    // constructed with a null one.
    mLink->setServer(mMysqlManager);
    mLink->startLinkCheck();
    return colorGroups;
}

void Base::openDataStore()
{
    mLog.loguj("Inicializujem DataDBManager...");
    // The store's page check waits for the first frame (StoreWatch).
    mDataDBMan = new DataDBManager(DATA_DB_FILE, true, nullptr, false);
    // The record has existed since openCodeLists() without a store; from here on it has both
    // databases.
    mRecord->setStore(mDataDBMan);
    mStoreWatch->watchStore(mDataDBMan);
    // The people hash is computed in a worker after the first frame; until
    // then the server's is not compared with it.
    mMysqlManager->mLudiaLocalHashPending = true;

    mLog.loguj("Inicializujem DBSync...");
    mDbSync = new DBSync(mCisDBMan, mDataDBMan, mMysqlManager, mPrerusModel, mSettings, this);
    // Whatever emits stopBackgroundActivity, a dropped link or pauseCron(), also ends a running
    // synchronisation.
    connect(this, &Base::stopBackgroundActivity, mDbSync, &DBSync::doTerminate);

    mLog.loguj("Vytvaram QmlApplicationviewer->.");
    connect(mEngine, &QQmlEngine::quit, QCoreApplication::instance(), &QCoreApplication::quit);
}

void Base::startBackup()
{
    mLog.loguj("Inicializujem BackupManager...");
    mBackupManager = new BackupManager(mSettings, mDataDBMan,
                                       mSettings->value(QStringLiteral("global/backup"), mBackupDir).toString(),
                                       SETTINGS_FILE, this);
    connect(this, &Base::stopBackgroundActivity, mBackupManager, &BackupManager::doTerminate);
}

void Base::startCamera()
{
    mLog.loguj("Inicializujem CamControl...");
    const bool takePhoto = mSettings->value(QStringLiteral("global/takePhoto"), true).toBool();
    mCamCtrl = new CamControl(takePhoto);
    mCamCtrl->setRotateValue(qint8(mSettings->value(QStringLiteral("global/CameraRotateValue"), 0).toInt()));
    // The default is the last camera found: with two devices it is number 1. The count is tested
    // first because 0 - 1 in unsigned arithmetic would wrap round to 4294967295.
    if (mCamCtrl->getDevicesCount() > 0) {
        const uint lastDevice = uint(mCamCtrl->getDevicesCount()) - 1;
        mCamCtrl->setDeviceNo(uchar(mSettings->value(QStringLiteral("global/CameraNo"), lastDevice).toUInt()));
    }
}

void Base::startFaceAndQr()
{
    mFaceFlows = new FaceFlows(mSettings, mCamCtrl, mDataDBMan, this);
    // authMode is a set of bits of which the low byte is used. Bit 2 creates the QR decoder and
    // bit 8 initialises the face recogniser, so 10 gives both and the default of 1 gives neither.
    const uint authMode = mSettings->value(QStringLiteral("global/authMode"), 1u).toUInt() & 0xFFu;
    if (authMode & 2u) {
        mFaceFlows->setQrDecoder(QrDecoder::create(
                mSettings->value(QStringLiteral("qr/decoder"), QStringLiteral("zxing-cpp")).toString(), this));
    }

    auto* face = new Face(this);
    mFaceFlows->setFace(face);
    face->setMaxDetectSize(mSettings->value(QStringLiteral("face/maxDetectSize"), 320u).toUInt());
    face->setMinFaceSize(mSettings->value(QStringLiteral("face/minFaceSize"), 100u).toUInt());
    face->setEngine(mSettings->value(QStringLiteral("face/engine"), QStringLiteral("auto")).toString(),
                    mSettings->value(QStringLiteral("face/maxDistance"), 0.5).toDouble(),
                    mSettings->value(QStringLiteral("face/margin"), 0.06).toDouble());
    // Comes after setEngine(), so the recogniser is initialised with the engine and the thresholds
    // already chosen. Without bit 8 the Face object still exists, with its detection sizes set.
    if (authMode & 8u)
        face->initRecognizer();

    mLog.loguj("Inicializujem a portujem CameraImageProvider...");
    mEngine->addImageProvider(QStringLiteral("camera"), new CameraImageProvider(mCamCtrl));
    PictureProvider::addTo(*mEngine);
}

void Base::startRecorder()
{
    mLog.loguj("Portujem CiselnikyDBManager do QML...");
    mEngine->rootContext()->setContextProperty(QStringLiteral("cisDBMan"), mCisDBMan);

    mLog.loguj("Inicializujem cloveka...");
    mAktClovek = new Clovek();
    mLog.loguj("Portujem cloveka do QML...");
    mEngine->rootContext()->setContextProperty(QStringLiteral("aktClovek"), mAktClovek);

    mLog.loguj("Vytvaram manager preruseni..");
    mManPrerus = new ManagerPreruseni(ManagerPreruseni::cameraOf(mCamCtrl), mAktClovek, mDataDBMan, mSettings, mCisDBMan, this);
    // The recorder stores an event locally and then announces it; these two connections carry new
    // events and deletions of already synchronised ones to the server client.
    connect(mManPrerus, &ManagerPreruseni::eventRecorded, mMysqlManager, &MysqlManager::zapisPrerusenie);
    connect(mManPrerus, &ManagerPreruseni::syncedEventDeleted, mMysqlManager, &MysqlManager::zmazPrerusenie);
    // The code lists may have been found unusable in openCodeLists(), before there was a recorder
    // to tell, so the present state is copied into it here.
    mManPrerus->setRefusing(mStoreWatch->isOutOfOrder(), mStoreWatch->outOfOrderCause());
    connect(mManPrerus, &ManagerPreruseni::storageFailed, mStoreWatch,
            [this](const QString& cause) { mStoreWatch->onStoredEventFault(cause); });
    mLog.loguj("Portujem prerusenia do QML...");
    mEngine->rootContext()->setContextProperty(QStringLiteral("prerusModel"), mPrerusModel);
    mLog.loguj("Portujem manager preruseni do QML...");
    mEngine->rootContext()->setContextProperty(QStringLiteral("manPrerus"), mManPrerus);
}

void Base::startPeople(const QString& colorGroups)
{
    mLog.loguj("Vytvaram ludiaModel..");
    mLudiaModel = new LudiaModel();
    mLudiaModel->setShowPid(mSettings->value(QStringLiteral("global/showPid"), true).toBool());
    if (!colorGroups.isEmpty())
        mLudiaModel->setColorGroups(colorGroups);
    connect(mMysqlManager, &MysqlManager::colorGroupsChanged, mLudiaModel,
            qOverload<const QString&>(&LudiaModel::setColorGroups));
    mLog.loguj("Portujem ludiaModel do QML...");
    mEngine->rootContext()->setContextProperty(QStringLiteral("ludiaModel"), mLudiaModel);

    mLog.loguj("Vytvaram ManagerLudi..");
    mManagerLudi = new ManagerLudi(mLudiaModel, mDataDBMan, this);
    // The journal tells once how many people the screen's first list holds.
    connect(mManagerLudi, &ManagerLudi::peopleListLoaded, this, [this](int people) {
        // The list can be loaded again during the run; the flag lets just the first count through
        // to the journal.
        if (mPeopleListJournaled)
            return;
        mPeopleListJournaled = true;
        mLog.loguj(QStringLiteral("People in the list: %1").arg(people));
    });
    mLog.loguj("Portujem ManagerLudi do QML...");
    mEngine->rootContext()->setContextProperty(QStringLiteral("managerLudi"), mManagerLudi);
    // Done here rather than in startRecorder(), because the watch also takes the people model,
    // which has only just been made.
    mStoreWatch->setRecorder(mManPrerus, mLudiaModel, mPrerusModel);
}

// Context properties have to be set before showScreens() loads the QML: a binding evaluated during
// the load would find an unset name undefined.
void Base::exportToScreens()
{
    mLog.loguj("Portujem NetworkManager do QML...");
    mEngine->rootContext()->setContextProperty(QStringLiteral("netManager"), mNetworkManager);
    mLog.loguj("Portujem DBSync do QML...");
    mEngine->rootContext()->setContextProperty(QStringLiteral("dbSync"), mDbSync);
    mLog.loguj("Portujem mSettings do QML..");
    mEngine->rootContext()->setContextProperty(QStringLiteral("tevSettings"), mSettings);
    mLog.loguj("Portujem SoundManager do QML...");
    mEngine->rootContext()->setContextProperty(QStringLiteral("sndMan"), mSndMan);
    mLog.loguj("Portujem CamControl do QML...");
    mEngine->rootContext()->setContextProperty(QStringLiteral("camCtrl"), mCamCtrl);
}

// ownProxy is true when the proxy is enabled but not used for all connections. The client gets its
// proxy before makeCloudUnits() connects it.
void Base::startCloudClient(bool ownProxy)
{
    mLog.loguj("Inicializujem Kyvor...");
    mKyvor = new Kyvor(mSettings, this, this);
    if (ownProxy)
        mKyvor->setNetworkProxy(mLink->proxy());
    makeCloudUnits();
}

bool Base::showScreens()
{
    // The punch copies these rules when it is constructed, so a later change of the settings does
    // not reach a punch object that already exists.
    AttendanceTransaction::Rules rules{mSettings->value(QStringLiteral("timeout/defaultPrerus"), 8).toInt(), mNetworking,
                                       mSettings->value(QStringLiteral("global/autosort"), true).toBool(),
                                       mSettings->value(QStringLiteral("face/detect"), false).toBool()};
    // The braces fill AttendanceTransaction::Parts by position, so their order must follow the
    // struct: people, recorder, current person, kinds, code lists, people store.
    auto* punch = new AttendanceTransaction({mLudiaModel, mManPrerus, mAktClovek, mPrerusModel, mCisDBMan, mManagerLudi},
                                            rules, this);
    connect(punch, &AttendanceTransaction::sound, mSndMan, qOverload<QString>(&SoundManager::play));
    connect(mDataDBMan, &DataDBManager::sigPrerusenieZapisane, punch, &AttendanceTransaction::kindStored);
    // Status 4 alone counts as reachable. With networking on, any other status makes the punch add
    // the note that the event is saved on the terminal and will be sent later.
    connect(mLink, &ServerLink::proxyStateChanged, punch, [punch](int status) { punch->setServerReachable(status == 4); });
    // An event that counts but put the terminal out of order: the sign comes
    // the moment its confirmation closes.
    connect(punch, &AttendanceTransaction::wentIdle, mStoreWatch, &StoreWatch::confirmationClosed);
    mAttendance = punch;
    mLog.loguj("Portujem Base do QML...");
    mEngine->rootContext()->setContextProperty(QStringLiteral("base"), this);
    connect(mMysqlManager, &MysqlManager::proxyStateChanged, mLink, &ServerLink::proxyChangedState);
    connect(mMysqlManager, &MysqlManager::syncFinished, this, &Base::ozrSyncFinished);

    mEngine->load(QUrl(QStringLiteral("qrc:/qml/MainWindow.qml")));
    // A qrc address is loaded synchronously, so an empty list at this point means that the load
    // failed, not that it is still running.
    if (mEngine->rootObjects().isEmpty()) {
        qCCritical(lcBase) << "Base: NO root object of QML engine!";
        doQuit();
        return false;
    }
    if (auto* window = qobject_cast<QQuickWindow*>(mEngine->rootObjects().first())) {
        // frameSwapped may be emitted from the render thread, and the queued connection brings the
        // call to the GUI thread. It fires for each frame; afterFirstFrame() ignores all but the
        // first.
        connect(window, &QQuickWindow::frameSwapped, this, &Base::afterFirstFrame, Qt::QueuedConnection);
        if (mSettings->value(QStringLiteral("global/stayOnTop"), true).toBool()) {
            window->showMaximized();
            window->setFlags(window->flags() | Qt::WindowStaysOnTopHint | Qt::FramelessWindowHint);
        } else {
            window->show();
        }
    } else {
        qCWarning(lcBase) << "Base: first QML element is not QQuickWindow compatible class!";
        // No frame signal will come from such an object, so a zero timer starts the postponed
        // work; otherwise the store check and the people hash would stay pending.
        QTimer::singleShot(0, this, &Base::afterFirstFrame);
    }
    return true;
}

void Base::startJobs()
{
    // These jobs come after the screens, so a failed load never gets this far. The downloader
    // reports to mCloudOrders, which startCloudClient() has made.
    mLog.loguj("Inicializujem Maintainer...");
    mMaintainer = new Maintainer(mSettings, mDataDBMan, this);
    mDownloader = new Downloader(this);
    connect(mDownloader, &Downloader::downloadFinished, mCloudOrders, &CloudOrders::downloadFinished);
    // The first cloud poll and the first attendance-server poll.
    QTimer::singleShot(2000, mKyvor, &Kyvor::doUpdate);
    // The polls of onCronSec() fall on multiples of the intervals, 293 and 61 by default. These
    // single shots contact both servers early and at different moments.
    QTimer::singleShot(10000, mMysqlManager, &MysqlManager::doUpdate);

    connect(mInformator, &Informator::usageChanged, mUsage, &UsageFigures::usageChanged);
    connect(mInformator, &Informator::sdCardPresentChanged, mUsage, &UsageFigures::sdCardChanged);
    connect(mInformator, &Informator::totalChanged, mUsage, &UsageFigures::totalChanged);
    connect(mInformator, &Informator::parserStart, this, &Base::workingStart);
    connect(mInformator, &Informator::parserStop, this, &Base::workingEnd);

    mPin = mSettings->value(QStringLiteral("global/PIN"), false).toBool();

    // The settings text for the cloud goes to the store once its check has
    // passed (StoreWatch): a write now would wait for the check.

    if (mSettings->value(QStringLiteral("global/takePhoto"), true).toBool()) {
        mCamWatchdog = new CameraWatchdogShutdown(
                mCamCtrl, mSettings->value(QStringLiteral("timeout/cameraWatchdogTimeout"), 60).toInt(), this);
    }

    qCDebug(lcBaseDetail) << "mNetworking   =" << mNetworking;
    qCDebug(lcBaseDetail) << "proxyInterval =" << mProxyInterval;
    qCDebug(lcBaseDetail) << "kyvorInterval =" << mKyvorInterval;
    qCDebug(lcBaseDetail) << "parseInterval =" << mParseInterval;

    mLog.loguj("Inicializujem Cron...");
    // Cron comes last: by the time it ticks, everything its three handlers use has been made.
    mCron = new Cron(false, this);
    connect(mCron, &Cron::timeout1, this, &Base::onCronSec);
    connect(mCron, &Cron::timeout60, this, &Base::onCronMin);
    connect(mCron, &Cron::timeout3600, this, &Base::onCronHour);
    mCron->start();
}

// Work held back so that the first picture appears sooner: the page check that openDataStore()
// postponed, and the people hash that is marked as pending in the server client.
void Base::afterFirstFrame()
{
    if (mFirstFrameShown)
        return;
    mFirstFrameShown = true;
    mLog.loguj("First frame shown");
    mStoreWatch->proceedCheck();
    if (mDbSync)
        mDbSync->refreshPeopleHash();
}

void Base::doQuit()
{
    qCDebug(lcBaseSteps) << "Base::doQuit()";
    // quit() has no effect before the event loop runs, and showScreens() can come here during the
    // start. The timer fires inside the loop, so the request is not lost.
    QTimer::singleShot(1000, QCoreApplication::instance(), &QCoreApplication::quit);
}

void Base::doRestart()
{
    mLog.loguj(QStringLiteral("Restart asked on the setup screen: the terminal ends and starts again"));
    // The program ends in the same way as by doQuit(); the flag is what tells a restart from a
    // plain quit.
    mRestartAsked = true;
    doQuit();
}

// Also called when restored code lists need comparing with the server, which can happen before the
// client exists; the call then does nothing.
void Base::doSyncOZR()
{
    if (mMysqlManager)
        mMysqlManager->doUpdate();
}

void Base::doSyncKyvor()
{
    if (mKyvor)
        mKyvor->doUpdate();
}

void Base::doSyncTermData()
{
    if (mMysqlManager)
        mMysqlManager->setTermData(mData);
}

bool Base::isNetwork()
{
    return mNetworking;
}

bool Base::isPIN()
{
    return mPin;
}

bool Base::isSchemaToken()
{
    return !mData.token.isEmpty();
}

void Base::onSettingsChanged(QString key)
{
    qCDebug(lcBaseSteps) << "Base::onSettingsChanged(" << key << ")";
    // The branches below raise mData.syn for changes that belong to the terminal record. Comparing
    // it at the end tells whether the settings text must be queued: a new address takes it from 3
    // to 4, while a new poll interval leaves it at 3.
    const qint32 synBefore = mData.syn;
    if (key == QLatin1String("global/networking")) {
        mNetworking = mSettings->value(key, true).toBool();
        mLink->setNetworking(mNetworking);
        mClock->setNetworking(mNetworking);
        ++mData.syn;
    } else if (key == QLatin1String("global/terminalName")) {
        mData.nazov = mSettings->value(key, QString()).toString();
        ++mData.syn;
        if (mDataDBMan)
            mDataDBMan->addSyncItem(QStringLiteral("nazov"), mData.nazov);
    } else if (key == QLatin1String("network/ip")) {
        const QString ip = mSettings->value(key, QString()).toString();
        // An empty or unchanged address is ignored, so rewriting the same value does not start a
        // synchronisation.
        if (!ip.isEmpty() && ip != mData.ip) {
            mData.ip = ip;
            ++mData.syn;
            if (mDataDBMan)
                mDataDBMan->addSyncItem(QStringLiteral("ip"), ip);
        }
    } else if (key == QLatin1String("kyvor/synInterval")) {
        // Takes effect at the next tick, because onCronSec() reads the member each time.
        mKyvorInterval = positiveSetting(mSettings, key, 293);
    }
    // The record is null until makeRecord() has run; a write before that changes mData but queues
    // nothing.
    if (mData.syn > synBefore && mRecord) {
        mData.ini = mRecord->loadIni(true);
        mRecord->queueIniForSync();
    }
}

// ---- periodic jobs ----------------------------------------------------------

void Base::processPendingEvents()
{
    // Pending events are handled inside this call, so other slots, those of this class included,
    // may run before it returns. Values read before it may have changed afterwards.
    QCoreApplication::processEvents();
}

// The three tests are independent, so one tick can start several jobs. With the default intervals
// tick 122 polls the attendance server, tick 139 reads the hardware figures and tick 293 polls the
// cloud. The hardware figures are read without networking too.
void Base::onCronSec(uint cnt)
{
    if (cnt % mParseInterval == 0) {
        processPendingEvents();
        if (mInformator)
            mInformator->doParse();
    }
    if (mNetworking && cnt % mKyvorInterval == 0 && mKyvor)
        mKyvor->doUpdate();
    if (mNetworking && cnt % mProxyInterval == 0) {
        processPendingEvents();
        if (mMysqlManager)
            mMysqlManager->doUpdate();
    }
}

void Base::onCronMin(uint)
{
    // Synchronisation needs networking and a server that last answered properly. The backup below
    // depends on neither and is called each minute.
    if (mNetworking && mData.proxyState == ServerOk && mDbSync) {
        processPendingEvents();
        mDbSync->doSync();
    }
    if (mBackupManager)
        mBackupManager->doBackup();
}

void Base::onCronHour(uint cnt)
{
    mClock->updateTime();
    // With the default of 2, maintenance runs at hours 2, 4 and 6, while the clock is updated each
    // hour.
    if (cnt % mMaintenanceInterval == 0) {
        processPendingEvents();
        if (mMaintainer)
            mMaintainer->doMaintenance();
    }
}

void Base::pauseCron()
{
    qCDebug(lcBaseSteps) << "Base::pauseCron()";
    // The check makes a repeated call harmless: once cron is stopped, the stop signal is not sent
    // again.
    if (mCron && mCron->isActive()) {
        mCron->stop();
        emit stopBackgroundActivity();
    }
}

// ---- reboot, quit and remote support -------------------------------------------

void Base::doReboot(QString msg)
{
    qCDebug(lcBaseSteps) << "Base::doReboot(" << msg << ")";
    if (mSndMan)
        mSndMan->play(QStringLiteral("reboot"));
    mLog.loguj(QStringLiteral("Rebooting system (%1)..").arg(msg));
    // The three seconds leave time for the sound to play. The empty qOverload<>() picks the
    // version without arguments; the plain name would be ambiguous.
    QTimer::singleShot(3000, this, qOverload<>(&Base::doReboot));
}

void Base::doReboot()
{
    qCDebug(lcBaseSteps) << "Base::doReboot()";
    // The program ends only if the system accepted the shutdown. If it refused, the terminal keeps
    // running and the refusal is logged.
    if (systemShutdown(true, true))
        doQuit();
    else
        qCWarning(lcBase) << "Base::doReboot() - systemShutdown() FAILED!";
}

bool Base::startSupport()
{
    qCDebug(lcBaseSteps) << "Base::startSupport()";
    qCDebug(lcBaseDetail) << "tvPath:" << SUPPORT_TOOL;
    // The terminal quits only when the tool was opened, three seconds later, so that a failed
    // start leaves the screens in place. The caller learns the outcome from the result.
    const bool opened = SupportTool::instance()->open(QDir::current().absoluteFilePath(SUPPORT_TOOL));
    if (opened)
        QTimer::singleShot(3000, QCoreApplication::instance(), &QCoreApplication::quit);
    return opened;
}

// ---- screen services ------------------------------------------------------------

QString Base::guiType()
{
    return QStringLiteral("TEV");
}

QString Base::getVersion()
{
    return mData.ver;
}

// This and the card reader getters below read the setting at each call, so a change applies
// without a restart.
bool Base::getCrFlipData()
{
    return mSettings->value(QStringLiteral("global/crFlipData"), true).toBool();
}

uchar Base::getCardCodeLimit()
{
    // The result is a single byte, so the setting has to stay within 0 to 255: 260 would come back
    // as 4.
    return uchar(mSettings->value(QStringLiteral("global/cardCodeLimit"), 10u).toUInt());
}

bool Base::getTrimCodeRightmost()
{
    return mSettings->value(QStringLiteral("global/trimCodeRightmost"), true).toBool();
}

uint Base::getCardReaderType()
{
    return mSettings->value(QStringLiteral("global/cardReaderType"), 1u).toUInt();
}

int Base::getCardReaderTimeoutInterval()
{
    return int(mSettings->value(QStringLiteral("timeout/cardReader"), 100u).toUInt());
}

void Base::incrementCrNum()
{
    // Counts in the terminal record without raising mData.syn, so a card read does not queue the
    // settings text.
    ++mData.crNum;
}
