// The line-preserving editor of option files: whole files compared byte by
// byte after the writes, values read back by the editor and by the real
// readers (MariaDB's my_print_defaults, php-cli).
#include "IniFileEditor.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

// Checks IniFileEditor on files in a temporary folder: a test writes a row's bytes, loads them,
// calls setValue, saves, and compares the file with the expected bytes. A second editor then loads
// the result, so that values come from the disk and not from the first editor's memory. The data
// functions fill the rows, and a row's Quoting, registered here so that a QVariant can hold it,
// picks the my.ini or php.ini rules. Refused edits and failed loads and saves have tests of their
// own.
Q_DECLARE_METATYPE(IniFileEditor::Quoting)

namespace {
// "section|key|value" per edit.
using Edits = QStringList;

// A my.ini with comments, flags, an include folder, a [client] section with
// CR LF lines and a key with a trailing comment.
const QByteArray kMyIni =
        "# Suite database server\n"
        "; options of the loopback server\n"
        "!includedir /etc/mysql/conf.d/\n"
        "\n"
        "[client]\r\n"
        "port=3306\r\n"
        "socket=/tmp/suite.sock\r\n"
        "\r\n"
        "[mysqld]\n"
        "# port=1111 stays a comment\n"
        "port = 3306 # the default\n"
        "bind-address=127.0.0.1\n"
        "skip-name-resolve\n"
        "datadir=C:/old/data\n"
        "\n"
        "[mysqldump]\n"
        "quick\n"
        "max_allowed_packet=16M\n";

// The result of the "my.ini" row. Rewriting a value keeps the text up to "=" and the line ending
// but drops the trailing comment, so "port = 3306 # the default" becomes "port = 3400". Missing
// keys join the section before its closing blank line, in the order of the edits: basedir, then
// tmpdir. Paths with a blank and "#" are quoted, while /srv/tmp stays bare.
const QByteArray kMyIniWritten =
        "# Suite database server\n"
        "; options of the loopback server\n"
        "!includedir /etc/mysql/conf.d/\n"
        "\n"
        "[client]\r\n"
        "port=3400\r\n"
        "socket=/tmp/suite.sock\r\n"
        "\r\n"
        "[mysqld]\n"
        "# port=1111 stays a comment\n"
        "port = 3400\n"
        "bind-address=127.0.0.1\n"
        "skip-name-resolve\n"
        "datadir=\"/srv/\xC5\xBD suite #2/mysql/data\"\n"
        "basedir=\"/srv/\xC5\xBD suite #2/mysql\"\n"
        "tmpdir=/srv/tmp\n"
        "\n"
        "[mysqldump]\n"
        "quick\n"
        "max_allowed_packet=16M\n";

// A php.ini with two extension lines, ";" comments, an empty value and
// "[mail function]".
const QByteArray kPhpIni =
        "[PHP]\n"
        "; About php.ini\n"
        "engine = On\n"
        ";include_path = \".:/php/includes\"\n"
        "include_path = \".:/usr/share/php\"\n"
        "extension=mysqli\n"
        "extension=openssl\n"
        "upload_tmp_dir =\n"
        "\n"
        "[mail function]\n"
        "; For Unix only.\n"
        ";sendmail_path =\n"
        "SMTP = localhost\n"
        "\n"
        "[Session]\n"
        "session.save_handler = files\n"
        "session.save_path = \"/var/lib/php/sessions\"";

// The result of the "php.ini" row, where each written value is quoted. A commented ";sendmail_path
// =" does not count as the key, so a new line follows SMTP. The input ends without a line break;
// the last line has to gain one before the blank line and the new [soap] section can follow.
const QByteArray kPhpIniWritten =
        "[PHP]\n"
        "; About php.ini\n"
        "engine = On\n"
        ";include_path = \".:/php/includes\"\n"
        "include_path = \".:/srv/\xC5\xBDilina suite/us_pear/PEAR\"\n"
        "extension=mysqli\n"
        "extension=openssl\n"
        "upload_tmp_dir =\"/srv/\xC5\xBDilina suite/tmp\"\n"
        "user_dir=\"/srv/\xC5\xBDilina suite/www\"\n"
        "\n"
        "[mail function]\n"
        "; For Unix only.\n"
        ";sendmail_path =\n"
        "SMTP = localhost\n"
        "sendmail_path=\"'/srv/msmtp' -t\"\n"
        "\n"
        "[Session]\n"
        "session.save_handler = files\n"
        "session.save_path = \"/srv/\xC5\xBDilina suite/tmp\"\n"
        "\n"
        "[soap]\n"
        "soap.wsdl_cache_dir=\"/srv/\xC5\xBDilina suite/tmp\"\n";

// The marker text keeps a file that cannot be opened from passing as an empty one in a comparison.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Opening with WriteOnly empties an existing file first. The file is closed when f goes out of
// scope, so the data is out of the buffer before an editor loads the path.
bool writeAll(const QString& path, const QByteArray& data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

// Runs a program with an empty scan folder for php; the output, or "<failed>".
QString runReader(const QString& program, const QStringList& arguments)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Added to a copy of the system environment, because setProcessEnvironment replaces the whole
    // set and the program would lose variables such as PATH.
    env.insert(QStringLiteral("PHP_INI_SCAN_DIR"), QString());
    p.setProcessEnvironment(env);
    p.start(program, arguments);
    // waitForFinished is also false when the program could not be started, so a missing php ends
    // here as well as a run over 60 seconds. The exit code means something only after a normal
    // exit, hence the order of the checks.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QStringLiteral("<failed>");
    // Standard error is left out, so a warning printed there does not disturb the comparison.
    return QString::fromUtf8(p.readAllStandardOutput());
}
} // namespace

