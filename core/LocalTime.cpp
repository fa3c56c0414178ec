#include "LocalTime.h"

#include <QtGlobal>

#include <atomic>
#include <chrono>
#include <limits>

namespace {
// tzset() reads the zone again when it has changed, at the cost of a look at
// the zone file (Qt's own conversion takes three): events come in bursts (a
// queue at the door), so the look is taken at most once a minute.
void lookAtLocalZone()
{
    static std::atomic<qint64> lastLook{std::numeric_limits<qint64>::min()};
    const qint64 now = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now().time_since_epoch())
                               .count();
    const qint64 last = lastLook.load(std::memory_order_relaxed);
    if (last != std::numeric_limits<qint64>::min() && now - last < 60000)
        return;
    lastLook.store(now, std::memory_order_relaxed);
#ifdef Q_OS_WIN
    _tzset();
#else
    tzset();
#endif
}
} // namespace

bool toLocalTime(std::time_t moment, std::tm* local)
{
    lookAtLocalZone();
#ifdef Q_OS_WIN
    return localtime_s(local, &moment) == 0;
#else
    return localtime_r(&moment, local) != nullptr;
#endif
}
