/*
 * Stamps t2 latencyMs after the read on the shifted clock, and t3 serverTimeMs later.
 */
#include "NtphAnswer.h"

#include <QDateTime>

QByteArray NtphAnswer::body(const QString& path) const
{
    const qint64 t2 = QDateTime::currentMSecsSinceEpoch() + latencyMs + offsetMs;
    return QStringLiteral("NTPH:%1:%2:%3").arg(path.section(QLatin1Char('/'), 2)).arg(t2).arg(t2 + serverTimeMs).toLatin1();
}
