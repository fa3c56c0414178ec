#include "PictureProvider.h"

#include <QDir>
#include <QImageReader>
#include <QQmlEngine>

namespace {
const char PROVIDER[] = "picture";
const char PICTURES_ROOT[] = ":/qml/TEV/";
} // namespace

PictureProvider::PictureProvider()
    : QQuickImageProvider(QQuickImageProvider::Image)
{
}

void PictureProvider::addTo(QQmlEngine& engine)
{
    engine.addImageProvider(QLatin1String(PROVIDER), new PictureProvider());
}

QString PictureProvider::fileOf(const QString& id)
{
    const QString path = QDir::cleanPath(id);
    if (path.isEmpty() || QDir::isAbsolutePath(path) || path == QLatin1String("..")
        || path.startsWith(QLatin1String("../")) || !path.endsWith(QLatin1String(".png"), Qt::CaseInsensitive))
        return QString();
    return QLatin1String(PICTURES_ROOT) + path;
}

QImage PictureProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize)
{
    const QString file = fileOf(id);
    if (file.isEmpty())
        return QImage();
    // The format named and no guessing: without it, the reader would ask
    // every plugin whether it reads PNG (and load each to ask it).
    QImageReader reader(file, "png");
    reader.setAutoDetectImageFormat(false);
    const QSize full = reader.size();
    if (size)
        *size = full;
    if (full.isValid() && (requestedSize.width() > 0 || requestedSize.height() > 0)) {
        // A requested side left out follows the picture's aspect.
        QSize bound(requestedSize.width() > 0 ? requestedSize.width() : full.width() * requestedSize.height(),
                    requestedSize.height() > 0 ? requestedSize.height() : full.height() * requestedSize.width());
        reader.setScaledSize(full.scaled(bound, Qt::KeepAspectRatio));
    }
    return reader.read();
}
