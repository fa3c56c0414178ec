// Outside programs the terminal starts end with it, and the archive folders
// of a terminal that was killed are removed at the next start.
#include "AttendanceServerDouble.h"
#include "CloudProtocolHandler.h"
#include "TarbalThread.h"
#include "TestWorkDir.h"
#include "TevProcess.h"

#include <QDir>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>

#include <csignal>
#include <unistd.h>

namespace {
// KEY and SN are given both to the server double and to the terminal's provisioning; the two sides
// have to agree on them.
const QString KEY = QStringLiteral("Key-of-terminal-7-x9");
const QString SN = QStringLiteral("SN-ZX-4711");

// True while the process runs (a zombie has ended).
bool running(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    // The kernel drops the /proc entry once a process has ended and been reaped, so a file that
    // cannot be opened means not running.
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    // The program name stands in brackets and may itself contain spaces or brackets, so the search
    // is for the last one. In "4711 (7za) S 1" it is at index 9, and the state letter follows at
    // index 11. An unreadable, empty text gives -1 and counts as ended.
    const int close = text.lastIndexOf(')');
    return close > 0 && text.mid(close + 2, 1) != "Z";
}

// The id of a process that has ended.
qint64 endedPid()
{
    QProcess p;
    p.start(QStringLiteral("true"), QStringList());
    p.waitForFinished(10000);
    return p.processId() > 0 ? p.processId() : 999999;
}
} // namespace

class TestChildProcesses : public QObject
{
    Q_OBJECT
private slots:
    void onlyFoldersOfEndedTerminalsAreRemoved_data();
    void onlyFoldersOfEndedTerminalsAreRemoved();
    void killDuringPackingEndsTheArchiverAndTheNextStartRemovesItsFolder();
};

// A folder may go only if its name is exactly tev-logs-, a process id and a tail, and that process
// has ended. The last two rows use the ended id as well, so only the form of their names can save
// them.
void TestChildProcesses::onlyFoldersOfEndedTerminalsAreRemoved_data()
{
    QProcess live;
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("removed");
    const qint64 ended = endedPid();
    QTest::newRow("terminal ended") << QStringLiteral("tev-logs-%1-aB3xYz").arg(ended) << true;
    QTest::newRow("this terminal") << QStringLiteral("tev-logs-%1-aB3xYz").arg(QCoreApplication::applicationPid())
                                   << false;
    // The parent of the test is a process that is certainly alive but is not the test itself.
    QTest::newRow("terminal running") << QStringLiteral("tev-logs-%1-aB3xYz").arg(getppid()) << false;
    QTest::newRow("without a process id") << QStringLiteral("tev-logs-aB3xYz") << false;
    QTest::newRow("another name") << QStringLiteral("tev-logsx-%1-aB3xYz").arg(ended) << false;
    QTest::newRow("longer tail") << QStringLiteral("tev-logs-%1-aB3xYz-mine").arg(ended) << false;
}

void TestChildProcesses::onlyFoldersOfEndedTerminalsAreRemoved()
{
    QFETCH(QString, name);
    QFETCH(bool, removed);
    TestWorkDir dir;
    const QByteArray previous = qgetenv("TMPDIR");
    // The temporary folder is looked up through TMPDIR, so the cleanup works inside the test's
    // folder and not on the machine's real one.
    qputenv("TMPDIR", dir.path().toLocal8Bit());
    // The folder gets a subfolder with a file in it, so it can be removed only together with its
    // contents.
    QVERIFY(QDir(dir.path()).mkpath(name + "/inner"));
    QVERIFY(QFile(dir.filePath(name + "/inner/logs.zip")).open(QIODevice::WriteOnly));
    // The return value is the number of folders removed.
    QCOMPARE(TarbalThread::removeStaleWorkFolders(), removed ? 1 : 0);
    qputenv("TMPDIR", previous);
    QCOMPARE(QFileInfo::exists(dir.filePath(name)), !removed);
}

