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

V4l2CameraCapture::~V4l2CameraCapture() = default;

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
    mParams = params;
    mStarted = int(device);
    mDone = false;
    return 1;
}

void V4l2CameraCapture::deinitCapture(uint device)
{
    if (mStarted < 0 || int(device) != mStarted)
        return;
    mCapture.reset();
    mStarted = -1;
    mDone = false;
}

void V4l2CameraCapture::doCapture(uint device)
{
    mDone = false;
    if (!mCapture || int(device) != mStarted)
        return;
    cv::Mat frame;
    try {
        if (!mCapture->read(frame) || frame.empty())
            return;
        if (frame.cols != mParams.width || frame.rows != mParams.height)
            cv::resize(frame, frame, cv::Size(mParams.width, mParams.height), 0, 0, cv::INTER_AREA);
        if (frame.channels() == 1)
            cv::cvtColor(frame, frame, cv::COLOR_GRAY2BGR);
        else if (frame.channels() == 4)
            cv::cvtColor(frame, frame, cv::COLOR_BGRA2BGR);
        if (frame.type() != CV_8UC3)
            return;
    } catch (const cv::Exception& e) {
        qWarning() << "V4l2CameraCapture::doCapture(): capture failed:" << e.what();
        return;
    }
    for (int y = 0; y < mParams.height; ++y) {
        const uchar* row = frame.ptr<uchar>(y);
        quint32* out = mParams.buffer + y * mParams.width;
        for (int x = 0; x < mParams.width; ++x) {
            const uchar* bgr = row + 3 * x;
            out[x] = (quint32(bgr[2]) << 16) | (quint32(bgr[1]) << 8) | quint32(bgr[0]);
        }
    }
    mDone = true;
}

int V4l2CameraCapture::isCaptureDone(uint device)
{
    return (mDone && int(device) == mStarted) ? 1 : 0;
}

QString V4l2CameraCapture::deviceName(uint device)
{
    return mNames.value(int(device));
}
