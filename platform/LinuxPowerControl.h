#ifndef LINUXPOWERCONTROL_H
#define LINUXPOWERCONTROL_H

#include "PowerControl.h"

#include <QStringList>

// Restarts or powers off a Linux terminal through systemd ("systemctl reboot"
// or "systemctl poweroff", run without a shell; never "--force", so every
// service, the terminal included, is stopped in order). Inert unless the setting
// "global/powerControl" is true: a developer's machine or a CI runner is never
// restarted; the call is logged and reported as refused.
class LinuxPowerControl : public PowerControl
{
public:
    bool shutdown(bool reboot, bool force) override;

    // The command line that a request would run.
    static QStringList command(bool reboot, bool force);
};

#endif // LINUXPOWERCONTROL_H
