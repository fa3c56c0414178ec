#ifndef INIFILEEDITOR_H
#define INIFILEEDITOR_H

#include <QByteArray>
#include <QList>
#include <QString>

// Edits the values of an INI-style option file (a database server's my.ini,
// a script engine's php.ini) in place, line by line: setting a key changes
// every active line of that key in the named section, a missing key goes
// after the section's last line and a missing section to the end; every other
// byte stays as it was (comments, blank lines, CR LF line ends, flags without
// "=", repeated keys, "!include" lines). Text is UTF-8.
class IniFileEditor
{
public:
    enum Quoting {
        // my.ini: values bare, in double quotes when they hold "#" or ";";
        // a backslash and quotes are escaped with a backslash.
        BareValues,
        // php.ini: values always in double quotes, read literally apart from
        // the escaped backslash, double quote and dollar sign.
        QuotedValues,
    };

    explicit IniFileEditor(Quoting quoting);

    // Reads the file; a missing file reads as an empty one. False when the
    // file exists but cannot be read.
    bool load(const QString& path);
    // The value of the key's last active line in the section ("" = before
    // the first section), unquoted; empty when there is none.
    QString value(const QString& section, const QString& key) const;
    // False, changing nothing, for a value or name that cannot stand on one
    // line (a line break or a NUL, a name holding "=" or brackets).
    bool setValue(const QString& section, const QString& key, const QString& value);
    // Saves atomically, keeping the permissions of an existing file. False
    // when the file was not written completely (the old file stays).
    bool save(const QString& path) const;

private:
    struct Parsed {
        enum Kind { Other, Section, Key } kind = Other;
        QString name;
        int valueStart = 0;  // for a key: where its value begins in the line
    };
    static Parsed parse(const QByteArray& line);
    static int lineEndLength(const QByteArray& line);
    QByteArray lineEnd() const;
    QString decode(const QByteArray& raw) const;
    QByteArray encode(const QString& value) const;

    Quoting mQuoting;
    QList<QByteArray> mLines;  // each with its own line end (the last may have none)
};

#endif // INIFILEEDITOR_H
