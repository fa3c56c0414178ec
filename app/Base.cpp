#include "Base.h"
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
#include "FindServerClnt.h"
#include "FingersList.h"
#include "Globals.h"
#include "Informator.h"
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
#include "SupportTool.h"
#include "SystemClock.h"
#include "TEVSettings.h"
#include "UpdateDescription.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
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

    mLog.loguj("Inicializujem DataDBManager...");
    mDataDBMan = new DataDBManager(DATA_DB_FILE, true);
    mMysqlManager->mLudiaLocalHash = mDataDBMan->getLudiaSyncString(true);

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

    mLog.loguj("Inicializujem a portujem CameraImageProvider...");
    mEngine->addImageProvider(QStringLiteral("camera"), new CameraImageProvider(mCamCtrl));

    mLog.loguj("Portujem CiselnikyDBManager do QML...");
    mEngine->rootContext()->setContextProperty(QStringLiteral("cisDBMan"), mCisDBMan);

    mLog.loguj("Inicializujem cloveka...");
    mAktClovek = new Clovek();
    mLog.loguj("Portujem cloveka do QML...");
    mEngine->rootContext()->setContextProperty(QStringLiteral("aktClovek"), mAktClovek);

    mLog.loguj("Vytvaram manager preruseni..");
    mManPrerus = new ManagerPreruseni(mCamCtrl, mAktClovek, mMysqlManager, mDataDBMan, mSettings, mCisDBMan, this);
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
        if (mSettings->value(QStringLiteral("global/stayOnTop"), true).toBool()) {
            window->showMaximized();
            window->setFlags(window->flags() | Qt::WindowStaysOnTopHint | Qt::FramelessWindowHint);
        } else {
            window->show();
        }
    } else {
        qWarning() << "Base: first QML element is not QQuickWindow compatible class!";
    }

    mLog.loguj("Inicializujem Maintainer...");
    mMaintainer = new Maintainer(mSettings, mDataDBMan, this);
    mDownloader = new Downloader(this);
    connect(mDownloader, SIGNAL(downloadFinished(int,int)), this, SLOT(downloadFinished(int,int)));
    // The first attendance-server poll.
    QTimer::singleShot(10000, mMysqlManager, SLOT(doUpdate()));

    connect(mInformator, SIGNAL(usageChanged(QString,uint)), this, SLOT(sysInfoChanged(QString,uint)));
    connect(mInformator, SIGNAL(sdCardPresentChanged(bool)), this, SLOT(isSDCardChanged(bool)));
    connect(mInformator, SIGNAL(totalChanged(QString,uint)), this, SLOT(sysInfoTotalChanged(QString,uint)));
    connect(mInformator, SIGNAL(parserStart()), this, SIGNAL(workingStart()));
    connect(mInformator, SIGNAL(parserStop()), this, SIGNAL(workingEnd()));

    connect(mDataDBMan, SIGNAL(sigPrerusenieZapisane(uint)), this, SLOT(onPrerusenieZapisane(uint)));

    mAutosort = mSettings->value(QStringLiteral("global/autosort"), true).toBool();
    mPin = mSettings->value(QStringLiteral("global/PIN"), false).toBool();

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
}

bool Base::loadData()
{
    if (debugLevel >= 1)
        qDebug() << "Base::loadData()";
    return mCisDBMan && mCisDBMan->loadTermData(mData);
}

bool Base::saveData()
{
    if (debugLevel >= 1)
        qDebug() << "Base::saveData()";
    return mCisDBMan && mCisDBMan->ulozTerminal(mData);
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

QByteArray pinHash(uint pin, const QByteArray& salt, int iterations)
{
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, QByteArray::number(pin), salt,
                                              iterations, PIN_HASH_BYTES);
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

bool Base::checkSetupPin()
{
    QSettings store;
    const QString stored = store.value(SETUP_PIN_KEY).toString();
    return !stored.isEmpty() && stored != QLatin1String("0");
}

bool Base::verifySetupPin(uint pin)
{
    QSettings store;
    const QByteArray stored = store.value(SETUP_PIN_KEY).toString().toLatin1();
    if (stored.isEmpty() || stored == "0")
        return false;
    const QList<QByteArray> parts = stored.split('$');
    if (parts.size() == 4 && parts.at(0) == PIN_SCHEME) {
        bool ok = false;
        const int iterations = parts.at(1).toInt(&ok);
        if (!ok || iterations <= 0)
            return false;
        return sameBytes(pinHash(pin, QByteArray::fromHex(parts.at(2)), iterations),
                         QByteArray::fromHex(parts.at(3)));
    }
    // A plain number kept by an earlier installation.
    bool ok = false;
    const uint plain = stored.toUInt(&ok);
    return ok && plain == pin;
}

void Base::saveSetupPin(uint pin)
{
    QSettings store;
    if (pin == 0) {
        store.remove(SETUP_PIN_KEY);
        return;
    }
    QByteArray salt(16, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(salt.data()), salt.size() / 4);
    const QByteArray value = PIN_SCHEME + '$' + QByteArray::number(PIN_ITERATIONS) + '$' + salt.toHex() + '$'
            + pinHash(pin, salt, PIN_ITERATIONS).toHex();
    store.setValue(SETUP_PIN_KEY, QString::fromLatin1(value));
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
    // The person with this fingerprint comes from the event recorder once it
    // is wired here; without it nobody is identified.
    const uint uid = 0;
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
        if (offset >= -499 && offset <= 499)
            return;
        const QDateTime newTime = QDateTime::fromMSecsSinceEpoch(QDateTime::currentMSecsSinceEpoch() + offset);
        const int ret = setSystemDate(newTime.toString(QStringLiteral("yyyyMMddhhmm.ss")));
        if (ret != 0)
            qWarning() << "Set system date FAILED with error:" << ret;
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
    description.setRunOption(QStringLiteral("enabled"), 1);
    description.setRunOption(QStringLiteral("title"), mData.model);
    description.setRunOption(QStringLiteral("path"), QFileInfo(QCoreApplication::applicationFilePath()).fileName());
    const QString path = makeUpdateJson(description.toJson());
    if (path.isEmpty()) {
        qCritical() << "Make update JSON file FAILED!";
        return false;
    }
    return runUpdater(path);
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
    // The cloud event that asked for the download is confirmed as a restart
    // by the cloud client once this controller carries one.
    const uint eventId = mDownloadEvents.take(jobID);
    Q_UNUSED(eventId)
}
