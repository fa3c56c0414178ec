/*
 * Carries one fingerprint template between FingerStore and its callers.
 */
#ifndef FINGERDATA_H
#define FINGERDATA_H

#include <QByteArray>
#include <QString>

// One fingerprint template descriptor.
struct FingerData
{
    quint32 fpID = 0;
    quint32 uid = 0;
    QByteArray tplData;
    quint32 tplID = 0;
    quint16 finger = 0;

    QString toString() const
    {
        // Gives the template's size, not its bytes: "7|3|498|1|2" is fpID 7, uid 3, 498 bytes,
        // tplID 1, finger 2.
        return QString::asprintf("%d|%d|%d|%d|%d", int(fpID), int(uid), int(tplData.size()),
                                 int(tplID), int(finger));
    }
};

#endif // FINGERDATA_H
