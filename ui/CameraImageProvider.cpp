#include "CameraImageProvider.h"
#include "CamControl.h"
#include "Globals.h"

#include <QDebug>

CameraImageProvider::CameraImageProvider(CamControl* camera)
    : QQuickImageProvider(QQuickImageProvider::Image)
    , mCamera(camera)
{
}

QImage CameraImageProvider::requestImage(const QString& id, QSize*, const QSize&)
{
    if (debugLevel >= 3)
        qDebug() << "CameraImageProvider::requestImage(" << id << ")";
    if (mCamera && id.contains(QLatin1String("userPicture")))
        return mCamera->currentImage();
    return QImage();
}
