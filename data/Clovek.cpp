/*
 * Holds one person's record in mData and gives access to it field by field, with the three
 * balances reached by an index from 1 to 3. setData() replaces the whole record and emits
 * dataChanged(); clear() and the single setters change it without a signal. getMeno() and
 * get_saldoStr() build display texts from the current values at each call.
 */
#include "Clovek.h"
#include "LogUnit.h"

#include <cstdlib>

TEV_LOG_UNIT(lcPerson, "tev.person")

Clovek::Clovek(QObject* parent)
    : QObject(parent)
{
}

Clovek::~Clovek() = default;

void Clovek::setData(const ClovekData& data)
{
    // The log gets a copy with the card masked; mData keeps the full value.
    qCDebug(lcPersonDetail).noquote() << "Clovek::setData(" << data.withMaskedCard().toString() << ")";
    mData = data;
    // Emitted after the record is stored, so a directly connected slot already reads the new
    // values.
    emit dataChanged();
}

// Resets field by field, so a field added to ClovekData needs its own line here.
void Clovek::clear()
{
    mData.uid = 0;
    mData.dochid = 0;
    mData.admin = 0;
    mData.fingers = 0;
    mData.fpID = 0;
    mData.saldo1 = 0;
    mData.saldo2 = 0;
    mData.saldo3 = 0;
    mData.karta.clear();
    mData.meno.clear();
    mData.priez.clear();
    mData.titul.clear();
}

uint Clovek::get_uid() { return mData.uid; }
uint Clovek::get_dochid() { return mData.dochid; }
QString Clovek::get_karta() { return mData.karta; }
QString Clovek::get_meno() { return mData.meno; }
QString Clovek::get_priez() { return mData.priez; }
QString Clovek::get_titul() { return mData.titul; }
uint Clovek::get_admin() { return uint(mData.admin); }
uint Clovek::get_fpID() { return mData.fpID; }

double Clovek::get_saldo(uint idx)
{
    switch (idx) {
    case 1: return mData.saldo1;
    case 2: return mData.saldo2;
    case 3: return mData.saldo3;
    default: return 0.0;
    }
}

QString Clovek::get_saldoStr(uint idx)
{
    // The same text a zero balance gives.
    if (idx < 1 || idx > 3)
        return QStringLiteral("0:00");
    return balanceText(get_saldo(idx));
}

// Leftover seconds are dropped and hours are not wrapped into days.
QString Clovek::balanceText(double balance)
{
    // The balance is in minutes and the cast cuts toward zero: -90.5 becomes -5430 seconds, shown
    // as "-1:30", and 1500 becomes "25:00".
    const qint32 seconds = qint32(balance * 60.0);
    // The sign is kept apart because the hours can be 0: -30 minutes has to show as "-0:30".
    const QString sign = seconds < 0 ? QStringLiteral("-") : QString();
    // Widened first, as the lowest qint32 has no positive counterpart in 32 bits.
    const qint64 absSeconds = std::llabs(qint64(seconds));
    const qint64 hours = absSeconds / 3600;
    const qint64 minutes = (absSeconds % 3600) / 60;
    return sign + QStringLiteral("%1:%2").arg(hours).arg(minutes, 2, 10, QLatin1Char('0'));
}

QString Clovek::getMeno()
{
    QString name;
    if (!mData.titul.isEmpty())
        name += mData.titul + QLatin1Char(' ');
    // Each leading part brings its own space, so an empty one in between leaves no double space.
    if (!mData.meno.isEmpty())
        name += mData.meno + QLatin1Char(' ');
    if (!mData.priez.isEmpty())
        name += mData.priez;
    return name;
}

void Clovek::set_uid(uint aUid) { mData.uid = aUid; }
void Clovek::set_dochid(uint aDochid) { mData.dochid = aDochid; }
void Clovek::set_karta(QString aKarta) { mData.karta = aKarta; }
void Clovek::set_meno(QString aMeno) { mData.meno = aMeno; }
void Clovek::set_priez(QString aPriez) { mData.priez = aPriez; }
void Clovek::set_titul(QString aTitul) { mData.titul = aTitul; }
void Clovek::set_admin(uint aAdmin) { mData.admin = qint32(aAdmin); }
void Clovek::set_fpID(uint aFpID) { mData.fpID = aFpID; }

void Clovek::set_saldo(uint idx, double val)
{
    switch (idx) {
    case 1: mData.saldo1 = val; break;
    case 2: mData.saldo2 = val; break;
    case 3: mData.saldo3 = val; break;
    // Any other index is ignored, matching get_saldo(), which returns 0.0 for it.
    default: break;
    }
}