class TestIniFileEditor : public QObject
{
    Q_OBJECT

private slots:
    void writes_data()
    {
        // The values streamed into a row must follow these columns in order and type, or Qt Test
        // stops the run.
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<IniFileEditor::Quoting>("quoting");
        QTest::addColumn<Edits>("edits");
        QTest::addColumn<QByteArray>("after");

        // The blank and the "#" force quotes in a my.ini. U+017D is stored as the UTF-8 bytes C5
        // BD, as the expected text spells out.
        const QString base = QStringLiteral("/srv/\u017D suite #2/mysql");
        QTest::newRow("my.ini") << kMyIni << IniFileEditor::BareValues
                                << Edits{"client|port|3400", "mysqld|port|3400", "mysqld|basedir|" + base,
                                         "mysqld|datadir|" + base + "/data", "mysqld|tmpdir|/srv/tmp"}
                                << kMyIniWritten;
        const QString php = QStringLiteral("/srv/\u017Dilina suite");
        QTest::newRow("php.ini") << kPhpIni << IniFileEditor::QuotedValues
                                 << Edits{"PHP|include_path|.:" + php + "/us_pear/PEAR", "PHP|user_dir|" + php + "/www",
                                          "PHP|upload_tmp_dir|" + php + "/tmp",
                                          "mail function|sendmail_path|'/srv/msmtp' -t",
                                          "Session|session.save_path|" + php + "/tmp",
                                          "soap|soap.wsdl_cache_dir|" + php + "/tmp"}
                                 << kPhpIniWritten;
        // One edit changes three lines: k=1 and k=2 in the first [a] and "k = 4" in the second,
        // which keeps its blanks around "=". The k=3 of [b] stays.
        QTest::newRow("every line of a repeated key, in each occurrence of the section")
                << QByteArray("[a]\nk=1\nk=2\n[b]\nk=3\n[a]\nk = 4\n") << IniFileEditor::BareValues << Edits{"a|k|9"}
                << QByteArray("[a]\nk=9\nk=9\n[b]\nk=3\n[a]\nk = 9\n");
        // The new line goes after "; note", the last line with content, and not after the two
        // blank lines that set [b] apart.
        QTest::newRow("missing key after the section's last line")
                << QByteArray("[a]\nx=1\n; note\n\n\n[b]\n") << IniFileEditor::BareValues << Edits{"a|k|2"}
                << QByteArray("[a]\nx=1\n; note\nk=2\n\n\n[b]\n");
        // "x=1" has no line ending of its own. It gets CR LF, the ending already used in the file,
        // and so do the blank line, the header and the key that follow.
        QTest::newRow("missing section at the end, CR LF kept")
                << QByteArray("[a]\r\nx=1") << IniFileEditor::BareValues << Edits{"b|k|2"}
                << QByteArray("[a]\r\nx=1\r\n\r\n[b]\r\nk=2\r\n");
        // With no bytes to write, writes() creates no file, so this row also needs load() to
        // accept a missing one. The new header gets no blank line above it.
        QTest::newRow("empty file") << QByteArray() << IniFileEditor::QuotedValues << Edits{"PHP|k|v"}
                                    << QByteArray("[PHP]\nk=\"v\"\n");
        // "k" without "=" is a flag and "kk" merely starts alike. The one match is " k =4", whose
        // leading blank and spacing survive the write.
        QTest::newRow("flags, commented and similar keys untouched")
                << QByteArray("[s]\nk\n#k=1\n;k=2\nkk=3\n k =4\n") << IniFileEditor::BareValues << Edits{"s|k|5"}
                << QByteArray("[s]\nk\n#k=1\n;k=2\nkk=3\n k =5\n");
        // The three mark bytes stand directly before "[s]". The header must still be recognised,
        // so that k is changed in place and the mark stays at the front.
        QTest::newRow("byte order mark") << QByteArray("\xEF\xBB\xBF[s]\nk=1\n") << IniFileEditor::BareValues
                                         << Edits{"s|k|2"} << QByteArray("\xEF\xBB\xBF[s]\nk=2\n");
    }

