#include "Base.h"
#include "AsyncPinger.h"
#include "BackupManager.h"
#include "CamControl.h"
#include "CameraImageProvider.h"
#include "CameraWatchdogShutdown.h"
#include "CiselnikyDBManager.h"
#include "Clovek.h"
#include "Cron.h"
#include "DBSync.h"
#include "DataDBManager.h"
#include "Downloader.h"
#include "Face.h"
#include "FindServerClnt.h"
#include "FingersList.h"
#include "Globals.h"
#include "Informator.h"
#include "Kyvor.h"
#include "LudiaModel.h"
#include "Maintainer.h"
#include "ManagerLudi.h"
#include "ManagerPreruseni.h"
#include "MysqlManager.h"
#include "NetworkManager.h"
#include "NtphClient.h"
#include "PowerControl.h"
#include "PrerusenieModel.h"
#include "ProgramNames.h"
#include "SoundManager.h"
#include "StoreCheck.h"
#include "SupportTool.h"
#include "SystemClock.h"
#include "TarbalThread.h"
#include "TEVSettings.h"
#include "ServiceReadiness.h"
#include "UpdateDescription.h"
#include "UpdateReport.h"
#include "QrDecoder.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QLocale>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QSettings>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickWindow>
#include <QTimer>

#include <cerrno>
#include <cstring>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {
// A setting that must be a positive number; 0, a missing key or a text that
// is not a number give the default.
uint positiveSetting(TEVSettings* settings, const QString& key, uint defaultValue)
{
    const uint v = settings->value(key, defaultValue).toUInt();
    return v == 0 ? defaultValue : v;
}

const QString SUPPORT_TOOL = QStringLiteral("TeamViewerQS.exe");
} // namespace

Base::Base(TEVSettings* settings, NetworkManager* networkManager, FileLog* log,
           QQmlApplicationEngine* engine, QObject* parent)
    : QObject(parent)
    , mProxy(QNetworkProxy::NoProxy)
    , mBackupDir(QStringLiteral("backup"))
{
    if (log) {
        mLog.setFileName(log->fileName());
        mLog.setTimeFormat(log->timeFormat());
    }
    mSettings = settings;
    mNetworkManager = networkManager;
    mEngine = engine;
    CloudHost::setInstance(this);

    QCoreApplication::setOrganizationName(QStringLiteral("ZORVANDEK"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("zorvandek.com"));
    QCoreApplication::setApplicationName(QStringLiteral("TEV"));

    connect(mSettings, SIGNAL(onWrite(QString)), this, SLOT(onSettingsChanged(QString)));

    mNetworking = mSettings->value(QStringLiteral("global/networking"), true).toBool();
    readIntervals();
    mCamRestartsLimit = mSettings->value(QStringLiteral("global/camRestartsLimit"), 0u).toUInt();
    mBioFace = mSettings->value(QStringLiteral("face/bioFace"), false).toBool();
    mFaceRepeat = quint8(mSettings->value(QStringLiteral("face/repeat"), 2u).toUInt());
    mFingers = new FingersList(this);
}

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
        const auto roots = mEngine->rootObjects();
        for (QObject* root : roots) {
            if (auto* window = qobject_cast<QQuickWindow*>(root))
                window->close();
            delete root;
        }
    }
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
    waitForArchivers();
    delete mKyvor;
    mKyvor = nullptr;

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
    delete mDbSync;
    mDbSync = nullptr;
    delete mStoreCheck;
    mStoreCheck = nullptr;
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

