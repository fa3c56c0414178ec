// Installing the suite's HTTP service: which ports it is started on, what
// zhl.ini holds before each start and afterwards, and the refusals. The port
// loop runs on scripted services that really listen on the port read back
// from zhl.ini, with free high ports as candidates and short limits.
#include "BoundPort.h"
#include "FreePorts.h"
#include "Globals.h"
#include "ListeningServiceControl.h"
#include "ServerSetup.h"
#include "ServiceBackendScope.h"
#include "ServiceControl.h"
#include "SupervisorServiceControl.h"
#include "TestFiles.h"
#include "Verbosity.h"

#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace TestFiles;

namespace {

// The port a program started now finds in zhl.ini: what is on disk, read
// apart from this process's settings objects.
quint16 portOnDisk(const QString& appDir)
{
    // The key must follow the section header directly, with nothing but white space between.
    // "[ZHL]" and then "proxyPort=8000" gives 8000, while another key between the two lines gives
    // 0, as does a missing file section.
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("(?m)^\\[ZHL\\]\\s*^proxyPort=(\\d+)\\s*$"))
                                              .match(QString::fromUtf8(readFile(appDir + QStringLiteral("/zhl.ini"))));
    return m.hasMatch() ? quint16(m.captured(1).toUInt()) : quint16(0);
}

// The body of the reply to a plain HTTP GET on 127.0.0.1:port.
QByteArray httpGet(quint16 port)
{
    // An empty result can mean no connection, no complete header or an empty body. The tests use
    // it both ways: for the expected text and for a port that no longer answers.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
    if (!socket.waitForConnected(10000))
        return QByteArray();
    socket.write("GET / HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n");
    QByteArray reply;
    // Ends when the server closes the connection, as is usual for HTTP/1.0, or after ten seconds
    // of silence. The read after the loop picks up bytes still buffered at that moment.
    while (socket.waitForReadyRead(10000))
        reply += socket.readAll();
    reply += socket.readAll();
    const int body = reply.indexOf("\r\n\r\n");
    // Skips the four bytes of the blank line that ends the header.
    return body < 0 ? QByteArray() : reply.mid(body + 4);
}

} // namespace

// The ports are chosen once for all tests, while the application folder changes with every row.
// The application folder in ServerSetup and the instance in ServiceControl are static state, so
// init and cleanup set and reset them around each row.
class TestServerSetupZhl : public QObject
{
    Q_OBJECT

    QList<quint16> mPorts;  // three candidates and one port outside the list
    // Lives as long as the test object; init gives each row a folder of its own inside it.
    QTemporaryDir mDir;
    // Set by init. program(), serverDir() and checkProxyPrepared() build their paths from it, so
    // they are of use only after init has run.
    QString mAppDir;

    ServerSetup::Options options() const
    {
        ServerSetup::Options o;
        // Leaves out the port at index 3, which portLoop stores in zhl.ini as a port that is not
        // among the candidates.
        o.httpPorts = mPorts.mid(0, 3);
        // Enough for scripted services, which start no process. supervised raises it for a real
        // program.
        o.serviceStartLimitMs = 300;
        o.startLimitMs = 5000;
        o.finishLimitMs = 5000;
        o.longFinishLimitMs = 5000;
        o.opensslLimitMs = 60000;
        return o;
    }

    QString program() const { return mAppDir + QStringLiteral("/ZHL"); }
    QString serverDir() const { return mAppDir + QStringLiteral("/server"); }

    // After a success on port the proxy has its certificate and forwards to
    // port; after a failure neither is made.
    void checkProxyPrepared(quint16 port) const
    {
        const QString cert = serverDir() + QStringLiteral("/nginx/ssl/cert.pem");
        const QString include = serverDir() + QStringLiteral("/nginx/conf/zhl.conf");
        // Comparing with port != 0 checks both directions: the files must exist after a success
        // and must be absent after a failure. A failed check here leaves only this helper; the
        // calling test is marked as failed but runs on.
        QCOMPARE(QFileInfo::exists(cert), port != 0);
        QCOMPARE(QFileInfo::exists(include), port != 0);
        if (port != 0) {
            QVERIFY(readFile(cert).startsWith("-----BEGIN CERTIFICATE-----"));
            // The line break in front and the semicolon behind make this a whole line with the
            // exact port, so 8000 is not found in 80001.
            QVERIFY(readFile(include).contains("\nset $zhlPort " + QByteArray::number(port) + ";\n"));
        }
    }

private slots:
    void initTestCase()
    {
        Verbosity::apply(1);
        mPorts = freeLocalPorts(4);
        // The tests use indices up to 3. If too few ports were found, the failure here keeps Qt
        // Test from running them.
        QCOMPARE(mPorts.size(), 4);
    }

