// The database server's option file and its service install on the first
// candidate port where it serves: port loops over scripted services that
// really listen, and MariaDB's server installed and started for real through
// the supervisor backend.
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
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

namespace {
const QString kService = QStringLiteral("suitedb");

// False if the file cannot be opened, for example because its folder is missing, or if fewer bytes
// were taken than given.
bool writeAll(const QString& path, const QByteArray& data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Calls setMysqlConfig by name through Qt's meta object. The compiler does not check the name or
// the argument types, so a change to the method must be repeated here, or the call fails and gives
// false. The direct connection runs it at once in this thread, which a return value requires.
bool invokeSetMysqlConfig(ServerSetup& setup, quint16 port, const QString& baseDir, const QString& dataDir,
                          const QString& tmpDir)
{
    bool ok = false;
    const bool invoked = QMetaObject::invokeMethod(&setup, "setMysqlConfig", Qt::DirectConnection,
                                                   Q_RETURN_ARG(bool, ok), Q_ARG(quint16, port),
                                                   Q_ARG(QString, baseDir), Q_ARG(QString, dataDir),
                                                   Q_ARG(QString, tmpDir));
    return invoked && ok;
}

// ok stands for a normal exit with code 0. The output is filled in either case, so a failed check
// can print it.
struct ProcessResult {
    bool ok = false;
    QString output;
};

ProcessResult run(const QString& program, const QStringList& arguments, int limitMs)
{
    QProcess p;
    // Error messages land in the output too, in the order they were printed, and are shown when a
    // check on ok fails.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, arguments);
    ProcessResult result;
    if (!p.waitForFinished(limitMs)) {
        p.kill();
        // Waits for the killed process to end, so that it is gone and its last output can be read
        // before p is destroyed.
        p.waitForFinished();
    } else {
        result.ok = p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }
    result.output = QString::fromUtf8(p.readAll());
    return result;
}

// Restores the configured service backend when a test ends.
} // namespace

// Tests ServerSetup's handling of my.ini and its loop over candidate ports. The port and config
// tests need just files. installLoop puts a scripted backend behind ServiceControl and compares
// its log with the row, while realDatabaseServer runs MariaDB through the supervisor backend. In
// both, a ServiceBackendScope must exist before installMysqlService is called, since it decides
// which backend the setup talks to.
class TestServerSetupDatabase : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { Verbosity::apply(2); }

    void mysqlPort_data()
    {
        QTest::addColumn<QByteArray>("myIni");  // empty: no file
        QTest::addColumn<int>("port");
        QTest::newRow("no file") << QByteArray() << 0;
        QTest::newRow("not a number") << QByteArray("[mysqld]\nport=abc\n") << 0;
        // 70000 does not fit into 16 bits and must not be cut down to 4464.
        QTest::newRow("out of range") << QByteArray("[mysqld]\nport=70000\n") << 0;
        QTest::newRow("client only") << QByteArray("[client]\nport=3307\n") << 0;
        // The [client] port comes first in the file but is not the server's. The value is 3307
        // without the comment and the carriage return.
        QTest::newRow("with comment, CR LF") << QByteArray("[client]\r\nport=1\r\n[mysqld]\r\nport = 3307 # x\r\n")
                                             << 3307;
    }

