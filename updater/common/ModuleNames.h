#ifndef MODULENAMES_H
#define MODULENAMES_H

#include <QMap>
#include <QString>
#include <QStringList>

// The server suite's add-on modules: display names by two-character code,
// the expected versions of the installed components and the report of the
// installed versions.

// Display name of the module with this code (exact case); the code itself when unknown.
QString moduleName(const QString& code);
// Code of the module with this display name; a two-character text is taken
// for a code already; otherwise empty.
QString moduleCode(const QString& name);
// The display name for one of three aliases (any case), else the text unchanged.
QString normalizeModuleName(const QString& text);

// Expected versions by key; empty until fillModuleVersions().
extern QMap<QString, QString> moduleVersions;
void fillModuleVersions();
void dumpModuleVersions();

// File version of an executable or library (through the platform's reader).
QString fileVersion(const QString& path);

// True when both texts are versions and installed is lower than expected in
// the order of VersionOrder ("4.3.11.04" is 4.3.11.4, "1.2" is "1.2.0"); a
// text that is no version is never older.
bool isOlderVersion(const QString& installed, const QString& expected);

// One line per installed component under the program's folder.
QStringList installedVersionLines(bool html);
QString installedVersionsReport(bool html, int* count);
// The same for another application folder.
QStringList installedVersionLines(bool html, const QString& appDir);
QString installedVersionsReport(bool html, int* count, const QString& appDir);

#endif // MODULENAMES_H
