/*
 * Holds an option file as a list of raw lines, line ends included, and rewrites just the lines a
 * new value touches. load() cuts the file into lines, parse() classifies one line at a time while
 * value() or setValue() walks the list, and save() writes the list back. decode() and encode() are
 * the two directions of the quoting chosen in the constructor, so they must change together. Edits
 * stay in memory until save(), and load() must come first, or save() would write just what
 * setValue() added.
 */
#include "IniFileEditor.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {
bool isBlank(char c) { return c == ' ' || c == '\t'; }

int skipBlanks(const QByteArray& text, int from)
{
    while (from < text.size() && isBlank(text.at(from)))
        ++from;
    return from;
}

// A line break inside a name or value would end its line early and turn the rest into a line of
// its own.
bool fitsOnOneLine(const QString& text)
{
    return !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')) && !text.contains(QChar(0));
}
} // namespace

IniFileEditor::IniFileEditor(Quoting quoting)
    : mQuoting(quoting)
{
}

bool IniFileEditor::load(const QString& path)
{
    // Cleared before anything can fail, so after a false return the editor is empty rather than
    // holding the previous file; do not save it then.
    mLines.clear();
    QFile file(path);
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return false;
    // Each piece keeps its own line feed; bytes after the last one form a final line without an
    // end, which setValue() completes before it adds anything behind it.
    int start = 0;
    while (start < data.size()) {
        const int end = data.indexOf('\n', start);
        const int next = end < 0 ? data.size() : end + 1;
        mLines << data.mid(start, next - start);
        start = next;
    }
    return true;
}

int IniFileEditor::lineEndLength(const QByteArray& line)
{
    if (line.endsWith("\r\n"))
        return 2;
    return line.endsWith('\n') ? 1 : 0;
}

QByteArray IniFileEditor::lineEnd() const
{
    for (const QByteArray& line : mLines) {
        if (const int n = lineEndLength(line))
            return line.right(n);
    }
    return QByteArrayLiteral("\n");
}

IniFileEditor::Parsed IniFileEditor::parse(const QByteArray& line)
{
    Parsed parsed;
    QByteArray body = line.left(line.size() - lineEndLength(line));
    if (body.startsWith("\xEF\xBB\xBF"))
        body.remove(0, 3);
    const int first = skipBlanks(body, 0);
    if (first >= body.size())
        return parsed;
    const char c = body.at(first);
    if (c == '[') {
        const int close = body.indexOf(']', first);
        if (close > first) {
            parsed.kind = Parsed::Section;
            parsed.name = QString::fromUtf8(body.mid(first + 1, close - first - 1).trimmed());
        }
        return parsed;
    }
    if (c == '#' || c == ';' || c == '!')
        return parsed;
    const int equals = body.indexOf('=', first);
    if (equals < 0)
        return parsed;  // a flag such as skip-name-resolve
    parsed.kind = Parsed::Key;
    parsed.name = QString::fromUtf8(body.mid(first, equals - first).trimmed());
    // Counted in the line as stored, so a skipped byte order mark is added back.
    parsed.valueStart = equals + 1 + (line.size() - lineEndLength(line) - body.size());
    return parsed;
}

QString IniFileEditor::decode(const QByteArray& raw) const
{
    QByteArray out;
    if (mQuoting == QuotedValues) {
        const QByteArray v = raw.trimmed();
        // A double-quoted value ends at the first quote without a backslash. Other backslashes
        // stay, so "C:\data" reads as C:\data. Without a closing quote the rest of the line
        // counts.
        if (v.startsWith('"')) {
            for (int i = 1; i < v.size(); ++i) {
                const char c = v.at(i);
                if (c == '\\' && i + 1 < v.size() && QByteArray("\\\"$").contains(v.at(i + 1)))
                    out += v.at(++i);
                else if (c == '"')
                    break;
                else
                    out += c;
            }
        } else if (v.startsWith('\'')) {
            const int close = v.indexOf('\'', 1);
            out = v.mid(1, close < 0 ? -1 : close - 1);
        } else {
            const int comment = v.indexOf(';');
            out = (comment < 0 ? v : v.left(comment)).trimmed();
        }
        return QString::fromUtf8(out);
    }

    // "#" starts a comment outside quotes; a backslash inside quotes protects a quote.
    char quote = 0;
    bool escaped = false;
    int end = raw.size();
    for (int i = 0; i < raw.size(); ++i) {
        const char c = raw.at(i);
        if ((c == '"' || c == '\'') && !escaped)
            quote = !quote ? c : (quote == c ? 0 : quote);
        if (!quote && c == '#') {
            end = i;
            break;
        }
        // A backslash that is itself escaped protects nothing, so in "a\\" the last quote closes
        // the value.
        escaped = quote && c == '\\' && !escaped;
    }
    QByteArray v = raw.left(end).trimmed();
    // The comment is gone by now and the outer quotes go next, before escapes are resolved: "a#b"
    // # note is cut to "a#b" and gives a#b.
    if (v.size() >= 2 && (v.at(0) == '"' || v.at(0) == '\'') && v.at(0) == v.at(v.size() - 1))
        v = v.mid(1, v.size() - 2);
    for (int i = 0; i < v.size(); ++i) {
        const char c = v.at(i);
        if (c != '\\' || i + 1 >= v.size()) {
            out += c;
            continue;
        }
        const char e = v.at(++i);
        // An unknown pair keeps its backslash: \d stays \d, while \\d becomes \d.
        switch (e) {
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case 'b': out += '\b'; break;
        case 's': out += ' '; break;
        case '"': case '\'': case '\\': out += e; break;
        default: out += '\\'; out += e; break;
        }
    }
    return QString::fromUtf8(out);
}

