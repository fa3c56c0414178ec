/*
 * Tries to create a throwaway OpenGL context and switches Qt Quick to software rendering only if
 * that fails.
 */
#include "GraphicsBackend.h"
#include "LogUnit.h"

#include <QDebug>
#include <QOpenGLContext>
#include <QQuickWindow>
#include <QSGRendererInterface>

TEV_LOG_UNIT(lcGraphics, "tev.graphics")

void chooseSceneGraphBackend()
{
    // Tested before the probe, so an explicit choice costs no context creation.
    if (qEnvironmentVariableIsSet("QT_QUICK_BACKEND"))
        return;
    QOpenGLContext probe;
    if (!probe.create()) {
        qCWarning(lcGraphics) << "chooseSceneGraphBackend() - no OpenGL context, using the software renderer";
        QQuickWindow::setSceneGraphBackend(QSGRendererInterface::Software);
    }
}
