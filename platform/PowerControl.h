#ifndef POWERCONTROL_H
#define POWERCONTROL_H

#include <QString>

// Restarting or powering off the computer. The program talks to one
// process-wide instance; tests install a recording fake.
class PowerControl
{
public:
    virtual ~PowerControl();

    // Restart (reboot) or power off, forced or not; true when the system accepted the request.
    virtual bool shutdown(bool reboot, bool force) = 0;

    // The instance systemShutdown() uses (the Linux form unless one was installed).
    static PowerControl* instance();
    // Installs another instance (not owned); nullptr restores the Linux form.
    static void setInstance(PowerControl* control);
};

// Restart or power off through the process-wide power control.
bool systemShutdown(bool reboot, bool force);

#endif // POWERCONTROL_H
