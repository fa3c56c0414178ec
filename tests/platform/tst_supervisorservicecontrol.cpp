// The project's own service supervisor with real child processes: the suite's
// stand-in, started detached from a registry in a temporary folder, serving on
// a free loopback port.
#include "FreePorts.h"
#include "SupervisorServiceControl.h"
#include "TestFiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <memory>

#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

using namespace TestFiles;

namespace {

// Makes one blocking attempt of at most a second. The socket is local, so a connection that came
// up is closed again on return; a refused one gives false.
bool accepts(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
    return socket.waitForConnected(1000);
}

// The defaults stand for "no process": pid 0 fails the checks for pid > 0, and -1 is what the
// tests below expect from processStartTime() for a process that has ended.
struct PidEntry {
    qint64 pid = 0;
    qint64 startTime = -1;
};

// Wants exactly two words, the pid and its start time. simplified() removes the line end first, so
// "123 4567\n" gives {123, 4567}. A file that is absent or has another number of words gives the
// default entry, which is why callers check pid > 0.
PidEntry readPidFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QList<QByteArray> words = f.readAll().simplified().split(' ');
    if (words.size() != 2)
        return {};
    return {words.at(0).toLongLong(), words.at(1).toLongLong()};
}

// Now on the clock of the start times in /proc/<pid>/stat: clock ticks
// since boot (the time asleep counted).
qint64 bootTicks()
{
    timespec now{};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    // With 100 ticks a second one tick is 10000000 ns, so 5 s and 250000000 ns become 500 + 25 =
    // 525. The division drops a tick that has only begun.
    const qint64 hz = ::sysconf(_SC_CLK_TCK);
    return qint64(now.tv_sec) * hz + qint64(now.tv_nsec) / (1000000000 / hz);
}

// Kills what a test started, also when it fails half-way.
struct KillGuard {
    QList<PidEntry> processes;
    ~KillGuard()
    {
        for (const PidEntry& p : processes)
            if (p.pid > 0 && SupervisorServiceControl::processStartTime(p.pid) == p.startTime)
                ::kill(pid_t(p.pid), SIGKILL);
    }
};

} // namespace

class TestSupervisorServiceControl : public QObject
{
    Q_OBJECT
private slots:
    // QtTest runs init() and cleanup() around each data row, so no row sees the registry of the
    // one before.
    void init();
    void cleanup();
    void lifecycle_data();
    void lifecycle();
    void serviceThatCannotServe_data();
    void serviceThatCannotServe();
    void replacedProcessIsNotTheService_data();
    void replacedProcessIsNotTheService();
    void zombieIsNotRunning();
    void refusedNames_data();
    void refusedNames();

private:
    // Only puts the path together and creates nothing; refusedNames() relies on that when it
    // checks that the folder does not exist.
    QString registry() const { return mDir->filePath(QStringLiteral("server/services")); }
    // Owns the temporary folder; destroying the object deletes the folder with its contents.
    std::unique_ptr<QTemporaryDir> mDir;
};

void TestSupervisorServiceControl::init()
{
    mDir = std::make_unique<QTemporaryDir>();
    QVERIFY(mDir->isValid());
}

void TestSupervisorServiceControl::cleanup()
{
    mDir.reset();
}

void TestSupervisorServiceControl::lifecycle_data()
{
    QTest::addColumn<bool>("ignoreTerm");
    QTest::addColumn<int>("stopLimitMs");
    QTest::addColumn<bool>("stopByUninstall");
    // The limit of 60000 ms is far above what an orderly end takes, so staying below it shows that
    // the signal worked. The 300 ms of the next row keep the forced case short and also appear in
    // the warning text that lifecycle() expects.
    QTest::newRow("ends on SIGTERM") << false << 60000 << false;
    QTest::newRow("killed after the stop limit") << true << 300 << false;
    QTest::newRow("uninstall stops it") << false << 60000 << true;
}

