// Hooks of the controller that the screens or the devices' peers name but
// nothing in the terminal calls today: the fingerprint module, the screen
// saver, the infrared sensor, the remote-support tool's process, the camera
// restart count, the window flags and the system files. They are kept
// together here, out of the way of the rest of Base, so that a device
// brought back finds its place.
#include "Base.h"
#include "Cron.h"
#include "DataDBManager.h"
#include "FingersList.h"
#include "Globals.h"
#include "ManagerPreruseni.h"
#include "TEVSettings.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QMap>
#include <QTimer>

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
void Base::setWindowFlags()
{
    qDebug() << "Base::setWindowFlags()";
    mSettings->value(QStringLiteral("global/stayOnTop"), true);
}

Qt::WindowFlags Base::getWindowFlags(Qt::WindowFlags curFlags)
{
    return curFlags | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;
}

void Base::tvStarted()
{
    if (debugLevel >= 1)
        qDebug() << "Base::tvStarted()";
    QTimer::singleShot(1000, QCoreApplication::instance(), &QCoreApplication::quit);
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


void Base::faceRecReadyStatusChanged(bool status)
{
    if (debugLevel >= 1)
        qDebug() << "Base::faceRecReadyStatusChanged(" << (status ? "true" : "false") << ")";
}
