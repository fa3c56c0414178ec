/*
 * Hands out the Linux clock, built on first use, unless setInstance() has put another before it.
 */
#include "SystemClock.h"
#include "LinuxSystemClock.h"

namespace {
SystemClock* installed = nullptr;
}

SystemClock::~SystemClock() = default;

SystemClock* SystemClock::instance()
{
    static LinuxSystemClock linuxClock;
    return installed ? installed : &linuxClock;
}

void SystemClock::setInstance(SystemClock* clock)
{
    installed = clock;
}
