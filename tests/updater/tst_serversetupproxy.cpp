// The TLS proxy of the server suite: its include files, certificate and
// certificate request made with the real openssl, the command lines run for
// nginx (through a recording stand-in), and Debian's nginx driven for real
// from a temporary prefix on free high ports.
#include "FreePorts.h"
#include "Globals.h"
#include "NginxPrefix.h"
#include "ProcessList.h"
#include "ServerSetup.h"
#include "TestFiles.h"
#include "TestWorkDir.h"
#include "Verbosity.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QLocale>
#include <QProcess>
#include <QScopeGuard>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <sys/stat.h>

using namespace TestFiles;

namespace {
// Feeds isNginxRunning() a chosen process table. The tests install the address of a local object,
// which cleanup() withdraws again.
class FakeProcesses : public ProcessList
{
public:
    // The parameter hides the member of the same name, hence the this-> below. The caller's list
    // is replaced, not added to, and true reports a listing that worked.
    bool list(QList<Entry>* entries) override
    {
        *entries = this->entries;
        return true;
    }
    QList<Entry> entries;
};

// Collects the messages of the code under test.
class MessageLog
{
public:
    // Captures from here until the object goes out of scope. Lines of an earlier log are dropped
    // now, so two logs alive at once would share, and lose, their lines.
    MessageLog()
    {
        lines().clear();
        mPrevious = qInstallMessageHandler(&MessageLog::handle);
    }
    ~MessageLog() { qInstallMessageHandler(mPrevious); }
    // The handler has no object to write to, so the lines live in a static list. Keeping it inside
    // the function creates it on first use.
    static QStringList& lines()
    {
        static QStringList all;
        return all;
    }

private:
    // The message type is dropped, and nothing is passed on to the previous handler, so captured
    // messages do not reach the test's output.
    static void handle(QtMsgType, const QMessageLogContext&, const QString& text) { lines() << text; }
    QtMessageHandler mPrevious = nullptr;
};

bool accepts(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
    return socket.waitForConnected(1000);
}

struct Run {
    // Stays -1 when the program did not start, crashed or ran past its time, so a comparison with
    // 0 fails in those cases too.
    int exitCode = -1;
    QByteArray out;
};

Run run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    // openssl spreads its text over both output streams; merged, a check finds it whichever stream
    // it was written to.
    process.setProcessChannelMode(QProcess::MergedChannels);
    // With nothing to read, a program that asks a question cannot hold up the test.
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, arguments);
    Run r;
    if (process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit)
        r.exitCode = process.exitCode();
    else
        process.kill();
    // After a kill this collects the process before its output is read. When it has already
    // finished, the call returns at once.
    process.waitForFinished(5000);
    r.out = process.readAll();
    return r;
}

