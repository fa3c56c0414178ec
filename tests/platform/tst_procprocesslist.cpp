// The process list read from /proc: live processes with their kernel name and
// executable, never one that has ended and only waits to be reaped.
#include "ProcProcessList.h"

#include <QProcess>
#include <QtTest>

#include <sys/wait.h>
#include <unistd.h>

// Sets up one running child and one ended but unreaped child, then checks that the list holds the
// first and leaves out the second. The order matters: the ended child must be seen as a zombie
// before the list is read, and is reaped only afterwards. A second test points the list at a
// missing folder and expects failure with no entries.
class TestProcProcessList : public QObject
{
    Q_OBJECT
private slots:
    void liveAndEndedProcesses()
    {
        QProcess sleeper;
        sleeper.start(QStringLiteral("sleep"), {QStringLiteral("30")});
        QVERIFY(sleeper.waitForStarted());

        // A child that ends at once and is not reaped yet.
        const pid_t ended = fork();
        QVERIFY(ended >= 0);
        // _exit skips the exit handlers and destructors that the child copied from the test
        // process.
        if (ended == 0)
            _exit(0);
        auto state = [](pid_t pid) {
            QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
            if (!stat.open(QIODevice::ReadOnly))
                return '?';
            const QByteArray text = stat.readAll();
            // The name stands in parentheses and may hold ')' itself, so the search runs from the
            // end. In "12 (sh) S" the last ')' is at 6 and the state at 8.
            return text.at(text.lastIndexOf(')') + 2);
        };
        // Polls, because the child may still be running when fork returns here.
        QTRY_COMPARE(state(ended), 'Z');

        ProcProcessList list;
        QList<ProcessList::Entry> entries;
        QVERIFY(list.list(&entries));
        bool sleeperListed = false;
        for (const ProcessList::Entry& e : entries) {
            QVERIFY2(e.pid != ended, "an ended process is listed");
            if (e.pid == sleeper.processId()) {
                sleeperListed = true;
                QCOMPARE(e.name, QStringLiteral("sleep"));
                QCOMPARE(QFileInfo(e.path).fileName(), QStringLiteral("sleep"));
            }
        }
        QVERIFY(sleeperListed);
        QVERIFY(ProcessList::dump(entries).contains(QStringLiteral("%1 sleep ").arg(sleeper.processId())));

        waitpid(ended, nullptr, 0);
        sleeper.kill();
        sleeper.waitForFinished();
    }

    void unreadableFolder()
    {
        ProcProcessList list(QStringLiteral("/nonexistent-proc"));
        QList<ProcessList::Entry> entries;
        QVERIFY(!list.list(&entries));
        QVERIFY(entries.isEmpty());
    }
};

QTEST_MAIN(TestProcProcessList)
#include "tst_procprocesslist.moc"
