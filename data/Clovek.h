#ifndef CLOVEK_H
#define CLOVEK_H

#include "ClovekData.h"

#include <QObject>
#include <QString>

// The current person: the one person the screens deal with at a moment
// (context property "aktClovek"). The event recorder loads it afresh on every
// identification and every event recorded through its slots; the attendance
// punch sets it to the person it holds, on identification and on recording.
class Clovek : public QObject
{
    Q_OBJECT
public:
    explicit Clovek(QObject* parent = nullptr);
    ~Clovek() override;

    // Copies every field and announces the fresh copy.
    void setData(const ClovekData& data);
    const ClovekData& data() const { return mData; }

    // A balance (in minutes) as the screens show it: "[-]h:mm".
    static QString balanceText(double balance);

signals:
    void dataChanged();

public slots:
    void clear();
    uint get_uid();
    uint get_dochid();
    QString get_karta();
    QString get_meno();
    QString get_priez();
    QString get_titul();
    uint get_admin();
    uint get_fpID();
    double get_saldo(uint idx);
    QString get_saldoStr(uint idx);
    QString getMeno();
    void set_uid(uint aUid);
    void set_dochid(uint aDochid);
    void set_karta(QString aKarta);
    void set_meno(QString aMeno);
    void set_priez(QString aPriez);
    void set_titul(QString aTitul);
    void set_admin(uint aAdmin);
    void set_fpID(uint aFpID);
    void set_saldo(uint idx, double val);

private:
    ClovekData mData;
};

#endif // CLOVEK_H