void Base::init()
{
    if (mInitDone)
        return;
    mInitDone = true;
    mLog.loguj("Base::init():");
    // A new version that did not come up was rolled back before this start.
    const QString rollback = UpdateReport::takeNew(*mSettings);
    if (!rollback.isEmpty())
        mLog.loguj(rollback);
    // Archive folders of a run that was killed while packing logs.
    TarbalThread::removeStaleWorkFolders();

    const bool proxyEnabled = mSettings->value(QStringLiteral("proxy/enabled"), false).toBool();
    const bool proxy4All = mSettings->value(QStringLiteral("proxy/useForAll"), false).toBool();
    if (proxyEnabled) {
        mLog.loguj("Inicializujem NetworkProxy...");
        if (debugLevel >= 1)
            qDebug() << "NetworkProxy4All:" << proxy4All;
        setNetworkProxy(proxy4All);
    }

    mLog.loguj("Inicializujem CiselnikyDBManager...");
    mCisDBMan = new CiselnikyDBManager(CISDB_FILE, true);
    if (!mCisDBMan->failure().isEmpty()) {
        // No event kinds can be read: nothing can be recorded, and the
        // screen says why instead of waiting for a server.
        const QString cause = QStringLiteral("%1: %2").arg(CISDB_FILE, mCisDBMan->failure().simplified());
        // A damaged file waits for a technician; a full disk may pass.
        if (mCisDBMan->isBroken())
            mCisDBMan->closeForGood(cause);
        else
            mStoreFailing = true;
        mLog.loguj(QStringLiteral("Event kinds database %1 cannot be used (%2): terminal out of order")
                           .arg(CISDB_FILE, mCisDBMan->failure().simplified()));
        mOutOfOrder = true;
        mOutOfOrderCause = cause;
        emit outOfOrderChanged();
    }
    if (!loadData())
        qCritical() << "Base::Base(): FAILED loadData()";

    mLog.loguj("Inicializujem Informator...");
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
    mData.ini = loadIni(false);
    mData.screenSaverLevel = 0;
    mLog.loguj(QStringLiteral("Ver.: ") + mData.ver + QStringLiteral(" , rev.: ") + mData.rev);

    if (mSettings->value(QStringLiteral("time/useNTPH"), true).toBool()) {
        mLog.loguj("Inicializujem NtphClient...");
        mNtphClient = new NtphClient(this);
        mNtphClient->setVerbose(quint8(qMin(debugLevel, 255u)));
        connect(mNtphClient, SIGNAL(currentOffsetMs(qint32,bool)), this, SLOT(currentNtphOffset(qint32,bool)));
        if (mSettings->value(QStringLiteral("time/ntpOnBoot"), true).toBool())
            QTimer::singleShot(10000, this, SLOT(getNtphOffset()));
    }

    mPrerusModel = new PrerusenieModel();
    mLog.loguj("Nacitavam prerusenia");
    mCisDBMan->nacitajPrerusenia(mPrerusModel);
    mPrerusHash = mCisDBMan->getPrerusHash();

    mLog.loguj("Inicializujem SoundManager...");
    mSndMan = new SoundManager();
    // Spoken in the language the screens were started in.
    mSndMan->setLanguage(mSettings->value(QStringLiteral("global/language"), QStringLiteral("SK")).toString());
    mSndMan->setVolume(mSettings->value(QStringLiteral("audio/volume"), 50).toInt());
    mSndMan->setMute(mSettings->value(QStringLiteral("audio/mute"), false).toBool());

    mLog.loguj("Inicializujem MysqlManager...");
    mMysqlManager = new MysqlManager(mSndMan, mSettings, this);
    connect(mMysqlManager, SIGNAL(syncTermData()), this, SLOT(doSyncTermData()));
    const QString colorGroups = mCisDBMan->getColorGroups();
    if (!colorGroups.isEmpty())
        mMysqlManager->setColorGroups(colorGroups);
    connect(mMysqlManager, SIGNAL(colorGroupsChanged(QString)), mCisDBMan, SLOT(setColorGroups(QString)));
    mMysqlManager->mMac = mNetworkManager ? mNetworkManager->getMac() : QString();
    mMysqlManager->mIP = mNetworkManager ? mNetworkManager->getIP() : QStringLiteral("0.0.0.0");
    mMysqlManager->setTermData(mData);
    mMysqlManager->loadSettings();
    mMysqlManager->mPrerusLocalHash = mPrerusHash;
    mMysqlManager->init();
    startLinkCheck();

    mLog.loguj("Inicializujem DataDBManager...");
    // The pages of the store are checked in a worker that holds the file's
    // write lock from now until the check has passed: nothing is written to a
    // damaged store, and the screens need not wait for a check that grows
    // with it (it runs once the first frame is shown).
    mDataDBMan = new DataDBManager(DATA_DB_FILE, true, nullptr, false);
    if (!mDataDBMan->failure().isEmpty()) {
        dataStoreUnusable(mDataDBMan->failure());
    } else {
        mStoreCheck = new StoreCheck(mDataDBMan, this);
        connect(mStoreCheck, &StoreCheck::finished, this, &Base::storeChecked);
        mStoreCheck->start();
    }
    startStoreRecheck();
    connect(mDataDBMan, &DataDBManager::storageFailed, this, &Base::onStorageFailed);
    // The people hash is computed in a worker after the first frame; until
    // then the server's is not compared with it.
    mMysqlManager->mLudiaLocalHashPending = true;

    mLog.loguj("Inicializujem DBSync...");
    mDbSync = new DBSync(mCisDBMan, mDataDBMan, mMysqlManager, mPrerusModel, mSettings, this);
    connect(this, SIGNAL(stopBackgroundActivity()), mDbSync, SLOT(doTerminate()));

    mLog.loguj("Vytvaram QmlApplicationviewer->.");
    connect(mEngine, SIGNAL(quit()), QCoreApplication::instance(), SLOT(quit()));

    mLog.loguj("Inicializujem BackupManager...");
    mBackupManager = new BackupManager(mSettings, mDataDBMan,
                                       mSettings->value(QStringLiteral("global/backup"), mBackupDir).toString(),
                                       SETTINGS_FILE, this);
    connect(this, SIGNAL(stopBackgroundActivity()), mBackupManager, SLOT(doTerminate()));

    mLog.loguj("Inicializujem CamControl...");
    const bool takePhoto = mSettings->value(QStringLiteral("global/takePhoto"), true).toBool();
    mCamCtrl = new CamControl(takePhoto);
    mCamCtrl->setRotateValue(qint8(mSettings->value(QStringLiteral("global/CameraRotateValue"), 0).toInt()));
    if (mCamCtrl->getDevicesCount() > 0) {
        const uint lastDevice = uint(mCamCtrl->getDevicesCount()) - 1;
        mCamCtrl->setDeviceNo(uchar(mSettings->value(QStringLiteral("global/CameraNo"), lastDevice).toUInt()));
    }

    const uint authMode = mSettings->value(QStringLiteral("global/authMode"), 1u).toUInt() & 0xFFu;
    if (authMode & 2u) {
        mQrDecoder = QrDecoder::create(mSettings->value(QStringLiteral("qr/decoder"), QStringLiteral("zxing-cpp")).toString(), this);
        connect(mCamCtrl, SIGNAL(imageReady()), this, SLOT(checkQRcode()));
    }

    setFace(new Face(this));
    mFace->setMaxDetectSize(mSettings->value(QStringLiteral("face/maxDetectSize"), 320u).toUInt());
    mFace->setMinFaceSize(mSettings->value(QStringLiteral("face/minFaceSize"), 100u).toUInt());
    mFace->setEngine(mSettings->value(QStringLiteral("face/engine"), QStringLiteral("auto")).toString(),
                     mSettings->value(QStringLiteral("face/maxDistance"), 0.5).toDouble(),
                     mSettings->value(QStringLiteral("face/margin"), 0.06).toDouble());
    if (authMode & 8u)
        mFace->initRecognizer();

    mLog.loguj("Inicializujem a portujem CameraImageProvider...");
    mEngine->addImageProvider(QStringLiteral("camera"), new CameraImageProvider(mCamCtrl));

    mLog.loguj("Portujem CiselnikyDBManager do QML...");
    mEngine->rootContext()->setContextProperty(QStringLiteral("cisDBMan"), mCisDBMan);

    mLog.loguj("Inicializujem cloveka...");
    mAktClovek = new Clovek();
    mLog.loguj("Portujem cloveka do QML...");
    mEngine->rootContext()->setContextProperty(QStringLiteral("aktClovek"), mAktClovek);

    mLog.loguj("Vytvaram manager preruseni..");
    mManPrerus = new ManagerPreruseni(ManagerPreruseni::cameraOf(mCamCtrl), mAktClovek, mDataDBMan, mSettings, mCisDBMan, this);
    connect(mManPrerus, &ManagerPreruseni::eventRecorded, mMysqlManager, &MysqlManager::zapisPrerusenie);
    connect(mManPrerus, &ManagerPreruseni::syncedEventDeleted, mMysqlManager, &MysqlManager::zmazPrerusenie);
    mManPrerus->setRefusing(mOutOfOrder);
    connect(mManPrerus, &ManagerPreruseni::storageFailed, this, [this](const QString& cause) { onStorageFailed(cause, false); });
    mLog.loguj("Portujem prerusenia do QML...");
    mEngine->rootContext()->setContextProperty(QStringLiteral("prerusModel"), mPrerusModel);
    mLog.loguj("Portujem manager preruseni do QML...");
    mEngine->rootContext()->setContextProperty(QStringLiteral("manPrerus"), mManPrerus);

    mLog.loguj("Vytvaram ludiaModel..");
    mLudiaModel = new LudiaModel();
    mLudiaModel->setShowPid(mSettings->value(QStringLiteral("global/showPid"), true).toBool());
    if (!colorGroups.isEmpty())
        mLudiaModel->setColorGroups(colorGroups);
    connect(mMysqlManager, SIGNAL(colorGroupsChanged(QString)), mLudiaModel, SLOT(setColorGroups(QString)));
    mLog.loguj("Portujem ludiaModel do QML...");
    mEngine->rootContext()->setContextProperty(QStringLiteral("ludiaModel"), mLudiaModel);

    mLog.loguj("Vytvaram ManagerLudi..");
    mManagerLudi = new ManagerLudi(mLudiaModel, mDataDBMan, this);
    // The journal tells once how many people the screen's first list holds.
    connect(mManagerLudi, &ManagerLudi::peopleListLoaded, this, [this](int people) {
        if (mPeopleListJournaled)
            return;
        mPeopleListJournaled = true;
        mLog.loguj(QStringLiteral("People in the list: %1").arg(people));
    });
    mLog.loguj("Portujem ManagerLudi do QML...");
    mEngine->rootContext()->setContextProperty(QStringLiteral("managerLudi"), mManagerLudi);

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

    mLog.loguj("Inicializujem Kyvor...");
    mKyvor = new Kyvor(mSettings, this);
    connect(mKyvor, SIGNAL(replyRequest(QString,int,QString,QString)), this,
            SLOT(kyvorReply(QString,int,QString,QString)));
    if (proxyEnabled && !proxy4All)
        mKyvor->setNetworkProxy(mProxy);
    keepReplyStamp();

    mLog.loguj("Portujem Base do QML...");
    mEngine->rootContext()->setContextProperty(QStringLiteral("base"), this);
    connect(mMysqlManager, SIGNAL(proxyStateChanged(ServerStates)), this, SLOT(proxyChangedState(ServerStates)));
    connect(mMysqlManager, SIGNAL(syncFinished()), this, SIGNAL(ozrSyncFinished()));

    mEngine->load(QUrl(QStringLiteral("qrc:/qml/MainWindow.qml")));
    if (mEngine->rootObjects().isEmpty()) {
        qCritical() << "Base: NO root object of QML engine!";
        doQuit();
        return;
    }
    if (auto* window = qobject_cast<QQuickWindow*>(mEngine->rootObjects().first())) {
        connect(window, &QQuickWindow::frameSwapped, this, &Base::afterFirstFrame, Qt::QueuedConnection);
        if (mSettings->value(QStringLiteral("global/stayOnTop"), true).toBool()) {
            window->showMaximized();
            window->setFlags(window->flags() | Qt::WindowStaysOnTopHint | Qt::FramelessWindowHint);
        } else {
            window->show();
        }
    } else {
        qWarning() << "Base: first QML element is not QQuickWindow compatible class!";
        QTimer::singleShot(0, this, &Base::afterFirstFrame);
    }

    mLog.loguj("Inicializujem Maintainer...");
    mMaintainer = new Maintainer(mSettings, mDataDBMan, this);
    mDownloader = new Downloader(this);
    connect(mDownloader, SIGNAL(downloadFinished(int,int)), this, SLOT(downloadFinished(int,int)));
    // The first cloud poll and the first attendance-server poll.
    QTimer::singleShot(2000, mKyvor, SLOT(doUpdate()));
    QTimer::singleShot(10000, mMysqlManager, SLOT(doUpdate()));

    connect(mInformator, SIGNAL(usageChanged(QString,uint)), this, SLOT(sysInfoChanged(QString,uint)));
    connect(mInformator, SIGNAL(sdCardPresentChanged(bool)), this, SLOT(isSDCardChanged(bool)));
    connect(mInformator, SIGNAL(totalChanged(QString,uint)), this, SLOT(sysInfoTotalChanged(QString,uint)));
    connect(mInformator, SIGNAL(parserStart()), this, SIGNAL(workingStart()));
    connect(mInformator, SIGNAL(parserStop()), this, SIGNAL(workingEnd()));

    connect(mDataDBMan, SIGNAL(sigPrerusenieZapisane(uint)), this, SLOT(onPrerusenieZapisane(uint)));

    mAutosort = mSettings->value(QStringLiteral("global/autosort"), true).toBool();
    mPin = mSettings->value(QStringLiteral("global/PIN"), false).toBool();

    // The settings text for the cloud goes to the store once its check has
    // passed (storeChecked): a write now would wait for the check.

    if (takePhoto) {
        mCamWatchdog = new CameraWatchdogShutdown(
                mCamCtrl, mSettings->value(QStringLiteral("timeout/cameraWatchdogTimeout"), 60).toInt(), this);
    }

    if (debugLevel >= 2) {
        qDebug() << "mNetworking   =" << mNetworking;
        qDebug() << "proxyInterval =" << mProxyInterval;
        qDebug() << "kyvorInterval =" << mKyvorInterval;
        qDebug() << "parseInterval =" << mParseInterval;
    }

    mLog.loguj("Inicializujem Cron...");
    mCron = new Cron(false, this);
    connect(mCron, SIGNAL(timeout1(uint)), this, SLOT(onCronSec(uint)));
    connect(mCron, SIGNAL(timeout60(uint)), this, SLOT(onCronMin(uint)));
    connect(mCron, SIGNAL(timeout3600(uint)), this, SLOT(onCronHour(uint)));
    mCron->start();
}

void Base::afterFirstFrame()
{
    if (mFirstFrameShown)
        return;
    mFirstFrameShown = true;
    mLog.loguj("First frame shown");
    if (mStoreCheck)
        mStoreCheck->proceed();
    if (mDbSync)
        mDbSync->refreshPeopleHash();
}

void Base::storeChecked(QString failure)
{
    if (failure.isEmpty()) {
        mLog.loguj(QStringLiteral("Data database %1 checked").arg(QFileInfo(DATA_DB_FILE).fileName()));
        prepareIni4sync();
    } else {
        // A file found damaged stays closed until a technician acts; one that
        // could not be read for now (a disk error) is tried again.
        if (mStoreCheck && mStoreCheck->isDamaged())
            mDataDBMan->markBroken(failure);
        dataStoreUnusable(failure);
        startStoreRecheck();
    }
}

void Base::dataStoreUnusable(const QString& failure)
{
    // Nothing can be recorded: the operator must see it on the screen.
    const QString file = QFileInfo(DATA_DB_FILE).fileName();
    mLog.loguj(QStringLiteral("Data database %1 cannot be used (%2): terminal out of order")
                       .arg(file, failure.simplified()));
    if (mOutOfOrderCause.isEmpty())
        mOutOfOrderCause = QStringLiteral("%1: %2").arg(file, failure.simplified());
    // A file that cannot be opened or written now may be later; a damaged one waits for a technician.
    mStoreFailing = !mDataDBMan->isBroken();
    if (mManPrerus)
        mManPrerus->setRefusing(true);
    mOutOfOrder = true;
    emit outOfOrderChanged();
}

