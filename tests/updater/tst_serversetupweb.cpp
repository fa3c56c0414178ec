// The web server's configuration from its template, its listen port, the
// script engine's settings read back by php-cli (including the mail command
// PHP hands to the shell), and the service install on the first candidate
// port where it serves, over scripted services and for real with the suite's
// stand-in web server under the supervisor backend.
#include "BoundPort.h"
#include "FreePorts.h"
#include "Globals.h"
#include "IniFileEditor.h"
#include "ListeningServiceControl.h"
#include "ServerSetup.h"
#include "ServiceBackendScope.h"
#include "ServiceControl.h"
#include "SupervisorServiceControl.h"
#include "Verbosity.h"

#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

namespace {
const QString kService = QStringLiteral("suiteweb");

// The commented Listen line stands before the real one, so a port search that did not skip
// comments would find 1 instead of the substituted port. The server path occurs twice, so a
// replacement that stopped after one hit would show in the comparison in scriptEngineSettings.
const QByteArray kTemplate = "ServerRoot \"{ozr_server_path}/apache2\"\n"
                             "# Listen 1\n"
                             "Listen 127.0.0.1:{apache_port}\n"
                             "DocumentRoot \"{ozr_server_path}/www\"\n";

// Of these lines, include_path is the one that the setup rewrites in place. The others, such as
// the commented extension lines and the commented sendmail_path, must survive unchanged next to
// the added settings, which scriptEngineSettings checks line by line.
const QByteArray kPhpIni = "[PHP]\n"
                           "; paths\n"
                           "engine = On\n"
                           "include_path = \".:/usr/share/php\"\n"
                           ";extension=mysqli\n"
                           ";extension=openssl\n"
                           "\n"
                           "[mail function]\n"
                           "SMTP = localhost\n"
                           ";sendmail_path =\n"
                           "\n"
                           "[Session]\n"
                           "session.save_handler = files\n";

// Creates or truncates the file but not its folder, so callers make the folder first. A short
// write counts as a failure.
bool writeAll(const QString& path, const QByteArray& data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

// The marker keeps a file that cannot be opened apart from an empty one. The row "target folder
// missing" of replaceInFile relies on it.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Calls the method by name through the meta-object system, so the name and the argument types must
// match its declaration as text. A mismatch is found at run time, not by the compiler, and gives
// false just like a failed configuration. The direct connection runs the call in this thread, so
// ok is set before it is read.
bool invokeSetApacheConfig(ServerSetup& setup, quint16 port, const QString& baseDir, const QString& tmpDir)
{
    bool ok = false;
    const bool invoked = QMetaObject::invokeMethod(&setup, "setApacheConfig", Qt::DirectConnection,
                                                   Q_RETURN_ARG(bool, ok), Q_ARG(quint16, port),
                                                   Q_ARG(QString, baseDir), Q_ARG(QString, tmpDir));
    return invoked && ok;
}

// php-cli on that php.ini alone; its output, or "<failed>" with the reason.
QString runPhp(const QString& phpIni, const QString& code)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Overrides php's built-in folder of additional ini files. Those are read after php.ini and
    // could otherwise change the settings that the callers compare.
    env.insert(QStringLiteral("PHP_INI_SCAN_DIR"), QString());
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("php"), {QStringLiteral("-c"), phpIni, QStringLiteral("-r"), code});
    // waitForFinished also returns false when php could not be started, so a machine without php
    // gives "<failed>" rather than an empty result. The exit status is tested before the exit code
    // because the code means nothing after a crash.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QStringLiteral("<failed> ") + QString::fromUtf8(p.readAllStandardError());
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Makes server/apache2/conf with the template and server/php with php.ini.
bool makeServerFolder(const QString& serverDir, bool withTemplate)
{
    // The chain stops at the first step that fails. Without the template, php.ini is still
    // written, which lets installLoop check that a refused install leaves it alone.
    return QDir().mkpath(serverDir + QStringLiteral("/apache2/conf")) && QDir().mkpath(serverDir + QStringLiteral("/php"))
           && (!withTemplate || writeAll(serverDir + QStringLiteral("/apache2/conf/httpd.conf.tpl"), kTemplate))
           && writeAll(serverDir + QStringLiteral("/php/php.ini"), kPhpIni);
}

} // namespace

