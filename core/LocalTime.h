#ifndef LOCALTIME_H
#define LOCALTIME_H

#include <ctime>

// The local time of a moment, from the C library: a fraction of the cost of
// Qt's conversion, for lines written on every event (the event journal, the
// debug log). The zone is looked at again at most once a minute, so a changed
// zone shows within that minute; summer time needs no new look, the zone's
// rules hold it. False when the moment cannot be converted. Any thread.
bool toLocalTime(std::time_t moment, std::tm* local);

#endif // LOCALTIME_H
