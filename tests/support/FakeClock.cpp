/*
 * Registers itself with SystemClock when built and logs each requested time, answering the preset
 * status.
 */
#include "FakeClock.h"

FakeClock::FakeClock(int status)
    : status(status)
{
    SystemClock::setInstance(this);
}

FakeClock::~FakeClock()
{
    SystemClock::setInstance(nullptr);
}

int FakeClock::setDateTime(const QDateTime& dateTime)
{
    requested.append(dateTime);
    return status;
}
