#include "ServiceReadiness.h"

#include <QDebug>
#include <QtGlobal>

#include <systemd/sd-daemon.h>

#include <cstring>

bool ServiceReadiness::expected()
{
    return !qEnvironmentVariableIsEmpty("NOTIFY_SOCKET");
}

bool ServiceReadiness::notifyReady()
{
    if (!expected())
        return false;
    // The variable stays set: the updater that the terminal hands over to
    // inherits it, and sends nothing; its end ends the session, and the
    // service manager then starts the new version and waits for its notice.
    const int r = sd_notify(0, "READY=1");
    if (r <= 0) {
        qWarning().noquote() << "ServiceReadiness: readiness notice NOT sent:"
                             << (r < 0 ? QString::fromLocal8Bit(std::strerror(-r)) : QStringLiteral("no socket"));
        return false;
    }
    qDebug() << "ServiceReadiness: the service manager was told that the terminal is up";
    return true;
}
