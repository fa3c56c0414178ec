#ifndef V4L2CAMERACAPTURE_H
#define V4L2CAMERACAPTURE_H

#include "CameraCapture.h"

#include <QByteArray>
#include <QStringList>

#include <future>
#include <vector>

// The capture layer of a Linux terminal: the Video4Linux capture devices
// ("/dev/video*" nodes that can capture, in the order of their numbers),
// read through libv4l2, which converts whatever the camera sends (YUYV,
// MJPEG, ...) to RGB24. A started device streams into a few memory-mapped
// buffers; a request takes the next fresh frame in a worker thread, so a
// stalled camera cannot hold the caller longer than it polls. The frame is
// scaled to the buffer's size when the caller finds it done.
class V4l2CameraCapture : public CameraCapture
{
public:
    // One captured frame as the device delivered it.
    struct Frame
    {
        QByteArray data;
        int width = 0;
        int height = 0;
        int bytesPerLine = 0;
        quint32 pixelFormat = 0; // V4L2 fourcc: RGB24, BGR24 or GREY are understood
    };

    // deviceFolder: where the "video*" nodes are looked for.
    explicit V4l2CameraCapture(const QString& deviceFolder = QStringLiteral("/dev"));
    ~V4l2CameraCapture() override;

    int version() const override;
    int countDevices() override;
    int initCapture(uint device, const Params& params) override;
    void deinitCapture(uint device) override;
    void doCapture(uint device) override;
    int isCaptureDone(uint device) override;
    QString deviceName(uint device) override;

    // Scales a captured frame to the buffer's size and writes it as
    // 0x00RRGGBB pixels; false for another format or a short frame.
    static bool frameToBuffer(const Frame& frame, const Params& params);

private:
    struct Mapping
    {
        void* start = nullptr;
        size_t length = 0;
    };

    void scanDevices(const QString& folder);
    bool startStreaming(const QString& path, const Params& params);
    void stopStreaming();
    // The worker's part of a request: the next frame from the camera into mFrame.
    bool readFrame();

    QStringList mPaths;   // device nodes, index = device number
    QStringList mNames;
    int mFd = -1;
    std::vector<Mapping> mMappings;
    Frame mFrame;                       // written only by the pending read
    int mStarted = -1;
    Params mParams;
    bool mDone = false;
    std::future<bool> mPending;         // the read in progress (goes first at destruction)
};

#endif // V4L2CAMERACAPTURE_H
