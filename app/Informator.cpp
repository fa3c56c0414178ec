/*
 * Keeps the last usage percentage and total for each measured resource and signals only what
 * changed, and builds the version texts from files in the application's resources. Measurements
 * enter through parsedData, which updates mUsage, mTotals and the SD card state.
 */
#include "Informator.h"
#include "LogUnit.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QTextStream>

TEV_LOG_UNIT(lcInfo, "tev.info")

Informator::Informator(QString appPath, QObject* parent)
    : QObject(parent)
    , mAppPath(std::move(appPath))
{
    // Each key gets its not-measured marker up front, so it is present in both maps before its
    // first measurement.
    for (const char* key : {"RAM", "CPU", "HDD", "SDC"}) {
        mUsage.insert(QLatin1String(key), NOT_MEASURED_USAGE);
        mTotals.insert(QLatin1String(key), NOT_MEASURED_TOTAL);
    }
}

Informator::~Informator() = default;

QString Informator::appBuild()
{
    QFile file(QStringLiteral(":/build.txt"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qCCritical(lcInfo) << "Cannot open for read: ':/build.txt'";
        return QString();
    }
    QByteArray data = file.readAll();
    // Anything from the first NUL byte on is cut off, since trimmed() removes only white space.
    const int nul = data.indexOf('\0');
    if (nul >= 0)
        data.truncate(nul);
    return QString::fromLatin1(data).trimmed();
}

QString Informator::appVer()
{
    return QStringLiteral("W%1").arg(QStringLiteral(TEV_VERSION))
            + QStringLiteral(" (BUILD: ") + appBuild() + QStringLiteral(")");
}

QString Informator::gitRev()
{
    const QString name = QStringLiteral(":/version.txt");
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        qCCritical(lcInfo) << "Canot open for read: " << name;
    // The first line is read and thrown away; the second is the result. When the file did not
    // open, both reads give nothing and the result is empty.
    file.readLine();
    return QString::fromLatin1(file.readLine()).trimmed();
}

uint Informator::parseBootTime()
{
    const uint now = uint(QDateTime::currentSecsSinceEpoch());
    qCDebug(lcInfoDetail) << "Informator::parseBootTime:" << now
                          << QDateTime::fromSecsSinceEpoch(now).toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
    return now;
}

void Informator::doParse()
{
}

void Informator::parsedData(QString key, uint total, uint used)
{
    qCDebug(lcInfoDetail) << "Informator::parsedData(" << key << used << "/" << total << ")";
    // The product is made in 64 bits because used * 100 overflows 32 bits from about 43 million
    // up. The division rounds down, so 2 of 3 gives 66, and a total of 0 gives 0 instead of
    // dividing by zero.
    const uint percent = total == 0 ? 0 : uint(quint64(used) * 100 / total);
    uint& usage = mUsage[key]; // an absent key enters with 0
    if (usage != percent) {
        // Stored before the signal, so a directly connected slot that reads the value back finds
        // the new one.
        usage = percent;
        emit usageChanged(key, percent);
    }
    uint& storedTotal = mTotals[key];
    if (storedTotal != total) {
        storedTotal = total;
        emit totalChanged(key, total);
    }
    // For the card a total of 0 means it is absent; the signal is sent only when presence flips,
    // not when the size changes.
    if (key == QLatin1String("SDC")) {
        const bool present = total != 0;
        qCDebug(lcInfoDetail) << "Informator::parsedData() is SD present:" << present << "old: " << mSdPresent;
        if (present != mSdPresent) {
            mSdPresent = present;
            qCDebug(lcInfoDetail) << "Informator::parsedData() emit sdCardPresentChanged(" << present << ")";
            emit sdCardPresentChanged(present);
        }
    }
}
