#include "GraphicsBackend.h"

#include <QDebug>
#include <QOpenGLContext>
#include <QQuickWindow>
#include <QSGRendererInterface>

void chooseSceneGraphBackend()
{
    if (qEnvironmentVariableIsSet("QT_QUICK_BACKEND"))
        return;
    QOpenGLContext probe;
    if (!probe.create()) {
        qWarning() << "chooseSceneGraphBackend() - no OpenGL context, using the software renderer";
        QQuickWindow::setSceneGraphBackend(QSGRendererInterface::Software);
    }
}
