#include "V4l2CameraCapture.h"

#include <QDebug>
#include <QDir>
#include <QFile>

#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include <algorithm>

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {
// Name of a node that can capture video, or an empty text.
QString captureDeviceName(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NONBLOCK);
    if (fd < 0)
        return QString();
    v4l2_capability cap{};
    QString name;
    if (::ioctl(fd, VIDIOC_QUERYCAP, &cap) == 0) {
        const quint32 caps = (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
        if (caps & V4L2_CAP_VIDEO_CAPTURE)
            name = QString::fromUtf8(reinterpret_cast<const char*>(cap.card));
        if (name.isEmpty() && (caps & V4L2_CAP_VIDEO_CAPTURE))
            name = path;
    }
    ::close(fd);
    return name;
}
} // namespace

V4l2CameraCapture::V4l2CameraCapture()
{
    scanDevices();
}

V4l2CameraCapture::~V4l2CameraCapture()
{
    if (mPending.valid())
        mPending.wait();
}

void V4l2CameraCapture::scanDevices()
{
    mPaths.clear();
    mNames.clear();
    QStringList nodes = QDir(QStringLiteral("/dev")).entryList({QStringLiteral("video*")}, QDir::System);
    std::sort(nodes.begin(), nodes.end(), [](const QString& a, const QString& b) {
        return a.midRef(5).toInt() < b.midRef(5).toInt();
    });
    for (const QString& node : qAsConst(nodes)) {
        const QString path = QStringLiteral("/dev/") + node;
        const QString name = captureDeviceName(path);
        if (!name.isEmpty()) {
            mPaths << path;
            mNames << name;
        }
    }
}

int V4l2CameraCapture::version() const
{
    return SUPPORTED_VERSION;
}

int V4l2CameraCapture::countDevices()
{
    return mPaths.size();
}

int V4l2CameraCapture::initCapture(uint device, const Params& params)
{
    if (int(device) >= mPaths.size() || !params.buffer || params.width <= 0 || params.height <= 0)
        return 0;
    deinitCapture(uint(mStarted));
    auto capture = std::make_unique<cv::VideoCapture>();
    if (!capture->open(mPaths.at(int(device)).toStdString(), cv::CAP_V4L2))
        return 0;
    capture->set(cv::CAP_PROP_FRAME_WIDTH, params.width);
    capture->set(cv::CAP_PROP_FRAME_HEIGHT, params.height);
    // Frames are taken on request: keep no queue of old ones.
    capture->set(cv::CAP_PROP_BUFFERSIZE, 1);
    mCapture = std::move(capture);
    mFrame = std::make_unique<cv::Mat>();
    mParams = params;
    mStarted = int(device);
    mDone = false;
    return 1;
}

void V4l2CameraCapture::deinitCapture(uint device)
{
    if (mStarted < 0 || int(device) != mStarted)
        return;
    if (mPending.valid())
        mPending.wait();
    mPending = std::future<bool>();
    mCapture.reset();
    mStarted = -1;
    mDone = false;
}

void V4l2CameraCapture::doCapture(uint device)
{
    mDone = false;
    if (!mCapture || int(device) != mStarted)
        return;
    if (mPending.valid())
        return; // the frame asked for earlier is still on its way: it answers this request
    cv::VideoCapture* capture = mCapture.get();
    cv::Mat* frame = mFrame.get();
    mPending = std::async(std::launch::async, [capture, frame] {
        try {
            return capture->read(*frame) && !frame->empty();
        } catch (const cv::Exception& e) {
            qWarning() << "V4l2CameraCapture: capture failed:" << e.what();
            return false;
        }
    });
}

bool V4l2CameraCapture::frameToBuffer(const cv::Mat& frame, const Params& params)
{
    if (frame.empty() || frame.depth() != CV_8U || !params.buffer || params.width <= 0 || params.height <= 0)
        return false;
    cv::Mat bgr;
    switch (frame.channels()) {
    case 1: cv::cvtColor(frame, bgr, cv::COLOR_GRAY2BGR); break;
    case 3: bgr = frame; break;
    case 4: cv::cvtColor(frame, bgr, cv::COLOR_BGRA2BGR); break;
    default: return false;
    }
    if (bgr.cols != params.width || bgr.rows != params.height)
        cv::resize(bgr, bgr, cv::Size(params.width, params.height), 0, 0, cv::INTER_AREA);
    for (int y = 0; y < params.height; ++y) {
        const uchar* row = bgr.ptr<uchar>(y);
        quint32* out = params.buffer + y * params.width;
        for (int x = 0; x < params.width; ++x) {
            const uchar* px = row + 3 * x;
            out[x] = (quint32(px[2]) << 16) | (quint32(px[1]) << 8) | quint32(px[0]);
        }
    }
    return true;
}

int V4l2CameraCapture::isCaptureDone(uint device)
{
    if (int(device) != mStarted)
        return 0;
    if (!mDone && mPending.valid() && mPending.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
        const bool read = mPending.get();
        mDone = read && frameToBuffer(*mFrame, mParams);
    }
    return mDone ? 1 : 0;
}

QString V4l2CameraCapture::deviceName(uint device)
{
    return mNames.value(int(device));
}