void Base::onStorageFailed(const QString& cause, bool broken)
{
    if (broken && mDataDBMan && !mDataDBMan->isBroken()) {
        mDataDBMan->markBroken(cause);
        mStoreFailing = false;
    }
    if (mOutOfOrder) {
        if (broken && mOutOfOrderCause != cause) {
            mLog.loguj(QStringLiteral("Storage failure (%1): the data database waits for a technician").arg(cause));
            mOutOfOrderCause = cause;
            emit outOfOrderChanged();
        }
        return;
    }
    mLog.loguj(QStringLiteral("Storage failure (%1): terminal out of order").arg(cause));
    mOutOfOrder = true;
    mOutOfOrderCause = cause;
    mStoreFailing = !broken;
    if (mManPrerus)
        mManPrerus->setRefusing(true);
    emit outOfOrderChanged();
    startStoreRecheck();
}

void Base::startStoreRecheck()
{
    if (!mStoreFailing)
        return;
    if (!mStoreRecheck) {
        mStoreRecheck = new QTimer(this);
        connect(mStoreRecheck, &QTimer::timeout, this, &Base::recheckStore);
    }
    mStoreRecheck->start(int(positiveSetting(mSettings, QStringLiteral("timeout/storeRecheck"), 60)) * 1000);
}

void Base::recheckStore()
{
    if (!mStoreFailing || !mDataDBMan) {
        if (mStoreRecheck)
            mStoreRecheck->stop();
        return;
    }
    QString failure = mDataDBMan->recheck();
    if (failure.isEmpty())
        failure = probeFolder();
    if (failure.isEmpty() && mCisDBMan && !mCisDBMan->failure().isEmpty()) {
        const QString codeLists = mCisDBMan->recheck();
        if (!codeLists.isEmpty()) {
            if (mCisDBMan->isBroken()) {
                mStoreFailing = false;
                mStoreRecheck->stop();
                mOutOfOrderCause = QStringLiteral("%1: %2").arg(CISDB_FILE, codeLists);
                emit outOfOrderChanged();
            }
            return;
        }
        // Read at start from a file that failed: read again.
        loadData();
        if (mPrerusModel)
            mCisDBMan->nacitajPrerusenia(mPrerusModel);
    }
    if (!failure.isEmpty()) {
        if (mDataDBMan->isBroken()) {
            mStoreFailing = false;
            mStoreRecheck->stop();
            mOutOfOrderCause = QStringLiteral("%1: %2").arg(QFileInfo(DATA_DB_FILE).fileName(), failure);
            mLog.loguj(QStringLiteral("Storage check failed (%1): the data database waits for a technician")
                               .arg(mOutOfOrderCause));
            emit outOfOrderChanged();
        } else if (debugLevel >= 1) {
            qDebug().noquote() << "Base: storage still failing:" << failure;
        }
        return;
    }
    mStoreRecheck->stop();
    mStoreFailing = false;
    mOutOfOrder = false;
    mOutOfOrderCause.clear();
    if (mManPrerus)
        mManPrerus->setRefusing(false);
    // Lists read while the store failed may be empty: read them again.
    if (mLudiaModel)
        mDataDBMan->nacitajLudi(mLudiaModel);
    mLog.loguj("Storage works again: terminal back in order");
    // The start's page check could not read the file then: what follows a
    // passed check is done now.
    if (mStoreCheck && mStoreCheck->isDone() && !mStoreCheck->failure().isEmpty() && !mStoreCheck->isDamaged())
        prepareIni4sync();
    emit outOfOrderChanged();
}

QString Base::probeFolder()
{
    // The journal and the photos are written into the working folder: a
    // probe of the size of a photo must reach its disk.
    const QString name = QStringLiteral("store-check.tmp");
    QFile probe(name);
    QString failure;
    if (!probe.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        failure = probe.errorString();
    } else {
        const QByteArray block(64 * 1024, '\0');
        if (probe.write(block) != block.size() || !probe.flush())
            failure = probe.errorString();
#ifdef Q_OS_UNIX
        else if (::fsync(probe.handle()) != 0)
            failure = QString::fromLocal8Bit(std::strerror(errno));
#endif
        probe.close();
    }
    QFile::remove(name);
    return failure.isEmpty() ? QString() : QStringLiteral("working folder: ") + failure;
}

void Base::doQuit()
{
    if (debugLevel >= 1)
        qDebug() << "Base::doQuit()";
    QTimer::singleShot(1000, QCoreApplication::instance(), SLOT(quit()));
}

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
    if (debugLevel >= 1)
        qDebug() << "Base::onSettingsChanged(" << key << ")";
    const qint32 synBefore = mData.syn;
    if (key == QLatin1String("global/networking")) {
        mNetworking = mSettings->value(key, true).toBool();
        ++mData.syn;
    } else if (key == QLatin1String("global/terminalName")) {
        mData.nazov = mSettings->value(key, QString()).toString();
        ++mData.syn;
        if (mDataDBMan)
            mDataDBMan->addSyncItem(QStringLiteral("nazov"), mData.nazov);
    } else if (key == QLatin1String("network/ip")) {
        const QString ip = mSettings->value(key, QString()).toString();
        if (!ip.isEmpty() && ip != mData.ip) {
            mData.ip = ip;
            ++mData.syn;
            if (mDataDBMan)
                mDataDBMan->addSyncItem(QStringLiteral("ip"), ip);
        }
    } else if (key == QLatin1String("kyvor/synInterval")) {
        mKyvorInterval = positiveSetting(mSettings, key, 293);
    }
    if (mData.syn > synBefore) {
        mData.ini = loadIni(true);
        prepareIni4sync();
    }
}

bool Base::loadData()
{
    if (debugLevel >= 1)
        qDebug() << "Base::loadData()";
    const bool ok = mCisDBMan && mCisDBMan->loadTermData(mData);
    Kyvor::updateTerminalData();
    return ok;
}

bool Base::saveData()
{
    if (debugLevel >= 1)
        qDebug() << "Base::saveData()";
    const bool ok = mCisDBMan && mCisDBMan->ulozTerminal(mData);
    Kyvor::updateTerminalData();
    return ok;
}

void Base::onPrerusenieZapisane(uint pid)
{
    // The kinds used most drift to the front of the grid.
    if (mAutosort && mCisDBMan)
        mCisDBMan->decPrerusOrder(pid);
}

// ---- periodic jobs ----------------------------------------------------------

void Base::processPendingEvents()
{
    QCoreApplication::processEvents();
}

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
    if (mNetworking && mData.proxyState == ServerOk && mDbSync) {
        processPendingEvents();
        mDbSync->doSync();
    }
    if (mBackupManager)
        mBackupManager->doBackup();
}

void Base::onCronHour(uint cnt)
{
    updateTimeNTP();
    if (cnt % mMaintenanceInterval == 0) {
        processPendingEvents();
        if (mMaintainer)
            mMaintainer->doMaintenance();
    }
}

void Base::pauseCron()
{
    if (debugLevel >= 1)
        qDebug() << "Base::pauseCron()";
    if (mCron && mCron->isActive()) {
        mCron->stop();
        emit stopBackgroundActivity();
    }
}

// ---- cloud-management replies and remote events ------------------------------

namespace {
// The settings text as the Base64 variant of its Latin-1 bytes.
QByteArray iniSyncData(const QString& ini)
{
    QByteArray b = ini.toLatin1().toBase64();
    b.replace('+', '-').replace('/', '_').replace('=', '@');
    return b;
}

bool isSection(const QString& line)
{
    return line.trimmed().startsWith(QLatin1Char('['));
}

// The secret setting ("group/key") a line of the given section holds, or empty.
QString secretOfLine(const QString& section, const QString& line)
{
    const int eq = line.indexOf(QLatin1Char('='));
    if (eq <= 0)
        return QString();
    const QString name = line.left(eq).trimmed();
    for (const QString& key : TEVSettings::secretKeys()) {
        const int slash = key.indexOf(QLatin1Char('/'));
        if (section.compare(QLatin1Char('[') + key.left(slash) + QLatin1Char(']'), Qt::CaseInsensitive) == 0
            && name == key.mid(slash + 1))
            return key;
    }
    return QString();
}

// The lines of a settings text that hold secret settings, by setting
// (the first one of each).
QMap<QString, QString> secretLines(const QString& ini)
{
    QMap<QString, QString> found;
    QString section;
    for (const QString& line : ini.split(QLatin1Char('\n'))) {
        if (isSection(line)) {
            section = line.trimmed();
            continue;
        }
        const QString key = secretOfLine(section, line);
        if (!key.isEmpty() && !found.contains(key))
            found.insert(key, line);
    }
    return found;
}

// The pushed settings text with each local secret setting put back when the
// push carries none of its own.
QString withLocalSecrets(const QString& pushed, const QString& local)
{
    QString out = pushed;
    const QMap<QString, QString> localLines = secretLines(local);
    const QMap<QString, QString> pushedLines = secretLines(pushed);
    for (auto it = localLines.cbegin(); it != localLines.cend(); ++it) {
        if (pushedLines.contains(it.key()))
            continue;
        const QString header = QLatin1Char('[') + it.key().left(it.key().indexOf(QLatin1Char('/'))) + QLatin1Char(']');
        QStringList lines = out.split(QLatin1Char('\n'));
        bool inserted = false;
        for (int i = 0; i < lines.size() && !inserted; ++i) {
            if (lines.at(i).trimmed().compare(header, Qt::CaseInsensitive) == 0) {
                lines.insert(i + 1, it.value());
                inserted = true;
            }
        }
        if (inserted) {
            out = lines.join(QLatin1Char('\n'));
            continue;
        }
        if (!out.isEmpty() && !out.endsWith(QLatin1Char('\n')))
            out += QLatin1Char('\n');
        const QString eol = it.value().endsWith(QLatin1Char('\r')) ? QStringLiteral("\r\n") : QStringLiteral("\n");
        out += header + eol + it.value() + QLatin1Char('\n');
    }
    return out;
}

QString joinIds(const QStringList& ids)
{
    return ids.join(QLatin1Char('|'));
}
} // namespace

QString Base::stripSecretSettings(const QString& ini)
{
    QString section;
    QStringList out;
    for (const QString& line : ini.split(QLatin1Char('\n'))) {
        if (isSection(line))
            section = line.trimmed();
        else if (!secretOfLine(section, line).isEmpty())
            continue;
        out << line;
    }
    return out.join(QLatin1Char('\n'));
}

