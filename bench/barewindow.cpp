// The baseline program of the memory and start-up benchmarks: a bare Qt Quick
// window that loads one QML file with a list view. Like the terminal's
// journal, it writes a line to "barewindow.log" in its working folder just
// before it enters the event loop, and "first frame" once its window has
// drawn its first frame. Its scene graph renderer is chosen the
// way the terminal chooses its own.

#include "GraphicsBackend.h"

#include <QFile>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    chooseSceneGraphBackend();
    QQmlApplicationEngine engine;
    engine.load(QUrl(QStringLiteral("qrc:/barewindow.qml")));
    if (engine.rootObjects().isEmpty())
        return 1;
    auto note = [](const char* line) {
        QFile log(QStringLiteral("barewindow.log"));
        if (log.open(QIODevice::WriteOnly | QIODevice::Append))
            log.write(line);
    };
    if (auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first())) {
        QObject::connect(window, &QQuickWindow::frameSwapped, window, [note]() {
            static bool once = false;
            if (!once)
                note("first frame\n");
            once = true;
        }, Qt::QueuedConnection);
    }
    note("event loop\n");
    return app.exec();
}
