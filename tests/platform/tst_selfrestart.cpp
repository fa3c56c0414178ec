// The terminal's start again after it ended in order: under its service it
// ends with the status the service restarts, and started by hand it
// replaces itself with a new run of the same program, arguments and folder.
#include "SelfRestart.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

namespace {
// The program run again as a child: it notes its process id, folder and
// arguments in the file its first argument names, and starts again once.
const char CHILD[] = "TEV_TEST_SELFRESTART_CHILD";
const char READY_FILE[] = "TEV_READY_FILE";

int runChild(int argc, char* argv[])
{
    const SelfRestart restart(argc, argv);
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    QFile notes(arguments.value(0));
    if (!notes.open(QIODevice::Append | QIODevice::Text))
        return 2;
    const bool first = notes.size() == 0;
    notes.write(QStringLiteral("%1|%2|%3\n")
                        .arg(::getpid())
                        .arg(QDir::currentPath(), arguments.join(QLatin1Char('|')))
                        .toLocal8Bit());
    notes.close();
    return first ? restart.restart() : 0;
}
} // namespace

class TestSelfRestart : public QObject
{
    Q_OBJECT
private slots:
    void startsAgain_data();
    void startsAgain();
};

void TestSelfRestart::startsAgain_data()
{
    QTest::addColumn<bool>("service");
    QTest::newRow("started by hand") << false;
    QTest::newRow("under the service") << true;
}

void TestSelfRestart::startsAgain()
{
    QFETCH(bool, service);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString notes = dir.filePath("notes");
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(CHILD, "1");
    if (service)
        env.insert(READY_FILE, dir.filePath("tev.ready"));
    else
        env.remove(READY_FILE);
    child.setProcessEnvironment(env);
    child.setWorkingDirectory(dir.path());
    child.start(QCoreApplication::applicationFilePath(), {notes, "-fillDemoData", "two words"});
    QVERIFY(child.waitForStarted());
    const qint64 pid = child.processId();
    QVERIFY(child.waitForFinished(30000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);

    QFile file(notes);
    QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
    const QStringList runs = QString::fromLocal8Bit(file.readAll()).split('\n', Qt::SkipEmptyParts);
    const QString expected = QStringLiteral("%1|%2|%3|-fillDemoData|two words").arg(pid).arg(dir.path(), notes);
    if (service) {
        // The service starts it again: it ends with the status for that.
        QCOMPARE(child.exitCode(), SelfRestart::EXIT_STATUS);
        QCOMPARE(runs, QStringList{expected});
    } else {
        // The same process, program, folder and arguments, run again.
        QCOMPARE(child.exitCode(), 0);
        QCOMPARE(runs, (QStringList{expected, expected}));
    }
}

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsSet(CHILD))
        return runChild(argc, argv);
    QCoreApplication app(argc, argv);
    TestSelfRestart tc;
    return QTest::qExec(&tc, argc, argv);
}
#include "tst_selfrestart.moc"
