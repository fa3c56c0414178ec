#ifndef TERMDATA_H
#define TERMDATA_H

#include <QString>

// The terminal record: identity, version, usage figures and counters of this
// terminal. Fields kept only in memory return to their defaults on every load.
struct TermData
{
    qint32 tid = 0;
    QString nazov;
    QString model;
    QString pn;
    QString sn;
    QString pcn8v;
    QString pcn8d;
    QString ini;
    QString ip;
    qint32 memu = -1;
    qint32 cpuu = -1;
    qint32 hddu = -1;
    qint32 sdu = -1;
    qint32 fpu = -1;
    quint32 btime = 0;
    qint32 vid = 0;
    QString ver;
    QString rev;
    qint32 syn = 0;
    bool sdCard = false;
    qint32 proxyState = -1;
    qint32 crNum = 0;
    qint32 accNum = 0;
    qint32 irNum = 0;
    qint16 screenSaverLevel = 0;
    qint32 camRestarts = 0;
    qint32 sdTotal = -1;
    QString colorGroups;
    QString token;
    QString terminalKey; // mixed into the cloud cipher; empty unless set. Never in tev.ini, a log or QML
};

#endif // TERMDATA_H
