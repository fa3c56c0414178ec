#ifndef PRERUSENIE_H
#define PRERUSENIE_H

#include <QString>

// One event kind (work, business trip, doctor, lunch, ...). The kind id is a
// plain int: the attendance server's ids are used as they come.
struct Prerusenie
{
    Prerusenie() = default;
    Prerusenie(int pid, const QString& nazov, const QString& skratka, int stav = 0, int poradie = 0)
        : pid(pid), nazov(nazov), skratka(skratka), stav(stav), poradie(poradie)
    {
    }

    int pid = 0;
    QString nazov = QStringLiteral("?");
    QString skratka = QStringLiteral("?");
    int stav = 0;
    int poradie = 0;  // display order ("vaha"); lower comes first

    QString toString() const
    {
        return QStringLiteral("PID=%1 NAZOV=%2 SKATKA=%3 STAV=%4").arg(pid).arg(nazov, skratka).arg(stav);
    }
};

#endif // PRERUSENIE_H
