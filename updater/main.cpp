// The update wizard program: "updater vCurrent vDestination [swType]",
// "updater path/to/update.json" or "updater -v".
#include "UpdaterLog.h"
#include "Window.h"

#include <QApplication>
#include <QFileInfo>
#include <QTextStream>

#include <cstring>

namespace {
bool hasDisplay()
{
    return !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("DISPLAY")
           || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}
} // namespace

int main(int argc, char* argv[])
{
    bool versionQuery = false;
    for (int i = 1; i < argc; ++i)
        versionQuery = versionQuery || std::strcmp(argv[i], "-v") == 0 || std::strcmp(argv[i], "--version") == 0;
    // Without a display, whatever shows no window runs on the offscreen platform.
    if (!hasDisplay()
        && (versionQuery || argc == 1 || (argc == 2 && Window::descriptionRunsHeadless(QString::fromLocal8Bit(argv[1])))))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QApplication app(argc, argv);

    if (versionQuery) {
        QTextStream out(stdout);
        out << UPDATER_VERSION << '\n';
        out.flush();
        const QDateTime stamp = updaterBuildStamp();
        if (stamp.isValid()) {
            out << stamp.toString(QStringLiteral("yyMMddhhmm")) << '\n';
            out.flush();
        }
        return 0;
    }

    qInstallMessageHandler(updaterMessageHandler);

    if (QCoreApplication::arguments().size() < 2) {
        const QString name = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
        qDebug().noquote() << UPDATER_VERSION;
        const QString usage = QStringLiteral("\nUSAGE:\n %1 vCurrent vDestination [swType]\n %1 path/to/update.json\n %1 -v\t\t- print version and exit")
                                      .arg(name);
        qDebug().noquote() << usage;
        QTextStream err(stderr);
        err << UPDATER_VERSION << usage << '\n';
        err.flush();
        return 1;
    }

    qDebug().noquote() << " ";
    qDebug().noquote() << "***** START *****";
    qDebug().noquote() << UPDATER_VERSION;

    int code = 0;
    {
        Window window;
        window.init();
        if (window.showsWindow())
            window.show();
        code = app.exec();
    }
    return code;
}
