// The service supervisor (SupervisorServiceControl) from the command line, for
// machines without systemd: the package test runs the installed kiosk as a
// service under it, in place of the unit.
//
//   service-supervisor REGISTRY install NAME WORKDIR PROGRAM [ARGUMENT...]
//   service-supervisor REGISTRY start|stop|running|uninstall NAME
//
// Exit status 0 when the action succeeded (for "running": the service runs).
#include "SupervisorServiceControl.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTextStream>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    QTextStream err(stderr);
    const QString action = args.value(2);
    const bool install = action == QLatin1String("install");
    if (args.size() < 4 || (install && args.size() < 6)
        || !QStringList({QStringLiteral("install"), QStringLiteral("start"), QStringLiteral("stop"),
                         QStringLiteral("running"), QStringLiteral("uninstall")})
                    .contains(action)) {
        err << "usage: service-supervisor REGISTRY install NAME WORKDIR PROGRAM [ARGUMENT...]\n"
               "       service-supervisor REGISTRY start|stop|running|uninstall NAME\n";
        return 2;
    }
    SupervisorServiceControl services(args.at(1));
    const QString name = args.at(3);
    bool ok = false;
    if (install)
        ok = services.install(name, args.at(5), args.mid(6), args.at(4));
    else if (action == QLatin1String("start"))
        ok = services.start(name);
    else if (action == QLatin1String("stop"))
        ok = services.stop(name);
    else if (action == QLatin1String("running"))
        ok = services.isRunning(name);
    else
        ok = services.uninstall(name);
    return ok ? 0 : 1;
}
