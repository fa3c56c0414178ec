#ifndef CAMCONTROL_H
#define CAMCONTROL_H

#include "CameraCapture.h"
#include "FileLog.h"

#include <QImage>
#include <QObject>
#include <QString>
#include <QTransform>
#include <QVector>

// The terminal's camera. Frames are captured one at a time on request
// (updatePicture), rotated by the configured quarter turns and kept as the
// current frame: the screens' preview and event photo (image provider
// "camera"), the photo the event recorder saves, and what the watchdog compares.
class CamControl : public QObject
{
    Q_OBJECT
public:
    static constexpr int IMAGE_WIDTH = 320;
    static constexpr int IMAGE_HEIGHT = 240;
    static constexpr int MAX_POLLS = 31;

    explicit CamControl(bool enabled, QObject* parent = nullptr);
    ~CamControl() override;

    // Writes the current frame to path (format from the suffix); false unless the camera runs.
    bool saveImage(QString path, bool refresh);
    // A copy of the current frame (null before the first capture).
    QImage currentImage() const { return mImage; }
    void setEnabled(bool enabled) { mEnabled = enabled; }
    bool isEnabled() const { return mEnabled; }
    // Pause between two polls for a requested frame (100 ms).
    void setPollPause(int ms) { mPollPauseMs = ms; }

signals:
    void cameraStarted(bool isOK);
    void imageReady();

public slots:
    void updatePicture();
    bool isCamera();
    void setRotateValue(signed char value);
    uchar getDevicesCount();
    uchar getDeviceNo();
    void setDeviceNo(uchar devNo);

private slots:
    void startCamera();
    void stopCamera();

private:
    friend class TestCamera;

    void init();

    qint8 mRotation = 1;
    quint8 mDevicesCount = 0;
    quint8 mDeviceNo = 255;
    QImage mImage;
    FileLog mLog;
    bool mRunning = false;
    bool mEnabled = false;
    int mImageWidth = IMAGE_WIDTH;
    int mImageHeight = IMAGE_HEIGHT;
    CameraCapture* mCapture = nullptr;  // the capture layer; null when it is unusable
    QVector<quint32> mBuffer;
    CameraCapture::Params mParams;
    QTransform mMatrix;
    int mPollPauseMs = 100;
};

#endif // CAMCONTROL_H
