/*
 * Moves the secret settings of an ini text out of it or back into it, working on whole lines so
 * that everything else stays as it was. Both public methods go through the lines in order,
 * remember the last section header seen and ask secretOfLine() whether a line is secret under it.
 * strip() drops such lines; withLocalSecrets() collects them from both texts and adds the ones the
 * push lacks.
 */
#include "SecretSettings.h"
#include "TEVSettings.h"

#include <QMap>
#include <QStringList>

namespace {
bool isSection(const QString& line)
{
    return line.trimmed().startsWith(QLatin1Char('['));
}

// The secret setting ("group/key") a line of the given section holds, or empty.
QString secretOfLine(const QString& section, const QString& line)
{
    const int eq = line.indexOf(QLatin1Char('='));
    if (eq <= 0)
        return QString();
    const QString name = line.left(eq).trimmed();
    for (const QString& key : TEVSettings::secretKeys()) {
        const int slash = key.indexOf(QLatin1Char('/'));
        // The section is kept with its brackets, so a setting "a/b" is found as "b=x" below "[a]"
        // or "[A]"; the name after the slash must match in case.
        if (section.compare(QLatin1Char('[') + key.left(slash) + QLatin1Char(']'), Qt::CaseInsensitive) == 0
            && name == key.mid(slash + 1))
            return key;
    }
    return QString();
}

// The lines of a settings text that hold secret settings, by setting
// (the first one of each).
QMap<QString, QString> secretLines(const QString& ini)
{
    QMap<QString, QString> found;
    QString section;
    for (const QString& line : ini.split(QLatin1Char('\n'))) {
        if (isSection(line)) {
            section = line.trimmed();
            continue;
        }
        const QString key = secretOfLine(section, line);
        if (!key.isEmpty() && !found.contains(key))
            found.insert(key, line);
    }
    return found;
}
} // namespace

QString SecretSettings::withLocalSecrets(const QString& pushed, const QString& local)
{
    QString out = pushed;
    const QMap<QString, QString> localLines = secretLines(local);
    const QMap<QString, QString> pushedLines = secretLines(pushed);
    for (auto it = localLines.cbegin(); it != localLines.cend(); ++it) {
        // A pushed line counts even with nothing after its "=", so an empty pushed value also wins
        // over the local one.
        if (pushedLines.contains(it.key()))
            continue;
        const QString header = QLatin1Char('[') + it.key().left(it.key().indexOf(QLatin1Char('/'))) + QLatin1Char(']');
        QStringList lines = out.split(QLatin1Char('\n'));
        bool inserted = false;
        for (int i = 0; i < lines.size() && !inserted; ++i) {
            if (lines.at(i).trimmed().compare(header, Qt::CaseInsensitive) == 0) {
                // Directly below the header the line is sure to belong to this section, whatever
                // follows.
                lines.insert(i + 1, it.value());
                inserted = true;
            }
        }
        if (inserted) {
            out = lines.join(QLatin1Char('\n'));
            continue;
        }
        if (!out.isEmpty() && !out.endsWith(QLatin1Char('\n')))
            out += QLatin1Char('\n');
        // Splitting at "\n" leaves the "\r" of a CRLF text on the line, so the new header gets the
        // same ending.
        const QString eol = it.value().endsWith(QLatin1Char('\r')) ? QStringLiteral("\r\n") : QStringLiteral("\n");
        out += header + eol + it.value() + QLatin1Char('\n');
    }
    return out;
}

QString SecretSettings::strip(const QString& ini)
{
    QString section;
    QStringList out;
    for (const QString& line : ini.split(QLatin1Char('\n'))) {
        if (isSection(line))
            section = line.trimmed();
        else if (!secretOfLine(section, line).isEmpty())
            continue;
        out << line;
    }
    return out.join(QLatin1Char('\n'));
}
