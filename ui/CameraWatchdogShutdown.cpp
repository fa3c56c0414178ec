#include "CameraWatchdogShutdown.h"
#include "CamControl.h"
#include "PowerControl.h"

#include <QDebug>
#include <QTimer>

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
    qDebug() << "CameraWatchdogShutdown::checkCamera()";
    if (!mCamera)
        return;
    if (mCamera->getDevicesCount() == 0) {
        // No device at all: a restart cannot bring one, so none is requested
        // (it would only restart the terminal over and over).
        if (!mNoDeviceLogged)
            qWarning() << "CameraWatchdogShutdown: no camera device - nothing to check";
        mNoDeviceLogged = true;
        return;
    }
    if (mFirstCheck && !mCamera->isCamera()) {
        mFirstCheck = false;
        return;
    }
    qDebug() << "CameraWatchdogShutdown: updating picture..";
    mCamera->updatePicture();
    const QImage current = mCamera->currentImage();
    qDebug() << "CameraWatchdogShutdown: comparing..";
    if (!mFirstCheck && current == mImage) {
        doReboot();
        return;
    }
    mImage = current;
    mFirstCheck = false;
}

void CameraWatchdogShutdown::doReboot()
{
    qDebug() << "CameraWatchdogShutdown::doReboot()";
    if (!systemShutdown(true, true))
        qWarning() << "CameraWatchdogShutdown: systemShutdown() FAIL!";
}
