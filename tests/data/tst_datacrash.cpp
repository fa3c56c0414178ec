#include "DataDBManager.h"
#include "Globals.h"
#include "TestWorkDir.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>
#include <QtTest>

// A process recording events is killed at random moments; every event whose
// recording had returned must survive, and the file must stay sound.
class TestDataCrash : public QObject
{
    Q_OBJECT

private slots:
    void killedWhileRecording();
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

QTEST_GUILESS_MAIN(TestDataCrash)
#include "tst_datacrash.moc"
