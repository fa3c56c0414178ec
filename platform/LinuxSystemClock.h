#ifndef LINUXSYSTEMCLOCK_H
#define LINUXSYSTEMCLOCK_H

#include "SystemClock.h"

#include <QStringList>

// Sets the clock of a Linux terminal through timedated ("timedatectl
// set-time", run without a shell, the moment given as seconds since 1970, so
// date and time are both set). The terminal's user needs no capability: the
// package's polkit rule allows it that one action of timedated.
// Inert unless the setting "global/clockControl" is true: a developer's
// machine or a CI runner never has its clock changed; the call is logged and
// reported as refused.
class LinuxSystemClock : public SystemClock
{
public:
    int setDateTime(const QDateTime& dateTime) override;

    // The command line that a request would run.
    static QStringList command(const QDateTime& dateTime);
};

#endif // LINUXSYSTEMCLOCK_H
