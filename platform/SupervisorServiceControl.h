#ifndef SUPERVISORSERVICECONTROL_H
#define SUPERVISORSERVICECONTROL_H

#include "ServiceControl.h"

#include <QJsonObject>

// Services where no service manager runs: a registry of one small file per
// service in registryDir (program, arguments, working folder, description,
// start type) and a supervisor that starts the program detached in a session
// of its own with a pid file, counts it running while that very process
// lives, and stops it with SIGTERM, then SIGKILL after the end limit. Nothing
// is started at boot.
//
// Files of a service "name" in registryDir:
//   name.service  the registration (JSON)
//   name.pid      "<pid> <start time>" of the running process, the start
//                 time being field 22 of /proc/<pid>/stat, so a pid taken
//                 over by another process is not mistaken for the service
//   name.log      standard output and error of the service, appended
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

    QString registryFile(const QString& name) const;
    QString pidFile(const QString& name) const;
    QString logFile(const QString& name) const;

    // How long a stop waits after SIGTERM before SIGKILL.
    int stopLimitMs = 30000;

    // The start time (field 22 of /proc/<pid>/stat) of a live process that
    // is not a zombie, else -1; session is set to its session id.
    static qint64 processStartTime(qint64 pid, qint64* session = nullptr);

private:
    QJsonObject registration(const QString& name) const;
    // The pid of the service's own live process, else 0.
    qint64 runningPid(const QString& name) const;

    QString mRegistryDir;
};

#endif // SUPERVISORSERVICECONTROL_H