QString Base::loadIni(bool sync)
{
    if (debugLevel >= 1)
        qDebug() << "Base::loadIni(" << (sync ? "true" : "false") << ")";
    if (sync)
        mSettings->syncSettings();
    QFile file(SETTINGS_FILE);
    if (!file.exists())
        return QString();
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qCritical() << "Base::loadIni() - Canot open for read: " << SETTINGS_FILE << " in :"
                    << QDir::current().absolutePath();
        return QString();
    }
    return QString::fromLatin1(file.readAll());
}

void Base::saveIni()
{
    if (debugLevel >= 1)
        qDebug() << "Base::saveIni()";
    // Written whole or not at all, and readable by the owner only: the text
    // holds the proxy password.
    QSaveFile file(SETTINGS_FILE);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        qCritical() << "Base::saveIni() - Canot open for write:" << SETTINGS_FILE << " in :"
                    << QDir::current().absolutePath();
        return;
    }
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(mData.ini.toLatin1());
    if (!file.commit()) {
        qCritical() << "Base::saveIni() - write failed:" << SETTINGS_FILE << " in :" << QDir::current().absolutePath();
    }
}

void Base::prepareIni4sync()
{
    if (debugLevel >= 1)
        qDebug() << "Base::prepareIni4sync()";
    // No secret setting leaves the terminal.
    if (mDataDBMan)
        mDataDBMan->addSyncItem(QStringLiteral("ini"), iniSyncData(stripSecretSettings(mData.ini)));
}

void Base::addIniToSyncItems()
{
    prepareIni4sync();
}

QString Base::getSyncItems()
{
    if (debugLevel >= 1)
        qDebug() << "Base::getSyncItems()";
    if (!mDataDBMan)
        return QString();
    const QList<SyncItem> items = mDataDBMan->loadSyncItems();
    QStringList texts;
    QStringList fields;
    mSentItems.clear();
    for (const SyncItem& item : items) {
        texts << item.toString();
        fields << item.field;
        mSentItems.insert(item.field, item);
    }
    if (debugLevel >= 2)
        qDebug() << "Base::getSyncItems() - ret = " << items.size() << fields;
    return texts.join(QLatin1Char('|'));
}

void Base::check4NewVersion()
{
    if (debugLevel >= 1)
        qDebug() << "Base::check4NewVersion()";
    if (mKyvor)
        mKyvor->sendRequest(QStringLiteral("op=get&cmd=upd&") + Kyvor::termStateFields(mData));
}

void Base::kyvorReply(QString reply, int status, QString errMsg, QString url)
{
    Q_UNUSED(url)
    if (debugLevel >= 1)
        qDebug() << "Base::kyvorReply():";
    const QVariantMap map = QJsonDocument::fromJson(reply.toUtf8()).object().toVariantMap();
    const uint err = map.value(QStringLiteral("err")).toUInt();
    const QVariantMap args = map.value(QStringLiteral("args")).toMap();
    const QString op = args.value(QStringLiteral("op")).toString();
    const QString cmd = args.value(QStringLiteral("cmd")).toString();
    if (debugLevel >= 2)
        qDebug() << "Base::kyvorReply() length=" << reply.size() << "status=" << status << "err=" << err
                 << "op=" << op << "cmd=" << cmd << "args:" << args.keys();

    if (err != 0 || status != 200 || !errMsg.isEmpty()) {
        const QString res = map.value(QStringLiteral("res")).toString();
        qCritical().noquote() << QStringLiteral("Base::kyvorReply() - ERROR [%1] %2")
                                         .arg(err)
                                         .arg(res.isEmpty() ? errMsg : res);
    } else if (op == QLatin1String("sync")) {
        handleSyncReply(map.value(QStringLiteral("res")).toMap());
    } else if (op == QLatin1String("done")
               && (cmd == QLatin1String("events") || cmd == QLatin1String("events_failed"))) {
        handleDoneEvents(map);
    } else if (op == QLatin1String("upload")) {
        if (cmd == QLatin1String("LOGS")) {
            const uint eid = args.value(QStringLiteral("eid")).toUInt();
            if (eid != 0 && mKyvor)
                mKyvor->sendRequest(QStringLiteral("op=done&cmd=events&data=%1").arg(eid));
            else if (eid == 0)
                qCritical() << "Base::kyvorReply() - Unknown event ID after upload LOGS";
        } else {
            qDebug() << "Base::kyvorReply() - Unknown upload command:" << cmd;
        }
    } else if (op == QLatin1String("get")) {
        if (cmd == QLatin1String("term")) {
            setTermSchema(map.value(QStringLiteral("res")).toMap(), true);
            if (mKyvor)
                mKyvor->doUpdate();
        } else if (cmd == QLatin1String("upd")) {
            handleUpdReply(map.value(QStringLiteral("res")).toMap());
        } else {
            qDebug() << "Base::kyvorReply() - Unknown get command:" << cmd;
        }
    }
    emit kyvorReplyFinished();
}

void Base::handleSyncReply(const QVariantMap& res)
{
    // Items the service took over: each field's pending item goes, but only
    // while it is still the one the poll sent; a change made since then
    // goes with the next poll.
    const QVariantMap doneItems = res.value(QStringLiteral("doneItems")).toMap();
    for (auto it = doneItems.cbegin(); it != doneItems.cend(); ++it) {
        if (debugLevel >= 3)
            qDebug() << "doneItems:" << it.key();
        const auto sent = mSentItems.constFind(it.key());
        if (sent != mSentItems.constEnd() && mDataDBMan) {
            bool unchanged = false;
            for (const SyncItem& item : mDataDBMan->loadSyncItems())
                if (item.field == sent->field && item.ts == sent->ts && item.toString() == sent->toString())
                    unchanged = true;
            if (unchanged)
                mDataDBMan->delSyncItem(sent->field, sent->ts);
        }
        if (mData.syn > 0)
            --mData.syn;
    }

    // Pushed items, in the order of their keys. An item is applied once
    // ever; one that comes again (a confirmation that was lost, or a reply
    // played back) is confirmed again and not applied.
    const QVariantMap items = res.value(QStringLiteral("kyvorItems")).toMap();
    QStringList applied;
    bool appliedNow = false;
    mIniPushed = false;
    for (auto it = items.cbegin(); it != items.cend(); ++it) {
        const QVariantMap item = it.value().toMap();
        const QString field = item.value(QStringLiteral("field")).toString();
        const uint id = item.value(QStringLiteral("id")).toUInt();
        if (debugLevel >= 3)
            qDebug() << "kyvorItems:" << item.value(QStringLiteral("id")).toString() << field;
        if (!knownKyvorItem(field))
            continue;
        switch (takeCloudOrder(QStringLiteral("item"), id)) {
        case DataDBManager::Taken::Again:
            qWarning() << "Base: cloud item" << id << "was applied before: confirmed, not applied again";
            applied << QString::number(id);
            break;
        case DataDBManager::Taken::Failed:
            qWarning() << "Base: cloud item" << id << "not applied: it cannot be noted as taken";
            break;
        case DataDBManager::Taken::First:
            if (applyKyvorItem(field, item.value(QStringLiteral("data")))) {
                applied << QString::number(id);
                appliedNow = true;
            }
            break;
        }
    }
    if (appliedNow)
        saveData();
    if (!applied.isEmpty()) {
        // The file is written again only when a pushed "ini" changed it; a
        // batch already in force leaves local settings alone.
        if (mIniPushed && !mData.ini.isEmpty()) {
            saveIni();
            mSettings->syncSettings();
        }
        if (mKyvor)
            mKyvor->sendRequest(QStringLiteral("op=done&cmd=sync&data=%1").arg(joinIds(applied)));
    }
    mIniPushed = false;

    // Remote events.
    const QVariantMap events = res.value(QStringLiteral("events")).toMap();
    QStringList acknowledge;
    for (auto it = events.cbegin(); it != events.cend(); ++it) {
        const QVariantMap event = it.value().toMap();
        const QString typ = event.value(QStringLiteral("typ")).toString();
        const uint eid = event.value(QStringLiteral("eid")).toUInt();
        if (debugLevel >= 3)
            qDebug() << "Events:" << eid << typ;
        if (typ == QLatin1String("UPDATE") || typ == QLatin1String("INFO") || typ == QLatin1String("LOGS")) {
            if (mTarballs.values().contains(eid)) {
                doKyvorEvent(eid, typ); // says it is running already
                continue;
            }
            const DataDBManager::Taken taken = takeCloudOrder(QStringLiteral("event"), eid);
            if (taken != DataDBManager::Taken::First) {
                qWarning() << "Base: cloud event" << eid << typ
                           << (taken == DataDBManager::Taken::Again ? "was carried out before: not run again"
                                                                    : "not run: it cannot be noted as taken");
                continue;
            }
            if (typ == QLatin1String("LOGS"))
                mEventTypes.insert(eid, typ);
            mEventData.insert(eid, event.value(QStringLiteral("data")).toMap());
            doKyvorEvent(eid, typ);
        } else if (eventTakenBefore(eid)) {
            // Carried out already: confirmed again so the service stops
            // sending it, and not carried out a second time.
            qWarning() << "Base: cloud event" << eid << typ << "was carried out before: confirmed, not run again";
            acknowledge << QString::number(eid);
        } else {
            mEventTypes.insert(eid, typ);
            acknowledge << QString::number(eid);
        }
    }
    if (!acknowledge.isEmpty() && mKyvor)
        mKyvor->sendRequest(QStringLiteral("op=done&cmd=events&data=%1").arg(joinIds(acknowledge)));
}

void Base::handleDoneEvents(const QVariantMap& reply)
{
    if (reply.value(QStringLiteral("res")).toString() != QLatin1String("OK")) {
        qCritical() << "Base::kyvorReply() - Done Events FAILURE!";
        return;
    }
    const QVariantList eids = reply.value(QStringLiteral("eids")).toList();
    for (const QVariant& v : eids) {
        const uint eid = v.toUInt();
        const QString typ = mEventTypes.value(eid);
        if (debugLevel >= 3)
            qDebug() << "Done events:" << QStringLiteral("%1=%2").arg(eid).arg(typ);
        if (typ.isEmpty())
            continue;
        mEventTypes.remove(eid);
        if (typ != QLatin1String("REBOOT"))
            continue;
        const DataDBManager::Taken taken = takeCloudOrder(QStringLiteral("event"), eid);
        if (taken == DataDBManager::Taken::First)
            doKyvorEvent(eid, typ);
        else
            qWarning() << "Base: cloud event" << eid << typ
                       << (taken == DataDBManager::Taken::Again ? "was carried out before: not run again"
                                                                : "not run: it cannot be noted as taken");
    }
}

