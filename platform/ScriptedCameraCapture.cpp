/*
 * Simulates a camera that is started, asked for a frame and then polled until the frame is done.
 * initCapture() stores the caller's parameters, doCapture() arms one request, and the poll that
 * completes it writes the pixels into the caller's buffer. That buffer is not owned here and must
 * stay valid while the device is started and polled. One device runs at a time, as starting
 * another replaces the first.
 */
#include "ScriptedCameraCapture.h"
#include "LogUnit.h"

#include <QDebug>

TEV_LOG_UNIT(lcScriptedCapture, "tev.scriptedcapture")

ScriptedCameraCapture::ScriptedCameraCapture(Mode mode, int devices)
    : mMode(mode)
    , mDevices(devices)
{
}

// Case and outer spaces are ignored, and unknown or empty text gives Changing.
ScriptedCameraCapture::Mode ScriptedCameraCapture::modeFromText(const QString& text)
{
    const QString t = text.trimmed().toLower();
    if (t == QLatin1String("constant"))
        return Constant;
    if (t == QLatin1String("never"))
        return Never;
    return Changing;
}

int ScriptedCameraCapture::version() const
{
    return SUPPORTED_VERSION;
}

int ScriptedCameraCapture::countDevices()
{
    return mDevices;
}

// Returns 1 on success and 0 on refusal; a refusal leaves a device already started as it was.
int ScriptedCameraCapture::initCapture(uint device, const Params& params)
{
    if (int(device) >= mDevices || int(device) == mFailingDevice || !params.buffer)
        return 0;
    mParams = params;
    mStarted = int(device);
    return 1;
}

void ScriptedCameraCapture::deinitCapture(uint device)
{
    if (int(device) == mStarted)
        mStarted = -1;
}

void ScriptedCameraCapture::doCapture(uint device)
{
    // The second test matters when nothing runs: a device number that converts to -1 would
    // otherwise match the idle value of mStarted.
    mRequested = int(device) == mStarted && mStarted >= 0;
    mPolls = 0;
}

int ScriptedCameraCapture::isCaptureDone(uint device)
{
    if (!mRequested || int(device) != mStarted || mMode == Never)
        return 0;
    // With mDonePoll 3, two polls return 0 and the third fills the frame and returns 1. Later
    // polls return 0 until doCapture() is called again.
    if (++mPolls < mDonePoll)
        return 0;
    fillFrame();
    mRequested = false;
    return 1;
}

QString ScriptedCameraCapture::deviceName(uint device)
{
    if (int(device) >= mDevices)
        return QString();
    return QStringLiteral("Scripted camera %1").arg(device);
}

int ScriptedCameraCapture::setFrameFiles(const QStringList& files)
{
    mPictures.clear();
    mNextPicture = 0;
    for (const QString& file : files) {
        const QImage picture(file);
        if (picture.isNull()) {
            qCWarning(lcScriptedCapture) << "ScriptedCameraCapture: cannot read the picture" << file;
            continue;
        }
        mPictures << picture.convertToFormat(QImage::Format_RGB32);
    }
    return mPictures.size();
}

void ScriptedCameraCapture::fillFrame()
{
    ++mFrames;
    if (!mPictures.isEmpty()) {
        const QImage& next = mPictures.at(mNextPicture % mPictures.size());
        mNextPicture = (mNextPicture + 1) % mPictures.size();
        const QImage picture = next.size() == QSize(mParams.width, mParams.height)
            ? next
            : next.scaled(mParams.width, mParams.height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        for (int y = 0; y < mParams.height; ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
            // RGB32 pixels carry 0xFF in the top byte; it is cleared so that pictures and made-up
            // frames share the form 0x00RRGGBB.
            for (int x = 0; x < mParams.width; ++x)
                mParams.buffer[y * mParams.width + x] = line[x] & 0x00FFFFFFu;
        }
        return;
    }
    // A picture that shows its orientation: red grows to the right, green
    // downwards; blue is the frame number, so each changing frame differs.
    const quint32 blue = mMode == Changing ? quint32(mFrames & 0xFF) : 0x80;
    for (int y = 0; y < mParams.height; ++y) {
        for (int x = 0; x < mParams.width; ++x) {
            // At width 640, x = 320 gives 127 and x = 639 gives 255. qMax avoids a division by
            // zero when the frame is one pixel wide.
            const quint32 red = quint32(x * 255 / qMax(1, mParams.width - 1));
            const quint32 green = quint32(y * 255 / qMax(1, mParams.height - 1));
            mParams.buffer[y * mParams.width + x] = (red << 16) | (green << 8) | blue;
        }
    }
}
