#ifndef SYSTEMCLOCK_H
#define SYSTEMCLOCK_H

#include <QDateTime>

// Setting the computer's clock. The program talks to one process-wide
// instance; tests install a fake that records the requested time.
class SystemClock
{
public:
    virtual ~SystemClock();

    // Sets the clock (date and time) to the given moment; 0 on success,
    // otherwise a non-zero status.
    virtual int setDateTime(const QDateTime& dateTime) = 0;

    // The instance the program uses (the Linux form unless one was installed).
    static SystemClock* instance();
    // Installs another instance (not owned); nullptr restores the Linux form.
    static void setInstance(SystemClock* clock);
};

#endif // SYSTEMCLOCK_H