DataDBManager::Taken Base::takeCloudOrder(const QString& kind, uint id)
{
    return mDataDBMan ? mDataDBMan->takeCloudOrder(kind, id) : DataDBManager::Taken::Failed;
}

bool Base::eventTakenBefore(uint eid)
{
    return mDataDBMan && mDataDBMan->isCloudOrderTaken(QStringLiteral("event"), eid);
}

bool Base::knownKyvorItem(const QString& field)
{
    static const QStringList known{QStringLiteral("model"), QStringLiteral("pn"),    QStringLiteral("sn"),
                                   QStringLiteral("pcn8v"), QStringLiteral("pcn8d"), QStringLiteral("vid"),
                                   QStringLiteral("nazov"), QStringLiteral("ini")};
    return known.contains(field);
}

void Base::keepReplyStamp()
{
    if (!mKyvor || !mDataDBMan)
        return;
    const uint kept = mDataDBMan->var_get(QStringLiteral("kyvor/lastReplyStamp"), 0u).toUInt();
    if (kept > mKyvor->lastReplyStamp())
        mKyvor->setLastReplyStamp(kept);
    connect(mKyvor, &Kyvor::lastReplyStampChanged, this, [this](uint stamp) {
        if (mDataDBMan)
            mDataDBMan->var_set(QStringLiteral("kyvor/lastReplyStamp"), stamp);
    });
}

bool Base::applyKyvorItem(QString field, QVariant data)
{
    if (debugLevel >= 1)
        qDebug() << "Base::applyKyvorItem(" << field << ")";
    QString* text = nullptr;
    if (field == QLatin1String("model"))
        text = &mData.model;
    else if (field == QLatin1String("pn"))
        text = &mData.pn;
    else if (field == QLatin1String("sn"))
        text = &mData.sn;
    else if (field == QLatin1String("pcn8v"))
        text = &mData.pcn8v;
    else if (field == QLatin1String("pcn8d"))
        text = &mData.pcn8d;

    if (text) {
        if (data.toString() == *text)
            return true;
        *text = data.toString();
    } else if (field == QLatin1String("vid")) {
        if (data.toUInt() == uint(mData.vid))
            return true;
        mData.vid = qint32(data.toUInt());
    } else if (field == QLatin1String("nazov")) {
        mData.nazov = data.toString();
        mSettings->setValue(QStringLiteral("global/terminalName"), data.toString());
        mSettings->syncSettings();
        mData.ini = loadIni(false);
        ++mData.syn;
        return true;
    } else if (field == QLatin1String("ini")) {
        const QString pushed = data.toString();
        // The service only ever sees the text without the secret settings.
        if (pushed == mData.ini || pushed == stripSecretSettings(mData.ini))
            return true;
        mData.ini = withLocalSecrets(pushed, mData.ini);
        mIniPushed = true;
        saveIni();
    } else {
        return false;
    }

    const bool ok = saveData();
    if (!ok)
        qCritical() << "Base::applyKyvorItem() - saveData() FAILED!";
    mSettings->setValue(QStringLiteral("global/terminalName"), mData.nazov);
    return ok;
}

void Base::setTermSchema(QVariantMap schema, bool save)
{
    if (debugLevel >= 1)
        qDebug() << "Base::setTermSchema(" << save << ")";
    const QString host = schema.value(QStringLiteral("srvh")).toString();
    const ushort port = ushort(schema.value(QStringLiteral("srvp")).toUInt());
    const QString token = schema.value(QStringLiteral("srvt")).toString();
    if (debugLevel >= 2)
        qDebug() << "host:" << host << " port:" << port << " token:" << (token.isEmpty() ? "" : "(set)");
    mData.token = token;
    if (save)
        saveData();
    if (mMysqlManager)
        mMysqlManager->setSchemaToken(token);
    // The server's address and port are written together, in one write.
    QVariantList server;
    if (!host.isEmpty()) {
        server.append(QVariant(QVariantList{QStringLiteral("serverNQD/ip"), host}));
        if (mMysqlManager)
            mMysqlManager->setServerHost(host);
    }
    if (port != 0) {
        server.append(QVariant(QVariantList{QStringLiteral("serverNQD/port"), port}));
        if (mMysqlManager)
            mMysqlManager->setServerPort(port);
    }
    if (!server.isEmpty()) {
        mSettings->setValues(server);
        // The copy the service gets back is taken with the move in force.
        mData.ini = loadIni(false);
        ++mData.syn;
        prepareIni4sync();
    }
}

void Base::handleUpdReply(const QVariantMap& res)
{
    const VersionInfo current = VersionInfo::fromVariantMap(res.value(QStringLiteral("current")).toMap());
    const VersionInfo update = VersionInfo::fromVariantMap(res.value(QStringLiteral("update")).toMap());
    if (current.isComplete() && update.isComplete()) {
        mCurrentVersion = current;
        mUpdateVersion = update;
        emit newVersionAvailable(mUpdateVersion.toString());
    } else {
        mCurrentVersion.clear();
        mUpdateVersion.clear();
    }
}

void Base::doKyvorEvent(uint eid, QString typ)
{
    if (debugLevel >= 1)
        qDebug() << "Base::doKyvorEvent(" << eid << typ << ")";
    if (typ == QLatin1String("REBOOT")) {
        qDebug() << "Base: Restartujem terminal na ziadost z Kyvoru (eid: " << eid << ")";
        doReboot(QStringLiteral("Remote system restart from Kyvor"));
        return;
    }
    if (typ != QLatin1String("LOGS")) {
        qDebug() << "Base::doKyvorEvent() - Unimplemented event: " << typ;
        return;
    }
    for (auto it = mTarballs.cbegin(); it != mTarballs.cend(); ++it) {
        if (it.value() == eid) {
            qWarning().noquote() << QString::asprintf("Base::doKyvorEvent() - event %u is already processing!", eid);
            return;
        }
    }
    const QVariantMap data = mEventData.take(eid);
    const int type = data.value(QStringLiteral("type")).toInt();
    if (type == 3) {
        // Nothing to collect: the service is told, so it does not ask again.
        sendLogsDoneFailed(eid);
        return;
    }
    const QString files = type == 2
            ? QStringLiteral("%1/logs/%2/logs*zip")
                      .arg(mSettings->value(QStringLiteral("global/backup"), mBackupDir).toString())
                      .arg(data.value(QStringLiteral("date")).toInt())
            : QStringLiteral("*.log");
    auto* dir = new QTemporaryDir(TarbalThread::workFolderTemplate());
    if (!dir->isValid()) {
        qCritical() << "Base::doKyvorEvent() - Tarbal initializing failure!";
        delete dir;
        sendLogsDoneFailed(eid);
        return;
    }
    const QString archive = dir->filePath(QStringLiteral("logs_%1_%2_%3.zip")
                                                  .arg(mData.tid)
                                                  .arg(type)
                                                  .arg(QDateTime::currentDateTime().toString(
                                                          QStringLiteral("yyyyMMdd-hhmmss-zzz"))));
    try {
        auto* thread = new TarbalThread(files, archive, this);
        mTarballs.insert(thread, eid);
        mTarballDirs.insert(thread, dir);
        connect(thread, SIGNAL(finished(QObject*,QString,int)), this, SLOT(tarbalFinished(QObject*,QString,int)));
        // Released once run() has returned, not when its report arrives.
        connect(thread, &QThread::finished, thread, &QObject::deleteLater);
        thread->start(QThread::LowPriority);
        emit workingStart();
    } catch (...) {
        qCritical() << "Base::doKyvorEvent() - Tarbal initializing failure!";
    }
}

void Base::tarbalFinished(QObject* object, QString file, int status)
{
    if (debugLevel >= 1)
        qDebug() << "Base::tarbalFinished(" << file << status << ")";
    const uint eid = mTarballs.take(object);
    QTemporaryDir* dir = mTarballDirs.take(object);
    if (status != 0) {
        sendLogsDoneFailed(eid);
        qCritical() << "Base::tarbalFinished() - tarball not created!";
    } else if (!mKyvor
               || !mKyvor->uploadFile(file, mEventTypes.value(eid), eid, QStringLiteral("application/x-gzip"))) {
        qCritical() << "Base::tarbalFinished() - upload not start!";
        sendLogsDoneFailed(eid);
    }
    // The upload holds the archive's bytes; the folder goes now.
    delete dir;
    emit workingEnd();
}

void Base::sendLogsDoneFailed(uint eid)
{
    if (mKyvor)
        mKyvor->sendRequest(QStringLiteral("op=done&cmd=events_failed&data=%1").arg(eid));
}

void Base::waitForArchivers()
{
    const auto threads = mTarballs.keys();
    for (QObject* object : threads) {
        auto* thread = static_cast<TarbalThread*>(object);
        disconnect(thread, nullptr, this, nullptr);
        thread->requestInterruption();
        thread->wait();
    }
    mTarballs.clear();
    qDeleteAll(mTarballDirs);
    mTarballDirs.clear();
}

// ---- system information -------------------------------------------------------

void Base::sysInfoChanged(QString key, uint value)
{
    if (debugLevel >= 1)
        qDebug() << "Base::sysInfoChanged(" << key << value << ")";
    const qint32 v = qint32(value);
    if (key == QLatin1String("CPU")) {
        mData.cpuu = v;
        mCpuSamples.append(value);
    } else if (key == QLatin1String("RAM")) {
        mData.memu = v;
    } else if (key == QLatin1String("HDD")) {
        mData.hddu = v;
    } else if (key == QLatin1String("SDC")) {
        mData.sdu = v;
    }
    emit hwInfoChanged();
}