// The mask keeps the permission bits with setuid, setgid and sticky, and drops the file type: a
// regular file's 0100600 becomes 0600. A path that cannot be examined gives -1, which equals no
// mode.
int modeOf(const QString& path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// A program that appends its working folder and arguments to a record file
// (one item a line, "--" after each call) and exits with the given code.
bool writeRecorder(const QString& path, const QString& record, const QByteArray& tail = "exit 0\n")
{
    // The braces put a whole call through one append, and the tail runs after it, so a call that
    // then fails or sleeps is recorded as well. pwd -P prints the folder with symbolic links
    // resolved.
    const QByteArray script = "#!/bin/sh\n{ echo \"cwd $(pwd -P)\"; for a in \"$@\"; do echo \"arg $a\"; done; "
                              "echo --; } >> '"
                              + QFile::encodeName(record) + "'\n" + tail;
    return writeFile(path, script, EXECUTABLE);
}

// Skipping empty parts drops the piece after the last line break and turns an empty record into an
// empty list, which is what rows without a call expect.
QStringList recorded(const QString& record)
{
    return QString::fromLocal8Bit(readFile(record)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Builds the lines writeRecorder's script leaves for one call: call("/w", {"-s", "quit"}) gives
// "cwd /w", "arg -s", "arg quit", "--". Several calls are expected by joining such lists.
QStringList call(const QString& cwd, const QStringList& arguments)
{
    QStringList lines{QStringLiteral("cwd ") + cwd};
    for (const QString& a : arguments)
        lines << QStringLiteral("arg ") + a;
    return lines << QStringLiteral("--");
}

// Fetches "/" over TLS, trusting only the given self-signed certificate.
QByteArray httpsGet(quint16 port, const QSslCertificate& certificate)
{
    QSslSocket socket;
    socket.setPeerVerifyMode(QSslSocket::VerifyPeer);
    // Must be set before connecting, as the handshake would otherwise end on these errors. Both
    // are tied to the given certificate, so another self-signed one is still rejected. The name
    // mismatch arises because the certificate does not name 127.0.0.1.
    socket.ignoreSslErrors({QSslError(QSslError::SelfSignedCertificate, certificate),
                            QSslError(QSslError::HostNameMismatch, certificate)});
    socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
    // The failure is returned as text instead of ending the test, so a polling comparison simply
    // tries again and its last message tells the reason.
    if (!socket.waitForEncrypted(5000))
        return "no TLS: " + socket.errorString().toUtf8();
    // With HTTP/1.0 and no keep-alive the server closes the connection after its answer, and that
    // close is what ends the loop below before its five seconds are up.
    socket.write("GET / HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n");
    QByteArray reply;
    QElapsedTimer timer;
    timer.start();
    while (socket.state() == QAbstractSocket::ConnectedState && timer.elapsed() < 5000) {
        socket.waitForReadyRead(500);
        reply += socket.readAll();
    }
    // Picks up bytes that arrived together with the close, after the loop's last read.
    reply += socket.readAll();
    return reply.mid(reply.indexOf("\r\n\r\n") + 4);
}

// Cuts the value out of a line such as "notBefore=... GMT". openssl pads one-digit days with a
// second blank, which simplified() removes so that "MMM d" fits. Month names are English, hence
// the C locale. A missing key gives an invalid date, which the caller checks.
QDateTime opensslDate(const QByteArray& out, const char* key)
{
    const QRegularExpression re(QStringLiteral("%1=(.*) GMT").arg(QLatin1String(key)));
    QString text = re.match(QString::fromLatin1(out)).captured(1).simplified();
    return QLocale::c().toDateTime(text, QStringLiteral("MMM d HH:mm:ss yyyy"));
}
} // namespace

class TestServerSetupProxy : public QObject
{
    Q_OBJECT

private slots:
    // The tests here count on verbosity 1; processListInLog() changes it and puts it back itself.
    void initTestCase() { Verbosity::apply(1); }

    // These three settings are static and outlive a test. They are reset after each data row, also
    // after a failed check, so that no row works with the previous row's folder, program or
    // vanished process list.
    void cleanup()
    {
        ProcessList::setInstance(nullptr);
        ServerSetup::setApplicationDir(QString());
        ServerSetup::setNginxProgram(QString());
    }

    void includeFiles_data()
    {
        // Selects the setter: "zhl" writes zhl.conf, while "listen" and "ssl" share
        // setNginxListenPort() and differ in its flag. The redirect column matters for "zhl"
        // alone, where 0 means that no redirect line is written.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("port");
        QTest::addColumn<int>("redirect");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QByteArray>("body");

        const QByteArray zhl = "\n# ZHL HTTP server\nset $zhlPort 88;\n\n# For use in http.server.location\n"
                               "set $proxyPassURL \thttp://127.0.0.1:$zhlPort;\n";
        QTest::newRow("plain listen") << "listen" << 8080 << 0 << "listen.conf" << QByteArray("listen 8080;\n");
        QTest::newRow("TLS listen") << "ssl" << 8443 << 0 << "listen_ssl.conf" << QByteArray("listen 8443 ssl;\n");
        QTest::newRow("ZHL without redirect") << "zhl" << 88 << 0 << "zhl.conf" << zhl;
        QTest::newRow("ZHL with redirect")
                << "zhl" << 88 << 443 << "zhl.conf" << QByteArray(zhl + "set $sslRedirectPort \t443;\n");
    }

    void includeFiles()
    {
        QFETCH(QString, kind);
        QFETCH(int, port);
        QFETCH(int, redirect);
        QFETCH(QString, fileName);
        QFETCH(QByteArray, body);

        TestWorkDir work;
        const QString serverDir = work.filePath(QStringLiteral("server dir"));
        const QString file = serverDir + QStringLiteral("/nginx/conf/") + fileName;
        // The old content is longer than the new one, so a write that did not truncate would leave
        // its tail behind and fail the body comparison.
        QVERIFY(writeFile(file, "an older, longer content\nlisten 1;\nlisten 2;\nlisten 3;\n"));
        ServerSetup setup(serverDir);

        // The file's first line holds the time in the short format, which has no seconds. The
        // clock may pass to the next minute during the write, so the time before and the time
        // after are both accepted.
        const QDateTime before = QDateTime::currentDateTime();
        const bool written = kind == QLatin1String("zhl") ? setup.setNginxZhlPort(quint16(port), quint16(redirect))
                                                           : setup.setNginxListenPort(quint16(port), kind == "ssl");
        const QDateTime after = QDateTime::currentDateTime();
        QVERIFY(written);

        const QByteArray content = readFile(file);
        // The first line varies with the clock and is checked apart; the rest must match byte for
        // byte.
        const int firstEnd = content.indexOf('\n');
        const QByteArray dateLine = content.left(firstEnd);
        const QStringList dates{QLocale::system().toString(before, QLocale::ShortFormat),
                                QLocale::system().toString(after, QLocale::ShortFormat)};
        // 34 is the length of the text up to and including the blank after "on", so mid(34) is the
        // bare date.
        QVERIFY2(dateLine.startsWith("# Automatically created by OZR on ")
                         && dates.contains(QString::fromLocal8Bit(dateLine.mid(34))),
                 dateLine.constData());
        QCOMPARE(content.mid(firstEnd + 1), body);
        // Reads the port back through the suite's own reader, which ties the written format to the
        // parsed one.
        if (kind != QLatin1String("zhl"))
            QCOMPARE(int(setup.getNginxListenPort(kind == "ssl")), port);
    }

    void includeWriteFailures_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("listen") << "listen";
        QTest::newRow("TLS listen") << "ssl";
        QTest::newRow("ZHL") << "zhl";
    }

    void includeWriteFailures()
    {
        QFETCH(QString, kind);
        TestWorkDir work;
        const QString serverDir = work.filePath(QStringLiteral("server"));
        ServerSetup setup(serverDir);
        // The same write is tried in two situations, so the call is kept in one place.
        auto write = [&]() {
            return kind == QLatin1String("zhl") ? setup.setNginxZhlPort(88, 443) : setup.setNginxListenPort(443, kind == "ssl");
        };

        // No configuration folder: false, and nothing is created on the way.
        QVERIFY(QDir().mkpath(serverDir));
        QVERIFY(!write());
        QVERIFY(!QFileInfo::exists(serverDir + QStringLiteral("/nginx")));

        // The include's name taken by a folder: false, the folder stays.
        const QString name = kind == QLatin1String("zhl") ? QStringLiteral("zhl.conf")
                             : kind == QLatin1String("ssl") ? QStringLiteral("listen_ssl.conf")
                                                            : QStringLiteral("listen.conf");
        const QString target = serverDir + QStringLiteral("/nginx/conf/") + name;
        // The folder is given a child so that it cannot be removed or replaced like an empty one.
        // Making it also creates nginx/conf, so this second failure comes from the taken name and
        // not from a missing folder.
        QVERIFY(QDir().mkpath(target + QStringLiteral("/kept")));
        QVERIFY(!write());
        QVERIFY(QFileInfo(target + QStringLiteral("/kept")).isDir());
    }

    void readers_data()
    {
        QTest::addColumn<QByteArray>("content");  // "<none>": no configuration folder
        QTest::addColumn<bool>("ssl");
        QTest::addColumn<int>("port");

        // nginx would accept both lines, but the reader reports one port: the later line replaces
        // the earlier.
        QTest::newRow("last line wins") << QByteArray("listen 80;\nlisten 8080;\n") << false << 8080;
        QTest::newRow("address and port") << QByteArray("listen 127.0.0.1:443 ssl;\n") << true << 443;
        // The address itself contains colons, so the port is what follows the last one.
        QTest::newRow("IPv6 address") << QByteArray("listen [::]:8443 ssl;\n") << true << 8443;
        QTest::newRow("commented line") << QByteArray("listen 81;\n# listen 82;\n") << false << 81;
        QTest::newRow("indented comment") << QByteArray("listen 81;\n \t #listen 82;\n") << false << 81;
        QTest::newRow("tab after the word") << QByteArray("listen\t83;\n") << false << 83;
        QTest::newRow("CR LF") << QByteArray("# Automatically created by OZR on 1.2.26 8:00\r\nlisten 8443 ssl;\r\n")
                               << true << 8443;
        // A listen word without a value is passed over and 81 stands, while in the next row a
        // value that is no number replaces 81 with 0.
        QTest::newRow("only the word") << QByteArray("listen 81;\nlisten\n") << false << 81;
        QTest::newRow("not a number") << QByteArray("listen 81;\nlisten http;\n") << false << 0;
        // 70000 does not fit in 16 bits; cut down to them it would turn into 4464, so 0 is
        // expected instead.
        QTest::newRow("beyond 16 bits") << QByteArray("listen 70000;\n") << false << 0;
        QTest::newRow("no listen line") << QByteArray("# nothing here\n") << false << 0;
        QTest::newRow("empty file") << QByteArray() << true << 0;
        QTest::newRow("missing folder") << QByteArray("<none>") << true << 0;
    }

    void readers()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, ssl);
        TestWorkDir work;
        const QString serverDir = work.filePath(QStringLiteral("server"));
        QVERIFY(QDir().mkpath(serverDir));
        // Without the marker both include files are written, each in its own role; with it the
        // server folder stays empty.
        if (content != "<none>") {
            QVERIFY(writeFile(serverDir + (ssl ? QStringLiteral("/nginx/conf/listen_ssl.conf")
                                               : QStringLiteral("/nginx/conf/listen.conf")),
                              content));
            // The other kind's file never answers for this one.
            QVERIFY(writeFile(serverDir + (ssl ? QStringLiteral("/nginx/conf/listen.conf")
                                               : QStringLiteral("/nginx/conf/listen_ssl.conf")),
                              "listen 9999;\n"));
        }
        ServerSetup setup(serverDir);
        // QTEST fetches the expected value from the named column itself, so "port" has no QFETCH
        // above.
        QTEST(int(setup.getNginxListenPort(ssl)), "port");
    }

    void isNginxRunning_data()
    {
        QTest::addColumn<QByteArray>("pidFile");  // empty: none
        // A value above 0 asks about that very process; 0 asks about the process named in the
        // suite's pid file.
        QTest::addColumn<qint64>("pid");
        QTest::addColumn<bool>("running");

        QTest::newRow("another process") << QByteArray() << qint64(12) << false;
        QTest::newRow("the nginx") << QByteArray() << qint64(1234) << true;
        // 123 is the beginning of 1234, so searching the process list as text would find it. The
        // ids must be compared as whole numbers.
        QTest::newRow("part of the nginx pid") << QByteArray() << qint64(123) << false;
        QTest::newRow("no such process") << QByteArray() << qint64(99999) << false;
        QTest::newRow("suite's nginx") << QByteArray("1234\n") << qint64(0) << true;
        // Process 12 is alive but is bash: a pid file counts only when the process it names is an
        // nginx.
        QTest::newRow("pid file names no nginx") << QByteArray("12\n") << qint64(0) << false;
        QTest::newRow("stale pid file") << QByteArray("4321\n") << qint64(0) << false;
        QTest::newRow("garbled pid file") << QByteArray("nginx\n") << qint64(0) << false;
        // An nginx with id 1234 is running, yet without a pid file it is not the suite's, so the
        // answer is false.
        QTest::newRow("another nginx, no pid file") << QByteArray() << qint64(0) << false;
    }

    void isNginxRunning()
    {
        QFETCH(QByteArray, pidFile);
        QFETCH(qint64, pid);
        TestWorkDir work;
        // The pid file is looked for in server/nginx/logs below this folder, so the new work
        // folder decides which pid file exists.
        ServerSetup::setApplicationDir(work.path());
        if (!pidFile.isEmpty())
            QVERIFY(writeFile(work.filePath(QStringLiteral("server/nginx/logs/nginx.pid")), pidFile));
        FakeProcesses processes;
        processes.entries = {{12, QStringLiteral("bash"), QStringLiteral("/usr/bin/bash")},
                             {1234, QStringLiteral("nginx"), QStringLiteral("/usr/sbin/nginx")}};
        ProcessList::setInstance(&processes);
        QTEST(ServerSetup::isNginxRunning(pid), "running");
    }

    void processListInLog_data()
    {
        QTest::addColumn<unsigned>("level");
        QTest::addColumn<bool>("logged");
        QTest::newRow("verbosity 1") << 1u << false;
        QTest::newRow("verbosity 2") << 2u << true;
    }

    void processListInLog()
    {
        QFETCH(unsigned, level);
        QFETCH(bool, logged);
        // Process 1234 counts as running at both levels; what differs between the rows is whether
        // the process list is written to the log.
        FakeProcesses processes;
        processes.entries = {{1234, QStringLiteral("nginx"), QStringLiteral("/usr/sbin/nginx")}};
        ProcessList::setInstance(&processes);
        MessageLog log;
        Verbosity::apply(level);
        const bool running = ServerSetup::isNginxRunning(1234);
        // Put back before the first check, since a failing check returns at once and cleanup()
        // does not touch the verbosity.
        Verbosity::apply(1);
        QVERIFY(running);
        // The expected text is built by dump() from the same entries, so the test does not depend
        // on how the list is laid out.
        const QString line = QStringLiteral("ServerSetup::isNginxRunning() - tasklist:\n") + ProcessList::dump(processes.entries);
        QCOMPARE(log.lines().contains(line), logged);
    }

    void nginxCommands_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<bool>("suiteRunning");
        QTest::addColumn<bool>("executable");
        QTest::addColumn<QStringList>("signalNames");  // one call each, "" for the plain start
        QTest::addColumn<QByteArray>("tail");          // how the recorder ends

        // This recorder leaves the pid file alone, so for the suite the master goes on running
        // whatever signal it was sent.
        const QByteArray done = "exit 0\n";
        // A master that goes a moment after it was told to quit.
        const QByteArray slowQuit = "case \" $* \" in *\" quit \"*) "
                                    "(sleep 0.3; rm -f logs/nginx.pid) >/dev/null 2>&1 </dev/null & ;; esac\nexit 0\n";
        QTest::newRow("fast stop") << "stop fast" << true << true << QStringList{"stop"} << done;
        QTest::newRow("graceful stop") << "stop" << true << true << QStringList{"quit"} << done;
        QTest::newRow("stop, not running") << "stop" << false << true << QStringList{} << done;
        // A start that finds the suite's nginx running sends it a reload instead of starting a
        // second one.
        QTest::newRow("start while running reloads") << "start" << true << true << QStringList{"reload"} << done;
        QTest::newRow("start") << "start" << false << true << QStringList{""} << done;
        QTest::newRow("start, not executable") << "start" << false << false << QStringList{} << done;
        // The script removes the pid file 0.3 seconds after the quit, by a path relative to its
        // working folder. Its background part is cut off from the output streams, so nobody waits
        // for it through them. The start then finds no master and runs plainly, which gives the
        // calls "quit" and "".
        QTest::newRow("restart waits for the master to go")
                << "restart" << true << true << QStringList{"quit", ""} << slowQuit;
        // A master that never goes: after the end limit the start reloads.
        QTest::newRow("restart, master stays") << "restart" << true << true << QStringList{"quit", "reload"} << done;
    }

    void nginxCommands()
    {
        QFETCH(QString, operation);
        QFETCH(bool, suiteRunning);
        QFETCH(bool, executable);
        QFETCH(QStringList, signalNames);
        QFETCH(QByteArray, tail);

        TestWorkDir work;
        // The blank in the name shows whether paths reach nginx as single arguments.
        const QString app = work.filePath(QStringLiteral("app dir"));
        ServerSetup::setApplicationDir(app);
        const QString prefix = app + QStringLiteral("/server/nginx/");
        const QString record = work.filePath(QStringLiteral("calls"));
        // nginxPath() follows the application folder, so that has to be set first for the recorder
        // to land where the suite starts it.
        QVERIFY(writeRecorder(ServerSetup::nginxPath(), record, tail));
        if (!executable)
            QVERIFY(QFile::setPermissions(ServerSetup::nginxPath(), QFile::ReadOwner | QFile::WriteOwner));
        if (suiteRunning)
            QVERIFY(writeFile(prefix + QStringLiteral("logs/nginx.pid"), "1234\n"));
        FakeProcesses processes;
        // This entry stays for the whole row, even after a quit. What makes the suite's nginx
        // count as running or gone is the pid file alone.
        processes.entries = {{1234, QStringLiteral("nginx"), ServerSetup::nginxPath()}};
        ProcessList::setInstance(&processes);

        ServerSetup::Options options;
        // Long enough for the slow master, short for the one that stays.
        options.finishLimitMs = tail == "exit 0\n" ? 300 : 15000;
        options.nginxStartPauseMs = 10;
        ServerSetup setup(work.filePath(QStringLiteral("server")), options);
        if (operation == QLatin1String("stop fast"))
            setup.stopNginxProxy(true);
        else if (operation == QLatin1String("stop"))
            setup.stopNginxProxy(false);
        else if (operation == QLatin1String("start"))
            setup.startNginxProxy();
        else
            setup.restartNginxProxy();

        QStringList expected;
        // The configuration is named relative to the prefix. The error log is given on the command
        // line because nginx opens a log before it has read its configuration, and would otherwise
        // use the path built into it.
        const QStringList base{"-p", prefix, "-c", "conf/nginx.conf", "-e", prefix + "logs/error.log"};
        // An empty name stands for the plain start, which has no -s. The expected working folder
        // is the prefix without its final slash, as pwd prints it.
        for (const QString& s : signalNames)
            expected += call(app + QStringLiteral("/server/nginx"), s.isEmpty() ? base : base + QStringList{"-s", s});
        // The plain start is detached: its record may come after the call.
        QTRY_COMPARE_WITH_TIMEOUT(recorded(record), expected, 10000);
    }

    void opensslCommands_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QByteArray>("tail");  // how the recorder ends
        QTest::addColumn<bool>("result");

        // Pasted into a shell command, the quote would end the argument and touch would run.
        // Passed as one argument, the whole text must come back unchanged in the record.
        const QString hostile = QStringLiteral("/C=SK/O=a\" ; touch PWNED ; echo \"");
        QTest::newRow("certificate") << "certificate" << QString() << QByteArray("exit 0\n") << true;
        QTest::newRow("certificate, exit 1") << "certificate" << QString() << QByteArray("exit 1\n") << false;
        // The exec turns the shell into the sleep, so killing the started process ends the wait
        // itself.
        QTest::newRow("certificate past the limit")
                << "certificate" << QString() << QByteArray("exec sleep 30\n") << false;
        QTest::newRow("request with a subject") << "csr" << hostile << QByteArray("exit 0\n") << true;
        QTest::newRow("request without subject") << "csr" << QString() << QByteArray("exit 0\n") << true;
        QTest::newRow("request, exit 2") << "csr" << "/C=SK" << QByteArray("exit 2\n") << false;
    }

    void opensslCommands()
    {
        QFETCH(QString, operation);
        QFETCH(QString, subject);
        QFETCH(QByteArray, tail);

        TestWorkDir work;
        const QString serverDir = work.filePath(QStringLiteral("server dir"));
        const QString record = work.filePath(QStringLiteral("calls"));
        // An openssl inside the server folder is taken in preference to the one on the search
        // path; certificate() below covers the other case.
        QVERIFY(writeRecorder(serverDir + QStringLiteral("/OpenSSL/openssl"), record, tail));
        ServerSetup::Options options;
        options.opensslLimitMs = 500;
        ServerSetup setup(serverDir, options);
        QCOMPARE(setup.opensslProgram(), serverDir + QStringLiteral("/OpenSSL/openssl"));

        QStringList arguments;
        QElapsedTimer timer;
        timer.start();
        if (operation == QLatin1String("certificate")) {
            QTEST(setup.instalSSLCertificate(), "result");
            // -nodes leaves the key without a passphrase, which nginx would otherwise ask for at
            // its start. -subj answers the questions openssl would put for the names.
            arguments = QStringList{"req",    "-x509",    "-nodes",  "-days", "365", "-sha256", "-subj", "/C=SK/O=ZORVANDEK",
                                    "-newkey", "rsa:2048", "-keyout", serverDir + "/nginx/ssl/cert.key",
                                    "-out",   serverDir + "/nginx/ssl/cert.pem"};
        } else {
            QString csrPath, keyPath;
            QTEST(setup.generateCSR(subject, csrPath, keyPath), "result");
            // Both paths are handed back whatever the run's result, as the row with exit code 2
            // expects them too.
            QCOMPARE(csrPath, serverDir + QStringLiteral("/server.csr"));
            QCOMPARE(keyPath, serverDir + QStringLiteral("/server.key"));
            arguments = QStringList{"req", "-new", "-newkey", "rsa:2048", "-nodes", "-keyout", keyPath, "-out", csrPath};
            // Without a subject the switch is left out altogether, not passed with an empty value.
            if (!subject.isEmpty())
                arguments << "-subj" << subject;
        }
        // Ten seconds lie between the limit of 500 ms and the script's sleep of 30 seconds, so
        // this holds only if the run was cut short.
        QVERIFY2(timer.elapsed() < 10000, "a run past its limit is killed");
        // openssl is expected to run in the work folder, unlike nginx, which runs in its prefix.
        // That is why the checks below look for the file in the work folder and in the server
        // folder.
        QCOMPARE(recorded(record), call(work.path(), arguments));
        QVERIFY(!QFileInfo::exists(work.filePath(QStringLiteral("PWNED"))));
        QVERIFY(!QFileInfo::exists(serverDir + QStringLiteral("/PWNED")));
    }

    void certificate_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("oldKey");  // an earlier, world-readable key file
        QTest::newRow("plain folder") << "server" << false;
        QTest::newRow("folder with a blank, old key") << "my server" << true;
    }

    void certificate()
    {
        QFETCH(QString, folder);
        QFETCH(bool, oldKey);
        TestWorkDir work;
        const QString serverDir = work.filePath(folder);
        const QString key = serverDir + QStringLiteral("/nginx/ssl/cert.key");
        const QString cert = serverDir + QStringLiteral("/nginx/ssl/cert.pem");
        QVERIFY(QDir().mkpath(serverDir + QStringLiteral("/nginx/ssl")));
        // Writing into an existing file keeps its permissions, so a key readable by others would
        // stay so unless the code narrows it. The last check of this test asks for 0600 in both
        // rows.
        if (oldKey)
            QVERIFY(writeFile(key, "old key\n", QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
        ServerSetup setup(serverDir);
        // The server folder has no openssl of its own here, so the bare name is left for the
        // search path to resolve.
        QCOMPARE(setup.opensslProgram(), QStringLiteral("openssl"));
        QVERIFY(setup.instalSSLCertificate());

        const Run x509 = run("openssl", {"x509", "-in", cert, "-noout", "-subject", "-dates"});
        QCOMPARE(x509.exitCode, 0);
        // The blanks around the equals signs are openssl's own name style, which depends on its
        // release.
        QVERIFY2(x509.out.contains("subject=C = SK, O = ZORVANDEK\n"), x509.out.constData());
        const QDateTime notBefore = opensslDate(x509.out, "notBefore");
        const QDateTime notAfter = opensslDate(x509.out, "notAfter");
        QVERIFY2(notBefore.isValid() && notAfter.isValid(), x509.out.constData());
        QCOMPARE(notBefore.daysTo(notAfter), qint64(365));

        // The public half is derived once from the private key and once from the certificate;
        // equal text means the two files belong together. The check for the PEM header keeps two
        // equal error texts from passing.
        const Run keyPublic = run("openssl", {"pkey", "-in", key, "-pubout"});
        const Run certPublic = run("openssl", {"x509", "-in", cert, "-noout", "-pubkey"});
        QCOMPARE(keyPublic.exitCode, 0);
        QVERIFY(keyPublic.out.startsWith("-----BEGIN PUBLIC KEY-----"));
        QCOMPARE(keyPublic.out, certPublic.out);
        QCOMPARE(modeOf(key), 0600);
    }

    void certificateRequest()
    {
        TestWorkDir work;
        const QString serverDir = work.filePath(QStringLiteral("server dir"));
        QVERIFY(QDir().mkpath(serverDir));
        ServerSetup setup(serverDir);
        QString csrPath, keyPath;
        // A slash begins a new field in a subject. The text between "/O=" and "/CN=" has none, so
        // its quotes, semicolons and command belong to one value.
        QVERIFY(setup.generateCSR(QStringLiteral("/C=SK/O=a\" ; touch PWNED ; echo \"/CN=zhl.example"), csrPath, keyPath));

        // -verify checks the request's signature against the key inside it. The RFC2253 style puts
        // a backslash before quotes and semicolons, so the value beginning with a" ; is printed as
        // a\" \; in the check below.
        const Run verify = run("openssl", {"req", "-in", csrPath, "-noout", "-verify", "-subject", "-nameopt", "RFC2253"});
        QCOMPARE(verify.exitCode, 0);
        QVERIFY2(verify.out.contains("verify OK"), verify.out.constData());
        // The whole text became the organisation; nothing of it ran.
        QVERIFY2(verify.out.contains("O=a\\\" \\; touch PWNED \\; echo \\\""), verify.out.constData());
        QVERIFY(verify.out.contains("CN=zhl.example"));
        QVERIFY(!QFileInfo::exists(work.filePath(QStringLiteral("PWNED"))));
        QVERIFY(!QFileInfo::exists(serverDir + QStringLiteral("/PWNED")));

        const Run keyPublic = run("openssl", {"pkey", "-in", keyPath, "-pubout"});
        const Run requestPublic = run("openssl", {"req", "-in", csrPath, "-noout", "-pubkey"});
        QCOMPARE(keyPublic.exitCode, 0);
        // Equal public keys show that the request was made with the key file returned beside it.
        QCOMPARE(keyPublic.out, requestPublic.out);
        QCOMPARE(modeOf(keyPath), 0600);
    }

    void requestWithoutSubjectFailsAtOnce()
    {
        // Without a subject OpenSSL would ask for one; with nothing to read it gives up.
        TestWorkDir work;
        const QString serverDir = work.filePath(QStringLiteral("server"));
        QVERIFY(QDir().mkpath(serverDir));
        ServerSetup::Options options;
        // The limit is twice the 30 seconds allowed below, so passing means that openssl gave up
        // by itself and was not killed.
        options.opensslLimitMs = 60000;
        ServerSetup setup(serverDir, options);
        QString csrPath, keyPath;
        QElapsedTimer timer;
        timer.start();
        QVERIFY(!setup.generateCSR(QString(), csrPath, keyPath));
        QVERIFY2(timer.elapsed() < 30000, "it did not wait for keyboard input");
        QCOMPARE(csrPath, serverDir + QStringLiteral("/server.csr"));
        // A failed request must not leave a file behind at the path that was handed back.
        QVERIFY(!QFileInfo::exists(csrPath));
    }

    // Follows one suite nginx through start, reload, restart and graceful stop, with a helper
    // service behind it and an unrelated nginx beside it. The steps build on each other: later
    // checks compare process ids and ports taken in earlier ones.
    void realProxy()
    {
        QVERIFY2(QFileInfo(NginxPrefix::program()).isExecutable(), "Debian's nginx (nginx-light) is needed");
        TestWorkDir work;
        const QString app = work.filePath(QStringLiteral("app dir"));
        ServerSetup::setApplicationDir(app);
        ServerSetup::setNginxProgram(NginxPrefix::program());
        const QString serverDir = app + QStringLiteral("/server");
        ServerSetup::Options options;
        options.finishLimitMs = 20000;
        ServerSetup setup(serverDir, options);
        // Setting another program to run does not change the path where the suite's own nginx
        // belongs.
        QCOMPARE(ServerSetup::nginxPath(), serverDir + QStringLiteral("/nginx/nginx"));
        QVERIFY(setup.isNginxInstalled());

        // The suite's HTTP service behind the proxy.
        const quint16 servicePort = freeLocalPorts(1).value(0);
        QProcess service;
        service.start(QStringLiteral(SUITE_STANDIN), {QStringLiteral("--port"), QString::number(servicePort)});
        QVERIFY(service.waitForStarted(10000));
        // A failing check returns from the test at once; the guard ends the service then too,
        // before its QProcess is destroyed.
        const auto stopService = qScopeGuard([&service]() {
            service.kill();
            service.waitForFinished(5000);
        });
        // A started process need not be listening yet, so its port is polled.
        QTRY_VERIFY_WITH_TIMEOUT(accepts(servicePort), 10000);
        // The answer carries the service's port, so receiving it over TLS shows that the proxy
        // passed the request to this very service.
        const QByteArray answer = "suite-standin " + QByteArray::number(servicePort) + "\n";

        // Another nginx on this machine, which the suite's operations leave alone.
        NginxPrefix other(work.filePath(QStringLiteral("other")));
        const quint16 otherPort = freeLocalPorts(1).value(0);
        QVERIFY(other.writeConfig("    server { listen 127.0.0.1:" + QByteArray::number(otherPort)
                                  + "; location / { return 200 \"other\\n\"; } }\n"));
        const qint64 otherPid = other.start();
        QVERIFY(otherPid > 0);
        QTRY_VERIFY_WITH_TIMEOUT(accepts(otherPort), 20000);
        QCOMPARE(other.pidFromFile(), otherPid);
        // An nginx is running now, but not from the suite's pid file, so it must not be taken for
        // the suite's.
        QVERIFY(!ServerSetup::isNginxRunning(0));

        // The suite's proxy: its includes, certificate and a configuration using them.
        NginxPrefix suite(serverDir + QStringLiteral("/nginx"));
        const QString ssl = serverDir + QStringLiteral("/nginx/ssl");
        QVERIFY(QDir().mkpath(ssl));
        // The certificate must exist before the start, because nginx refuses a configuration whose
        // certificate files are missing.
        QVERIFY(setup.instalSSLCertificate());
        const QList<QSslCertificate> certificates = QSslCertificate::fromPath(ssl + QStringLiteral("/cert.pem"));
        QCOMPARE(certificates.size(), 1);
        const quint16 tlsPort = freeLocalPorts(1).value(0);
        // The two includes are given by bare name and found beside the configuration. The
        // certificate paths contain the blank of "app dir" and have to be quoted. zhl.conf sets
        // the variable that proxy_pass then uses.
        QVERIFY(suite.writeConfig("    server {\n"
                                  "        include listen_ssl.conf;\n"
                                  "        ssl_certificate " + NginxPrefix::quoted(ssl + "/cert.pem") + ";\n"
                                  "        ssl_certificate_key " + NginxPrefix::quoted(ssl + "/cert.key") + ";\n"
                                  "        include zhl.conf;\n"
                                  "        location / { proxy_pass $proxyPassURL; }\n"
                                  "    }\n"));
        // nginx reads the includes when it starts, so they may be written after the configuration
        // that names them, but before startNginxProxy().
        QVERIFY(setup.setNginxListenPort(tlsPort, true));
        QVERIFY(setup.setNginxZhlPort(servicePort, 0));

        qint64 master = 0;
        {
            MessageLog log;
            setup.startNginxProxy();
            // The start is detached and the pid file appears some time later. The assignment
            // stands inside the condition so that each attempt reads the file again.
            QTRY_VERIFY2_WITH_TIMEOUT((master = suite.pidFromFile()) > 0, suite.errorLog().constData(), 20000);
            suite.track(master);
            // The detached start gave the master's pid.
            QVERIFY2(log.lines().contains(QStringLiteral("ServerSetup: nginx SSL proxy was started (PID: %1)").arg(master)),
                     qPrintable(log.lines().join(QLatin1Char('\n'))));
        }
        QVERIFY(ServerSetup::isNginxRunning(0));
        // Early attempts may give an error text or nothing; they just compare unequal and are
        // repeated.
        QTRY_COMPARE_WITH_TIMEOUT(httpsGet(tlsPort, certificates.first()), answer, 20000);

        // A new TLS port: the start reloads the running master.
        const quint16 newTlsPort = freeLocalPorts(1).value(0);
        // Only the include changes here; the running master learns of the new port through the
        // reload that the start sends.
        QVERIFY(setup.setNginxListenPort(newTlsPort, true));
        setup.startNginxProxy();
        QTRY_COMPARE_WITH_TIMEOUT(httpsGet(newTlsPort, certificates.first()), answer, 20000);
        // The same process id as before tells a reload from a stop and a new start.
        QCOMPARE(suite.pidFromFile(), master);
        QVERIFY(NginxPrefix::isAlive(master));

        // A restart gives a fresh master once the old one has gone.
        qint64 freshMaster = 0;
        {
            MessageLog log;
            setup.restartNginxProxy();
            QTRY_VERIFY2_WITH_TIMEOUT((freshMaster = suite.pidFromFile()) > 0, suite.errorLog().constData(), 20000);
            suite.track(freshMaster);
            // A start that had not waited for the old master would have found its pid file and
            // reloaded it, leaving the old id here.
            QVERIFY(freshMaster != master);
            QVERIFY2(log.lines().contains(
                             QStringLiteral("ServerSetup: nginx SSL proxy was started (PID: %1)").arg(freshMaster)),
                     qPrintable(log.lines().join(QLatin1Char('\n'))));
        }
        QTRY_VERIFY_WITH_TIMEOUT(!NginxPrefix::isAlive(master), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(httpsGet(newTlsPort, certificates.first()), answer, 20000);

        // The graceful stop leaves no suite nginx.
        setup.stopNginxProxy(false);
        // A graceful stop lets the workers finish their connections first, so the master may
        // outlive the call and is polled.
        QTRY_VERIFY_WITH_TIMEOUT(!NginxPrefix::isAlive(freshMaster), 20000);
        QVERIFY(!ServerSetup::isNginxRunning(0));
        QVERIFY(!accepts(newTlsPort));

        // The other nginx lived through all of it.
        QVERIFY(NginxPrefix::isAlive(otherPid));
        // The same id in its pid file shows that the other nginx was neither stopped nor replaced
        // along the way.
        QCOMPARE(other.pidFromFile(), otherPid);
        QVERIFY(accepts(otherPort));
    }
};

QTEST_GUILESS_MAIN(TestServerSetupProxy)
#include "tst_serversetupproxy.moc"
