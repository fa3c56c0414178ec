#ifndef PRERUSENIEDATA_H
#define PRERUSENIEDATA_H

#include <QString>

// One recorded attendance event.
struct PrerusenieData
{
    quint32 id = 0;      // local row id; also names the event's photo
    quint32 time = 0;    // seconds since 1970 (UTC)
    quint32 pid = 0;     // event kind
    quint32 smer = 0;    // 1 entry, otherwise leave
    quint32 uid = 0;     // local row id of the person
    QString karta;       // card code given when recorded
    quint32 syn = 0;     // 1: the attendance server confirmed it
    quint32 dochid = 0;  // attendance number (0 when the person no longer exists)
    quint32 backup = 0;  // 1: the photo was copied to the backup folder
};

#endif // PRERUSENIEDATA_H
