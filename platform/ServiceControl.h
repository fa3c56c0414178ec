#ifndef SERVICECONTROL_H
#define SERVICECONTROL_H

#include <QString>
#include <QStringList>

// Control of the system's services by name: installed, running (= not
// stopped), the registered executable, description and start type, start,
// stop (true when the service reported that it stopped) and uninstall.
class ServiceControl
{
public:
    enum StartType { Manual, Auto };

    virtual ~ServiceControl();

    virtual bool isInstalled(const QString& name) = 0;
    virtual bool isRunning(const QString& name) = 0;
    virtual QString executablePath(const QString& name) = 0;
    virtual QString description(const QString& name) = 0;
    virtual StartType startType(const QString& name) = 0;
    virtual bool start(const QString& name) = 0;
    virtual bool stop(const QString& name) = 0;
    virtual bool uninstall(const QString& name) = 0;
    // Registers a stopped service that runs program with arguments in
    // workingDirectory. False when the name is taken or refused.
    virtual bool install(const QString& name, const QString& program, const QStringList& arguments,
                         const QString& workingDirectory) = 0;

    // Letters, digits, "_", ".", "@" and "-", not beginning with "-".
    static bool isValidName(const QString& name);

    // The process-wide backend: "systemd" (default), "supervisor" (the
    // project's own registry in registryDir and a process supervisor, for
    // machines without systemd) or "fake" (scripted states kept in stateFile,
    // or in memory when it is empty).
    static ServiceControl* instance();
    static void configure(const QString& backend, const QString& stateFile,
                          const QString& registryDir = QString());
    // Installs another instance (not owned); nullptr restores the configured one.
    static void setInstance(ServiceControl* control);
};

#endif // SERVICECONTROL_H
