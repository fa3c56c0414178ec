/*
 * Turns the timeouts of one QTimer into a set of slower signals by counting ticks and testing the
 * count for divisibility. The counts follow ticks, not the clock, so another interval changes the
 * pace of every signal. After stop(), start() carries on from the old counts.
 */
#include "Cron.h"
#include "LogUnit.h"

#include <QDebug>
#include <QTimer>

TEV_LOG_UNIT(lcCron, "tev.cron")

Cron::Cron(bool start, QObject* parent)
    : QObject(parent)
    , mTimer(new QTimer(this))
{
    mTimer->setInterval(mInterval);
    connect(mTimer, &QTimer::timeout, this, &Cron::doTimeout);
    if (start)
        this->start();
}

Cron::~Cron() = default;

bool Cron::isActive() const
{
    return mTimer->isActive();
}

void Cron::setTimeout(int tout)
{
    qCDebug(lcCronSteps) << "Cron::setTimeout(" << tout << ")";
    mInterval = tout;
    mTimer->setInterval(tout);
}

void Cron::start()
{
    qCDebug(lcCronSteps) << "Cron::start() interval=" << mInterval;
    mTimer->start();
}

void Cron::stop()
{
    qCDebug(lcCronSteps) << "Cron::stop()";
    mTimer->stop();
}

void Cron::doTimeout()
{
    ++mSeconds;
    qCDebug(lcCronData) << "Cron::doTimeout():" << mSeconds;
    // Slower signals follow in rising order within the same tick: tick 30 emits timeout1(30),
    // timeout5(6), timeout10(3), timeout15(2) and timeout30(1).
    emit timeout1(mSeconds);
    if (mSeconds % 5 == 0)
        emit timeout5(++m5);
    if (mSeconds % 10 == 0)
        emit timeout10(++m10);
    if (mSeconds % 15 == 0)
        emit timeout15(++m15);
    if (mSeconds % 30 == 0)
        emit timeout30(++m30);
    if (mSeconds % 60 == 0)
        emit timeout60(++m60);
    if (mSeconds % 3600 == 0)
        emit timeout3600(++m3600);
}