// Qt Test calls each private slot on its own and runs a slot once per row of the matching _data
// slot. The tests share no members: they build their own temporary folder and ServerSetup, so rows
// do not depend on one another.
class TestServerSetupWeb : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { Verbosity::apply(2); }

    void apachePort_data()
    {
        // A row expects 0 where no port can be read, whether the file, the directive or a valid
        // number is lacking.
        QTest::addColumn<QByteArray>("conf");  // empty: no file
        QTest::addColumn<int>("port");
        QTest::newRow("no file") << QByteArray() << 0;
        QTest::newRow("bare port") << QByteArray("ServerRoot x\nListen 8080\n") << 8080;
        QTest::newRow("address and port") << QByteArray("Listen 127.0.0.1:88\n") << 88;
        // The address holds colons itself, so the port is what follows the last colon, not the
        // first.
        QTest::newRow("IPv6 address") << QByteArray("Listen [::1]:8443\n") << 8443;
        QTest::newRow("with protocol") << QByteArray("Listen 8443 https\n") << 8443;
        QTest::newRow("first directive wins") << QByteArray("Listen 81\nListen 82\n") << 81;
        QTest::newRow("commented") << QByteArray("#Listen 81\nListen 82\n") << 82;
        QTest::newRow("indented comment") << QByteArray("  # Listen 81\n\tListen 82\n") << 82;
        QTest::newRow("CR LF") << QByteArray("# x\r\nListen 83\r\n") << 83;
        // The first Listen directive decides even when it is unusable: the result is 0, and the
        // search does not go on to 84.
        QTest::newRow("not a port") << QByteArray("Listen abc\nListen 84\n") << 0;
        QTest::newRow("none") << QByteArray("ServerName x\n") << 0;
    }

    void apachePort()
    {
        QFETCH(QByteArray, conf);
        QTemporaryDir dir;
        // The folder is made for every row, so "no file" tests a missing httpd.conf and not a
        // missing folder.
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("apache2/conf")));
        if (!conf.isEmpty())
            QVERIFY(writeAll(dir.filePath(QStringLiteral("apache2/conf/httpd.conf")), conf));
        ServerSetup setup(dir.path());
        // QTEST fetches the expected value with the type of its first argument, and the column is
        // declared as int, hence the cast from the port type.
        QTEST(int(setup.findApachePort()), "port");
    }

    void replaceInFile_data()
    {
        QTest::addColumn<QString>("source");  // file name in the folder
        QTest::addColumn<QStringList>("find");
        QTest::addColumn<QStringList>("replace");
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QByteArray>("written");  // the target afterwards
        const QByteArray old = "old target\n";
        // The pairs are applied one after another to the result so far. "{a}-{b}-x-X" becomes
        // "{b}-{b}-x-X", then both "{b}" become U+017E, and the last pair changes X but not x. The
        // bytes C5 BE are the UTF-8 form of U+017E.
        QTest::newRow("in order, case-sensitive")
                << "source" << QStringList{"{a}", "{b}", "X"} << QStringList{"{b}", "\u017E", "Y"} << "target" << true
                << QByteArray("\xC5\xBE-\xC5\xBE-x-Y\n");
        // Lists of unequal length are refused as a whole: the first pair is not applied, and the
        // target keeps its old content.
        QTest::newRow("lists of lengths 2 and 1") << "source" << QStringList{"{a}", "{b}"} << QStringList{"1"}
                                                  << "target" << false << old;
        QTest::newRow("nothing to find") << "source" << QStringList() << QStringList() << "target" << false << old;
        QTest::newRow("missing source") << "none" << QStringList{"{a}"} << QStringList{"1"} << "target" << false << old;
        QTest::newRow("target folder missing") << "source" << QStringList{"{a}"} << QStringList{"1"}
                                               << "missing/target" << false << QByteArray("<unreadable>");
    }

    void replaceInFile()
    {
        QFETCH(QString, source);
        QFETCH(QStringList, find);
        QFETCH(QStringList, replace);
        QFETCH(QString, target);
        QTemporaryDir dir;
        QVERIFY(writeAll(dir.filePath(QStringLiteral("source")), "{a}-{b}-x-X\n"));
        // The target exists beforehand, so a failing row can show that it was neither truncated
        // nor partly written.
        QVERIFY(writeAll(dir.filePath(QStringLiteral("target")), "old target\n"));
        QTEST(ServerSetup::replaceInFile(dir.filePath(source), find, replace, dir.filePath(target)), "ok");
        QTEST(readAll(dir.filePath(target)), "written");
    }

    // The script engine reads back what was written, in a server folder with
    // a blank, a non-ASCII letter and a single quote; the mail command runs
    // the mail program with its options as separate words.
    void scriptEngineSettings()
    {
        QTemporaryDir dir;
        const QString serverDir = dir.filePath(QStringLiteral("suite \u017Dilina's/server"));
        QVERIFY(makeServerFolder(serverDir, true));
        QVERIFY(QDir().mkpath(serverDir + QStringLiteral("/msmtp")));
        const QString mailer = serverDir + QStringLiteral("/msmtp/msmtp");
        const QString mailerArgs = serverDir + QStringLiteral("/msmtp/arguments");
        // The script writes its arguments one per line into a file beside itself, which makes the
        // word boundaries visible. It then reads its input to the end, so php can hand over the
        // whole mail without meeting a closed pipe.
        QVERIFY(writeAll(mailer, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/arguments\"\ncat >/dev/null\n"));
        // The file is created without the execute permission, and the shell started by php could
        // not run it without this.
        QVERIFY(QFile::setPermissions(mailer, QFile::permissions(mailer) | QFile::ExeOwner));

        ServerSetup::Options options;
        options.msmtpProgram = mailer;
        ServerSetup setup(serverDir, options);
        const QString tmpDir = serverDir + QStringLiteral("/tmp");
        QVERIFY(invokeSetApacheConfig(setup, 8123, serverDir, tmpDir));

        // The copy is needed because replace() changes the array in place and kTemplate is
        // constant. Comparing the whole file also shows that the commented Listen line passed
        // through untouched.
        QCOMPARE(readAll(serverDir + QStringLiteral("/apache2/conf/httpd.conf")),
                 QByteArray(kTemplate).replace("{ozr_server_path}", serverDir.toUtf8()).replace("{apache_port}", "8123"));
        const QString phpIni = serverDir + QStringLiteral("/php/php.ini");
        QCOMPARE(runPhp(phpIni, QStringLiteral("foreach (['include_path', 'user_dir', 'extension_dir', 'upload_tmp_dir',"
                                               " 'session.save_path'] as $k) echo $k, '=', ini_get($k), \"\\n\";")),
                 "include_path=.:" + serverDir + "/us_pear/PEAR\n"
                 "user_dir=" + serverDir + "/www\n"
                 "extension_dir=" + serverDir + "/php/extensions\n"
                 "upload_tmp_dir=" + tmpDir + "\n"
                 "session.save_path=" + tmpDir + "\n");
        // Within single quotes the shell knows no escape, so a quote in the path closes the
        // string, adds an escaped quote and opens it again: the part "lina's" becomes "lina'\''s".
        // The option -t needs no quoting.
        QCOMPARE(runPhp(phpIni, QStringLiteral("echo ini_get('sendmail_path');")),
                 "'" + QString(mailer).replace("'", "'\\''") + "' '--file=" + QString(serverDir).replace("'", "'\\''")
                         + "/msmtp/msmtprc.ini' -t");
        QCOMPARE(runPhp(phpIni, QStringLiteral("var_dump(mail('someone@example.test', 'subject', 'body'));")),
                 QStringLiteral("bool(true)\n"));
        // Two lines mean that the shell undid the quoting and passed two words. Had the blank in
        // the path split the option, there would be more lines.
        QCOMPARE(readAll(mailerArgs), ("--file=" + serverDir + "/msmtp/msmtprc.ini\n-t\n").toUtf8());

        // These settings belong to extensions that php-cli may not have loaded, and ini_get()
        // returns false for a setting it does not know. They are therefore read from the file
        // itself.
        IniFileEditor ini(IniFileEditor::QuotedValues);
        QVERIFY(ini.load(phpIni));
        QCOMPARE(ini.value(QStringLiteral("soap"), QStringLiteral("soap.wsdl_cache_dir")), tmpDir);
        QCOMPARE(ini.value(QStringLiteral("eaccelerator"), QStringLiteral("eaccelerator.cache_dir")),
                 tmpDir + QStringLiteral("/eaccelerator"));
        // The lines not written are still there as they were.
        const QByteArray written = readAll(phpIni);
        // The line break is part of the search, so a line with something appended to it does not
        // count as kept. include_path is left out because its value was replaced.
        for (const QByteArray& line : kPhpIni.split('\n')) {
            if (!line.startsWith("include_path"))
                QVERIFY2(written.contains(line + '\n'), line.constData());
        }
    }

    void installLoop_data()
    {
        QTest::addColumn<QString>("server");  // "dir", "missing", "file" or "no template"
        QTest::addColumn<bool>("installed");
        QTest::addColumn<int>("servesOn");    // candidate index the service serves on, -1 none
        QTest::addColumn<int>("result");      // candidate index returned, -1 for 0
        QTest::addColumn<int>("attempts");    // candidates started
        QTest::addColumn<int>("confPort");    // candidate index in httpd.conf, -1 not written
        // The first candidate is started, found not to serve and uninstalled. The second serves,
        // so there are two attempts, and httpd.conf holds the port at index 1.
        QTest::newRow("serves on the second") << "dir" << false << 1 << 1 << 2 << 1;
        // All three candidates fail and the result is 0, yet httpd.conf keeps the port of the last
        // attempt, index 2.
        QTest::newRow("serves on none") << "dir" << false << -1 << -1 << 3 << 2;
        QTest::newRow("already installed") << "dir" << true << 0 << -1 << 0 << -1;
        QTest::newRow("server folder missing") << "missing" << false << 0 << -1 << 0 << -1;
        QTest::newRow("server folder is a file") << "file" << false << 0 << -1 << 0 << -1;
        QTest::newRow("no template") << "no template" << false << 0 << -1 << 0 << -1;
    }

    void installLoop()
    {
        QFETCH(QString, server);
        QFETCH(bool, installed);
        QFETCH(int, servesOn);
        QFETCH(int, result);
        QFETCH(int, attempts);
        QFETCH(int, confPort);

        QTemporaryDir dir;
        const QString serverDir = dir.filePath(QStringLiteral("server"));
        // For "missing" nothing is created at all. Of the remaining kinds, only "dir" gets the
        // template.
        if (server == QLatin1String("file"))
            QVERIFY(writeAll(serverDir, "not a folder"));
        else if (server != QLatin1String("missing"))
            QVERIFY(makeServerFolder(serverDir, server == QLatin1String("dir")));
        const QString conf = serverDir + QStringLiteral("/apache2/conf/httpd.conf");
        const QString phpIni = serverDir + QStringLiteral("/php/php.ini");

        ServerSetup::Options options;
        options.httpPorts = freeLocalPorts(3);
        QVERIFY(!options.httpPorts.isEmpty());
        options.serviceStartLimitMs = 300;
        // This path is compared below and need not exist, because the scripted services do not run
        // it.
        options.httpdProgram = QStringLiteral("/opt/web/httpd");
        ServerSetup setup(serverDir, options);

        ListeningServiceControl services;
        // Declared after services and therefore destroyed before it, so the scope ends while the
        // object it points to still exists.
        ServiceBackendScope backend(&services);
        if (installed)
            services.setService(kService, ScriptedServiceControl::Service());
        // Like the real server: the port comes from the configuration just written.
        const quint16 servingPort = servesOn < 0 ? 0 : options.httpPorts.at(servesOn);
        // Evaluated when a service is started, so it sees the httpd.conf of that very attempt. A
        // port other than the chosen one gives 0, which stands for a service that does not listen.
        services.portFor = [&](const QString&) {
            const quint16 port = setup.findApachePort();
            return port == servingPort ? port : quint16(0);
        };

        QCOMPARE(setup.installApacheService(kService), result < 0 ? quint16(0) : options.httpPorts.at(result));

        // Failed attempts are recorded as 0. For "serves on the second" the list is 0 followed by
        // the second candidate's port.
        QList<quint16> started;
        for (int i = 0; i < attempts; ++i)
            started << (i == servesOn ? servingPort : quint16(0));
        QCOMPARE(services.startedPorts, started);
        const QStringList log = services.log(kService);
        // A service that was there before must not be touched, so its log has to be empty.
        if (installed) {
            QVERIFY(log.isEmpty());
            QVERIFY(services.isInstalled(kService));
        } else {
            // The service is installed anew for each candidate and removed after each failure.
            // Success on the second candidate gives two installs and one uninstall; failure on all
            // three gives three of both.
            QCOMPARE(log.count(QStringLiteral("install")), attempts);
            QCOMPARE(log.count(QStringLiteral("uninstall")), result < 0 ? attempts : attempts - 1);
            QCOMPARE(services.isInstalled(kService), result >= 0);
        }
        if (result >= 0) {
            QVERIFY(services.isRunning(kService));
            QCOMPARE(services.executablePath(kService), options.httpdProgram);
            // FOREGROUND keeps httpd from detaching, so the process that the service manager
            // started remains the server itself.
            QCOMPARE(services.arguments(kService), (QStringList{"-f", conf, "-DFOREGROUND"}));
        }

        // A refusal must come before anything is written: no httpd.conf appears, and php.ini,
        // where the row has one, is byte for byte the same.
        if (confPort < 0) {
            QVERIFY(!QFileInfo::exists(conf));
            if (QFileInfo::exists(phpIni))
                QCOMPARE(readAll(phpIni), kPhpIni);
            return;
        }
        QCOMPARE(int(setup.findApachePort()), int(options.httpPorts.at(confPort)));
        QVERIFY(readAll(conf).startsWith("ServerRoot \"" + serverDir.toUtf8() + "/apache2\"\n"));
        IniFileEditor ini(IniFileEditor::QuotedValues);
        QVERIFY(ini.load(phpIni));
        QCOMPARE(ini.value(QStringLiteral("PHP"), QStringLiteral("upload_tmp_dir")), serverDir + QStringLiteral("/tmp"));
    }

    // The stand-in web server reads its port from the written configuration;
    // on the first candidate, bound by someone else, it exits at once.
    void realWebServer()
    {
        QTemporaryDir dir;
        // The blank in the folder name checks that the paths reach a real process in one piece.
        const QString serverDir = dir.filePath(QStringLiteral("suite server/server"));
        QVERIFY(makeServerFolder(serverDir, true));
        const QList<quint16> ports = freeLocalPorts(2);
        QVERIFY(!ports.isEmpty());
        // Holds the first candidate until the test ends, so the install has to move on to the
        // second.
        BoundPort holder(ports.at(0));
        QVERIFY(holder.isBound());

        SupervisorServiceControl services(dir.filePath(QStringLiteral("services")));
        services.stopLimitMs = 10000;
        // Stopped and removed at the end, also when a check fails.
        ServiceBackendScope backend(&services, {kService});

        ServerSetup::Options options;
        options.httpPorts = ports;
        options.serviceStartLimitMs = 60000;
        options.httpdProgram = QStringLiteral(SUITE_STANDIN);
        ServerSetup setup(serverDir, options);
        QCOMPARE(setup.installApacheService(kService), ports.at(1));

        QTcpSocket socket;
        socket.connectToHost(QHostAddress(QHostAddress::LocalHost), ports.at(1));
        QVERIFY(socket.waitForConnected(10000));
        socket.write("GET / HTTP/1.0\r\n\r\n");
        QByteArray reply;
        // The macro evaluates the expression repeatedly while events are processed, and each
        // evaluation appends what has arrived since, so a reply in several pieces is found too.
        // The port in the text shows that the server took it from the written configuration.
        QTRY_VERIFY_WITH_TIMEOUT((reply += socket.readAll()).contains("suite-standin " + QByteArray::number(ports.at(1))),
                                 20000);

        // Uninstalling must also end the running process. The failed connection below proves that,
        // where a look at the service's registration would not.
        QVERIFY(ServerSetup::uninstallService(kService));
        QTcpSocket probe;
        probe.connectToHost(QHostAddress(QHostAddress::LocalHost), ports.at(1));
        QVERIFY(!probe.waitForConnected(5000));
    }
};

QTEST_GUILESS_MAIN(TestServerSetupWeb)
#include "tst_serversetupweb.moc"
