#ifndef SUPERVISORSERVICECONTROL_H
#define SUPERVISORSERVICECONTROL_H

#include "ServiceControl.h"

// Services where no service manager runs: a registry of one small file per
// service in registryDir (program, arguments, working folder, description,
// start type) and a supervisor that starts the program detached in a session
// of its own with a pid file, counts it running while that very process
// lives, and stops it with SIGTERM, then SIGKILL after the end limit. Nothing
// is started at boot.
class SupervisorServiceControl : public ServiceControl
{
public:
    explicit SupervisorServiceControl(const QString& registryDir);

    bool isInstalled(const QString& name) override;
    bool isRunning(const QString& name) override;
    QString executablePath(const QString& name) override;
    QString description(const QString& name) override;
    StartType startType(const QString& name) override;
    bool start(const QString& name) override;
    bool stop(const QString& name) override;
    bool uninstall(const QString& name) override;
    bool install(const QString& name, const QString& program, const QStringList& arguments,
                 const QString& workingDirectory) override;

    // How long a stop waits after SIGTERM before SIGKILL.
    int stopLimitMs = 30000;

private:
    QString mRegistryDir;
};

#endif // SUPERVISORSERVICECONTROL_H
