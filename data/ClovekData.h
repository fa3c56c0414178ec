#ifndef CLOVEKDATA_H
#define CLOVEKDATA_H

#include <QString>

// One person of the people table.
struct ClovekData
{
    quint32 uid = 0;      // local row id; 0 = no person
    quint32 dochid = 0;   // attendance number, also the PIN
    QString karta;        // badge card code
    QString meno;         // first name
    QString priez;        // surname
    QString titul;        // academic title
    qint32 admin = 0;     // > 0: administrator
    qint32 syn = 0;       // 1: the attendance server holds this version
    double saldo1 = 0;    // balances in minutes
    double saldo2 = 0;
    double saldo3 = 0;
    quint16 fingers = 0;  // fingerprint templates stored (counted on read)
    quint32 fpID = 0;
    bool acc = false;     // access allowed
    quint8 colorGrp = 0;  // index into the colour groups

    // The terminal's one access rule, whatever identified the person (card,
    // list, PIN, QR code or face): a stored person with an attendance number
    // may record attendance; a person without one (number 0) may not.
    bool mayRecord() const { return uid != 0 && dochid != 0; }

    QString toString() const;
    // A copy with the card code masked (maskedCardCode), for debug lines.
    ClovekData withMaskedCard() const;
};
// Its members move by a plain memory copy: a list of people grows and takes
// rows in the middle without copying each person.
Q_DECLARE_TYPEINFO(ClovekData, Q_MOVABLE_TYPE);

#endif // CLOVEKDATA_H
