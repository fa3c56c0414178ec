#ifndef SCRIPTEDCAMERACAPTURE_H
#define SCRIPTEDCAMERACAPTURE_H

#include "CameraCapture.h"

#include <QImage>
#include <QList>
#include <QMap>
#include <QStringList>

// A capture layer without hardware, for machines without a camera and for
// tests. Chosen by "camera/backend" = "scripted"; "camera/script" picks what it
// delivers and "camera/devices" (1) how many devices it reports:
//   "changing" (default)  every frame differs from the one before,
//   "constant"            the same frame every time (a stuck picture),
//   "never"               a requested frame never arrives.
// A list of image files set with setFrameFiles() replaces the made-up frames:
// each frame is the next picture of the list (after the last, the first
// again), scaled to the frame size.
class ScriptedCameraCapture : public CameraCapture
{
public:
    enum Mode { Changing, Constant, Never };

    explicit ScriptedCameraCapture(Mode mode = Changing, int devices = 1);

    static Mode modeFromText(const QString& text);

    void setMode(Mode mode) { mMode = mode; }
    Mode mode() const { return mMode; }
    void setDeviceCount(int devices) { mDevices = devices; }
    // A requested frame is reported done at this poll (1 = the first one).
    void setDonePoll(int poll) { mDonePoll = poll; }
    // A device number that refuses to start.
    void setFailingDevice(int device) { mFailingDevice = device; }
    // Pictures delivered in turn instead of made-up frames (empty list: made-up ones again).
    // Files that cannot be read are left out. Gives the number of pictures kept.
    int setFrameFiles(const QStringList& files);
    // Frames delivered so far.
    int framesDelivered() const { return mFrames; }
    // Device started by the last successful initCapture (-1 when none runs).
    int startedDevice() const { return mStarted; }

    int version() const override;
    int countDevices() override;
    int initCapture(uint device, const Params& params) override;
    void deinitCapture(uint device) override;
    void doCapture(uint device) override;
    int isCaptureDone(uint device) override;
    QString deviceName(uint device) override;

private:
    void fillFrame();

    Mode mMode;
    int mDevices;
    int mDonePoll = 1;
    int mFailingDevice = -1;
    int mStarted = -1;
    Params mParams;
    int mPolls = 0;
    bool mRequested = false;
    int mFrames = 0;
    QList<QImage> mPictures;
    int mNextPicture = 0;
};

#endif // SCRIPTEDCAMERACAPTURE_H
