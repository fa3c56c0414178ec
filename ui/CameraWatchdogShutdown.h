#ifndef CAMERAWATCHDOGSHUTDOWN_H
#define CAMERAWATCHDOGSHUTDOWN_H

#include <QImage>
#include <QObject>

class CamControl;
class QTimer;

// Restarts the computer when the camera's picture stops changing: every
// interval it captures a frame and compares it with the one of the check
// before; two identical frames in a row request a forced restart. A terminal
// without any camera device has nothing a restart could fix: there the
// watchdog only logs.
class CameraWatchdogShutdown : public QObject
{
    Q_OBJECT
public:
    CameraWatchdogShutdown(CamControl* camera, int timeoutSec, QObject* parent = nullptr);

    void doReboot();

private slots:
    void checkCamera();

private:
    friend class TestCamera;

    CamControl* mCamera;
    QImage mImage;
    bool mFirstCheck = true;
    bool mNoDeviceLogged = false;
    QTimer* mTimer = nullptr;
};

#endif // CAMERAWATCHDOGSHUTDOWN_H
