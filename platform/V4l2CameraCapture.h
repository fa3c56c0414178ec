#ifndef V4L2CAMERACAPTURE_H
#define V4L2CAMERACAPTURE_H

#include "CameraCapture.h"

#include <QStringList>

#include <future>
#include <memory>

namespace cv {
class Mat;
class VideoCapture;
}

// The capture layer of a Linux terminal: the Video4Linux capture devices
// ("/dev/video*" nodes that can capture, in the order of their numbers),
// read through OpenCV. A request reads one frame in a worker thread, so a
// stalled camera cannot hold the caller longer than it polls; the frame is
// scaled to the buffer's size when the caller finds it done.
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

    // Scales a captured frame (BGR, BGRA or grey, 8 bits per channel) to the
    // buffer's size and writes it as 0x00RRGGBB pixels; false for another format.
    static bool frameToBuffer(const cv::Mat& frame, const Params& params);

private:
    void scanDevices();

    QStringList mPaths;   // device nodes, index = device number
    QStringList mNames;
    std::unique_ptr<cv::VideoCapture> mCapture;
    std::unique_ptr<cv::Mat> mFrame;   // written only by the pending read
    int mStarted = -1;
    Params mParams;
    bool mDone = false;
    std::future<bool> mPending;        // the read in progress (goes first at destruction)
};

#endif // V4L2CAMERACAPTURE_H
