// Helper program of the kill test: the update wizard as the updater program
// runs it (same library, same message log), with its pauses shortened, the
// program folder from TEV_INSTALL_DIR, and a kill -9 of itself at the switch
// step named by TEV_KILL_AT_STEP. TEV_SWITCH_BY_RENAME=1 switches by two
// renames, as on a file system without RENAME_EXCHANGE.
#include "UpdaterLog.h"
#include "Window.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>

#include <csignal>
#include <unistd.h>

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qInstallMessageHandler(updaterMessageHandler);
    const QString killAt = qEnvironmentVariable("TEV_KILL_AT_STEP");
    QElapsedTimer clock;
    clock.start();
    int code = 0;
    {
        Window window;
        window.steps()->run().timing.setScale(0.02);
        window.steps()->run().switchObserver =
                [killAt, &clock](const QString& kind, const QString& what) {
                    if (kind != QLatin1String("step"))
                        return;
                    // When each step began, on standard error, for the test to aim its kills.
                    std::fprintf(stderr, "step %s %lld\n", what.toUtf8().constData(), clock.elapsed());
                    std::fflush(stderr);
                    if (what == killAt)
                        ::kill(::getpid(), SIGKILL);
                };
        window.steps()->run().switchByExchange = qEnvironmentVariableIsEmpty("TEV_SWITCH_BY_RENAME");
        // Not the machine's own administrator settings, should it have them.
        window.steps()->run().rootSettingsPath = qEnvironmentVariable("TEV_INSTALL_DIR") + QStringLiteral("/../no-update.ini");
        window.steps()->run().rootOwner = uint(::geteuid());
        window.init(QCoreApplication::arguments(), qEnvironmentVariable("TEV_INSTALL_DIR"));
        code = app.exec();
    }
    return code;
}