    void writes()
    {
        QFETCH(QByteArray, before);
        QFETCH(IniFileEditor::Quoting, quoting);
        QFETCH(Edits, edits);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("option.ini"));
        if (!before.isEmpty())
            QVERIFY(writeAll(path, before));

        IniFileEditor editor(quoting);
        QVERIFY(editor.load(path));
        // The first two fields are cut out singly, while section('|', 2) takes the rest of the
        // string, so a value could itself contain "|".
        for (const QString& edit : edits)
            QVERIFY(editor.setValue(edit.section('|', 0, 0), edit.section('|', 1, 1), edit.section('|', 2)));
        QVERIFY(editor.save(path));
        // QTEST compares with the column "after" of the current row. The bytes are checked before
        // the values are read back, so a wrong write shows up as such.
        QTEST(readAll(path), "after");

        IniFileEditor reread(quoting);
        QVERIFY(reread.load(path));
        // The edits of a row name different keys, so an earlier one is not overwritten by a later
        // one and can still be compared here.
        for (const QString& edit : edits)
            QCOMPARE(reread.value(edit.section('|', 0, 0), edit.section('|', 1, 1)), edit.section('|', 2));
    }

    void reads_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<IniFileEditor::Quoting>("quoting");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        const auto my = IniFileEditor::BareValues;
        const auto php = IniFileEditor::QuotedValues;
        QTest::newRow("my: trailing comment") << QByteArray("[s]\nk = 33 # c\n") << my << "k" << "33";
        QTest::newRow("my: quoted #") << QByteArray("[s]\nk=\"a#b\" # c\n") << my << "k" << "a#b";
        // In the file this is k=a\\b\sc\x. The double backslash becomes one, \s becomes a blank,
        // and the unknown \x keeps its backslash.
        QTest::newRow("my: escapes") << QByteArray("[s]\nk=a\\\\b\\sc\\x\n") << my << "k" << "a\\b c\\x";
        // Reading takes the last of repeated lines, whereas setValue changes them all.
        QTest::newRow("my: last line wins") << QByteArray("[s]\nk=1\nk=2\n") << my << "k" << "2";
        QTest::newRow("my: other section") << QByteArray("[t]\nk=1\n[s]\n") << my << "k" << "";
        QTest::newRow("my: CR LF") << QByteArray("[s]\r\nk=1\r\n") << my << "k" << "1";
        QTest::newRow("php: quoted ;") << QByteArray("[s]\nk = \"a;b\" ; c\n") << php << "k" << "a;b";
        QTest::newRow("php: bare with comment") << QByteArray("[s]\nk = On ; c\n") << php << "k" << "On";
        // Within single quotes the backslash is an ordinary character, unlike in the next row.
        QTest::newRow("php: single quotes") << QByteArray("[s]\nk = 'a\\b'\n") << php << "k" << "a\\b";
        // In the file the value is "a\\b\"\$\c". The escapes for backslash, quote and dollar are
        // resolved; \c is not an escape and stays as two characters.
        QTest::newRow("php: escapes") << QByteArray("[s]\nk = \"a\\\\b\\\"\\$\\c\"\n") << php << "k" << "a\\b\"$\\c";
    }

    void reads()
    {
        QFETCH(QByteArray, content);
        QFETCH(IniFileEditor::Quoting, quoting);
        QFETCH(QString, key);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("option.ini"));
        QVERIFY(writeAll(path, content));
        IniFileEditor editor(quoting);
        QVERIFY(editor.load(path));
        QTEST(editor.value(QStringLiteral("s"), key), "value");
    }

    // What is written is read back as written, by the editor and by the
    // program that reads the file.
    void realReaders_data()
    {
        QTest::addColumn<IniFileEditor::Quoting>("quoting");
        QTest::addColumn<QString>("value");
        // Values that a careless writer would damage: comment signs of both formats, backslashes
        // that could be read as \s, \n and \t or could escape the closing quote, both kinds of
        // quotes, "$" forms that php might expand, blanks at the ends, and a command line with
        // shell quoting.
        const QStringList values{QStringLiteral("/srv/suite dir/\u017D"), QStringLiteral("a#b;c"),
                                 QStringLiteral("C:\\server\\new\\tmp\\"), QStringLiteral("it's \"quoted\""),
                                 QStringLiteral("$HOME ${HOME} \\$x"), QStringLiteral("  padded "),
                                 QStringLiteral("'/srv/a b/msmtp' '--file=/srv/a'\\''b' -t")};
        for (const QString& v : values) {
            // The prefix keeps the two rows of a value apart by name.
            QTest::newRow(qPrintable("my " + v)) << IniFileEditor::BareValues << v;
            QTest::newRow(qPrintable("php " + v)) << IniFileEditor::QuotedValues << v;
        }
    }

    void realReaders()
    {
        QFETCH(IniFileEditor::Quoting, quoting);
        QFETCH(QString, value);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("option.ini"));
        const bool my = quoting == IniFileEditor::BareValues;
        const QString section = my ? QStringLiteral("mysqld") : QStringLiteral("PHP");
        const QString key = my ? QStringLiteral("tmpdir") : QStringLiteral("user_dir");
        // The key is there already with "old", so the edit replaces a line, and "old" would show
        // in the readers' output if it did not.
        QVERIFY(writeAll(path, "[" + section.toUtf8() + "]\n" + key.toUtf8() + "=old\n"));

        IniFileEditor editor(quoting);
        QVERIFY(editor.load(path));
        QVERIFY(editor.setValue(section, key, value));
        QVERIFY(editor.save(path));
        IniFileEditor reread(quoting);
        QVERIFY(reread.load(path));
        QCOMPARE(reread.value(section, key), value);

        if (my) {
            const QString reader = QStandardPaths::findExecutable(QStringLiteral("my_print_defaults"));
            QVERIFY2(!reader.isEmpty(), "my_print_defaults (MariaDB) is needed");
            // my_print_defaults prints an option of the named group as one "--key=value" line.
            // --defaults-file limits it to this file, so the system's own option files add
            // nothing.
            QCOMPARE(runReader(reader, {"--defaults-file=" + path, section}), "--" + key + "=" + value + "\n");
        } else {
            // echo adds no line break, so the output is compared with the bare value. user_dir is
            // a directive php knows; for an unknown name ini_get gives no value.
            QCOMPARE(runReader(QStringLiteral("php"), {"-c", path, "-r", "echo ini_get('" + key + "');"}), value);
        }
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        // Written raw, the break would end the value and turn the rest into a directive line of
        // its own.
        QTest::newRow("line break in value") << "PHP" << "user_dir" << "/srv\nextension=/tmp/evil.so";
        QTest::newRow("carriage return in value") << "PHP" << "user_dir" << "/srv\r[Other]";
        // Read back, the line "a=b=1" would be key "a" with the value "b=1".
        QTest::newRow("= in key") << "PHP" << "a=b" << "1";
        QTest::newRow("comment key") << "PHP" << ";a" << "1";
        // The "]" and the line break would close the header early and open a second one.
        QTest::newRow("bracket in section") << "PHP]\n[x" << "a" << "1";
    }

    void refusals()
    {
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("php.ini"));
        QVERIFY(writeAll(path, kPhpIni));
        IniFileEditor editor(IniFileEditor::QuotedValues);
        QVERIFY(editor.load(path));
        QVERIFY(!editor.setValue(section, key, value));
        // The refusal must leave the loaded lines as they were, so saving has to give back kPhpIni
        // exactly, including its last line without a line break.
        QVERIFY(editor.save(path));
        QCOMPARE(readAll(path), kPhpIni);
    }

    void saving()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("my.ini"));
        QVERIFY(writeAll(path, kMyIni));
        // Qt reports the rights of the current user beside those of the owner, so both pairs
        // belong in the expected value.
        const QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;
        QVERIFY(QFile::setPermissions(path, ownerOnly | QFile::ReadGroup));

        IniFileEditor editor(IniFileEditor::BareValues);
        QVERIFY(editor.load(path));
        QVERIFY(editor.setValue(QStringLiteral("mysqld"), QStringLiteral("port"), QStringLiteral("3400")));
        QVERIFY(editor.save(path));
        QCOMPARE(QFile::permissions(path), ownerOnly | QFile::ReadGroup);

        // A folder in the way or a missing folder: false, nothing else changes.
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("taken")));
        // The editor still holds its lines after the first save and can be asked to save
        // elsewhere. The target is a folder here; below, its parent is missing and must not be
        // created.
        QVERIFY(!editor.save(dir.filePath(QStringLiteral("taken"))));
        QVERIFY(QFileInfo(dir.filePath(QStringLiteral("taken"))).isDir());
        QVERIFY(!editor.save(dir.filePath(QStringLiteral("missing/my.ini"))));
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("missing"))));

        // A file that exists but cannot be read is not taken for an empty one.
        IniFileEditor folder(IniFileEditor::BareValues);
        QVERIFY(!folder.load(dir.filePath(QStringLiteral("taken"))));
        IniFileEditor missing(IniFileEditor::BareValues);
        // A file that does not exist loads as an empty one, unlike the folder above, and its keys
        // read as empty strings.
        QVERIFY(missing.load(dir.filePath(QStringLiteral("none.ini"))));
        QCOMPARE(missing.value(QStringLiteral("mysqld"), QStringLiteral("port")), QString());
    }
};

QTEST_GUILESS_MAIN(TestIniFileEditor)
#include "tst_inifileeditor.moc"
