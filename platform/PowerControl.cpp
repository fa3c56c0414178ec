/*
 * Keeps one replaceable pointer and falls back to a Linux control built on first use, so
 * systemShutdown() follows whatever is installed at that moment.
 */
#include "PowerControl.h"
#include "LinuxPowerControl.h"

namespace {
PowerControl* installed = nullptr;
}

PowerControl::~PowerControl() = default;

PowerControl* PowerControl::instance()
{
    static LinuxPowerControl linuxControl;
    return installed ? installed : &linuxControl;
}

void PowerControl::setInstance(PowerControl* control)
{
    installed = control;
}

bool systemShutdown(bool reboot, bool force)
{
    return PowerControl::instance()->shutdown(reboot, force);
}
