/*
 * A repeating timer calls checkCamera(), which asks CamControl for a new frame and compares it
 * with the one kept from the check before. A failed capture leaves CamControl's image unchanged,
 * so a camera that delivers nothing looks the same as a frozen picture and leads to doReboot().
 * mFirstCheck keeps the first check from comparing.
 */
#include "CameraWatchdogShutdown.h"
#include "CamControl.h"
#include "LogUnit.h"
#include "PowerControl.h"

#include <QDebug>
#include <QTimer>

TEV_LOG_UNIT(lcCameraWatchdog, "tev.camerawatchdog")

CameraWatchdogShutdown::CameraWatchdogShutdown(CamControl* camera, int timeoutSec, QObject* parent)
    : QObject(parent)
    , mCamera(camera)
{
    mTimer = new QTimer(this);
    connect(mTimer, &QTimer::timeout, this, &CameraWatchdogShutdown::checkCamera);
    const int interval = timeoutSec * 1000;
    mTimer->start(interval != 0 ? interval : 60000);
}

void CameraWatchdogShutdown::checkCamera()
{
    qCDebug(lcCameraWatchdog) << "CameraWatchdogShutdown::checkCamera()";
    if (!mCamera)
        return;
    if (mCamera->getDevicesCount() == 0) {
        // No device at all: a restart cannot bring one, so none is requested
        // (it would only restart the terminal over and over).
        if (!mNoDeviceLogged)
            qCWarning(lcCameraWatchdog) << "CameraWatchdogShutdown: no camera device - nothing to check";
        mNoDeviceLogged = true;
        return;
    }
    // A camera that is not running yet gets one more interval. The next check does compare, and if
    // there is still no picture both images are null, hence equal, and a restart is requested.
    if (mFirstCheck && !mCamera->isCamera()) {
        mFirstCheck = false;
        return;
    }
    qCDebug(lcCameraWatchdog) << "CameraWatchdogShutdown: updating picture..";
    mCamera->updatePicture();
    const QImage current = mCamera->currentImage();
    qCDebug(lcCameraWatchdog) << "CameraWatchdogShutdown: comparing..";
    if (!mFirstCheck && current == mImage) {
        doReboot();
        return;
    }
    mImage = current;
    mFirstCheck = false;
}

void CameraWatchdogShutdown::doReboot()
{
    qCDebug(lcCameraWatchdog) << "CameraWatchdogShutdown::doReboot()";
    if (!systemShutdown(true, true))
        qCWarning(lcCameraWatchdog) << "CameraWatchdogShutdown: systemShutdown() FAIL!";
}
