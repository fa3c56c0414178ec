#ifndef CLOCKSYNC_H
#define CLOCKSYNC_H

#include <QObject>
#include <QString>

class Kyvor;
class NtphClient;
class TEVSettings;

// The terminal's clock against its attendance server's: measures the offset
// (NtphClient) ten seconds after the start and every hour, sets the system
// clock when it is half a second off or more, and tells the cloud client
// (Kyvor) by how much its clock is off while it cannot be set, so replies are
// judged by the server's time. Thread: the GUI thread. Owner: Base, which
// hands it the cloud client once that is made.
class ClockSync : public QObject
{
    Q_OBJECT
public:
    ClockSync(TEVSettings* settings, bool networking, Kyvor* cloud, QObject* parent = nullptr);

    // The cloud client, made after the clock's first measurement was asked for.
    void setCloud(Kyvor* cloud) { mCloud = cloud; }
    // "global/networking" as it changes: nothing is measured without it.
    void setNetworking(bool on) { mNetworking = on; }

    // Creates the time client (once "time/useNTPH" is on) and asks it ten
    // seconds later when "time/ntpOnBoot" is on.
    void start();
    // The hourly measurement (with networking and "time/useNTPH" on).
    void updateTime();
    // Sets the system clock from "yyyyMMddhhmm[.ss]"; 0 on success.
    int setSystemDate(QString newDate);

private slots:
    void getNtphOffset();
    // A measured offset: within 499 ms it is only handed on; beyond, the
    // clock is set. An invalid result is measured again up to three times.
    void currentNtphOffset(qint32 offset, bool validResult);

private:
    friend class TestBaseSync;

    TEVSettings* mSettings;
    bool mNetworking;
    Kyvor* mCloud;
    NtphClient* mNtphClient = nullptr;
    quint8 mNtphRetries = 0;
};

#endif // CLOCKSYNC_H
