#ifndef CAMERAIMAGEPROVIDER_H
#define CAMERAIMAGEPROVIDER_H

#include <QQuickImageProvider>

class CamControl;

// The image provider "camera": "image://camera/userPicture_<n>" is the
// camera's current frame (the number only defeats the image cache).
class CameraImageProvider : public QQuickImageProvider
{
public:
    explicit CameraImageProvider(CamControl* camera);

    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;

private:
    CamControl* mCamera;
};

#endif // CAMERAIMAGEPROVIDER_H
