// Provisioning built alone, on a real tev.db in a fresh terminal folder: a
// whole identity becomes the one terminal record (other fields kept) and is
// journaled; an incomplete or bad one stores nothing and says why.
#include "CiselnikyDBManager.h"
#include "FileLog.h"
#include "Globals.h"
#include "Provisioning.h"
#include "TermData.h"
#include "TerminalFolder.h"

#include <QTextStream>
#include <QtTest>

// Each row of identities_data runs identities once: a record with tid 7 is stored, the row's text
// goes through Provisioning::run as a stream, and the record and the journal are then read back
// from the folder. The returned status and message are compared with the row, and the status also
// chooses which record and journal text must be found.
class TestProvisioning : public QObject
{
    Q_OBJECT
private slots:
    void identities_data();
    void identities();
};

void TestProvisioning::identities_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("error");
    QTest::newRow("whole") << "tid=42\nsn=SN-42\nkey=k3y\n" << 0 << "";
    // Text around the pairs is tolerated: the comment and the line without "=" are skipped, blanks
    // around key and value are trimmed, and the last line needs no newline.
    QTest::newRow("spaces and other lines") << "# x\n tid = 42 \nnoise\nsn=SN-42\nkey = k3y" << 0 << "";
    QTest::newRow("no tid") << "sn=SN-42\nkey=k3y\n" << 2 << "tid must be a number from 1 to 999999999";
    // One above the highest tid allowed, 999999999.
    QTest::newRow("tid too long") << "tid=1000000000\nsn=SN-42\nkey=k3y\n" << 2
                                  << "tid must be a number from 1 to 999999999";
    QTest::newRow("no sn") << "tid=42\nkey=k3y\n" << 2 << "sn must not be empty";
    // The hex escape ends before the N, which is no hex digit, so the sn is S, the character 1, N.
    QTest::newRow("control in sn") << QString("tid=42\nsn=S\x01N\nkey=k3y\n") << 2
                                   << "sn must not hold control characters";
    QTest::newRow("no key") << "tid=42\nsn=SN-42\n" << 2 << "key must not be empty";
}

void TestProvisioning::identities()
{
    QFETCH(QString, input);
    QFETCH(int, status);
    QFETCH(QString, error);
    TerminalFolder folder;
    {
        // An earlier record whose other fields stay.
        CiselnikyDBManager db(CISDB_FILE, true);
        TermData before = db.nacitajTerminal();
        // Differs from the 42 in the rows, so a refused identity shows as an unchanged 7.
        before.tid = 7;
        before.nazov = QStringLiteral("Brána");
        QVERIFY(db.replaceTerminal(before));
    }
    FileLog journal;
    journal.setFileName(folder.dir.filePath(QStringLiteral("tev.log")));
    QTextStream in(&input);
    QString why;
    QCOMPARE(Provisioning::run(in, journal, &why), status);
    // On success why must be empty; QString treats null and empty as equal here.
    QCOMPARE(why, error);

    CiselnikyDBManager db(CISDB_FILE, true);
    const TermData after = db.nacitajTerminal();
    QCOMPARE(after.nazov, QStringLiteral("Brána"));
    const QByteArray log = folder.dir.readFile(QStringLiteral("tev.log"));
    if (status == 0) {
        QCOMPARE(after.tid, 42);
        QCOMPARE(after.sn, QStringLiteral("SN-42"));
        QCOMPARE(after.terminalKey, QStringLiteral("k3y"));
        QVERIFY2(log.contains("Terminal provisioned (tid 42)"), log);
        // The journal may name the tid but must not reveal the terminal key.
        QVERIFY2(!log.contains("k3y"), log);
    } else {
        QCOMPARE(after.tid, 7);
        QVERIFY(!log.contains("Terminal provisioned"));
    }
}

QTEST_GUILESS_MAIN(TestProvisioning)
#include "tst_provisioning.moc"
