#include "SupervisorServiceControl.h"

SupervisorServiceControl::SupervisorServiceControl(const QString& registryDir)
    : mRegistryDir(registryDir)
{
}

bool SupervisorServiceControl::isInstalled(const QString&) { return false; }
bool SupervisorServiceControl::isRunning(const QString&) { return false; }
QString SupervisorServiceControl::executablePath(const QString&) { return QString(); }
QString SupervisorServiceControl::description(const QString&) { return QString(); }
ServiceControl::StartType SupervisorServiceControl::startType(const QString&) { return Manual; }
bool SupervisorServiceControl::start(const QString&) { return false; }
bool SupervisorServiceControl::stop(const QString&) { return false; }
bool SupervisorServiceControl::uninstall(const QString&) { return false; }
bool SupervisorServiceControl::install(const QString&, const QString&, const QStringList&, const QString&)
{
    return false;
}
