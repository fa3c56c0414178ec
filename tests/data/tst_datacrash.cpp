#include "DataDBManager.h"
#include "Globals.h"
#include "PrerusLog.h"
#include "TestWorkDir.h"

#include <QDateTime>
#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>
#include <QtTest>

// A process recording events is killed at random moments; every event whose
// recording had returned must survive, and the file must stay sound. Journal
// lines it kept back are written at the next start, once.
class TestDataCrash : public QObject
{
    Q_OBJECT

private slots:
    void killedWhileRecording();
    void keptJournalLinesOutliveAKill();
};

void TestDataCrash::killedWhileRecording()
{
    TestWorkDir dir;
    QVERIFY(dir.isValid());
    QRandomGenerator random(QRandomGenerator::global()->generate());
    QSet<uint> confirmed;

    for (int round = 0; round < 12; ++round) {
        QProcess writer;
        writer.setWorkingDirectory(dir.path());
        writer.setProcessChannelMode(QProcess::SeparateChannels);
        writer.start(QStringLiteral(TEV_CRASHWRITER), QStringList());
        QVERIFY2(writer.waitForStarted(10000), qPrintable(writer.errorString()));

        // Let it record a random number of events, then kill it mid-flight.
        const int target = int(random.bounded(1, 300));
        QByteArray out;
        while (out.count('\n') < target) {
            if (!writer.waitForReadyRead(20000))
                QFAIL(qPrintable("writer stopped: " + writer.readAllStandardError()));
            out += writer.readAllStandardOutput();
        }
        QThread::usleep(random.bounded(0, 20000));
        writer.kill(); // SIGKILL
        QVERIFY(writer.waitForFinished(10000));
        out += writer.readAllStandardOutput();
        QCOMPARE(writer.exitStatus(), QProcess::CrashExit);

        // Only complete lines count: a cut-off last line was not confirmed.
        const QList<QByteArray> lines = out.split('\n');
        for (int i = 0; i + 1 < lines.size(); ++i)
            confirmed.insert(lines.at(i).toUInt());

        // Restart on the file.
        DataDBManager db(DATA_DB_FILE, true);
        QVERIFY(db.isOpen());
        QSqlQuery q(QSqlDatabase::database(db.connectionName(), false));
        QVERIFY(q.exec("PRAGMA integrity_check") && q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("ok"));
        QSet<uint> stored;
        QVERIFY(q.exec("SELECT id FROM prerusenia"));
        while (q.next())
            stored.insert(q.value(0).toUInt());
        for (uint id : qAsConst(confirmed))
            QVERIFY2(stored.contains(id), qPrintable(QStringLiteral("event %1 lost in round %2").arg(id).arg(round)));
        QVERIFY(stored.size() >= confirmed.size());
        // No journal line without its row: the line follows the commit.
        QFile journal(dir.filePath(QStringLiteral("interrupts.log")));
        QVERIFY(journal.open(QIODevice::ReadOnly));
        const int journalLines = int(journal.readAll().count('\n'));
        QVERIFY2(journalLines <= stored.size(), qPrintable(QStringLiteral("%1 journal lines, %2 rows in round %3")
                                                                  .arg(journalLines).arg(stored.size()).arg(round)));
    }
}

// The journal fails (a folder stands in its place) while events are stored;
// the process that keeps their lines is killed; the next start, with the
// journal working, writes the line of every stored event exactly once.
void TestDataCrash::keptJournalLinesOutliveAKill()
{
    TestWorkDir dir;
    QVERIFY(dir.isValid());
    {
        // An event of an earlier run, with its line, a while ago.
        DataDBManager db(DATA_DB_FILE, true);
        ClovekData c;
        c.dochid = 15;
        c.meno = QStringLiteral("Jan");
        db.pridajCloveka(c);
        const uint time = uint(QDateTime::currentSecsSinceEpoch()) - 100;
        QVERIFY(db.zapisPrerusenie(1, 1, QStringLiteral("CARD"), db.nacitajCloveka(15, true).uid, 15, time) != 0);
    }
    QCOMPARE(dir.readFile(QStringLiteral("interrupts.log")).count('\n'), 1);
    QVERIFY(QFile::rename(QStringLiteral("interrupts.log"), QStringLiteral("journal.away")));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("interrupts.log")));

    QProcess writer;
    writer.setWorkingDirectory(dir.path());
    writer.start(QStringLiteral(TEV_CRASHWRITER), QStringList());
    QVERIFY2(writer.waitForStarted(10000), qPrintable(writer.errorString()));
    QByteArray out;
    while (out.count('\n') < 3) {
        if (!writer.waitForReadyRead(20000))
            QFAIL(qPrintable("writer stopped: " + writer.readAllStandardError()));
        out += writer.readAllStandardOutput();
    }
    writer.kill(); // SIGKILL, with the lines it kept
    QVERIFY(writer.waitForFinished(10000));

    // The journal works again; the next start.
    QVERIFY(QDir(dir.path()).rmdir(QStringLiteral("interrupts.log")));
    QVERIFY(QFile::rename(QStringLiteral("journal.away"), QStringLiteral("interrupts.log")));
    auto expected = [] {
        QStringList lines;
        QSqlQuery q(QSqlDatabase::database(QStringLiteral("lines")));
        if (q.exec(QStringLiteral("SELECT time, pid, smer FROM prerusenia ORDER BY id")))
            while (q.next())
                lines << PrerusLog::eventLine(q.value(0).toUInt(), 15, q.value(1).toUInt(), q.value(2).toUInt());
        return lines;
    };
    auto journal = [&dir] {
        return QString::fromLatin1(dir.readFile(QStringLiteral("interrupts.log"))).split('\n', Qt::SkipEmptyParts);
    };
    for (int start = 0; start < 2; ++start) {
        DataDBManager db(DATA_DB_FILE, true);
        QVERIFY(db.failure().isEmpty());
        {
            QSqlDatabase lines = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("lines"));
            lines.setDatabaseName(DATA_DB_FILE);
            QVERIFY(lines.open());
        }
        const QStringList stored = expected();
        QSqlDatabase::removeDatabase(QStringLiteral("lines"));
        QVERIFY(stored.size() >= 4);
        QCOMPARE(db.journalLinesRestored(), start == 0 ? stored.size() - 1 : 0);
        QCOMPARE(journal(), stored);
    }
}

QTEST_GUILESS_MAIN(TestDataCrash)
#include "tst_datacrash.moc"
