// The database server's option file and its service install on the first
// candidate port where it serves: port loops over scripted services that
// really listen.
#include "FreePorts.h"
#include "Globals.h"
#include "IniFileEditor.h"
#include "ListeningServiceControl.h"
#include "ServerSetup.h"
#include "ServiceControl.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {
const QString kService = QStringLiteral("suitedb");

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

// Restores the configured service backend when a test ends.
struct ServiceBackend {
    explicit ServiceBackend(ServiceControl* control) { ServiceControl::setInstance(control); }
    ~ServiceBackend() { ServiceControl::setInstance(nullptr); }
};
} // namespace

class TestServerSetupDatabase : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { debugLevel = 2; }

    void mysqlPort_data()
    {
        QTest::addColumn<QByteArray>("myIni");  // empty: no file
        QTest::addColumn<int>("port");
        QTest::newRow("no file") << QByteArray() << 0;
        QTest::newRow("not a number") << QByteArray("[mysqld]\nport=abc\n") << 0;
        QTest::newRow("out of range") << QByteArray("[mysqld]\nport=70000\n") << 0;
        QTest::newRow("client only") << QByteArray("[client]\nport=3307\n") << 0;
        QTest::newRow("with comment, CR LF") << QByteArray("[client]\r\nport=1\r\n[mysqld]\r\nport = 3307 # x\r\n")
                                             << 3307;
    }

    void mysqlPort()
    {
        QFETCH(QByteArray, myIni);
        QTemporaryDir dir;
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
        QTest::newRow("serves on the second") << "dir" << false << false << 1 << 1 << 2 << 1;
        QTest::newRow("serves on the first") << "dir" << false << false << 0 << 0 << 1 << 0;
        QTest::newRow("serves on none") << "dir" << false << false << -1 << -1 << 3 << 2;
        QTest::newRow("not served, not removed") << "dir" << false << true << 1 << -1 << 1 << 0;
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
        options.serviceStartLimitMs = 300;
        options.mysqldProgram = QStringLiteral("/opt/db/mysqld");
        ServerSetup setup(serverDir, options);

        ListeningServiceControl services;
        ServiceBackend backend(&services);
        if (installed || sticks) {
            ScriptedServiceControl::Service service;
            service.installed = installed;
            service.neverStops = sticks;
            services.setService(kService, service);
        }
        // Like the real server: the port comes from the option file just written.
        const quint16 servingPort = servesOn < 0 ? 0 : options.mysqlPorts.at(servesOn);
        services.portFor = [&](const QString&) {
            const quint16 port = setup.getMysqlPort();
            return port == servingPort ? port : quint16(0);
        };

        QCOMPARE(setup.installMysqlService(kService), result < 0 ? quint16(0) : options.mysqlPorts.at(result));

        QList<quint16> started;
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
            QCOMPARE(log.count(QStringLiteral("uninstall")), remains ? attempts - 1 : attempts);
            QCOMPARE(services.isInstalled(kService), remains);
        }
        if (result >= 0) {
            QVERIFY(services.isRunning(kService));
            QCOMPARE(services.executablePath(kService), options.mysqldProgram);
            QCOMPARE(services.arguments(kService), QStringList{"--defaults-file=" + myIni});
        }

        if (iniPort < 0) {
            QVERIFY(!QFileInfo(myIni).isFile());
            return;
        }
        IniFileEditor ini(IniFileEditor::BareValues);
        QVERIFY(ini.load(myIni));
        const QString port = QString::number(options.mysqlPorts.at(iniPort));
        QCOMPARE(ini.value(QStringLiteral("client"), QStringLiteral("port")), port);
        QCOMPARE(ini.value(QStringLiteral("mysqld"), QStringLiteral("port")), port);
        QCOMPARE(ini.value(QStringLiteral("mysqld"), QStringLiteral("basedir")), serverDir + QStringLiteral("/mysql"));
        QCOMPARE(ini.value(QStringLiteral("mysqld"), QStringLiteral("datadir")),
                 serverDir + QStringLiteral("/mysql/data"));
        QCOMPARE(ini.value(QStringLiteral("mysqld"), QStringLiteral("tmpdir")), serverDir + QStringLiteral("/tmp"));
        QCOMPARE(ini.value(QStringLiteral("mysqld"), QStringLiteral("innodb_data_home_dir")),
                 serverDir + QStringLiteral("/mysql/data"));
        QCOMPARE(ini.value(QStringLiteral("mysqld"), QStringLiteral("innodb_log_group_home_dir")),
                 serverDir + QStringLiteral("/mysql/data"));
    }
};

QTEST_GUILESS_MAIN(TestServerSetupDatabase)
#include "tst_serversetupdatabase.moc"