void Base::isSDCardChanged(bool isSd)
{
    qDebug() << "Base::isSDCardChanged(" << isSd << ")";
    mData.sdCard = isSd;
    emit hwInfoChanged();
}

void Base::sysInfoTotalChanged(QString key, uint value)
{
    if (key == QLatin1String("SDC"))
        mData.sdTotal = qint32(value);
}

void Base::flushUsagesCPU()
{
    if (debugLevel >= 1)
        qDebug() << "Base::flushUsagesCPU()";
    if (mCpuSamples.isEmpty())
        return;
    quint64 sum = 0;
    for (uint s : qAsConst(mCpuSamples))
        sum += s;
    mData.cpuu = qint32(sum / uint(mCpuSamples.size()));
    if (debugLevel >= 2)
        qDebug() << "Base::flushUsagesCPU() count=" << mCpuSamples.size() << " sum=" << sum
                 << " avg=" << mData.cpuu;
    mCpuSamples.clear();
}

QString Base::getHWInfo(QString key)
{
    auto figure = [](qint32 v) { return v < 0 ? QStringLiteral("?") : QString::number(v); };
    if (key == QLatin1String("tid"))
        return QStringLiteral("%1").arg(mData.tid, 3, 10, QLatin1Char('0'));
    if (key == QLatin1String("cpu"))
        return figure(mData.cpuu);
    if (key == QLatin1String("ram"))
        return figure(mData.memu);
    if (key == QLatin1String("hdd"))
        return figure(mData.hddu);
    if (key == QLatin1String("sdc")) {
        if (mData.sdCard)
            return figure(mData.sdu);
        return mData.sdu < 0 ? QStringLiteral("?") : QStringLiteral("N/A");
    }
    if (key == QLatin1String("btime"))
        return QLocale::system().toString(QDateTime::fromSecsSinceEpoch(mData.btime), QLocale::ShortFormat);
    return QString();
}

QString Base::getSystemInfo(QString key)
{
    qDebug() << "Base::getSystemInfo(" << key << ")";
    static const QMap<QString, QString> files{
        {QStringLiteral("SYS"), QStringLiteral("/proc/version")},
        {QStringLiteral("RCS"), QStringLiteral("/etc/init.d/rcS")},
        {QStringLiteral("IFC"), QStringLiteral("/etc/init.d/ifconfig-eth0")},
        {QStringLiteral("MOD"), QStringLiteral("/proc/modules")},
        {QStringLiteral("MNT"), QStringLiteral("/proc/mounts")},
        {QStringLiteral("ARP"), QStringLiteral("/proc/net/arp")},
        {QStringLiteral("ROUTE"), QStringLiteral("/proc/net/route")},
        {QStringLiteral("RUN"), QStringLiteral("/opt/TEV/run")},
    };
    const QString path = files.value(key);
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        qWarning() << "Base::getSystemInfo(): failure open file" << path;
        return QString();
    }
    QByteArray data = file.readAll();
    const int nul = data.indexOf('\0');
    if (nul >= 0)
        data.truncate(nul);
    return QString::fromLatin1(data);
}

// ---- reboot, quit and remote support -------------------------------------------

void Base::doReboot(QString msg)
{
    if (debugLevel >= 1)
        qDebug() << "Base::doReboot(" << msg << ")";
    if (mSndMan)
        mSndMan->play(QStringLiteral("reboot"));
    mLog.loguj(QStringLiteral("Rebooting system (%1)..").arg(msg));
    QTimer::singleShot(3000, this, SLOT(doReboot()));
}

void Base::doReboot()
{
    if (debugLevel >= 1)
        qDebug() << "Base::doReboot()";
    if (systemShutdown(true, true))
        doQuit();
    else
        qWarning() << "Base::doReboot() - systemShutdown() FAILED!";
}

bool Base::startSupport()
{
    if (debugLevel >= 1)
        qDebug() << "Base::startSupport()";
    if (debugLevel >= 2)
        qDebug() << "tvPath:" << SUPPORT_TOOL;
    const bool opened = SupportTool::instance()->open(QDir::current().absoluteFilePath(SUPPORT_TOOL));
    if (opened)
        QTimer::singleShot(3000, QCoreApplication::instance(), SLOT(quit()));
    return opened;
}

void Base::tvStarted()
{
    if (debugLevel >= 1)
        qDebug() << "Base::tvStarted()";
    QTimer::singleShot(1000, QCoreApplication::instance(), SLOT(quit()));
}

void Base::tvError(QProcess::ProcessError error)
{
    switch (error) {
    case QProcess::FailedToStart: qCritical() << "Base::tvError: Failed To Start"; break;
    case QProcess::Crashed: qCritical() << "Base::tvError: Crashed"; break;
    case QProcess::Timedout: qCritical() << "Base::tvError: Timedout"; break;
    case QProcess::ReadError: qCritical() << "Base::tvError: Read Error"; break;
    case QProcess::WriteError: qCritical() << "Base::tvError: Write Error"; break;
    default: qCritical() << "Base::tvError: Unknown Error"; break;
    }
}

void Base::onCamRestart()
{
    ++mData.camRestarts;
    if (debugLevel >= 1)
        qDebug() << "Base::onCamRestart()" << mData.camRestarts;
    if (mCamRestartsLimit != 0 && uint(mData.camRestarts) >= mCamRestartsLimit)
        doReboot(QStringLiteral("Rebooting (camera exceeded count of restarts).."));
}

// ---- screen services ------------------------------------------------------------

namespace {
// The setup PIN lives in the platform's per-user settings of the application
// as "pbkdf2-sha256$<iterations>$<salt hex>$<hash hex>".
const QString SETUP_PIN_KEY = QStringLiteral("setup");
const QByteArray PIN_SCHEME = QByteArrayLiteral("pbkdf2-sha256");
const int PIN_ITERATIONS = 100000;
const int PIN_HASH_BYTES = 32;
// Wrong PINs in a row: the first three cost nothing, then every further one
// locks the PIN for 2 s, doubling up to 5 minutes. The count and the end of
// the lock are kept beside the PIN, so a restart does not reset them.
const QString SETUP_PIN_FAILURES_KEY = QStringLiteral("setupFailures");
const QString SETUP_PIN_LOCKED_UNTIL_KEY = QStringLiteral("setupLockedUntil");
const int PIN_FREE_FAILURES = 3;
const int PIN_FIRST_LOCK_MS = 2000;
const int PIN_MAX_LOCK_MS = 5 * 60 * 1000;

QByteArray pinHash(uint pin, const QByteArray& salt, int iterations)
{
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, QByteArray::number(pin), salt,
                                              iterations, PIN_HASH_BYTES);
}

QByteArray hashedPin(uint pin)
{
    QByteArray salt(16, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(salt.data()), salt.size() / 4);
    return PIN_SCHEME + '$' + QByteArray::number(PIN_ITERATIONS) + '$' + salt.toHex() + '$'
            + pinHash(pin, salt, PIN_ITERATIONS).toHex();
}

// Equal contents in a time that does not depend on where they differ.
bool sameBytes(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size())
        return false;
    uchar diff = 0;
    for (int i = 0; i < a.size(); ++i)
        diff |= uchar(a.at(i) ^ b.at(i));
    return diff == 0;
}
} // namespace

QString Base::guiType()
{
    return QStringLiteral("TEV");
}

QString Base::getVersion()
{
    return mData.ver;
}

bool Base::getCrFlipData()
{
    return mSettings->value(QStringLiteral("global/crFlipData"), true).toBool();
}

uchar Base::getCardCodeLimit()
{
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
    ++mData.crNum;
}

void Base::setWindowFlags()
{
    qDebug() << "Base::setWindowFlags()";
    mSettings->value(QStringLiteral("global/stayOnTop"), true);
}

Qt::WindowFlags Base::getWindowFlags(Qt::WindowFlags curFlags)
{
    return curFlags | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;
}

namespace {
// The per-user settings of the application, kept readable by their owner only.
// A store opened for reading creates no file.
class PinStore
{
public:
    enum Access { Read, Write };
    explicit PinStore(Access access) : mWrite(access == Write)
    {
        if (!mWrite)
            return;
        // A first file is made owner-only before anything is written to it.
        const QString name = mStore.fileName();
        if (!QFile::exists(name)) {
            QDir().mkpath(QFileInfo(name).absolutePath());
            QFile file(name);
            if (file.open(QIODevice::WriteOnly))
                file.close();
        }
        protect();
    }
    ~PinStore()
    {
        if (!mWrite)
            return;
        mStore.sync();
        protect();
    }
    QSettings* operator->() { return &mStore; }

private:
    void protect()
    {
        if (QFile::exists(mStore.fileName()))
            QFile::setPermissions(mStore.fileName(), QFile::ReadOwner | QFile::WriteOwner);
    }
    const bool mWrite;
    QSettings mStore;
};
} // namespace

void Base::setPinClock(std::function<qint64()> nowMs)
{
    mPinClock = std::move(nowMs);
}

qint64 Base::pinNowMs() const
{
    return mPinClock ? mPinClock() : QDateTime::currentMSecsSinceEpoch();
}

bool Base::checkSetupPin()
{
    PinStore store(PinStore::Read);
    const QString stored = store->value(SETUP_PIN_KEY).toString();
    return !stored.isEmpty() && stored != QLatin1String("0");
}

int Base::setupPinLockMs()
{
    PinStore store(PinStore::Read);
    const qint64 until = store->value(SETUP_PIN_LOCKED_UNTIL_KEY, 0).toLongLong();
    // A clock set back never makes the wait longer than the longest lock.
    return int(qBound(qint64(0), until - pinNowMs(), qint64(PIN_MAX_LOCK_MS)));
}

int Base::setupPinLockSeconds()
{
    return (setupPinLockMs() + 999) / 1000;
}