void TestSupervisorServiceControl::lifecycle()
{
    QFETCH(bool, ignoreTerm);
    QFETCH(int, stopLimitMs);
    QFETCH(bool, stopByUninstall);
    KillGuard guard;
    // value(0) gives 0 for an empty list, so one check covers the case that no port was found.
    const quint16 port = freeLocalPorts(1).value(0);
    QVERIFY(port != 0);
    // The blank in the folder name shows whether the path survives registration and start as one
    // piece.
    const QString work = mDir->filePath(QStringLiteral("work dir"));
    QVERIFY(QDir().mkpath(work));

    SupervisorServiceControl control(registry());
    control.stopLimitMs = stopLimitMs;
    QStringList args{QStringLiteral("--port"), QString::number(port)};
    if (ignoreTerm)
        args << QStringLiteral("--ignore-term");
    QVERIFY(!control.isInstalled(QStringLiteral("ZHL")));
    QVERIFY(control.install(QStringLiteral("ZHL"), QStringLiteral(SUITE_STANDIN), args, work));
    QVERIFY(control.isInstalled(QStringLiteral("ZHL")));
    QCOMPARE(control.executablePath(QStringLiteral("ZHL")), QStringLiteral(SUITE_STANDIN));
    QCOMPARE(control.startType(QStringLiteral("ZHL")), ServiceControl::Manual);
    QVERIFY(!control.isRunning(QStringLiteral("ZHL")));

    // The expected warning has to be announced before the call, and the test fails if it does not
    // come. The second install names another program, so the path read afterwards shows that the
    // first entry was left alone.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("already installed")));
    QVERIFY(!control.install(QStringLiteral("ZHL"), QStringLiteral("/bin/true"), {}, QString()));
    QCOMPARE(control.executablePath(QStringLiteral("ZHL")), QStringLiteral(SUITE_STANDIN));

    QVERIFY(control.start(QStringLiteral("ZHL")));
    // Read as soon as start() returns, so the pid file must be complete by then. The guard gets
    // the entry before the first check that could leave the test.
    const PidEntry service = readPidFile(control.pidFile(QStringLiteral("ZHL")));
    guard.processes << service;
    QVERIFY(service.pid > 0);
    // start() returning true says only that the process runs; the port opens later and is polled
    // for.
    QTRY_VERIFY_WITH_TIMEOUT(accepts(port), 20000);
    QVERIFY(control.isRunning(QStringLiteral("ZHL")));
    qint64 session = 0;
    // The start time in the pid file has to equal the one the system reports, since the pair
    // identifies the process. A session id equal to the pid means that the service leads a session
    // of its own and is detached from that of the test.
    QCOMPARE(SupervisorServiceControl::processStartTime(service.pid, &session), service.startTime);
    QCOMPARE(session, service.pid);
    // The link in /proc shows the folder the process really runs in, not the one that was
    // registered.
    QCOMPARE(QFile::symLinkTarget(QStringLiteral("/proc/%1/cwd").arg(service.pid)), work);

    // A second start finds it running and starts nothing.
    QVERIFY(control.start(QStringLiteral("ZHL")));
    QCOMPARE(readPidFile(control.pidFile(QStringLiteral("ZHL"))).pid, service.pid);

    QElapsedTimer timer;
    timer.start();
    // The pattern repeats the 300 of the data row; change both together.
    if (ignoreTerm)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("did not stop within 300 ms")));
    if (stopByUninstall) {
        QVERIFY(control.uninstall(QStringLiteral("ZHL")));
    } else {
        QVERIFY(control.stop(QStringLiteral("ZHL")));
        QVERIFY(!control.isRunning(QStringLiteral("ZHL")));
        QVERIFY(control.isInstalled(QStringLiteral("ZHL")));
    }
    const qint64 took = timer.elapsed();
    // -1 means that no live process has this pid any more, so stop() and uninstall() must wait for
    // the end and not merely send the signal.
    QCOMPARE(SupervisorServiceControl::processStartTime(service.pid), qint64(-1));
    QVERIFY(!accepts(port));
    // With SIGTERM ignored, the time taken must reach the limit, which shows that the process was
    // given its full 300 ms before it was killed.
    if (ignoreTerm)
        QVERIFY(took >= stopLimitMs);
    else
        QVERIFY2(took < stopLimitMs, "the service did not end on SIGTERM");

    if (!stopByUninstall)
        QVERIFY(control.uninstall(QStringLiteral("ZHL")));
    QVERIFY(!control.isInstalled(QStringLiteral("ZHL")));
    // No plain file may stay behind in the registry once the service is uninstalled.
    QCOMPARE(QDir(registry()).entryList(QDir::Files), QStringList());
}

