/*
 * Answers what a user may do and see from the role, the login, the rights bits and the list of
 * uids.
 */
#include "SuiteUser.h"

#include <QStringList>

bool SuiteUser::isSystem() const
{
    return role == 1 || login.toLower() == QLatin1String("system");
}

bool SuiteUser::canSeePerson(int uid) const
{
    if (isSystem())
        return true;
    // Whole entries are compared, so uid 1 is not found in "12,31".
    const QString id = QString::number(uid);
    const QStringList ids = allowedPeople.split(QLatin1Char(','));
    return ids.contains(id);
}

bool SuiteUser::hasRight(int mask) const
{
    // One shared bit is enough: rights 6 passes mask 3, as 6 & 3 is 2. Mask 0 asks for a user
    // without rights.
    return mask != 0 ? (rights & mask) != 0 : rights == 0;
}

int SuiteUser::rightsLevel() const
{
    // Rights 0x200 gives level 2; the result lies between 0 and 3.
    return (rights >> 8) & 3;
}

QString SuiteUser::displayName() const
{
    return fullName.isEmpty() ? login : QStringLiteral("%1 (%2)").arg(fullName, login);
}
