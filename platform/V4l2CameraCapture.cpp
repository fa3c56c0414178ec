/*
 * Lists the capture nodes of a folder once, at construction, then streams from one of them at a
 * time and delivers single frames on request. initCapture() opens and starts the device,
 * doCapture() launches readFrame() on a worker thread, and isCaptureDone() polls its future and
 * converts the finished frame into the caller's buffer. The worker uses mFd, mMappings and mFrame
 * without a lock; what keeps the threads apart is mPending, which has to be waited for before
 * streaming stops and collected before mFrame is read.
 */
#include "V4l2CameraCapture.h"
#include "LogUnit.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QImage>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <libv4l2.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/select.h>
#include <unistd.h>

TEV_LOG_UNIT(lcV4l2, "tev.v4l2")

namespace {
// Buffers the driver streams into: one being filled while the newest waits.
const unsigned BUFFERS = 2;
// Longest wait for a frame; a camera that sends nothing fails the request.
const int FRAME_TIMEOUT_MS = 2000;

// Repeats a request that a signal interrupted, so callers see only real results. It goes through
// v4l2_ioctl() because a plain ioctl() would bypass the library's format conversion.
int xioctl(int fd, unsigned long request, void* arg)
{
    int r;
    do {
        r = v4l2_ioctl(fd, request, arg);
    } while (r == -1 && errno == EINTR);
    return r;
}

// Name of a node that can capture video, or an empty text.
QString captureDeviceName(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NONBLOCK);
    if (fd < 0)
        return QString();
    v4l2_capability cap{};
    QString name;
    if (::ioctl(fd, VIDIOC_QUERYCAP, &cap) == 0) {
        // The capabilities field covers the whole physical device, device_caps just this node. A
        // camera may own a second node that delivers metadata only, and device_caps is what keeps
        // that one out of the list.
        const quint32 caps = (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
        if ((caps & V4L2_CAP_VIDEO_CAPTURE) && (caps & V4L2_CAP_STREAMING)) {
            name = QString::fromUtf8(reinterpret_cast<const char*>(cap.card));
            if (name.isEmpty())
                name = path;
        }
    }
    ::close(fd);
    return name;
}

QString lastError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}
} // namespace

V4l2CameraCapture::V4l2CameraCapture(const QString& deviceFolder)
{
    scanDevices(deviceFolder);
}

V4l2CameraCapture::~V4l2CameraCapture()
{
    // The worker still uses the descriptor and the mappings, so it has to end before they go.
    if (mPending.valid())
        mPending.wait();
    stopStreaming();
}