void TestSupervisorServiceControl::serviceThatCannotServe_data()
{
    QTest::addColumn<bool>("missingProgram");
    QTest::newRow("port taken") << false;
    QTest::newRow("program missing") << true;
}

void TestSupervisorServiceControl::serviceThatCannotServe()
{
    QFETCH(bool, missingProgram);
    KillGuard guard;
    QTcpServer holder;
    QVERIFY(holder.listen(QHostAddress(QHostAddress::LocalHost), 0));
    SupervisorServiceControl control(registry());
    const QString program = missingProgram ? mDir->filePath(QStringLiteral("no such program")) : QStringLiteral(SUITE_STANDIN);
    QVERIFY(control.install(QStringLiteral("web"), program,
                            {QStringLiteral("--port"), QString::number(holder.serverPort())}, mDir->path()));
    // The two failures show at different moments. A program that does not exist makes start()
    // itself fail, while a taken port is noticed by the child after start() has returned true, so
    // the reason is looked for in its log.
    if (missingProgram) {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("could not start")));
        QVERIFY(!control.start(QStringLiteral("web")));
    } else {
        QVERIFY(control.start(QStringLiteral("web")));
        guard.processes << readPidFile(control.pidFile(QStringLiteral("web")));
        const QString log = control.logFile(QStringLiteral("web"));
        QTRY_VERIFY_WITH_TIMEOUT(QString::fromLocal8Bit(readFile(log)).contains(QStringLiteral("cannot listen on port")),
                                 20000);
    }
    // Polled because the child needs a moment to end after it has written its message.
    QTRY_VERIFY_WITH_TIMEOUT(!control.isRunning(QStringLiteral("web")), 20000);
    QVERIFY(control.uninstall(QStringLiteral("web")));
}

void TestSupervisorServiceControl::replacedProcessIsNotTheService_data()
{
    // Each row spoils one half of the pair in the pid file: a live pid with a start time that is
    // not its own, or the right pid with a start time one tick too late.
    QTest::addColumn<bool>("otherPid");
    QTest::newRow("pid of another live process") << true;
    QTest::newRow("same pid, other start time") << false;
}

