/*
 * Captures single frames through CameraCapture into one pixel buffer and turns them into the
 * current image. The constructor prepares the buffer and looks for devices, and setDeviceNo()
 * starts the chosen one. Each updatePicture() then asks for a frame, waits for it in the calling
 * thread, converts and rotates it, and emits imageReady(). A frame that does not arrive in time
 * leaves the previous image in place.
 */
#include "CamControl.h"
#include "Globals.h"
#include "LogUnit.h"

#include <QDebug>
#include <QThread>

TEV_LOG_UNIT(lcCamera, "tev.camera")

CamControl::CamControl(bool enabled, QObject* parent)
    : QObject(parent)
    , mLog(QStringLiteral("camcontrol.log"))
    , mEnabled(enabled)
{
    mLog.loguj(QString());
    mLog.loguj("CamControl::CamControl()");
    mBuffer.resize(IMAGE_WIDTH * IMAGE_HEIGHT);
    // The capture parameters keep this raw pointer, so mBuffer must not be resized afterwards.
    mParams.buffer = mBuffer.data();
    mParams.width = IMAGE_WIDTH;
    mParams.height = IMAGE_HEIGHT;
    if (mEnabled)
        init();
}

CamControl::~CamControl()
{
    if (mRunning)
        stopCamera();
}

void CamControl::init()
{
    mLog.loguj("CamControl::init()");
    CameraCapture* capture = CameraCapture::instance();
    quint8 count = 0;
    if (capture && capture->version() == CameraCapture::SUPPORTED_VERSION) {
        mCapture = capture;
        count = quint8(mCapture->countDevices());
    }
    if (count > 0) {
        mDevicesCount = count;
        mLog.loguj(QStringLiteral("Camera devices: %1").arg(mDevicesCount));
        mDeviceNo = 0;
    } else {
        qCWarning(lcCamera) << "ESCAPI initialization failure or no devices found";
        mLog.loguj("ESCAPI initialization failure or no devices found");
    }
}

void CamControl::startCamera()
{
    if (!mEnabled)
        return;
    const int result = mCapture ? mCapture->initCapture(mDeviceNo, mParams) : 0;
    mLog.loguj(QStringLiteral("startCamera(): %1").arg(result));
    qCDebug(lcCamera) << "CamControl::startCamera(): " << result;
    mRunning = result > 0;
    emit cameraStarted(mRunning);
}

void CamControl::stopCamera()
{
    mLog.loguj("stopCamera()");
    if (mRunning) {
        if (mCapture)
            mCapture->deinitCapture(mDeviceNo);
        mRunning = false;
    }
}

void CamControl::setDeviceNo(uchar devNo)
{
    qCDebug(lcCamera) << "CamControl::setDeviceNo(): " << devNo;
    // Valid numbers run from 0 to mDevicesCount - 1; with no device found, every number is
    // refused.
    if (devNo >= mDevicesCount)
        return;
    try {
        // The old device is stopped before mDeviceNo changes, because stopCamera() releases the
        // device that mDeviceNo names.
        stopCamera();
        mDeviceNo = devNo;
        startCamera();
    } catch (...) {
        qCCritical(lcCamera) << "Camera NO" << devNo << "Failed to start!";
    }
}

bool CamControl::isCamera()
{
    return mRunning;
}

void CamControl::setRotateValue(signed char value)
{
    mRotation = qint8(value);
}

uchar CamControl::getDevicesCount()
{
    return mDevicesCount;
}

uchar CamControl::getDeviceNo()
{
    return mDeviceNo;
}

void CamControl::updatePicture()
{
    if (!mEnabled)
        return;
    if (debugLevel >= 2)
        mLog.loguj("updatePicture()");
    // Without a usable capture layer nothing can arrive: the current frame
    // stays and no signal goes out.
    if (!mCapture)
        return;

    QImage image(mImageWidth, mImageHeight, QImage::Format_RGB32);
    mCapture->doCapture(mDeviceNo);
    bool done = false;
    // At most 31 polls with a default pause of 100 ms, so a missing frame blocks the caller for
    // about 3.1 s.
    for (int poll = 0; poll < MAX_POLLS; ++poll) {
        if (mCapture->isCaptureDone(mDeviceNo)) {
            done = true;
            break;
        }
        QThread::msleep(ulong(qMax(0, mPollPauseMs)));
    }
    if (!done)
        return;

    for (int y = 0; y < mImageHeight; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        const quint32* src = mBuffer.constData() + y * mImageWidth;
        // The top byte is forced to 0xFF, as Format_RGB32 expects: 0x00123456 becomes 0xFF123456.
        for (int x = 0; x < mImageWidth; ++x)
            line[x] = 0xFF000000u | (src[x] & 0x00FFFFFFu);
    }

    if (mRotation != 0) {
        // Whole quarter turns only, so the transform stays exact.
        const qreal angle = ((mRotation % 4) + 4) % 4 * 90.0;
        // The angle is 0, 90, 180 or 270 for negative turns too: -1 gives 3 * 90 = 270. It is
        // taken back after use, since mMatrix is a member and the turns would add up from frame to
        // frame.
        mMatrix.rotate(angle);
        mImage = image.transformed(mMatrix, Qt::FastTransformation);
        mMatrix.rotate(-angle);
    } else {
        mImage = image;
    }
    emit imageReady();
}

bool CamControl::saveImage(QString path, bool refresh)
{
    mLog.loguj(QStringLiteral("CamControl::saveImage(") + path + QStringLiteral(", ")
               + (refresh ? QStringLiteral("true") : QStringLiteral("false")) + QStringLiteral(")"));
    if (!mRunning || !mEnabled)
        return false;
    // If no new frame arrives, the previous one is saved.
    if (refresh)
        updatePicture();
    return mImage.save(path);
}
