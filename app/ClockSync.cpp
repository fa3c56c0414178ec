/*
 * Measures how far the system clock is from the attendance server's and acts on the answer. The
 * timer set in start() and the calls of updateTime() both lead to getNtphOffset(), which reads the
 * server's address from the settings and asks the client. The client's signal brings the result to
 * currentNtphOffset(), which hands on a small offset, sets the clock for a large one through
 * setSystemDate(), or asks again after an invalid one. start() has to run first, because without
 * the client a measurement ends in a warning.
 */
#include "ClockSync.h"
#include "Globals.h"
#include "Kyvor.h"
#include "LogUnit.h"
#include "NtphClient.h"
#include "SystemClock.h"
#include "TEVSettings.h"

#include <QDateTime>
#include <QDebug>
#include <QTimer>

TEV_LOG_UNIT(lcClock, "tev.clock")

ClockSync::ClockSync(TEVSettings* settings, bool networking, Kyvor* cloud, QObject* parent)
    : QObject(parent)
    , mSettings(settings)
    , mNetworking(networking)
    , mCloud(cloud)
{
}

void ClockSync::start()
{
    // A second call changes nothing, so there is one client and one connection, and a result is
    // not handled twice.
    if (mNtphClient)
        return;
    mNtphClient = new NtphClient(this);
    // Capped before the cast: a level of 256 would otherwise become 0 in the quint8 and silence
    // the client.
    mNtphClient->setVerbose(quint8(qMin(debugLevel, 255u)));
    connect(mNtphClient, &NtphClient::currentOffsetMs, this, &ClockSync::currentNtphOffset);
    // The timer is bound to this object, so it does not fire once the object is gone.
    if (mSettings->value(QStringLiteral("time/ntpOnBoot"), true).toBool())
        QTimer::singleShot(10000, this, &ClockSync::getNtphOffset);
}

void ClockSync::updateTime()
{
    qCDebug(lcClockSteps) << "ClockSync::updateTimeNTP()";
    // The setting is read at each call, so switching it takes effect at the next measurement.
    if (mNetworking && mSettings->value(QStringLiteral("time/useNTPH"), true).toBool())
        getNtphOffset();
}

void ClockSync::getNtphOffset()
{
    qCDebug(lcClockSteps) << "ClockSync::getNtphOffset()";
    if (!mNtphClient) {
        qCWarning(lcClock) << "NTPH Client not initialized!";
        return;
    }
    // Host and port are read anew for each request, so a moved server is used without a restart.
    const QString host = mSettings->value(QStringLiteral("serverNQD/ip"), QStringLiteral("0.0.0.0")).toString();
    if (host.isEmpty() || host == QLatin1String("0.0.0.0")) {
        // No attendance server configured: nothing to ask (and no local
        // web server to reach by accident).
        qCDebug(lcClockSteps) << "ClockSync::getNtphOffset() - no time server configured";
        return;
    }
    const ushort port = ushort(mSettings->value(QStringLiteral("serverNQD/port"), 88u).toUInt());
    mNtphClient->getOffset(host, port);
}

void ClockSync::currentNtphOffset(qint32 offset, bool validResult)
{
    qCDebug(lcClockSteps) << "ClockSync::currentNtphOffset(" << offset << (validResult ? "true" : "false") << ")";
    if (validResult) {
        // Both ends belong to the small range: 499 is handed on, 500 sets the clock.
        if (offset >= -499 && offset <= 499) {
            if (mCloud)
                mCloud->setClockOffsetMs(offset);
            return;
        }
        // A positive offset means that this clock is behind. At 12:00:00.000 an offset of 2500
        // gives 12:00:02.500, and the text passed on ends in "1200.02", as it carries whole
        // seconds only.
        const QDateTime newTime = QDateTime::fromMSecsSinceEpoch(QDateTime::currentMSecsSinceEpoch() + offset);
        const int ret = setSystemDate(newTime.toString(QStringLiteral("yyyyMMddhhmm.ss")));
        if (ret != 0)
            qCWarning(lcClock) << "Set system date FAILED with error:" << ret;
        // Cloud replies are judged by the server's time: by the clock once
        // it is set, by the clock and the offset while it cannot be.
        if (mCloud) {
            mCloud->setClockOffsetMs(ret == 0 ? 0 : offset);
            mCloud->clockCorrected();
        }
        return;
    }
    // Starting from 0, the first three invalid results each ask again; the fourth sets the count
    // back to 0 and stops, leaving the next try to a later measurement.
    if (mNtphRetries < 3) {
        ++mNtphRetries;
        getNtphOffset();
    } else {
        mNtphRetries = 0;
    }
}

int ClockSync::setSystemDate(QString newDate)
{
    qCDebug(lcClockSteps) << "ClockSync::setSystemDate(" << newDate << ")";
    // The length selects the format: 12 characters have no seconds, the 15 of "yyyyMMddhhmm.ss"
    // do. Text that does not parse returns -1 before the clock is touched.
    const QString format = newDate.size() < 13 ? QStringLiteral("yyyyMMddhhmm") : QStringLiteral("yyyyMMddhhmm.ss");
    const QDateTime dateTime = QDateTime::fromString(newDate, format);
    if (!dateTime.isValid())
        return -1;
    qCDebug(lcClockSteps) << "new time:" << dateTime.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    // The whole date and time are set, so a correction across midnight
    // leaves the date right too.
    return SystemClock::instance()->setDateTime(dateTime);
}
