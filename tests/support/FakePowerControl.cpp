/*
 * Stands in for PowerControl from constructor to destructor; each request is logged, then answered
 * with the preset accept value.
 */
#include "FakePowerControl.h"

FakePowerControl::FakePowerControl(bool accept)
    : accept(accept)
{
    PowerControl::setInstance(this);
}

FakePowerControl::~FakePowerControl()
{
    PowerControl::setInstance(nullptr);
}

bool FakePowerControl::shutdown(bool reboot, bool force)
{
    calls.append(qMakePair(reboot, force));
    return accept;
}
