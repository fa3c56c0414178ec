/*
 * Translates module codes to display names and back, and reports the component versions found
 * under the program folder beside the expected ones. fillModuleVersions() copies the fixed table
 * into the shared map moduleVersions, which the report reads; while that map is empty nothing is
 * marked as outdated. For each file found the report asks fileVersion(), lets isOlderVersion()
 * judge the answer and, when the installed version is lower, adds the expected one in brackets, in
 * red for HTML.
 */
#include "ModuleNames.h"

#include "FileVersionReader.h"
#include "ProgramNames.h"
#include "VersionOrder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextStream>

#include <cstdio>

// Shared through the header and not guarded by a lock, so it must be filled before another thread
// reads it.
QMap<QString, QString> moduleVersions;

namespace {

struct Module {
    const char* code;
    const char* name;
};

// Searched in this order.
const Module kModules[] = {
    {"AT", "Attendance"}, {"AC", "Access"},    {"CA", "Canteen"},  {"PL", "Planner"},
    {"PP", "PlannerPro"}, {"RP", "Reports"},   {"HR", "Personnel"}, {"WB", "WebPortal"},
    {"MB", "Mobile"},     {"VS", "Visitors"},  {"PK", "Parking"},  {"AP", "API"},
    {"SM", "SMS"},        {"E2", "E2Export"},  {"TR", "Terminals"}, {"DC", "Documents"},
};

struct Expected {
    const char* key;
    const char* version;
};

// For a plugin the key is its file name up to the first dot, with "zod." in front for those in
// plugins/zod. A plugin without a row, such as one named SMS, gets no expected version from here
// and is listed unmarked.
const Expected kExpected[] = {
    {"OZRDB", "20.03.17"},     {"ZHL", "4.3.11.04"},       {"updater", "2.4.7"},
    {"Attendance", "3.2.14"},  {"Access", "2.1.9"},        {"Canteen", "1.8.3"},
    {"Planner", "2.0.11"},     {"PlannerPro", "2.0.11"},   {"Reports", "3.1.2"},
    {"Personnel", "1.4.06"},   {"WebPortal", "2.7.1"},     {"Mobile", "1.3.0"},
    {"Visitors", "1.1.5"},     {"Parking", "1.0.8"},       {"API", "1.2.0"},
    {"E2Export", "1.5.02"},    {"Terminals", "2.3.4"},     {"Documents", "1.0.3"},
    {"zod.csv", "1.0.4"},      {"zod.xlsx", "1.2.1"},      {"zod.payroll", "2.0.0"},
    {"zod.pdf", "1.1.7"},
};

QStringList pluginFiles(const QString& folder)
{
    QDir dir(folder);
    if (!dir.exists())
        return QStringList();
    // Both endings are looked for on every platform. Only files directly in the folder count, and
    // they come unsorted, so the order of the report's lines may differ between machines.
    return dir.entryList({QStringLiteral("*.so"), QStringLiteral("*.dll")}, QDir::Files, QDir::Unsorted);
}

} // namespace

QString moduleName(const QString& code)
{
    for (const Module& m : kModules)
        if (code == QLatin1String(m.code))
            return QString::fromLatin1(m.name);
    return code;
}

QString moduleCode(const QString& name)
{
    for (const Module& m : kModules)
        if (name == QLatin1String(m.name))
            return QString::fromLatin1(m.code);
    // Not checked against the table: "XY" comes back as "XY" though no module has that code, while
    // "Foo" gives an empty text.
    return name.size() == 2 ? name : QString();
}

QString normalizeModuleName(const QString& text)
{
    // The whole text must match: "PLANNER" gives "Planner", while "reports" stays as it is, and
    // moduleCode(), which compares exact case, then finds no code for it.
    const QString lower = text.toLower();
    if (lower == QLatin1String("e2"))
        return QStringLiteral("E2Export");
    if (lower == QLatin1String("planner"))
        return QStringLiteral("Planner");
    if (lower == QLatin1String("plannerpro"))
        return QStringLiteral("PlannerPro");
    return text;
}

void fillModuleVersions()
{
    // insert() replaces the value of a key already there, so a second call restores the table's
    // versions and leaves other keys alone.
    for (const Expected& e : kExpected)
        moduleVersions.insert(QString::fromLatin1(e.key), QString::fromLatin1(e.version));
}

