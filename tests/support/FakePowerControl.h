#ifndef FAKEPOWERCONTROL_H
#define FAKEPOWERCONTROL_H

#include "PowerControl.h"

#include <QList>
#include <QPair>

// Records restart / power-off requests instead of making them; installs
// itself as the process-wide power control for its lifetime.
class FakePowerControl : public PowerControl
{
public:
    explicit FakePowerControl(bool accept = true);
    ~FakePowerControl() override;

    bool shutdown(bool reboot, bool force) override;

    bool accept;
    QList<QPair<bool, bool>> calls; // (reboot, force)
};

#endif // FAKEPOWERCONTROL_H