bool Base::verifySetupPin(uint pin)
{
    if (setupPinLockSeconds() > 0) {
        qWarning() << "Base::verifySetupPin(): locked after too many wrong PINs, refused";
        return false;
    }
    PinStore store(PinStore::Write);
    const QByteArray stored = store->value(SETUP_PIN_KEY).toString().toLatin1();
    bool accepted = false;
    bool legacy = false;
    if (!stored.isEmpty() && stored != "0") {
        const QList<QByteArray> parts = stored.split('$');
        if (parts.size() == 4 && parts.at(0) == PIN_SCHEME) {
            bool ok = false;
            const int iterations = parts.at(1).toInt(&ok);
            accepted = ok && iterations > 0
                    && sameBytes(pinHash(pin, QByteArray::fromHex(parts.at(2)), iterations),
                                 QByteArray::fromHex(parts.at(3)));
        } else {
            // A plain number kept by an earlier installation.
            bool ok = false;
            const uint plain = stored.toUInt(&ok);
            accepted = ok && plain == pin;
            legacy = accepted;
        }
    }

    if (accepted) {
        store->remove(SETUP_PIN_FAILURES_KEY);
        store->remove(SETUP_PIN_LOCKED_UNTIL_KEY);
        if (legacy) {
            qDebug() << "Base::verifySetupPin(): the PIN of an earlier installation is stored hashed now";
            store->setValue(SETUP_PIN_KEY, QString::fromLatin1(hashedPin(pin)));
        }
        return true;
    }

    const int failures = store->value(SETUP_PIN_FAILURES_KEY, 0).toInt() + 1;
    store->setValue(SETUP_PIN_FAILURES_KEY, failures);
    if (failures >= PIN_FREE_FAILURES + 1) {
        const int doublings = qMin(failures - PIN_FREE_FAILURES - 1, 16);
        const qint64 lockMs = qMin(qint64(PIN_FIRST_LOCK_MS) << doublings, qint64(PIN_MAX_LOCK_MS));
        store->setValue(SETUP_PIN_LOCKED_UNTIL_KEY, pinNowMs() + lockMs);
        qWarning() << "Base::verifySetupPin(): wrong PIN," << failures << "in a row; locked for" << lockMs / 1000
                   << "s";
    } else {
        qWarning() << "Base::verifySetupPin(): wrong PIN," << failures << "in a row";
    }
    return false;
}

void Base::saveSetupPin(uint pin)
{
    PinStore store(PinStore::Write);
    if (pin == 0) {
        store->remove(SETUP_PIN_KEY);
        return;
    }
    store->setValue(SETUP_PIN_KEY, QString::fromLatin1(hashedPin(pin)));
}

void Base::onAccess(bool isGranted)
{
    if (debugLevel >= 2)
        qDebug() << "Base::onAccess(" << (isGranted ? "true" : "false") << ")";
    ++mData.accNum;
}

bool Base::initFingerprintModule()
{
    if (debugLevel >= 1)
        qDebug() << "Base::initFingerprintModule()";
    return false;
}

void Base::updateFingerpritUsage()
{
}

bool Base::addFingerprint4Person(uint uid, uint finger)
{
    if (debugLevel >= 1)
        qDebug() << "Base::addFingerprint4Person(" << uid << finger << ")";
    return false;
}

bool Base::getFingersToList(uint uid)
{
    if (debugLevel >= 1)
        qDebug() << "Base::getFingersToList(" << uid << ")";
    if (!mDataDBMan) {
        mFingers->clear();
        return false;
    }
    return mDataDBMan->loadFingers(mFingers, uid);
}

bool Base::getFingersToList()
{
    return getFingersToList(0);
}

void Base::checkUserIdentity(uint uid)
{
    if (debugLevel >= 1)
        qDebug() << "Base::checkUserIdentity(" << uid << ")";
}

bool Base::deleteFingerprint(uint uid, uint fingerID)
{
    if (debugLevel >= 1)
        qDebug() << "Base::deleteFingerprint(" << uid << fingerID << ")";
    return false;
}

void Base::deleteDummyFingers()
{
    if (debugLevel >= 1)
        qDebug() << "Base::deleteDummyFingers()";
}

void Base::onFreeScan(uint userID, uint tplID)
{
    if (debugLevel >= 1)
        qDebug() << "Base::onFreeScan(" << userID << tplID << ")";
    // The event recorder makes the person with this fingerprint current;
    // 0 when nobody has it (or before the recorder exists).
    const uint uid = mManPrerus ? uint(mManPrerus->checkFingerUser(userID)) : 0u;
    emit freeScanIdentityChecked(uid, userID, tplID);
    if (mData.screenSaverLevel != 0)
        pauseCron();
    restoreScreenSaver();
}

void Base::restoreScreenSaver()
{
    if (debugLevel >= 1)
        qDebug() << "Base::restoreScreenSaver()";
}

void Base::crDataReaded(QString data, uint dataID)
{
    if (debugLevel >= 2)
        qDebug() << "Base::crDataReaded(" << maskedCardCode(data) << dataID << ")";
    restoreScreenSaver();
    ++mData.crNum;
}

void Base::sSaverLevelChanged(int level)
{
    if (debugLevel >= 2)
        qDebug() << "Base::sSaverLevelChanched(" << level << ")";
    if (mData.screenSaverLevel == 0 && level > 0 && mCron)
        mCron->start();
    mData.screenSaverLevel = qint16(level);
    emit sigScreenSaverLevelChanged(level);
}

void Base::slotIRevent()
{
    if (debugLevel >= 2)
        qDebug() << "Base::slotIRevent()";
    ++mData.irNum;
    if (mData.screenSaverLevel != 0) {
        pauseCron();
        restoreScreenSaver();
    }
    emit irEvent();
}

void Base::onMouseEventTrigerred()
{
    if (debugLevel >= 1)
        qDebug() << "Base::onMouseEventTrigerred()";
    if (mData.screenSaverLevel != 0)
        pauseCron();
}

// ---- clock setting from the time server ------------------------------------------

void Base::updateTimeNTP()
{
    if (debugLevel >= 1)
        qDebug() << "Base::updateTimeNTP()";
    if (mNetworking && mSettings->value(QStringLiteral("time/useNTPH"), true).toBool())
        getNtphOffset();
}

void Base::getNtphOffset()
{
    if (debugLevel >= 1)
        qDebug() << "Base::getNtphOffset()";
    if (!mNtphClient) {
        qWarning() << "NTPH Client not initialized!";
        return;
    }
    const QString host = mSettings->value(QStringLiteral("serverNQD/ip"), QStringLiteral("0.0.0.0")).toString();
    if (host.isEmpty() || host == QLatin1String("0.0.0.0")) {
        // No attendance server configured: nothing to ask (and no local
        // web server to reach by accident).
        if (debugLevel >= 1)
            qDebug() << "Base::getNtphOffset() - no time server configured";
        return;
    }
    const ushort port = ushort(mSettings->value(QStringLiteral("serverNQD/port"), 88u).toUInt());
    mNtphClient->getOffset(host, port);
}

void Base::currentNtphOffset(qint32 offset, bool validResult)
{
    if (debugLevel >= 1)
        qDebug() << "Base::currentNtphOffset(" << offset << (validResult ? "true" : "false") << ")";
    if (validResult) {
        if (offset >= -499 && offset <= 499) {
            if (mKyvor)
                mKyvor->setClockOffsetMs(offset);
            return;
        }
        const QDateTime newTime = QDateTime::fromMSecsSinceEpoch(QDateTime::currentMSecsSinceEpoch() + offset);
        const int ret = setSystemDate(newTime.toString(QStringLiteral("yyyyMMddhhmm.ss")));
        if (ret != 0)
            qWarning() << "Set system date FAILED with error:" << ret;
        // Cloud replies are judged by the server's time: by the clock once
        // it is set, by the clock and the offset while it cannot be.
        if (mKyvor) {
            mKyvor->setClockOffsetMs(ret == 0 ? 0 : offset);
            mKyvor->clockCorrected();
        }
        return;
    }
    if (mNtphRetries < 3) {
        ++mNtphRetries;
        getNtphOffset();
    } else {
        mNtphRetries = 0;
    }
}

int Base::setSystemDate(QString newDate)
{
    if (debugLevel >= 1)
        qDebug() << "Base::setSystemDate(" << newDate << ")";
    const QString format = newDate.size() < 13 ? QStringLiteral("yyyyMMddhhmm") : QStringLiteral("yyyyMMddhhmm.ss");
    const QDateTime dateTime = QDateTime::fromString(newDate, format);
    if (!dateTime.isValid())
        return -1;
    if (debugLevel >= 1)
        qDebug() << "new time:" << dateTime.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    // The whole date and time are set, so a correction across midnight
    // leaves the date right too.
    return SystemClock::instance()->setDateTime(dateTime);
}

// ---- server discovery, link state and proxy ----------------------------------------

void Base::startFindServer()
{
    if (debugLevel >= 1)
        qDebug() << "Base::startFindServer()";
    const ushort port = ushort(mSettings->value(QStringLiteral("FindServer/port"), 11111u).toUInt());
    auto* finder = new FindServerClnt(port, this);
    finder->setVerbose(int(debugLevel));
    connect(finder, SIGNAL(responseFromServer(QVariantMap)), this, SLOT(findServerResponse(QVariantMap)));
    const QVariantMap request{{QStringLiteral("app"), QStringLiteral("TEV")},
                              {QStringLiteral("version"), mData.ver}};
    QPointer<FindServerClnt> guard(finder);
    if (!finder->findServer(request, 5)) {
        emit findServerDone(false);
        return;
    }
    // A server answered without a usable address: the search is over all the
    // same, so the setup screen is told instead of waiting for ever.
    if (guard && !guard->property("finalReply").toBool()) {
        qWarning() << "Base::startFindServer() - the server's answer holds no port, search ended";
        emit findServerDone(false);
        guard->deleteLater();
    }
}

