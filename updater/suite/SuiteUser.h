#ifndef SUITEUSER_H
#define SUITEUSER_H

#include <QString>

// The current user of the server suite and the rights it carries.
struct SuiteUser
{
    quint8 role = 0;     // 1: may do everything
    QString login;
    QString fullName;
    QString text1;
    QString text2;
    quint8 flag = 0;
    int rights = 0;      // bit mask; bits 8 and 9 hold a level
    QString allowedPeople; // uids in decimal, separated by ","

    bool isSystem() const;
    bool canSeePerson(int uid) const;
    bool hasRight(int mask) const;
    int rightsLevel() const;
    QString displayName() const;
};

#endif // SUITEUSER_H
