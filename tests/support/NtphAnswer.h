#ifndef NTPHANSWER_H
#define NTPHANSWER_H

#include <QByteArray>
#include <QString>

// The attendance server's time answer to "GET /ntph/<t1>" as the test
// servers give it: "NTPH:<t1>:<t2>:<t3>" from a clock running offsetMs ahead
// of the machine's, answered serverTimeMs after receiving, over a network
// that takes latencyMs each way. A request counts as arrived latencyMs after
// it was read, and the reply is written sendDelayMs() after it was read
// (served, then on its way for latencyMs). The round trips a client sees are
// then at least twice latencyMs, so a busy machine's stalls of some
// milliseconds stay well within twice the shortest one, and the error of a
// measured offset has a bound that follows from the client's own clock.
struct NtphAnswer
{
    qint64 offsetMs = 0;
    qint64 serverTimeMs = 0;
    qint64 latencyMs = 0;

    // The reply body for the request path "/ntph/<t1>", stamped now.
    QByteArray body(const QString& path) const;
    // How long after reading the request the reply goes out.
    int sendDelayMs() const { return int(2 * latencyMs + serverTimeMs); }
    // The most a measured offset may be off, given the shortest round trip
    // the client saw: each sample it uses is off by at most half of its
    // round trip beyond the played latency, and none it uses took more than
    // twice the shortest one; one millisecond more for each of the rounding
    // of halves and of the mean. Holds however busy the machine was.
    qint64 offsetMargin(quint32 shortestRoundTripMs) const { return qint64(shortestRoundTripMs) - latencyMs + 2; }
};

#endif // NTPHANSWER_H
