#ifndef PICTUREPROVIDER_H
#define PICTUREPROVIDER_H

#include <QQuickImageProvider>

class QQmlEngine;

// The image provider "picture": "image://picture/img/person.png" is the
// picture qrc:/qml/TEV/img/person.png of the terminal's screens. An Image
// given a picture's file makes Qt Quick load every image format plugin
// installed first (it asks each which formats it reads), the SVG one among
// them, which brings Qt SVG and Qt Widgets: some 2 MB for the life of the
// process. The screens' pictures are PNG files; read here by Qt's own PNG
// reader, no plugin is loaded for them.
class PictureProvider : public QQuickImageProvider
{
public:
    PictureProvider();

    // The provider, added to an engine that shows the terminal's screens.
    static void addTo(QQmlEngine& engine);
    // The file of a picture's id; empty for an id that leaves the screens'
    // folder or names no PNG file.
    static QString fileOf(const QString& id);

    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;
};

#endif // PICTUREPROVIDER_H
