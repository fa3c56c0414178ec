/*
 * Writes a person as one line of fields parted by "|", and makes the masked copy; toString() gives
 * the card code in full, so debug lines call withMaskedCard() first.
 */
#include "ClovekData.h"
#include "Globals.h"

QString ClovekData::toString() const
{
    auto flag = [](bool v) { return v ? "true" : "false"; };
    return QString::asprintf("%d|%d|%s|%s|%s|%s|%s|%s|%f|%f|%f|%d|%d|%s|%d",
                             int(uid), int(dochid),
                             karta.toLatin1().constData(), meno.toLatin1().constData(),
                             priez.toLatin1().constData(), titul.toLatin1().constData(),
                             flag(admin != 0), flag(syn != 0),
                             saldo1, saldo2, saldo3,
                             int(fingers), int(fpID), flag(acc), int(colorGrp));
}

ClovekData ClovekData::withMaskedCard() const
{
    ClovekData copy = *this;
    // Only the copy is masked; this record keeps its code.
    copy.karta = maskedCardCode(karta);
    return copy;
}