void V4l2CameraCapture::scanDevices(const QString& folder)
{
    mPaths.clear();
    mNames.clear();
    // Device nodes are listed under QDir::System; QDir::Files alone would leave them out.
    QStringList nodes = QDir(folder).entryList({QStringLiteral("video*")}, QDir::System | QDir::Files);
    std::sort(nodes.begin(), nodes.end(), [](const QString& a, const QString& b) {
        // Skips the five letters of "video" and compares numbers, so "video10" comes after
        // "video2", where a text sort would put it before.
        return a.midRef(5).toInt() < b.midRef(5).toInt();
    });
    for (const QString& node : qAsConst(nodes)) {
        const QString path = QDir(folder).filePath(node);
        const QString name = captureDeviceName(path);
        if (!name.isEmpty()) {
            // Both lists grow together, so one device number indexes the path and the name.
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
    // Whichever device was started ends first, since there is one descriptor and one set of
    // mappings. With none started, mStarted is -1 and the call returns at once.
    deinitCapture(uint(mStarted));
    if (!startStreaming(mPaths.at(int(device)), params)) {
        // A failed start may leave an open descriptor and some mapped buffers behind; this
        // releases whatever it got to.
        stopStreaming();
        return 0;
    }
    mParams = params;
    mStarted = int(device);
    mDone = false;
    return 1;
}

bool V4l2CameraCapture::startStreaming(const QString& path, const Params& params)
{
    // O_NONBLOCK makes dequeuing fail with EAGAIN when no frame waits; readFrame() relies on that
    // to find the queue empty.
    mFd = v4l2_open(QFile::encodeName(path).constData(), O_RDWR | O_NONBLOCK);
    if (mFd < 0) {
        qCWarning(lcV4l2) << "V4l2CameraCapture: cannot open" << path << lastError();
        return false;
    }
    // RGB24 at the buffer's size; libv4l2 converts from the camera's own
    // format and the driver picks the nearest size it has.
    v4l2_format fmt{};
    fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    fmt.fmt.pix.width = quint32(params.width);
    fmt.fmt.pix.height = quint32(params.height);
    fmt.fmt.pix.pixelformat = V4L2_PIX_FMT_RGB24;
    fmt.fmt.pix.field = V4L2_FIELD_ANY;
    if (xioctl(mFd, VIDIOC_S_FMT, &fmt) < 0) {
        qCWarning(lcV4l2) << "V4l2CameraCapture: cannot set the format of" << path << lastError();
        return false;
    }
    // Setting a format can succeed with a different one filled in, so the result counts, not the
    // return value. The size may differ too, which is why mFrame takes it from fmt.
    if (fmt.fmt.pix.pixelformat != V4L2_PIX_FMT_RGB24) {
        qCWarning(lcV4l2) << "V4l2CameraCapture:" << path << "delivers no RGB24 frames";
        return false;
    }
    mFrame = Frame();
    mFrame.width = int(fmt.fmt.pix.width);
    mFrame.height = int(fmt.fmt.pix.height);
    // A row is never taken as shorter than its pixels: at width 640, a reported 0 becomes 1920
    // bytes.
    mFrame.bytesPerLine = int(qMax(fmt.fmt.pix.bytesperline, fmt.fmt.pix.width * 3));
    mFrame.pixelFormat = V4L2_PIX_FMT_RGB24;

    v4l2_requestbuffers req{};
    req.count = BUFFERS;
    req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    req.memory = V4L2_MEMORY_MMAP;
    // The driver writes back how many buffers it granted, which may not be the number asked for;
    // the loop below goes by that.
    if (xioctl(mFd, VIDIOC_REQBUFS, &req) < 0 || req.count < 1) {
        qCWarning(lcV4l2) << "V4l2CameraCapture: no capture buffers on" << path << lastError();
        return false;
    }
    for (unsigned i = 0; i < req.count; ++i) {
        v4l2_buffer buf{};
        buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buf.memory = V4L2_MEMORY_MMAP;
        buf.index = i;
        if (xioctl(mFd, VIDIOC_QUERYBUF, &buf) < 0) {
            qCWarning(lcV4l2) << "V4l2CameraCapture: cannot query a buffer of" << path << lastError();
            return false;
        }
        void* start = v4l2_mmap(nullptr, buf.length, PROT_READ | PROT_WRITE, MAP_SHARED, mFd, buf.m.offset);
        if (start == MAP_FAILED) {
            qCWarning(lcV4l2) << "V4l2CameraCapture: cannot map a buffer of" << path << lastError();
            return false;
        }
        // Recorded before queuing, so stopStreaming() unmaps it even if queuing fails. Its
        // position equals the driver's buffer index, by which readFrame() looks it up.
        mMappings.push_back(Mapping{start, buf.length});
        if (xioctl(mFd, VIDIOC_QBUF, &buf) < 0) {
            qCWarning(lcV4l2) << "V4l2CameraCapture: cannot queue a buffer of" << path << lastError();
            return false;
        }
    }
    v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (xioctl(mFd, VIDIOC_STREAMON, &type) < 0) {
        qCWarning(lcV4l2) << "V4l2CameraCapture: cannot start streaming on" << path << lastError();
        return false;
    }
    return true;
}

void V4l2CameraCapture::stopStreaming()
{
    if (mFd >= 0) {
        v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        // Streaming ends before the unmapping, so the driver no longer fills these buffers.
        xioctl(mFd, VIDIOC_STREAMOFF, &type);
    }
    for (const Mapping& m : mMappings)
        v4l2_munmap(m.start, m.length);
    mMappings.clear();
    if (mFd >= 0)
        v4l2_close(mFd);
    mFd = -1;
}

void V4l2CameraCapture::deinitCapture(uint device)
{
    if (mStarted < 0 || int(device) != mStarted)
        return;
    if (mPending.valid())
        mPending.wait();
    // Drops a result nobody collected; otherwise doCapture() would take it for a request still
    // running and start no new read.
    mPending = std::future<bool>();
    stopStreaming();
    mStarted = -1;
    mDone = false;
}

bool V4l2CameraCapture::readFrame()
{
    v4l2_buffer buf{};
    buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buf.memory = V4L2_MEMORY_MMAP;
    // Frames are taken on request: the ones that waited in the buffers since
    // the last request are old; give them back and take the next one.
    while (xioctl(mFd, VIDIOC_DQBUF, &buf) == 0)
        xioctl(mFd, VIDIOC_QBUF, &buf);
    // The loop above ends on any failure; EAGAIN just means the queue is drained.
    if (errno != EAGAIN) {
        qCWarning(lcV4l2) << "V4l2CameraCapture: capture failed:" << lastError();
        return false;
    }
    for (;;) {
        fd_set fds;
        FD_ZERO(&fds);
        FD_SET(mFd, &fds);
        // Set up anew in each round because select() changes both the set and, on Linux, the
        // timeout. 2000 ms gives 2 s and 0 µs.
        timeval timeout{FRAME_TIMEOUT_MS / 1000, (FRAME_TIMEOUT_MS % 1000) * 1000};
        const int r = ::select(mFd + 1, &fds, nullptr, nullptr, &timeout);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0) {
            qCWarning(lcV4l2) << "V4l2CameraCapture: no frame from the camera" << (r == 0 ? QStringLiteral("in time") : lastError());
            return false;
        }
        if (xioctl(mFd, VIDIOC_DQBUF, &buf) == 0)
            break;
        // EAGAIN after select() reported data means there was no frame after all, so the wait
        // starts over.
        if (errno != EAGAIN) {
            qCWarning(lcV4l2) << "V4l2CameraCapture: capture failed:" << lastError();
            return false;
        }
    }
    bool ok = false;
    if (buf.index < mMappings.size()) {
        // For 640x480 with 1920 bytes per row this is 921600 bytes; a buffer holding less is
        // refused as incomplete.
        const int size = mFrame.bytesPerLine * mFrame.height;
        ok = int(buf.bytesused) >= size;
        if (ok)
            mFrame.data = QByteArray(static_cast<const char*>(mMappings[buf.index].start), size);
        else
            qCWarning(lcV4l2) << "V4l2CameraCapture: short frame," << buf.bytesused << "bytes";
    }
    // The buffer goes back even after a short frame, or the driver would run out of buffers to
    // fill. The pixels were copied above, so it may be overwritten.
    xioctl(mFd, VIDIOC_QBUF, &buf);
    return ok;
}

void V4l2CameraCapture::doCapture(uint device)
{
    mDone = false;
    if (mFd < 0 || int(device) != mStarted)
        return;
    if (mPending.valid())
        return; // the frame asked for earlier is still on its way: it answers this request
    mPending = std::async(std::launch::async, [this] { return readFrame(); });
}

bool V4l2CameraCapture::frameToBuffer(const Frame& frame, const Params& params)
{
    if (!params.buffer || params.width <= 0 || params.height <= 0 || frame.width <= 0 || frame.height <= 0)
        return false;
    QImage::Format format;
    int bytesPerPixel;
    switch (frame.pixelFormat) {
    case V4L2_PIX_FMT_RGB24: format = QImage::Format_RGB888; bytesPerPixel = 3; break;
    case V4L2_PIX_FMT_BGR24: format = QImage::Format_BGR888; bytesPerPixel = 3; break;
    case V4L2_PIX_FMT_GREY: format = QImage::Format_Grayscale8; bytesPerPixel = 1; break;
    default: return false;
    }
    // The QImage below reads straight from frame.data without copying, so rows and total size must
    // cover the stated dimensions. The 64-bit product cannot overflow.
    if (frame.bytesPerLine < frame.width * bytesPerPixel
        || qint64(frame.data.size()) < qint64(frame.bytesPerLine) * frame.height)
        return false;
    const QImage image(reinterpret_cast<const uchar*>(frame.data.constData()), frame.width, frame.height,
                       frame.bytesPerLine, format);
    QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    if (rgb.width() != params.width || rgb.height() != params.height)
        rgb = rgb.scaled(params.width, params.height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    for (int y = 0; y < params.height; ++y) {
        const auto* row = reinterpret_cast<const quint32*>(rgb.constScanLine(y));
        quint32* out = params.buffer + y * params.width;
        // Format_RGB32 keeps 0xFF in the top byte; the mask clears it, so 0xFF102030 is stored as
        // 0x00102030.
        for (int x = 0; x < params.width; ++x)
            out[x] = row[x] & 0x00FFFFFFu;
    }
    return true;
}

int V4l2CameraCapture::isCaptureDone(uint device)
{
    if (int(device) != mStarted)
        return 0;
    // A zero wait only asks whether the worker has finished. get() then empties the future, so
    // each frame is converted once and the next doCapture() can start a read. After a failed read
    // this keeps returning 0 until another request succeeds.
    if (!mDone && mPending.valid() && mPending.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
        const bool read = mPending.get();
        mDone = read && frameToBuffer(mFrame, mParams);
    }
    return mDone ? 1 : 0;
}

QString V4l2CameraCapture::deviceName(uint device)
{
    // A number outside the list gives an empty name.
    return mNames.value(int(device));
}
