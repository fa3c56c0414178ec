#ifndef FAKECLOCK_H
#define FAKECLOCK_H

#include "SystemClock.h"

#include <QDateTime>
#include <QList>

// Records the requested clock settings instead of changing the machine's
// clock; installs itself as the process-wide clock for its lifetime.
class FakeClock : public SystemClock
{
public:
    explicit FakeClock(int status = 0);
    ~FakeClock() override;

    int setDateTime(const QDateTime& dateTime) override;

    QList<QDateTime> requested;
    int status; // what setDateTime answers: 0 success, else a failure status
};

#endif // FAKECLOCK_H