// C:\my data is stored bare as C:\\my data and quoted as "C:\\my data"; decode() gives back C:\my
// data for both.
QByteArray IniFileEditor::encode(const QString& value) const
{
    const QByteArray v = value.toUtf8();
    QByteArray out;
    if (mQuoting == QuotedValues) {
        for (const char c : v) {
            if (c == '\\' || c == '"' || c == '$')
                out += '\\';
            out += c;
        }
        return '"' + out + '"';
    }
    for (const char c : v) {
        if (c == '\\' || c == '"' || c == '\'')
            out += '\\';
        out += c;
    }
    // The quotes keep # from starting a comment and keep blanks at either end from being trimmed.
    if (v.contains('#') || v.contains(';') || v != v.trimmed())
        return '"' + out + '"';
    return out;
}

QString IniFileEditor::value(const QString& section, const QString& key) const
{
    QString result;
    bool inSection = section.isEmpty();
    for (const QByteArray& line : mLines) {
        const Parsed p = parse(line);
        if (p.kind == Parsed::Section)
            inSection = p.name == section;
        else if (inSection && p.kind == Parsed::Key && p.name == key)
            result = decode(line.mid(p.valueStart, line.size() - lineEndLength(line) - p.valueStart));
    }
    return result;
}

bool IniFileEditor::setValue(const QString& section, const QString& key, const QString& value)
{
    // Everything is checked before the first line changes. A key that begins like a header or a
    // comment would not be found again by parse(), and the empty test has to precede key.at(0).
    const QString trimmedKey = key.trimmed();
    if (!fitsOnOneLine(value) || !fitsOnOneLine(key) || !fitsOnOneLine(section) || trimmedKey.isEmpty()
        || trimmedKey != key || key.contains(QLatin1Char('=')) || QStringLiteral("[;#!").contains(key.at(0))
        || section.contains(QLatin1Char(']')))
        return false;

    const QByteArray encoded = encode(value);
    bool inSection = section.isEmpty();
    bool sectionSeen = inSection;
    bool found = false;
    int lastLine = -1;  // last non-blank line of the section's last occurrence
    for (int i = 0; i < mLines.size(); ++i) {
        QByteArray& line = mLines[i];
        const Parsed p = parse(line);
        if (p.kind == Parsed::Section) {
            inSection = p.name == section;
            if (inSection) {
                sectionSeen = true;
                lastLine = i;
            }
            continue;
        }
        if (!inSection)
            continue;
        const int bodyLength = line.size() - lineEndLength(line);
        if (!line.left(bodyLength).trimmed().isEmpty())
            lastLine = i;
        if (p.kind == Parsed::Key && p.name == key) {
            // Blanks after "=" and the line end survive: "port = 3306" with CR LF becomes "port =
            // 3307" with CR LF.
            const int valueAt = skipBlanks(line, p.valueStart);
            line = line.left(qMin(valueAt, bodyLength)) + encoded + line.mid(bodyLength);
            found = true;
        }
    }
    if (found)
        return true;

    const QByteArray eol = lineEnd();
    const QByteArray newLine = key.toUtf8() + '=' + encoded + eol;
    if (sectionSeen) {
        // Blank lines at the section's end stay behind the new key: with [a], x=1, an empty line
        // and [b], lastLine is 1 and the key goes in at index 2.
        if (lastLine >= 0 && lineEndLength(mLines.at(lastLine)) == 0)
            mLines[lastLine] += eol;
        mLines.insert(lastLine + 1, newLine);
        return true;
    }
    if (!mLines.isEmpty()) {
        if (lineEndLength(mLines.last()) == 0)
            mLines.last() += eol;
        if (!mLines.last().trimmed().isEmpty())
            mLines << eol;
    }
    mLines << '[' + section.toUtf8() + ']' + eol << newLine;
    return true;
}

bool IniFileEditor::save(const QString& path) const
{
    const QFileInfo existing(path);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Until commit() the old file is still in place, so its permissions can be read here and given
    // to the temporary file that will replace it.
    if (existing.exists() && !file.setPermissions(existing.permissions())) {
        file.cancelWriting();
        return false;
    }
    for (const QByteArray& line : mLines) {
        if (file.write(line) != line.size()) {
            file.cancelWriting();
            return false;
        }
    }
    return file.commit();
}