void Base::findServerResponse(QVariantMap data)
{
    if (debugLevel >= 1)
        qDebug() << "Base::findServerResponse()";
    auto* finder = qobject_cast<FindServerClnt*>(sender());
    if (!finder) {
        qWarning() << "BAD finder instance!";
        return;
    }
    if (data.contains(QStringLiteral("err"))) {
        qWarning() << "finder response end with error!";
        qWarning() << "ERROR:" << data.value(QStringLiteral("err")).toString();
        finder->setProperty("finalReply", true);
        emit findServerDone(false);
        finder->deleteLater();
        return;
    }
    if (data.contains(QStringLiteral("proxyPort"))) {
        finder->setProperty("finalReply", true);
        if (debugLevel >= 2)
            qDebug() << "Response From Server:" << data;
        const QString host = data.value(QStringLiteral("serverIP")).toString();
        const uint rawPort = data.value(QStringLiteral("proxyPort")).toUInt();
        const ushort port = rawPort <= 0xFFFF ? ushort(rawPort) : 0;
        if (!host.isEmpty() && port != 0) {
            if (debugLevel >= 1)
                qDebug() << "Finded server IP:" << host << " port:" << port;
            disconnect(finder, SIGNAL(responseFromServer(QVariantMap)), this, SLOT(findServerResponse(QVariantMap)));
            emit serverFinded(host, port);
            emit findServerDone(true);
        } else {
            emit findServerDone(false);
        }
        finder->deleteLater();
        return;
    }
    qDebug() << "finder response NOT DONE - skipping..";
    qDebug() << "finder Response DATA:\n" << data;
}

void Base::checkServerSetup(QString host, ushort port)
{
    if (debugLevel >= 1)
        qDebug() << "Base::checkServerSetup(" << host << port << ")";
    if (!mMysqlManager)
        return;
    mMysqlManager->resetProxyState();
    mMysqlManager->setServerHost(host);
    mMysqlManager->setServerPort(port);
    mMysqlManager->doUpdate();
}

void Base::proxyChangedState(ServerStates status)
{
    if (debugLevel >= 2)
        qDebug() << "Base::proxyChangedState(" << int(status) << ")";
    emit proxyStateChanged(int(status));
    if (int(status) < mData.proxyState) {
        if (debugLevel >= 2)
            qDebug() << "Base::proxyChangedState(): stopping background activity (status < mData.proxyState)";
        emit stopBackgroundActivity();
    }
    mData.proxyState = int(status);
}

int Base::getProxyState()
{
    return mData.proxyState;
}

void Base::startLinkCheck()
{
    const uint seconds = mSettings->value(QStringLiteral("timeout/linkCheck"), 4u).toUInt();
    if (seconds == 0 || mLinkTimer)
        return;
    mLinkPinger = new AsyncPinger(QString(), 0, this);
    mLinkPinger->setTimeout(qMin(3000u, seconds * 1000));
    connect(mLinkPinger, &AsyncPinger::pingFinished, this, &Base::linkPingFinished);
    mLinkTimer = new QTimer(this);
    mLinkTimer->setInterval(int(seconds * 1000));
    connect(mLinkTimer, &QTimer::timeout, this, [this]() {
        if (!mNetworking || !mMysqlManager)
            return;
        mLinkPinger->setHost(mMysqlManager->serverHost());
        mLinkPinger->setPort(uint(mMysqlManager->serverPort()));
        if (mMysqlManager->serverHost().isEmpty() || mMysqlManager->serverHost() == QLatin1String("0.0.0.0"))
            return;
        mLinkPinger->doPing();
    });
    mLinkTimer->start();
}

void Base::linkPingFinished(bool reachable)
{
    // HTTP refused or failing still means the server answered.
    const bool known = mData.proxyState >= 0;
    const bool wasReachable = mData.proxyState >= int(HttpDenied);
    if (debugLevel >= 2)
        qDebug() << "Base::linkPingFinished(" << reachable << ") state" << mData.proxyState;
    if (mNetworking && mMysqlManager && (!known || reachable != wasReachable))
        mMysqlManager->doUpdate();
}

void Base::setNetworkProxy(bool applicationProxy)
{
    if (debugLevel >= 1)
        qDebug().noquote() << QString::asprintf("OZRWindow::setNetworkProxy(%i)", int(applicationProxy));
    mProxy = QNetworkProxy();
    switch (mSettings->value(QStringLiteral("proxy/type"), 3).toInt()) {
    case 1: mProxy.setType(QNetworkProxy::Socks5Proxy); break;
    case 2: mProxy.setType(QNetworkProxy::NoProxy); break;
    case 3: mProxy.setType(QNetworkProxy::HttpProxy); break;
    case 4: mProxy.setType(QNetworkProxy::HttpCachingProxy); break;
    case 5: mProxy.setType(QNetworkProxy::FtpCachingProxy); break;
    default: mProxy.setType(QNetworkProxy::DefaultProxy); break;
    }
    mProxy.setHostName(mSettings->value(QStringLiteral("proxy/host"), QString()).toString());
    mProxy.setPort(quint16(mSettings->value(QStringLiteral("proxy/port"), 0u).toUInt()));
    qDebug() << "Using NetworkProxy, host:" << mProxy.hostName() << " port:" << mProxy.port();
    const QString user = mSettings->value(QStringLiteral("proxy/user"), QString()).toString();
    if (!user.isEmpty())
        mProxy.setUser(user);
    const QString pass = mSettings->value(QStringLiteral("proxy/pass"), QString()).toString();
    if (!pass.isEmpty())
        mProxy.setPassword(pass);
    if (mSettings->value(QStringLiteral("proxy/setCapabilities"), false).toBool())
        mProxy.setCapabilities(QNetworkProxy::Capabilities(0x1B));
    if (applicationProxy) {
        qDebug() << "Base: Using NetworkProxy for the entire application";
        QNetworkProxy::setApplicationProxy(mProxy);
    }
}

void Base::setNetworkProxy(bool networkProxyEnabled, bool networkProxy4All)
{
    if (debugLevel >= 1)
        qDebug().noquote() << QString::asprintf("OZRWindow::setNetworkProxy(enabled: %i, forAll: %i)",
                                                int(networkProxyEnabled), int(networkProxy4All));
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    if (networkProxyEnabled) {
        mLog.loguj("Inicializujem NetworkProxy...");
        setNetworkProxy(networkProxy4All);
    } else {
        mLog.loguj("Deinicializujem NetworkProxy...");
        mProxy = QNetworkProxy(QNetworkProxy::NoProxy);
    }
    if (mKyvor)
        mKyvor->setNetworkProxy(mProxy);
    if (mMysqlManager)
        mMysqlManager->setNetworkProxy(mProxy);
}

// ---- update hand-over ---------------------------------------------------------

bool Base::runUpdate()
{
    if (debugLevel >= 1)
        qDebug() << "Base::runUpdate()";
    processPendingEvents();
    if (!mCurrentVersion.isComplete() || !mUpdateVersion.isComplete()) {
        qWarning() << "Update info is INVALID - update terminated!";
        return false;
    }
    UpdateDescription description;
    description.addUpdate(mCurrentVersion.typ.toUpper(), mCurrentVersion.ver, mUpdateVersion.ver,
                          mCurrentVersion.vid, mUpdateVersion.vid);
    description.setOption(QStringLiteral("auto"), 1);
    description.setOption(QStringLiteral("service"), 0);
    // Under the kiosk service the updater starts no terminal: its end ends
    // the session, and the service starts the new version and waits for its
    // readiness notice (a version that never sends it is rolled back).
    description.setRunOption(QStringLiteral("enabled"), ServiceReadiness::expected() ? 0 : 1);
    description.setRunOption(QStringLiteral("title"), mData.model);
    description.setRunOption(QStringLiteral("path"), QFileInfo(QCoreApplication::applicationFilePath()).fileName());
    const QString path = makeUpdateJson(description.toJson());
    if (path.isEmpty()) {
        qCritical() << "Make update JSON file FAILED!";
        return false;
    }
    if (!runUpdater(path)) {
        // Nobody will read it: a failed hand-over leaves no description behind.
        QFile::remove(path);
        return false;
    }
    return true;
}

QString Base::makeUpdateJson(QByteArray data)
{
    if (debugLevel >= 1)
        qDebug() << "Base::makeUpdateJson(QByteArray)";
    if (data.isEmpty()) {
        qCritical() << "Empty JSON DATA!";
        return QString();
    }
    // A new file of its own each time (created exclusively, owner-only), so
    // two hand-overs never share a file and nobody can plant one beforehand.
    QTemporaryFile file(QStringLiteral("%1/%2-XXXXXX.json")
                                .arg(QDir(QDir::tempPath()).absolutePath())
                                .arg(QDateTime::currentMSecsSinceEpoch()));
    file.setAutoRemove(false);
    if (!file.open()) {
        qCritical() << "File" << file.fileTemplate() << "NOT open for write!";
        return QString();
    }
    const QString fileName = file.fileName();
    const qint64 written = file.write(data);
    const bool flushed = file.flush();
    file.close();
    if (written != data.size() || !flushed) {
        qWarning() << "JSON DATA NOT written properly!";
        qDebug() << "DATA size =" << data.size() << " written size =" << written;
        QFile::remove(fileName);
        return QString();
    }
    return fileName;
}

QString Base::makeUpdateJson(QJsonObject json)
{
    if (debugLevel >= 1)
        qDebug() << "Base::makeUpdateJson(QJsonObject)";
    return makeUpdateJson(QJsonDocument(json).toJson(QJsonDocument::Indented));
}

bool Base::runUpdater(QString jsonPath)
{
    if (debugLevel >= 1)
        qDebug() << "Base::runUpdater(" << jsonPath << ")";
    const QString program = QCoreApplication::applicationDirPath() + QLatin1Char('/')
                            + programFileName(QStringLiteral("updater.exe"));
    // Started without a shell, in this program's working directory, which the
    // updater hands on to the program it starts again at its end.
    if (!QFileInfo(program).isExecutable()
        || !QProcess::startDetached(program, QStringList() << jsonPath, QDir::currentPath())) {
        qWarning() << "Program" << program << "NOT started!";
        return false;
    }
    return true;
}

void Base::downloadFinished(int jobID, int errCode)
{
    qDebug() << "Base::downloadFinished(" << jobID << errCode << ")";
    emit workingEnd();
    if (errCode != 0) {
        qCritical() << "Base::downloadFinished() - download error";
        return;
    }
    // The cloud event that asked for the download is confirmed; once the
    // service answers, the terminal restarts.
    const uint eventId = mDownloadEvents.take(jobID);
    mEventTypes.insert(eventId, QStringLiteral("REBOOT"));
    mEventData.remove(eventId);
    if (mKyvor)
        mKyvor->sendRequest(QStringLiteral("op=done&cmd=events&data=%1").arg(eventId));
}
