/*
 * Strips a trailing .exe, in any letter case, from a name except on Windows.
 */
#include "ProgramNames.h"

QString programFileName(const QString& windowsName)
{
#ifdef Q_OS_WIN
    return windowsName;
#else
    if (windowsName.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive))
        return windowsName.left(windowsName.size() - 4);
    return windowsName;
#endif
}