    void init()
    {
        QVERIFY(mDir.isValid());
        // Gives names such as "portLoop-busy-stored-port". Files left by one row cannot reach
        // another as long as the row names within a test function differ.
        mAppDir = mDir.path() + QStringLiteral("/%1-%2")
                                        .arg(QString::fromLatin1(QTest::currentTestFunction()),
                                             QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-'));
        QVERIFY(QDir().mkpath(mAppDir));
        // The proxy's folders exist from the start, so checkProxyPrepared judges the files made by
        // the install alone.
        QVERIFY(QDir().mkpath(serverDir() + QStringLiteral("/nginx/conf")));
        QVERIFY(QDir().mkpath(serverDir() + QStringLiteral("/nginx/ssl")));
        ServerSetup::setApplicationDir(mAppDir);
    }

    void cleanup()
    {
        // The control set by a test is a local variable that is gone by now, so the pointer to it
        // must not stay behind for the next row.
        ServiceControl::setInstance(nullptr);
        ServerSetup::setApplicationDir(QString());
    }

    void storedPort_data()
    {
        QTest::addColumn<QByteArray>("zhlIni");  // null: no file
        QTest::addColumn<int>("port");
        QTest::newRow("no zhl.ini") << QByteArray() << 0;
        QTest::newRow("no key") << QByteArray("[Other]\nproxyPort=8000\n") << 0;
        QTest::newRow("not a number") << QByteArray("[ZHL]\nproxyPort=abc\n") << 0;
        // 70000 does not fit into 16 bits; plain truncation would give 4464 and look like a valid
        // port.
        QTest::newRow("not a port") << QByteArray("[ZHL]\nproxyPort=70000\n") << 0;
        QTest::newRow("a port") << QByteArray("[ZHL]\nproxyPort=8000\n") << 8000;
    }

    void storedPort()
    {
        QFETCH(QByteArray, zhlIni);
        // Tests for null rather than empty, since a null value is what marks a row without a file.
        if (!zhlIni.isNull())
            writeFile(mAppDir + QStringLiteral("/zhl.ini"), zhlIni, OWNER_ONLY);
        QTEST(int(ServerSetup::getZhlProxyPort()), "port");
    }

    // Ports by their index in mPorts: 0-2 the candidates in order, 3 a port
    // outside the list.
    void portLoop_data()
    {
        QTest::addColumn<int>("stored");      // -1: no zhl.ini
        QTest::addColumn<QList<int>>("busy");  // held by another program
        QTest::addColumn<QList<int>>("tried");
        QTest::addColumn<int>("result");  // -1: none
        QTest::newRow("no zhl.ini") << -1 << QList<int>{} << QList<int>{0} << 0;
        QTest::newRow("free stored port") << 3 << QList<int>{} << QList<int>{3} << 3;
        QTest::newRow("busy stored port") << 3 << QList<int>{3} << QList<int>{3, 0} << 0;
        // The stored port is tried first, and then the list runs from its beginning without
        // skipping it: 1 fails, 0 fails, 1 fails again, and 2 is free.
        QTest::newRow("busy stored candidate") << 1 << QList<int>{0, 1} << QList<int>{1, 0, 1, 2} << 2;
        QTest::newRow("no port serves") << -1 << QList<int>{0, 1, 2} << QList<int>{0, 1, 2} << -1;
    }

    void portLoop()
    {
        QFETCH(int, stored);
        QFETCH(QList<int>, busy);
        QFETCH(QList<int>, tried);
        QFETCH(int, result);

        writeFile(program(), "#!/bin/sh\n", EXECUTABLE);
        if (stored >= 0)
            writeFile(mAppDir + QStringLiteral("/zhl.ini"),
                      "[ZHL]\nproxyPort=" + QByteArray::number(mPorts.at(stored)) + "\n", OWNER_ONLY);
        // QTcpServer can be neither copied nor moved, hence the pointers. The servers hold their
        // ports until the end of the function, past the install.
        std::vector<std::unique_ptr<QTcpServer>> holders;
        for (int i : busy) {
            holders.push_back(std::make_unique<QTcpServer>());
            QVERIFY(holders.back()->listen(QHostAddress(QHostAddress::LocalHost), mPorts.at(i)));
        }

        ListeningServiceControl control;
        const QString appDir = mAppDir;
        // Reads the file at the moment of each start. A port written only after the start would
        // therefore show up as a wrong entry in startedPorts.
        control.portFor = [appDir](const QString&) { return portOnDisk(appDir); };
        ServiceControl::setInstance(&control);
        ServerSetup setup(serverDir(), options());

        const quint16 expected = result < 0 ? 0 : mPorts.at(result);
        QCOMPARE(setup.installZHLService(QStringLiteral("ZHL")), expected);

        // Each start found its port in zhl.ini already.
        QList<quint16> expectedStarts;
        for (int i : tried)
            expectedStarts << mPorts.at(i);
        QCOMPARE(control.startedPorts, expectedStarts);
        // The last port tried stays in zhl.ini even when it failed: "no port serves" leaves the
        // one at index 2. The next check confirms that the value read through ServerSetup agrees
        // with the disk.
        QCOMPARE(portOnDisk(mAppDir), expectedStarts.last());
        QCOMPARE(ServerSetup::getZhlProxyPort(), expectedStarts.last());

        // Installed as the program itself and kept between attempts; running
        // only on success.
        QVERIFY(ServerSetup::isServiceInstalled(QStringLiteral("ZHL")));
        QCOMPARE(control.executablePath(QStringLiteral("ZHL")), program());
        QCOMPARE(control.arguments(QStringLiteral("ZHL")), QStringList());
        QVERIFY(!control.log(QStringLiteral("ZHL")).contains(QStringLiteral("uninstall")));
        // After a failure the service remains installed but must not be left running.
        QCOMPARE(ServerSetup::isServiceRunning(QStringLiteral("ZHL")), expected != 0);
        checkProxyPrepared(expected);
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("installedBefore");
        QTest::addColumn<QString>("programKind");  // executable, plain, folder, missing
        QTest::addColumn<bool>("iniWritable");
        QTest::addColumn<int>("messageType");
        QTest::addColumn<QString>("message");  // <app>: the application folder; empty: none
        QTest::addColumn<bool>("installedAfter");
        const QString none;
        QTest::newRow("already installed") << "ZHL" << true << "executable" << true << int(QtWarningMsg)
                                           << "Service is already installed!" << true;
        QTest::newRow("program missing") << "ZHL" << false << "missing" << true << int(QtCriticalMsg)
                                         << "'<app>/ZHL'' is not valid file!" << false;
        QTest::newRow("program is a folder") << "ZHL" << false << "folder" << true << int(QtCriticalMsg)
                                             << "'<app>/ZHL'' is not valid file!" << false;
        QTest::newRow("program not executable") << "ZHL" << false << "plain" << true << int(QtCriticalMsg)
                                                << "'<app>/ZHL'' is not executable file!" << false;
        // The leading dash in the name makes the service control refuse it. The program itself is
        // valid here, so the refusal comes from the install step and not from the checks of the
        // file.
        QTest::newRow("install refused") << "-ZHL" << false << "executable" << true << int(QtWarningMsg) << none
                                         << false;
        // No start on a port the service could not have read.
        QTest::newRow("zhl.ini not writable") << "ZHL" << false << "executable" << false << int(QtWarningMsg)
                                              << "Cannot write <app>/zhl.ini" << true;
    }

    void refusals()
    {
        QFETCH(QString, name);
        QFETCH(bool, installedBefore);
        QFETCH(QString, programKind);
        QFETCH(bool, iniWritable);
        QFETCH(int, messageType);
        QFETCH(QString, message);

        if (programKind == QLatin1String("folder"))
            QVERIFY(QDir().mkpath(program()));
        else if (programKind != QLatin1String("missing"))
            writeFile(program(), "#!/bin/sh\n", programKind == QLatin1String("plain") ? OWNER_ONLY : EXECUTABLE);
        const QString iniPath = mAppDir + QStringLiteral("/zhl.ini");
        // The comment at the end would be lost or moved if a refused install rewrote the file, and
        // the comparison below would show it.
        const QByteArray ini = iniWritable ? "[ZHL]\nproxyPort=" + QByteArray::number(mPorts.at(0)) + "\n\n; kept\n"
                                           : QByteArray();
        // To make zhl.ini unwritable, a folder takes its place. That works for a privileged user
        // too, for whom file permissions would not help.
        if (iniWritable)
            writeFile(iniPath, ini, OWNER_ONLY);
        else
            QVERIFY(QDir().mkpath(iniPath));

        ListeningServiceControl control;
        control.portFor = [](const QString&) { return quint16(0); };
        if (installedBefore) {
            ScriptedServiceControl::Service existing;
            // Differs from program(), so an install that overwrote the existing service would be
            // noticed below.
            existing.path = QStringLiteral("/opt/other/ZHL");
            control.setService(name, existing);
        }
        ServiceControl::setInstance(&control);
        ServerSetup setup(serverDir(), options());

        message.replace(QLatin1String("<app>"), mAppDir);
        // Has to be announced before the install. Qt Test compares the whole text, and the test
        // fails if the message does not come, so this is a check as well as a filter.
        if (!message.isEmpty())
            QTest::ignoreMessage(QtMsgType(messageType), message.toUtf8().constData());
        QCOMPARE(setup.installZHLService(name), quint16(0));

        QVERIFY(control.startedPorts.isEmpty());
        QCOMPARE(readFile(iniPath), ini);
        QTEST(control.isInstalled(name), "installedAfter");
        QVERIFY(!control.isRunning(name));
        if (installedBefore)
            QCOMPARE(control.executablePath(name), QStringLiteral("/opt/other/ZHL"));
        checkProxyPrepared(0);
    }

    // The stand-in as the program, installed and started by the supervisor;
    // the first candidate is held by another program, listening or only bound.
    void supervised_data()
    {
        QTest::addColumn<bool>("listening");
        QTest::newRow("first candidate listened on") << true;
        QTest::newRow("first candidate bound") << false;
    }

    void supervised()
    {
        QFETCH(bool, listening);
        QVERIFY(QFile::copy(QStringLiteral(SUITE_STANDIN), program()));
        QVERIFY(QFile::setPermissions(program(), EXECUTABLE));

        QTcpServer listener;
        // In the listening row the first candidate must stay free for listener, so bound is given
        // 0 instead.
        BoundPort bound(listening ? 0 : mPorts.at(0));
        if (listening)
            QVERIFY(listener.listen(QHostAddress(QHostAddress::LocalHost), mPorts.at(0)));
        else
            QVERIFY(bound.isBound());

        SupervisorServiceControl control(serverDir() + QStringLiteral("/services"));
        control.stopLimitMs = 5000;
        ServiceBackendScope backend(&control, {QStringLiteral("ZHL")});
        ServerSetup::Options o = options();
        // A real process has to start, read zhl.ini and open its port within this limit, for which
        // the 300 ms of options() would be tight.
        o.serviceStartLimitMs = 20000;
        ServerSetup setup(serverDir(), o);

        const quint16 port = mPorts.at(1);
        QCOMPARE(setup.installZHLService(QStringLiteral("ZHL")), port);
        QCOMPARE(portOnDisk(mAppDir), port);
        QVERIFY(control.isRunning(QStringLiteral("ZHL")));
        QCOMPARE(control.executablePath(QStringLiteral("ZHL")), program());
        // The body names the port, which shows that the installed program answers there and that
        // it read the port from zhl.ini.
        QCOMPARE(httpGet(port), "suite-standin " + QByteArray::number(port) + "\n");
        checkProxyPrepared(port);

        QVERIFY(control.uninstall(QStringLiteral("ZHL")));
        QVERIFY(!control.isRunning(QStringLiteral("ZHL")));
        // The process itself must be gone, not just its entry: an empty reply means that nothing
        // answers on the port any more.
        QVERIFY(httpGet(port).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestServerSetupZhl)
#include "tst_serversetupzhl.moc"
