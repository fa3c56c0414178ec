/*
 * Keeps the terminal record's usage figures up to date and turns them into display text. Readings
 * arrive by key and overwrite the record at once; CPU readings are also collected until flushCpu
 * replaces the latest value with their average. text reads the same record, where a negative
 * figure means not known.
 */
#include "UsageFigures.h"
#include "LogUnit.h"

#include <QDateTime>
#include <QDebug>
#include <QLocale>

TEV_LOG_UNIT(lcUsage, "tev.usage")

UsageFigures::UsageFigures(TermData& data, QObject* parent)
    : QObject(parent)
    , mData(data)
{
}

void UsageFigures::usageChanged(QString key, uint value)
{
    qCDebug(lcUsageSteps) << "UsageFigures::sysInfoChanged(" << key << value << ")";
    const qint32 v = qint32(value);
    if (key == QLatin1String("CPU")) {
        mData.cpuu = v;
        mCpuSamples.append(value);
    } else if (key == QLatin1String("RAM")) {
        mData.memu = v;
    } else if (key == QLatin1String("HDD")) {
        mData.hddu = v;
    } else if (key == QLatin1String("SDC")) {
        mData.sdu = v;
    }
    // Sent for an unknown key as well, although the record is then unchanged.
    emit changed();
}

void UsageFigures::sdCardChanged(bool isSd)
{
    qCDebug(lcUsage) << "UsageFigures::isSDCardChanged(" << isSd << ")";
    mData.sdCard = isSd;
    emit changed();
}

void UsageFigures::totalChanged(QString key, uint value)
{
    if (key == QLatin1String("SDC"))
        mData.sdTotal = qint32(value);
}

void UsageFigures::flushCpu()
{
    qCDebug(lcUsageSteps) << "UsageFigures::flushUsagesCPU()";
    // Without samples the last CPU value stays, and the division below never meets a zero count.
    if (mCpuSamples.isEmpty())
        return;
    quint64 sum = 0;
    for (uint s : qAsConst(mCpuSamples))
        sum += s;
    // Whole-number division drops the fraction: 10, 20 and 25 sum to 55 and give 18. No changed
    // signal follows.
    mData.cpuu = qint32(sum / uint(mCpuSamples.size()));
    qCDebug(lcUsageDetail) << "UsageFigures::flushUsagesCPU() count=" << mCpuSamples.size() << " sum=" << sum
                           << " avg=" << mData.cpuu;
    mCpuSamples.clear();
}

QString UsageFigures::text(const QString& key) const
{
    auto figure = [](qint32 v) { return v < 0 ? QStringLiteral("?") : QString::number(v); };
    // Padded with zeros to at least three digits: 7 becomes "007", 1234 stays whole.
    if (key == QLatin1String("tid"))
        return QStringLiteral("%1").arg(mData.tid, 3, 10, QLatin1Char('0'));
    if (key == QLatin1String("cpu"))
        return figure(mData.cpuu);
    if (key == QLatin1String("ram"))
        return figure(mData.memu);
    if (key == QLatin1String("hdd"))
        return figure(mData.hddu);
    if (key == QLatin1String("sdc")) {
        if (mData.sdCard)
            return figure(mData.sdu);
        // Without a card, a negative figure still shows as unknown; "N/A" appears only once a
        // reading has arrived.
        return mData.sdu < 0 ? QStringLiteral("?") : QStringLiteral("N/A");
    }
    if (key == QLatin1String("btime"))
        return QLocale::system().toString(QDateTime::fromSecsSinceEpoch(mData.btime), QLocale::ShortFormat);
    return QString();
}