// Runs the real terminal twice: the first run is killed while its archiver works, the second has
// to clear up after it.
void TestChildProcesses::killDuringPackingEndsTheArchiverAndTheNextStartRemovesItsFolder()
{
    TestWorkDir dir;
    AttendanceServerDouble server;
    QVERIFY(server.listen());
    CloudProtocolHandler* cloud = server.cloud();
    cloud->addTerminal(7, KEY, SN);
    // This waiting event is what makes the terminal pack its logs and so start the archiver.
    cloud->pushEvent(5, QStringLiteral("LOGS"), QJsonObject{{QStringLiteral("type"), 1}});
    QVERIFY(dir.writeFile("tev.ini", "[global]\nlanguage=EN\ntakePhoto=false\n[kyvor]\nsstev=127.0.0.1\nsstevPort="
                                             + QByteArray::number(server.port()) + "\nsynInterval=293\n"));
    // An archiver that says who it is and then works until it is stopped.
    QVERIFY(dir.writeFile("7za", "#!/bin/sh\necho $$ > 7za.pid.tmp && mv 7za.pid.tmp 7za.pid\nexec sleep 600\n"));
    // Without the execute right the script could not be started as a program.
    QVERIFY(QFile::setPermissions(dir.filePath("7za"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QVERIFY(QDir(dir.path()).mkpath("tmp"));
    const QByteArray previous = qgetenv("TMPDIR");
    // The terminal inherits this environment, so its work folders appear under tmp, where the test
    // can list them.
    qputenv("TMPDIR", dir.filePath("tmp").toLocal8Bit());
    // A failed QVERIFY returns from the function at once; the destructor restores TMPDIR on that
    // way out too.
    struct Restore {
        QByteArray value;
        ~Restore() { qputenv("TMPDIR", value); }
    } restore{previous};

    {
        TevProcess tev(dir.path());
        {
            QProcess provision;
            provision.setWorkingDirectory(dir.path());
            provision.start(QStringLiteral(TEV_BINARY), {QStringLiteral("-provision")});
            QVERIFY(provision.waitForStarted(10000));
            provision.write("tid=7\nsn=" + SN.toLatin1() + "\nkey=" + KEY.toLatin1() + "\n");
            // Closes the standard input, so that the program reads to its end and does not wait
            // for more lines.
            provision.closeWriteChannel();
            QVERIFY(provision.waitForFinished(30000));
            QCOMPARE(provision.exitCode(), 0);
        }
        QVERIFY(tev.start());
        // The script writes its id to another name and then renames the file, so a file that is
        // not empty holds the whole id. The exec keeps that id for the sleep that follows.
        QTRY_VERIFY_WITH_TIMEOUT(!dir.readFile("7za.pid").isEmpty(), 90000);
        const qint64 archiver = dir.readFile("7za.pid").trimmed().toLongLong();
        QVERIFY(running(archiver));
        const QStringList folders = QDir(dir.filePath("tmp")).entryList({"tev-logs-*"}, QDir::Dirs);
        // Exactly one folder is expected, named after the terminal's process id. The six random
        // characters are taken from the folder found; if none was found, the lists differ and the
        // check fails.
        QCOMPARE(folders, QStringList{QStringLiteral("tev-logs-%1-").arg(tev.process().processId())
                                      + folders.value(0).right(6)});

        ::kill(pid_t(tev.process().processId()), SIGKILL);
        QVERIFY(tev.process().waitForFinished(10000));
        // SIGKILL leaves the terminal no chance to stop its child, so the archiver has to end
        // without the terminal's help. A zombie counts as ended.
        QTRY_VERIFY2_WITH_TIMEOUT(!running(archiver), "the archiver outlived the terminal", 10000);
        // The folder must have survived the kill, or its absence later would say nothing about the
        // second start.
        QVERIFY(QFileInfo::exists(dir.filePath("tmp/" + folders.value(0))));

        // The next start removes the folder the killed run left.
        QVERIFY(dir.writeFile("7za", "#!/bin/sh\nexit 2\n"));
        TevProcess again(dir.path());
        QVERIFY(again.start());
        QVERIFY(again.waitForJournal("Base::init():", 30000));
        // Waits for the old folder by its full name, so a folder made by the second run does not
        // disturb the check.
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(dir.filePath("tmp/" + folders.value(0))), 30000);
        QVERIFY(again.terminate());
    }
}

QTEST_GUILESS_MAIN(TestChildProcesses)
#include "tst_childprocesses.moc"
