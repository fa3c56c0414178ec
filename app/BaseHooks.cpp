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
#include "LogUnit.h"
#include "ManagerPreruseni.h"
#include "TEVSettings.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QMap>
#include <QTimer>

TEV_LOG_UNIT(lcBase, "tev.base")

void Base::onAccess(bool isGranted)
{
    // Granted and refused accesses are counted alike in accNum; the result itself only reaches the
    // log.
    qCDebug(lcBaseDetail) << "Base::onAccess(" << (isGranted ? "true" : "false") << ")";
    ++mData.accNum;
}

bool Base::initFingerprintModule()
{
    qCDebug(lcBaseSteps) << "Base::initFingerprintModule()";
    // False tells the caller that no module is ready. Adding and deleting fingerprints below
    // answer the same way, so nothing is reported as stored or removed.
    return false;
}

void Base::updateFingerpritUsage()
{
}

bool Base::addFingerprint4Person(uint uid, uint finger)
{
    qCDebug(lcBaseSteps) << "Base::addFingerprint4Person(" << uid << finger << ")";
    return false;
}

bool Base::getFingersToList(uint uid)
{
    qCDebug(lcBaseSteps) << "Base::getFingersToList(" << uid << ")";
    // Without the database manager the list is emptied before returning, so the fingers of the
    // person shown before do not stay in it. mFingers must exist by then.
    if (!mDataDBMan) {
        mFingers->clear();
        return false;
    }
    return mDataDBMan->loadFingers(mFingers, uid);
}

bool Base::getFingersToList()
{
    // Goes through the overload with uid 0, so the case without a database manager is handled in
    // one place.
    return getFingersToList(0);
}

void Base::checkUserIdentity(uint uid)
{
    qCDebug(lcBaseSteps) << "Base::checkUserIdentity(" << uid << ")";
}

bool Base::deleteFingerprint(uint uid, uint fingerID)
{
    qCDebug(lcBaseSteps) << "Base::deleteFingerprint(" << uid << fingerID << ")";
    return false;
}

void Base::deleteDummyFingers()
{
    qCDebug(lcBaseSteps) << "Base::deleteDummyFingers()";
}

void Base::onFreeScan(uint userID, uint tplID)
{
    qCDebug(lcBaseSteps) << "Base::onFreeScan(" << userID << tplID << ")";
    // The event recorder makes the person with this fingerprint current;
    // 0 when nobody has it (or before the recorder exists).
    const uint uid = mManPrerus ? uint(mManPrerus->checkFingerUser(userID)) : 0u;
    // Sent even when uid is 0, so a receiver must be ready for a finger that belongs to nobody.
    // The scanned userID and tplID follow unchanged.
    emit freeScanIdentityChecked(uid, userID, tplID);
    if (mData.screenSaverLevel != 0)
        pauseCron();
    restoreScreenSaver();
}

void Base::restoreScreenSaver()
{
    qCDebug(lcBaseSteps) << "Base::restoreScreenSaver()";
}

void Base::crDataReaded(QString data, uint dataID)
{
    // The card code is masked, because the log must not hold a code that could be copied to
    // another card.
    qCDebug(lcBaseDetail) << "Base::crDataReaded(" << maskedCardCode(data) << dataID << ")";
    restoreScreenSaver();
    ++mData.crNum;
}

void Base::sSaverLevelChanged(int level)
{
    qCDebug(lcBaseDetail) << "Base::sSaverLevelChanched(" << level << ")";
    // Compared before the new level is stored, since only the step from 0 to a positive level
    // starts the cron: 0 to 2 starts it, 2 to 3 and 3 to 0 do not.
    if (mData.screenSaverLevel == 0 && level > 0 && mCron)
        mCron->start();
    mData.screenSaverLevel = qint16(level);
    emit sigScreenSaverLevelChanged(level);
}

void Base::slotIRevent()
{
    qCDebug(lcBaseDetail) << "Base::slotIRevent()";
    // Each event is counted and passed on by irEvent; pausing the cron and restoring the screen
    // depend on a screen saver level other than 0.
    ++mData.irNum;
    if (mData.screenSaverLevel != 0) {
        pauseCron();
        restoreScreenSaver();
    }
    emit irEvent();
}

void Base::onMouseEventTrigerred()
{
    qCDebug(lcBaseSteps) << "Base::onMouseEventTrigerred()";
    if (mData.screenSaverLevel != 0)
        pauseCron();
}
void Base::setWindowFlags()
{
    qCDebug(lcBase) << "Base::setWindowFlags()";
    mSettings->value(QStringLiteral("global/stayOnTop"), true);
}

Qt::WindowFlags Base::getWindowFlags(Qt::WindowFlags curFlags)
{
    // Flags are only added: whatever the caller's window already has stays set.
    return curFlags | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;
}

void Base::tvStarted()
{
    qCDebug(lcBaseSteps) << "Base::tvStarted()";
    // The call returns at once and the event loop quits a second later, so work already queued can
    // still run.
    QTimer::singleShot(1000, QCoreApplication::instance(), &QCoreApplication::quit);
}

void Base::tvError(QProcess::ProcessError error)
{
    // The error is only logged, nothing is started again. The default branch also takes
    // QProcess::UnknownError.
    switch (error) {
    case QProcess::FailedToStart: qCCritical(lcBase) << "Base::tvError: Failed To Start"; break;
    case QProcess::Crashed: qCCritical(lcBase) << "Base::tvError: Crashed"; break;
    case QProcess::Timedout: qCCritical(lcBase) << "Base::tvError: Timedout"; break;
    case QProcess::ReadError: qCCritical(lcBase) << "Base::tvError: Read Error"; break;
    case QProcess::WriteError: qCCritical(lcBase) << "Base::tvError: Write Error"; break;
    default: qCCritical(lcBase) << "Base::tvError: Unknown Error"; break;
    }
}

void Base::onCamRestart()
{
    ++mData.camRestarts;
    qCDebug(lcBaseSteps) << "Base::onCamRestart()" << mData.camRestarts;
    // The count was raised above, so a limit of 3 reboots on the third restart. A limit of 0 turns
    // the check off.
    if (mCamRestartsLimit != 0 && uint(mData.camRestarts) >= mCamRestartsLimit)
        doReboot(QStringLiteral("Rebooting (camera exceeded count of restarts).."));
}

QString Base::getSystemInfo(QString key)
{
    qCDebug(lcBase) << "Base::getSystemInfo(" << key << ")";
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
    // Only the paths in this table can be read. An unknown key gives an empty path and ends in the
    // same warning and null string as a file that cannot be opened.
    const QString path = files.value(key);
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        qCWarning(lcBase) << "Base::getSystemInfo(): failure open file" << path;
        return QString();
    }
    QByteArray data = file.readAll();
    // The text ends at the first zero byte: "ab", a zero and "cd" give "ab". Without one the whole
    // content is kept. Latin-1 then turns each byte into one character, so no byte can fail to
    // decode.
    const int nul = data.indexOf('\0');
    if (nul >= 0)
        data.truncate(nul);
    return QString::fromLatin1(data);
}


void Base::faceRecReadyStatusChanged(bool status)
{
    qCDebug(lcBaseSteps) << "Base::faceRecReadyStatusChanged(" << (status ? "true" : "false") << ")";
}
