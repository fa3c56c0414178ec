/*
 * Gives QML the frame CamControl already holds, without capturing a new one; an id lacking
 * "userPicture", or a missing camera, yields a null image.
 */
#include "CameraImageProvider.h"
#include "CamControl.h"
#include "LogUnit.h"

#include <QDebug>

TEV_LOG_UNIT(lcCameraImage, "tev.cameraimage")

CameraImageProvider::CameraImageProvider(CamControl* camera)
    : QQuickImageProvider(QQuickImageProvider::Image)
    , mCamera(camera)
{
}

QImage CameraImageProvider::requestImage(const QString& id, QSize*, const QSize&)
{
    qCDebug(lcCameraImageData) << "CameraImageProvider::requestImage(" << id << ")";
    if (mCamera && id.contains(QLatin1String("userPicture")))
        return mCamera->currentImage();
    return QImage();
}