    void mysqlPort()
    {
        QFETCH(QByteArray, myIni);
        QTemporaryDir dir;
        // my.ini belongs in the folder "mysql" below the server folder passed to ServerSetup.
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("mysql")));
        if (!myIni.isEmpty())
            QVERIFY(writeAll(dir.filePath(QStringLiteral("mysql/my.ini")), myIni));
        ServerSetup setup(dir.path());
        QTEST(int(setup.getMysqlPort()), "port");
    }

    void configNotSaved()
    {
        QTemporaryDir dir;
        // A folder where the file should be: nothing can be saved.
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("mysql/my.ini")));
        ServerSetup setup(dir.path());
        QVERIFY(!invokeSetMysqlConfig(setup, 3400, dir.filePath(QStringLiteral("mysql")), dir.path(), dir.path()));
        // The failed write must not have replaced the folder with a file.
        QVERIFY(QFileInfo(dir.filePath(QStringLiteral("mysql/my.ini"))).isDir());
    }

    void installLoop_data()
    {
        QTest::addColumn<QString>("server");   // "dir", "missing", "file" or "no database folder"
        QTest::addColumn<bool>("installed");   // a service of that name exists already
        QTest::addColumn<bool>("sticks");      // an installed service can be neither stopped nor removed
        QTest::addColumn<int>("servesOn");     // candidate index the service serves on, -1 none
        QTest::addColumn<int>("result");       // candidate index returned, -1 for 0
        QTest::addColumn<int>("attempts");     // candidates started
        QTest::addColumn<int>("iniPort");      // candidate index in my.ini, -1 not written
        // Candidate 0 is started, does not serve and is removed; candidate 1 serves. So index 1 is
        // returned after two attempts, and my.ini holds port 1.
        QTest::newRow("serves on the second") << "dir" << false << false << 1 << 1 << 2 << 1;
        QTest::newRow("serves on the first") << "dir" << false << false << 0 << 0 << 1 << 0;
        // After three failures the result is 0, and my.ini keeps the port of the last candidate,
        // index 2.
        QTest::newRow("serves on none") << "dir" << false << false << -1 << -1 << 3 << 2;
        // The second candidate would serve, but the first service cannot be removed, so the loop
        // has to stop after one attempt.
        QTest::newRow("not served, not removed") << "dir" << false << true << 1 << -1 << 1 << 0;
        // From here on the conditions for an install are not met: the loop returns 0 without a
        // start and without writing my.ini.
        QTest::newRow("already installed") << "dir" << true << false << 0 << -1 << 0 << -1;
        QTest::newRow("server folder missing") << "missing" << false << false << 0 << -1 << 0 << -1;
        QTest::newRow("server folder is a file") << "file" << false << false << 0 << -1 << 0 << -1;
        QTest::newRow("no database folder") << "no database folder" << false << false << 0 << -1 << 0 << -1;
    }

    void installLoop()
    {
        QFETCH(QString, server);
        QFETCH(bool, installed);
        QFETCH(bool, sticks);
        QFETCH(int, servesOn);
        QFETCH(int, result);
        QFETCH(int, attempts);
        QFETCH(int, iniPort);

        QTemporaryDir dir;
        const QString serverDir = dir.filePath(QStringLiteral("server"));
        // For "missing" no branch applies and the path stays absent.
        if (server == QLatin1String("file"))
            QVERIFY(writeAll(serverDir, "not a folder"));
        else if (server == QLatin1String("no database folder"))
            QVERIFY(QDir().mkpath(serverDir));
        else if (server == QLatin1String("dir"))
            QVERIFY(QDir().mkpath(serverDir + QStringLiteral("/mysql")));
        const QString myIni = serverDir + QStringLiteral("/mysql/my.ini");

        ServerSetup::Options options;
        options.mysqlPorts = freeLocalPorts(3);
        QVERIFY(!options.mysqlPorts.isEmpty());
        // Kept short because the attempts that do not serve have to run into this limit, up to
        // three in a row.
        options.serviceStartLimitMs = 300;
        options.mysqldProgram = QStringLiteral("/opt/db/mysqld");
        ServerSetup setup(serverDir, options);

        ListeningServiceControl services;
        ServiceBackendScope backend(&services);
        // Also scripted when the service does not exist yet: neverStops then takes effect once the
        // loop has installed it.
        if (installed || sticks) {
            ScriptedServiceControl::Service service;
            service.installed = installed;
            service.neverStops = sticks;
            services.setService(kService, service);
        }
        // Like the real server: the port comes from the option file just written.
        const quint16 servingPort = servesOn < 0 ? 0 : options.mysqlPorts.at(servesOn);
        // Called when the service starts. It reads my.ini at that moment, so the loop must have
        // written the candidate's port before the start. Any other port gives 0, meaning the
        // service does not listen.
        services.portFor = [&](const QString&) {
            const quint16 port = setup.getMysqlPort();
            return port == servingPort ? port : quint16(0);
        };

        QCOMPARE(setup.installMysqlService(kService), result < 0 ? quint16(0) : options.mysqlPorts.at(result));

        QList<quint16> started;
        // The expected list has 0 for a start that did not serve. With servesOn 1 and two attempts
        // it is 0, then the second port; with one attempt it is just 0.
        for (int i = 0; i < attempts; ++i)
            started << (i == servesOn ? servingPort : quint16(0));
        QCOMPARE(services.startedPorts, started);
        const QStringList log = services.log(kService);
        if (installed) {
            QVERIFY(log.isEmpty());
            QVERIFY(services.isInstalled(kService));
        } else {
            // Every attempt that did not serve was removed before the next one.
            const bool remains = result >= 0 || sticks;
            QCOMPARE(log.count(QStringLiteral("install")), attempts);
            // Two attempts with the second serving give two installs and one uninstall; three
            // failures give three of both; a service that sticks gives one install and no
            // uninstall.
            QCOMPARE(log.count(QStringLiteral("uninstall")), remains ? attempts - 1 : attempts);
            QCOMPARE(services.isInstalled(kService), remains);
        }
        if (result >= 0) {
            QVERIFY(services.isRunning(kService));
            QCOMPARE(services.executablePath(kService), options.mysqldProgram);
            // The option file is the single argument, passed as one list entry, so blanks in its
            // path need no quoting here.
            QCOMPARE(services.arguments(kService), QStringList{"--defaults-file=" + myIni});
        }

        // No attempt was made, so no option file may have been created either.
        if (iniPort < 0) {
            QVERIFY(!QFileInfo(myIni).isFile());
            return;
        }
        IniFileEditor ini(IniFileEditor::BareValues);
        QVERIFY(ini.load(myIni));
        const QString port = QString::number(options.mysqlPorts.at(iniPort));
        // Client and server sections must carry the same port, or client programs reading this
        // file would connect to the wrong one.
        QCOMPARE(ini.value(QStringLiteral("client"), QStringLiteral("port")), port);
        QCOMPARE(ini.value(QStringLiteral("mysqld"), QStringLiteral("port")), port);
        QCOMPARE(ini.value(QStringLiteral("mysqld"), QStringLiteral("basedir")), serverDir + QStringLiteral("/mysql"));
        QCOMPARE(ini.value(QStringLiteral("mysqld"), QStringLiteral("datadir")),
                 serverDir + QStringLiteral("/mysql/data"));
        // The temporary folder lies beside "mysql", not in it, while both InnoDB folders are the
        // data folder itself.
        QCOMPARE(ini.value(QStringLiteral("mysqld"), QStringLiteral("tmpdir")), serverDir + QStringLiteral("/tmp"));
        QCOMPARE(ini.value(QStringLiteral("mysqld"), QStringLiteral("innodb_data_home_dir")),
                 serverDir + QStringLiteral("/mysql/data"));
        QCOMPARE(ini.value(QStringLiteral("mysqld"), QStringLiteral("innodb_log_group_home_dir")),
                 serverDir + QStringLiteral("/mysql/data"));
    }

    // MariaDB's server, installed and started through the supervisor backend:
    // the first candidate is bound by someone else, so the server cannot
    // bind it and exits; the second one serves.
    void realDatabaseServer()
    {
        // The server is often installed in an sbin folder outside a normal user's PATH, so the
        // places are named.
        const QString mariadbd = QStandardPaths::findExecutable(QStringLiteral("mariadbd"),
                                                                {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin")});
        const QString installDb = QStandardPaths::findExecutable(QStringLiteral("mariadb-install-db"));
        const QString client = QStandardPaths::findExecutable(QStringLiteral("mariadb"));
        QVERIFY2(!mariadbd.isEmpty() && !installDb.isEmpty() && !client.isEmpty(), "MariaDB's server and client are needed");

        QTemporaryDir dir;
        // The blank in the path is intended: it has to survive my.ini, the service arguments and
        // the server's own parsing.
        const QString serverDir = dir.filePath(QStringLiteral("suite server/server"));
        const QString dataDir = serverDir + QStringLiteral("/mysql/data");
        QVERIFY(QDir().mkpath(serverDir + QStringLiteral("/mysql")));
        QVERIFY(QDir().mkpath(serverDir + QStringLiteral("/tmp")));
        // The fixture's !includedir line names this folder, so it has to exist when the server
        // reads the file.
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("conf.d"))));
        // The data folder is made where the install script copes (no blank) and moved in.
        const QString seed = dir.filePath(QStringLiteral("seed"));
        // --no-defaults keeps the computer's option files out. The "normal" method gives root a
        // login without a password, which the client call below relies on.
        const ProcessResult made = run(installDb,
                                       {QStringLiteral("--no-defaults"), "--datadir=" + seed, QStringLiteral("--user=root"),
                                        QStringLiteral("--auth-root-authentication-method=normal"),
                                        QStringLiteral("--skip-test-db")},
                                       120000);
        QVERIFY2(made.ok, qPrintable(made.output));
        // The rename needs a target that does not exist yet, which is why "mysql" was created
        // above but not its "data".
        QVERIFY(QDir().rename(seed, dataDir));

        // Both port lines start at 3306 and have to be replaced, one of them in a section with CR
        // LF. The remaining lines are looked up again after the install.
        const QByteArray fixture = "# Suite database server, loopback only\n"
                                   "!includedir " + dir.filePath(QStringLiteral("conf.d")).toUtf8() + "\n"
                                   "\n"
                                   "[client]\r\n"
                                   "port=3306\r\n"
                                   "\r\n"
                                   "[mysqld]\n"
                                   "; the test runs as root\n"
                                   "user=root\n"
                                   "bind-address=127.0.0.1\n"
                                   "socket=" + dir.filePath(QStringLiteral("mysqld.sock")).toUtf8() + "\n"
                                   "pid-file=" + dir.filePath(QStringLiteral("mysqld.pid")).toUtf8() + "\n"
                                   "lc-messages-dir=/usr/share/mysql\n"
                                   "character-sets-dir=/usr/share/mysql/charsets\n"
                                   "plugin-dir=/usr/lib/mysql/plugin\n"
                                   "skip-name-resolve\n"
                                   "port=3306\n"
                                   "\n"
                                   "[mysqldump]\n"
                                   "quick\n";
        const QString myIni = serverDir + QStringLiteral("/mysql/my.ini");
        QVERIFY(writeAll(myIni, fixture));

        const QList<quint16> ports = freeLocalPorts(2);
        QVERIFY(!ports.isEmpty());
        // Holds the first port for the whole test, so the server started there cannot bind it.
        BoundPort holder(ports.at(0));
        QVERIFY(holder.isBound());

        SupervisorServiceControl services(dir.filePath(QStringLiteral("services")));
        services.stopLimitMs = 30000;
        // Stopped and removed at the end, also when a check fails.
        ServiceBackendScope backend(&services, {kService});

        ServerSetup::Options options;
        options.mysqlPorts = ports;
        options.serviceStartLimitMs = 60000;
        options.mysqldProgram = mariadbd;
        ServerSetup setup(serverDir, options);
        QCOMPARE(setup.installMysqlService(kService), ports.at(1));
        QVERIFY(services.isRunning(kService));

        const ProcessResult selected =
                run(client,
                    {QStringLiteral("--no-defaults"), QStringLiteral("--protocol=TCP"), QStringLiteral("--host=127.0.0.1"),
                     "--port=" + QString::number(ports.at(1)), QStringLiteral("--user=root"),
                     QStringLiteral("--skip-column-names"), QStringLiteral("--execute=SELECT 1")},
                    60000);
        QVERIFY2(selected.ok, qPrintable(selected.output));
        // Standard error is merged into the output, so this also shows that the client printed no
        // warning.
        QCOMPARE(selected.output, QStringLiteral("1\n"));

        const QByteArray written = readAll(myIni);
        // Splitting at "\n" leaves the carriage return on the CR LF lines, so their endings are
        // checked too. The port lines are skipped because they were rewritten.
        for (const QByteArray& line : fixture.split('\n')) {
            if (!line.startsWith("port="))
                QVERIFY2(written.contains(line + '\n'), line.constData());
        }
        QCOMPARE(int(setup.getMysqlPort()), int(ports.at(1)));

        // Static, so it works without the setup object, through the backend the scope has put in
        // place.
        QVERIFY(ServerSetup::uninstallService(kService));
        QVERIFY(!services.isInstalled(kService));
        QTcpSocket probe;
        probe.connectToHost(QHostAddress(QHostAddress::LocalHost), ports.at(1));
        // The port must be closed again: removing the service has to end the server process and
        // not just its entry.
        QVERIFY(!probe.waitForConnected(5000));
    }
};

QTEST_GUILESS_MAIN(TestServerSetupDatabase)
#include "tst_serversetupdatabase.moc"
