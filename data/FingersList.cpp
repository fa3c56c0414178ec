/*
 * Holds the template records in the order they were appended and hands them out by index.
 */
#include "FingersList.h"

FingersList::FingersList(QObject* parent)
    : QObject(parent)
{
}

void FingersList::append(const FingerData& finger)
{
    mList.append(finger);
}

void FingersList::clear()
{
    mList.clear();
}

FingerData FingersList::at(int index)
{
    return mList.value(index);
}

int FingersList::count()
{
    return mList.size();
}

uint FingersList::getFinger(int idx)
{
    // QList::at() needs a valid index, so the bounds are tested first.
    return idx >= 0 && idx < mList.size() ? mList.at(idx).finger : 0u;
}
