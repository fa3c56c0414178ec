#include "WallClockTimer.h"

#include <QTimer>
#include <QtQml>

WallClockTimer::WallClockTimer(QObject* parent)
    : QObject(parent)
{
    mTimer = new QTimer(this);
    // A countdown of seconds: a coarse timer may be off by 5% of its interval.
    mTimer->setTimerType(Qt::PreciseTimer);
    connect(mTimer, &QTimer::timeout, this, &WallClockTimer::onTimeout);
}

WallClockTimer::~WallClockTimer() = default;

void WallClockTimer::registerQmlType()
{
    qmlRegisterType<WallClockTimer>("com.zorvandek.tev", 2, 0, "WallClockTimer");
}

void WallClockTimer::setInterval(int interval)
{
    if (interval == mInterval)
        return;
    mInterval = interval;
    update();
    emit intervalChanged();
}

void WallClockTimer::setRunning(bool running)
{
    if (running == mRunning)
        return;
    mRunning = running;
    if (running)
        ++mStartCount;
    emit runningChanged();
    update();
    if (running && mTriggeredOnStart && mComplete)
        triggerOnStart();
}

void WallClockTimer::setRepeating(bool repeating)
{
    if (repeating == mRepeating)
        return;
    mRepeating = repeating;
    update();
    emit repeatingChanged();
}

void WallClockTimer::setTriggeredOnStart(bool triggeredOnStart)
{
    if (triggeredOnStart == mTriggeredOnStart)
        return;
    mTriggeredOnStart = triggeredOnStart;
    emit triggeredOnStartChanged();
}

void WallClockTimer::classBegin()
{
    mComplete = false;
}

void WallClockTimer::componentComplete()
{
    // "running: true" in a declaration starts the timer once the object is
    // complete, as Timer does.
    mComplete = true;
    update();
    if (mRunning && mTriggeredOnStart)
        triggerOnStart();
}

void WallClockTimer::start()
{
    setRunning(true);
}

void WallClockTimer::stop()
{
    setRunning(false);
}

void WallClockTimer::restart()
{
    setRunning(false);
    setRunning(true);
}

void WallClockTimer::update()
{
    if (!mComplete)
        return;
    mTimer->stop();
    if (!mRunning)
        return;
    mTimer->setSingleShot(!mRepeating);
    mTimer->start(qMax(0, mInterval));
}

void WallClockTimer::onTimeout()
{
    if (!mRunning)
        return;
    if (mRepeating) {
        emit triggered();
        return;
    }
    // Like Timer: a single shot is no longer running when it reports.
    mRunning = false;
    emit triggered();
    emit runningChanged();
}

void WallClockTimer::triggerOnStart()
{
    // Reported from the event loop, after the code that started the timer.
    const quint64 start = mStartCount;
    QTimer::singleShot(0, this, [this, start]() {
        if (mRunning && start == mStartCount)
            emit triggered();
    });
}
