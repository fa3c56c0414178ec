#ifndef V4L2CAMERACAPTURE_H
#define V4L2CAMERACAPTURE_H

#include "CameraCapture.h"

#include <QStringList>

#include <memory>

namespace cv {
class VideoCapture;
}

// The capture layer of a Linux terminal: the Video4Linux capture devices
// ("/dev/video*" nodes that can capture, in the order of their numbers),
// read through OpenCV. A request reads one frame synchronously and scales it
// to the buffer's size.
class V4l2CameraCapture : public CameraCapture
{
public:
    V4l2CameraCapture();
    ~V4l2CameraCapture() override;

    int version() const override;
    int countDevices() override;
    int initCapture(uint device, const Params& params) override;
    void deinitCapture(uint device) override;
    void doCapture(uint device) override;
    int isCaptureDone(uint device) override;
    QString deviceName(uint device) override;

private:
    void scanDevices();

    QStringList mPaths;   // device nodes, index = device number
    QStringList mNames;
    std::unique_ptr<cv::VideoCapture> mCapture;
    int mStarted = -1;
    Params mParams;
    bool mDone = false;
};

#endif // V4L2CAMERACAPTURE_H
