/*
 * Turns the server's answer times into upload pauses: answers feed a running mean, from which each
 * pause is worked out.
 */
#include "UploadPacing.h"

#include <QRandomGenerator>
#include <QtGlobal>

void UploadPacing::noteAnswer(long long ms)
{
    const unsigned sample = unsigned(qBound(0LL, ms, 3600LL * 1000));
    const unsigned before = mSmoothed;
    mSmoothed = before == 0 ? sample : unsigned((quint64(before) + sample) / 2);
}

unsigned UploadPacing::stretched(unsigned floor, unsigned smoothedMs)
{
    return qBound(floor, smoothedMs / 2, floor * MAX_STRETCH);
}

unsigned UploadPacing::nextPause() const
{
    const unsigned floor = mFloor;
    const unsigned pause = stretched(floor, mSmoothed);
    if (pause <= floor)
        return floor;
    // bounded() excludes its limit, hence the + 1: a pause of 1500 gains 0 to 375.
    return pause + unsigned(QRandomGenerator::global()->bounded(pause / 4 + 1));
}
