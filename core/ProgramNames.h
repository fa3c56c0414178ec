#ifndef PROGRAMNAMES_H
#define PROGRAMNAMES_H

#include <QString>

// File name of one of the system's programs on this platform, from the name
// it has on Windows ("updater.exe" -> "updater", "7za.exe" -> "7za"). Names
// read from an update description are used as given, not through this.
QString programFileName(const QString& windowsName);

#endif // PROGRAMNAMES_H
