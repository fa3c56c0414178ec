#ifndef SYNCITEM_H
#define SYNCITEM_H

#include <QString>
#include <QVariant>

// One settings change waiting for the cloud-management service.
struct SyncItem
{
    quint32 ts = 0;   // when queued, seconds since 1970
    QString field;    // "ini", "nazov" or "ip"
    QVariant data;    // bytes for "ini", text for the others

    // "ts:field:data" - part of the cloud protocol, never escaped.
    QString toString() const
    {
        const QString text = data.type() == QVariant::ByteArray
                ? QString::fromUtf8(data.toByteArray()) : data.toString();
        return QStringLiteral("%1:%2:%3").arg(ts).arg(field, text);
    }
};

#endif // SYNCITEM_H