void TestSupervisorServiceControl::replacedProcessIsNotTheService()
{
    QFETCH(bool, otherPid);
    KillGuard guard;
    const QList<quint16> ports = freeLocalPorts(2);
    QVERIFY(!ports.isEmpty());
    const quint16 port = ports.at(0);
    const quint16 otherPort = ports.at(1);
    QVERIFY(port != 0 && otherPort != 0 && port != otherPort);
    SupervisorServiceControl control(registry());
    QVERIFY(control.install(QStringLiteral("db"), QStringLiteral(SUITE_STANDIN),
                            {QStringLiteral("--port"), QString::number(port)}, mDir->path()));
    QVERIFY(control.start(QStringLiteral("db")));
    const PidEntry service = readPidFile(control.pidFile(QStringLiteral("db")));
    guard.processes << service;
    QTRY_VERIFY_WITH_TIMEOUT(accepts(port), 20000);

    // The other process starts in a later clock tick than the service, so
    // that its start time differs even on a machine that starts both within
    // one tick.
    QTRY_VERIFY_WITH_TIMEOUT(bootTicks() > service.startTime, 5000);
    // Runs the same program as the service, so the two differ in pid and start time but not in
    // name. If a check fails early, the QProcess destructor ends it.
    QProcess other;
    other.start(QStringLiteral(SUITE_STANDIN), {QStringLiteral("--port"), QString::number(otherPort)});
    QVERIFY(other.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(accepts(otherPort), 20000);
    const PidEntry otherEntry{other.processId(), SupervisorServiceControl::processStartTime(other.processId())};
    QVERIFY2(otherEntry.startTime > service.startTime,
             qPrintable(QStringLiteral("%1 %2").arg(otherEntry.startTime).arg(service.startTime)));

    // With the service at pid 500, tick 9000 and the other process at pid 520, tick 9010, the rows
    // write "520 9000" and "500 9001". Neither pair belongs to a process that exists.
    const QByteArray replaced = otherPid
            ? QByteArray::number(otherEntry.pid) + ' ' + QByteArray::number(service.startTime) + '\n'
            : QByteArray::number(service.pid) + ' ' + QByteArray::number(service.startTime + 1) + '\n';
    QFile pidFile(control.pidFile(QStringLiteral("db")));
    QVERIFY(pidFile.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(pidFile.write(replaced), qint64(replaced.size()));
    pidFile.close();

    QVERIFY(!control.isRunning(QStringLiteral("db")));
    // Stopping signals nothing that is not the service.
    QVERIFY(control.stop(QStringLiteral("db")));
    QVERIFY(control.uninstall(QStringLiteral("db")));
    // Both ports still answer after stop and uninstall. The unchanged start times below add that
    // these are the same two processes and not restarted ones.
    QVERIFY(accepts(otherPort));
    QVERIFY(accepts(port));
    QCOMPARE(SupervisorServiceControl::processStartTime(otherEntry.pid), otherEntry.startTime);
    QCOMPARE(SupervisorServiceControl::processStartTime(service.pid), service.startTime);
    // The other process is ended here; the service itself is left to the guard, because the
    // registry no longer knows it.
    other.kill();
    QVERIFY(other.waitForFinished());
}

void TestSupervisorServiceControl::zombieIsNotRunning()
{
    SupervisorServiceControl control(registry());
    // The service is installed but not started, so the pid file further down is written by the
    // test alone.
    QVERIFY(control.install(QStringLiteral("db"), QStringLiteral(SUITE_STANDIN), {}, mDir->path()));
    // The child leaves through _exit(), which runs no exit handlers and flushes no buffers copied
    // from the test process.
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    QVERIFY(child > 0);
    // Not waited for, the ended child stays as a zombie with its start time.
    const QString stat = QStringLiteral("/proc/%1/stat").arg(child);
    // The program name stands in parentheses and may itself contain blanks or a parenthesis, so
    // the text is taken after the last ")". It begins with the state, here Z.
    QTRY_VERIFY_WITH_TIMEOUT(QString::fromLatin1(readFile(stat)).section(QLatin1Char(')'), -1).startsWith(QLatin1String(" Z ")),
                             20000);
    // Skipping ") " makes the state, field 3 of the line, index 0. The start time is field 22 and
    // therefore index 19.
    const QByteArray startTime = readFile(stat).mid(readFile(stat).lastIndexOf(')') + 2).split(' ').value(19);
    QVERIFY(!startTime.isEmpty());
    QFile pidFile(control.pidFile(QStringLiteral("db")));
    QVERIFY(pidFile.open(QIODevice::WriteOnly));
    pidFile.write(QByteArray::number(child) + ' ' + startTime + '\n');
    pidFile.close();

    QVERIFY(!control.isRunning(QStringLiteral("db")));
    QCOMPARE(SupervisorServiceControl::processStartTime(child), qint64(-1));
    // Collecting the child removes its /proc entry, so this has to come after the checks on the
    // zombie.
    QCOMPARE(::waitpid(child, nullptr, 0), child);
}

void TestSupervisorServiceControl::refusedNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("empty") << QString();
    QTest::newRow("parent folder") << QStringLiteral("../evil");
    QTest::newRow("slash") << QStringLiteral("a/b");
    QTest::newRow("option") << QStringLiteral("-x");
    QTest::newRow("blank") << QStringLiteral("my service");
}

void TestSupervisorServiceControl::refusedNames()
{
    QFETCH(QString, name);
    SupervisorServiceControl control(registry());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Service name refused")));
    QVERIFY(!control.install(name, QStringLiteral(SUITE_STANDIN), {}, mDir->path()));
    QVERIFY(!control.isInstalled(name));
    // A refused name must not even lead to the registry folder being created. The listing below
    // also finds a file put beside it: "../evil" would land under "server", which would then show
    // up.
    QVERIFY(!QFileInfo::exists(registry()));
    QCOMPARE(QDir(mDir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

// Runs on QCoreApplication, so no display is needed. The moc output is included below because the
// Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestSupervisorServiceControl)
#include "tst_supervisorservicecontrol.moc"