void dumpModuleVersions()
{
    for (auto it = moduleVersions.cbegin(); it != moduleVersions.cend(); ++it) {
        const QByteArray line = (it.key() + QLatin1Char('=') + it.value()).toLocal8Bit() + '\n';
        std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
        std::fflush(stdout);
    }
}

QString fileVersion(const QString& path)
{
    return FileVersionReader::instance()->fileVersion(path);
}

bool isOlderVersion(const QString& installed, const QString& expected)
{
    // Both checks are needed because less() falls back to plain text order, in which an empty text
    // would count as older. With numbers, "1.4.5" is older than "1.4.06" since 5 is below 6.
    return VersionOrder::isVersion(installed) && VersionOrder::isVersion(expected) && VersionOrder::less(installed, expected);
}

QStringList installedVersionLines(bool html)
{
    return installedVersionLines(html, QCoreApplication::applicationDirPath());
}

QStringList installedVersionLines(bool html, const QString& appDir)
{
    QStringList lines;
    const QString red = QStringLiteral("color: red;");

    const QString zhl = appDir + QLatin1Char('/') + programFileName(QStringLiteral("ZHL.exe"));
    if (QFileInfo(zhl).isFile()) {
        const QString v = fileVersion(zhl);
        const QString e = moduleVersions.value(QStringLiteral("ZHL"));
        // Without a "ZHL" key e is empty, which is no version, so the line goes out unmarked.
        if (!isOlderVersion(v, e))
            lines << QStringLiteral("ZHL %1").arg(v);
        else if (!html)
            lines << QStringLiteral("ZHL %1 (%2)").arg(v, e);
        else
            lines << QStringLiteral("<span style=\"color: red;\">ZHL %1 (%2)</span>").arg(v, e);
    }

    auto plugins = [&](const QString& folder, bool exportPlugins) {
        const QString abs = QDir(folder).absolutePath();
        for (const QString& file : pluginFiles(folder)) {
            QString v = fileVersion(abs + QLatin1Char('/') + file);
            const QString name = file.section(QLatin1Char('.'), 0, 0);
            // The placeholder is no version either, so isOlderVersion() returns false and the
            // plugin is listed unmarked.
            if (v.isEmpty())
                v = QStringLiteral("?.?.?.?");
            // A file csv.so in plugins/zod is looked up as "zod.csv"; with 1.0.3 installed and
            // 1.0.4 expected, the plain line reads "ZoD Export csv 1.0.3 (1.0.4)".
            const QString key = exportPlugins ? QStringLiteral("zod.") + name : name;
            const QString e = moduleVersions.value(key);
            const bool older = moduleVersions.contains(key) && isOlderVersion(v, e);
            if (exportPlugins) {
                if (!older)
                    lines << QStringLiteral("ZoD Export %1 %2").arg(name, v);
                else if (!html)
                    lines << QStringLiteral("ZoD Export %1 %2 (%3)").arg(name, v, e);
                else
                    lines << QStringLiteral("<span style=\"color: red;\">ZoD Export %1 %2 (%3)</span>").arg(name, v, e);
            } else {
                if (!older)
                    lines << QStringLiteral("%1 %2").arg(name, v);
                else if (!html)
                    lines << QStringLiteral("%1 %2 (%3)").arg(name, v, e);
                else
                    lines << QStringLiteral("<span style=\"%4\">%1 %2 (%3)</span>").arg(name, v, e, red);
            }
        }
    };
    plugins(appDir + QStringLiteral("/plugins"), false);
    plugins(appDir + QStringLiteral("/plugins/zod"), true);
    return lines;
}

QString installedVersionsReport(bool html, int* count)
{
    return installedVersionsReport(html, count, QCoreApplication::applicationDirPath());
}

QString installedVersionsReport(bool html, int* count, const QString& appDir)
{
    const QStringList lines = installedVersionLines(html, appDir);
    // Tells the caller whether anything was found, which the HTML text cannot show: its frame is
    // there even without lines. A null count is allowed.
    if (count)
        *count = lines.size();
    if (html)
        return QStringLiteral("<html><head/><body><p>") + lines.join(QStringLiteral("<br />"))
               + QStringLiteral("</p></body></html>");
    return lines.join(QLatin1Char('\n'));
}
