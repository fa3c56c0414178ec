#ifndef SERVICECONTROL_H
#define SERVICECONTROL_H

#include <QString>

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

    // Letters, digits, "_", ".", "@" and "-", not beginning with "-".
    static bool isValidName(const QString& name);

    // The process-wide backend: "systemd" (default) or "fake" (scripted
    // states kept in stateFile, or in memory when it is empty).
    static ServiceControl* instance();
    static void configure(const QString& backend, const QString& stateFile);
    // Installs another instance (not owned); nullptr restores the configured one.
    static void setInstance(ServiceControl* control);
};

#endif // SERVICECONTROL_H
