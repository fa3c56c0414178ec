/*
 * Runs the real terminal program as a child process and judges it from outside: by exit code, the
 * rows of tev.db, tev.ini, the logs and the requests that a server double on loopback has
 * recorded. Each test has a work folder of its own, so runs share no state except where a test
 * starts the program again in the same folder. The cloud tests follow one order: listen, register
 * the terminal at the double, write tev.ini with the double's port, provision the identity through
 * standard input, then start the program normally. Waiting is done mostly with the QTRY_ macros,
 * which keep the event loop turning while they poll.
 */
#include "AttendanceServerDouble.h"
#include "CloudCipher.h"
#include "CloudProtocolHandler.h"
#include "FolderLock.h"
#include "TestWorkDir.h"
#include "TevProcess.h"

#include <QDir>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {
// The tests look for these values byte for byte in logs and database files, so they are plain
// ASCII, which toLatin1() leaves unchanged, and distinctive enough not to turn up by chance.
const QString KEY = QStringLiteral("Key-of-terminal-7-x9");
const QString SN = QStringLiteral("SN-ZX-4711");
// Put into tev.ini by settings() although the proxy is disabled there, so that the file the
// terminal uploads holds a secret which must be gone from the upload.
const QString PROXY_PASS = QStringLiteral("Pr0xyPa55");
} // namespace

// The real TEV program: provisioning from standard input, and a whole cloud
// conversation with the cloud double on loopback.
class TestCloudSession : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs these slots in the order declared. A slot whose name ends in _data is no test
    // itself: it fills the table of rows for the slot of the same name without the suffix.
    void provisionNewDatabase();
    void provisionOldDatabase();
    void provisionRefusesBadInput_data();
    void provisionRefusesBadInput();
    void provisionWithInputClosed();
    void reprovisionBackToEarlierId();
    void conversation();
    void plainPushesChangeNothing();
    void ordersCutShortByKill_data();
    void ordersCutShortByKill();
    void namePushCutByKill();

private:
    // Returns the exit code of the program, or a value of the helper's own: -100 if the program
    // did not start, -101 if it had not ended after 30 s.
    static int provision(const QString& dir, const QByteArray& input);
    // No process holds the folder's lock any more. A killed terminal's
    // children (a slow 7za) outlive it for a moment; the next one starts once
    // nothing of the last holds the folder, as under systemd, which ends the
    // whole service before it starts it again.
    static bool folderFree(const TestWorkDir& dir);
    static QByteArray settings(quint16 port, int synInterval);
    // One string per row of table term, as tid|sn|terminalKey|nazov. The list is empty if the file
    // has no such table, so a refused provisioning can be checked without knowing whether the
    // table was made.
    static QStringList termRows(const QString& dbFile);
};

int TestCloudSession::provision(const QString& dir, const QByteArray& input)
{
    TevProcess tev(dir);
    if (!tev.start({QStringLiteral("-provision")}))
        return -100;
    tev.process().write(input);
    // QProcess closes the channel only after the pending bytes are written. The program then sees
    // the end of its input; without this, one that reads to the end would wait until the timeout.
    tev.process().closeWriteChannel();
    if (!tev.process().waitForFinished(30000))
        return -101;
    return tev.process().exitCode();
}

bool TestCloudSession::folderFree(const TestWorkDir& dir)
{
    // Takes the lock to learn whether it is free. The tests rely on the probe giving it up at the
    // end of its scope, since the terminal they start next needs the same lock.
    FolderLock probe(dir.filePath("tev.lock"));
    return probe.tryLock() == FolderLock::Result::Locked;
}

QStringList TestCloudSession::termRows(const QString& dbFile)
{
    QStringList rows;
    {
        // The inner block ends the life of the handle and the query before removeDatabase(), which
        // Qt requires; otherwise it warns that the connection is still in use. A name of its own
        // keeps the connection apart from the default one.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
        db.setDatabaseName(dbFile);
        if (db.open()) {
            QSqlQuery q(db);
            // A NULL column becomes an empty string, so a new terminal without a name reads
            // "7|SN-ZX-4711|Key-of-terminal-7-x9|" with a bar at the end. The column terminalKey
            // must exist, or the query fails and the list stays empty.
            if (q.exec(QStringLiteral("SELECT tid, sn, terminalKey, nazov FROM term ORDER BY rowid")))
                while (q.next())
                    rows << QStringLiteral("%1|%2|%3|%4").arg(q.value(0).toString(), q.value(1).toString(),
                                                             q.value(2).toString(), q.value(3).toString());
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("check"));
    return rows;
}

QByteArray TestCloudSession::settings(quint16 port, int synInterval)
{
    // settings(8080, 2) gives sstevPort=8080 and synInterval=2. The name Vchod is also what
    // namePushCutByKill() expects in force until a push is confirmed, so the two must be changed
    // together.
    return "[global]\nlanguage=EN\ndebugLevel=3\nterminalName=Vchod\ntakePhoto=false\n\n"
           "[kyvor]\nsstev=127.0.0.1\nsstevPort=" + QByteArray::number(port) + "\nsynInterval="
            + QByteArray::number(synInterval) + "\n\n[proxy]\nenabled=false\nhost=proxy.local\npass="
            + PROXY_PASS.toLatin1() + "\n";
}

void TestCloudSession::provisionNewDatabase()
{
    TestWorkDir dir;
    QCOMPARE(provision(dir.path(), "tid=7\nsn=" + SN.toLatin1() + "\nkey=" + KEY.toLatin1() + "\n"), 0);
    // Nothing in the input gives a name, hence the empty last column.
    QCOMPARE(termRows(dir.filePath("tev.db")), QStringList{QStringLiteral("7|%1|%2|").arg(SN, KEY)});
    const QByteArray journal = dir.readFile("tev.log");
    QVERIFY(journal.contains("Terminal provisioned (tid 7)"));
    // The journal may name the terminal by its id, but neither the key nor the serial number may
    // reach it.
    QVERIFY(!journal.contains(KEY.toLatin1()) && !journal.contains(SN.toLatin1()));
    const QFile::Permissions perms = QFile::permissions(dir.filePath("tev.db"));
    // In QFile::Permissions the low byte holds the rights of group and others. Mode 0600 leaves 0
    // under the mask, while 0640 would leave 0x40 and fail: the key is in this file, so only its
    // owner may read it.
    QCOMPARE(int(perms & 0x00FF), 0);
}

void TestCloudSession::provisionOldDatabase()
{
    TestWorkDir dir;
    {
        // A tev.db of an earlier version: no colour groups, token or key.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("old"));
        db.setDatabaseName(dir.filePath("tev.db"));
        QVERIFY(db.open());
        QSqlQuery q(db);
        // With no terminalKey column here, provisioning has to extend the table before it can
        // store the key; termRows() would otherwise find nothing.
        QVERIFY(q.exec("CREATE TABLE term (tid INT NOT NULL, nazov VARCHAR(128), model VARCHAR(128), pn VARCHAR(128), "
                       "sn VARCHAR(128), pcn8v VARCHAR(128), pcn8d VARCHAR(128), memu TINYINT NOT NULL DEFAULT (0), "
                       "cpuu TINYINT NOT NULL DEFAULT (0), sdu TINYINT NOT NULL DEFAULT (0), "
                       "vid INT NOT NULL DEFAULT (0), syn TINYINT NOT NULL DEFAULT (0))"));
        QVERIFY(q.exec("INSERT INTO term (tid, nazov, sn) VALUES (7, 'Old name', 'OLD-SN')"));
        db.close();
    }
    // The test lets go of the file before the program opens it, so no connection of its own can
    // hold a lock on it.
    QSqlDatabase::removeDatabase(QStringLiteral("old"));
    // The lines come in another order than in the other tests, key first, and must be accepted all
    // the same. The row for id 7 is updated: new serial number and key, but the old name kept.
    QCOMPARE(provision(dir.path(), "key=" + KEY.toLatin1() + "\ntid=7\nsn=" + SN.toLatin1() + "\n"), 0);
    QCOMPARE(termRows(dir.filePath("tev.db")), QStringList{QStringLiteral("7|%1|%2|Old name").arg(SN, KEY)});
}

void TestCloudSession::provisionRefusesBadInput_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::newRow("id 0") << QByteArray("tid=0\nsn=S\nkey=K\n");
    // Ten digits. The number would still fit a signed 32-bit integer (up to 2147483647), so the
    // refusal must come from a limit on the id and not from a failed conversion.
    QTest::newRow("id too long") << QByteArray("tid=1000000000\nsn=S\nkey=K\n");
    QTest::newRow("negative id") << QByteArray("tid=-5\nsn=S\nkey=K\n");
    QTest::newRow("id not a number") << QByteArray("tid=7x\nsn=S\nkey=K\n");
    QTest::newRow("no key") << QByteArray("tid=7\nsn=S\nkey=\n");
    // Here the line is missing altogether, whereas the row above has the line with an empty value;
    // both must be refused.
    QTest::newRow("no serial number") << QByteArray("tid=7\nkey=K\n");
    QTest::newRow("nothing") << QByteArray();
    // Stands for a transfer that broke off: the id and serial number are complete, but they must
    // not be stored without the key.
    QTest::newRow("input ends inside the identity") << QByteArray("tid=7\nsn=S\nke");
    // The NUL is appended as a single char because the QByteArray constructor stops at the first
    // NUL of a literal; written inside it, the rest of the line would be lost from the test input.
    QTest::newRow("key with a NUL byte") << QByteArray("tid=7\nsn=S\nkey=ab") + '\0' + "cd\n";
    QTest::newRow("key ending in a NUL byte") << QByteArray("tid=7\nsn=S\nkey=abcd") + '\0' + "\n";
    // A hex escape in C++ takes in as many hex digits as follow, so the character after it must
    // not be one. Here the bracket ends it.
    QTest::newRow("key with an escape") << QByteArray("tid=7\nsn=S\nkey=ab\x1b[2Jcd\n");
    QTest::newRow("key with a tab inside") << QByteArray("tid=7\nsn=S\nkey=ab\tcd\n");
    QTest::newRow("key with DEL") << QByteArray("tid=7\nsn=S\nkey=ab\x7f\n");
    QTest::newRow("serial number with a bell") << QByteArray("tid=7\nsn=S\x07\nkey=K\n");
}

void TestCloudSession::provisionRefusesBadInput()
{
    QFETCH(QByteArray, input);
    TestWorkDir dir;
    // A refusal has to show in three places: an exit code other than 0, no row in term, and no
    // success line in the journal.
    QVERIFY(provision(dir.path(), input) != 0);
    QVERIFY(termRows(dir.filePath("tev.db")).isEmpty());
    QVERIFY(!dir.readFile("tev.log").contains("Terminal provisioned"));
}

void TestCloudSession::provisionWithInputClosed()
{
    TestWorkDir dir;
    // The wrapper passed to start() has the shell close descriptor 0 and then exec the program,
    // which arrives as $0 with its arguments in $@. Because of exec the program replaces the
    // shell, so the exit status seen below is its own.
    TevProcess tev(dir.path());
    // Standard input closed altogether (not just at its end).
    QVERIFY(tev.start({QStringLiteral("-provision")},
                      {QStringLiteral("/bin/sh"), QStringLiteral("-c"), QStringLiteral("exec \"$0\" \"$@\" <&-")}));
    // Reading a closed descriptor gives an error, not an end of file, so a loop that waits only
    // for the end would never leave.
    QVERIFY2(tev.process().waitForFinished(20000), "still running: spins on the closed input");
    // Rules out a crash, which must not pass for a refusal with a nonzero code.
    QCOMPARE(tev.process().exitStatus(), QProcess::NormalExit);
    QVERIFY(tev.process().exitCode() != 0);
    QVERIFY(termRows(dir.filePath("tev.db")).isEmpty());
    QVERIFY(dir.readFile("tev.log").contains("Provisioning refused: "));
}

void TestCloudSession::reprovisionBackToEarlierId()
{
    const QString key42 = QStringLiteral("Key-of-terminal-42-q7");
    const QString sn42 = QStringLiteral("SN-QQ-0042");
    TestWorkDir dir;
    AttendanceServerDouble server;
    QVERIFY(server.listen());
    CloudProtocolHandler* cloud = server.cloud();
    cloud->addTerminal(7, KEY, SN);
    cloud->addTerminal(42, key42, sn42);
    QVERIFY(dir.writeFile("tev.ini", settings(server.port(), 293)));
    const QByteArray seven = "tid=7\nsn=" + SN.toLatin1() + "\nkey=" + KEY.toLatin1() + "\n";
    QCOMPARE(provision(dir.path(), seven), 0);
    QCOMPARE(provision(dir.path(), "tid=42\nsn=" + sn42.toLatin1() + "\nkey=" + key42.toLatin1() + "\n"), 0);
    // Provisioning another id replaces the stored row and does not add a second one.
    QCOMPARE(termRows(dir.filePath("tev.db")), QStringList{QStringLiteral("42|%1|%2|").arg(sn42, key42)});
    QCOMPARE(provision(dir.path(), seven), 0);

    // One identity is stored: the one given last, and 42's key is nowhere in
    // the database files any more.
    QCOMPARE(termRows(dir.filePath("tev.db")), QStringList{QStringLiteral("7|%1|%2|").arg(SN, KEY)});
    // The pattern also takes in the journal files SQLite may keep beside the database. Raw bytes
    // are searched because SQLite can leave deleted content in free pages, where no query would
    // show it.
    for (const QString& file : QDir(dir.path()).entryList({"tev.db*"}, QDir::Files)) {
        const QByteArray bytes = dir.readFile(file);
        QVERIFY2(!bytes.contains(key42.toLatin1()), qPrintable(file));
        QVERIFY2(!bytes.contains(sn42.toLatin1()), qPrintable(file));
    }

    // The terminal speaks as 7, with 7's key.
    TevProcess tev(dir.path());
    QVERIFY(tev.start());
    // Builds a new list at each call, so the wait below sees requests that have come in since.
    auto cloudRequests = [&server]() {
        QList<AttendanceServerDouble::Request> out;
        for (const auto& r : server.requests())
            if (r.cloud)
                out.append(r);
        return out;
    };
    QTRY_VERIFY_WITH_TIMEOUT(!cloudRequests().isEmpty(), 60000);
    QVERIFY(tev.terminate());
    // Terminal 42 is registered at the double too, so the id is checked along with the decryption.
    for (const auto& r : cloudRequests()) {
        QCOMPARE(r.cloudTid, 7);
        QVERIFY(r.decrypted);
    }
    QCOMPARE(cloudRequests().first().cloudText, QStringLiteral("op=get&cmd=term&id=7"));
}

void TestCloudSession::conversation()
{
    TestWorkDir dir;
    AttendanceServerDouble server;
    QVERIFY(server.listen());
    CloudProtocolHandler* cloud = server.cloud();
    cloud->addTerminal(7, KEY, SN);
    cloud->setSchema(QStringLiteral("127.0.0.1"), server.port(), QStringLiteral("tok-7"));
    // The accented letter takes the name through encryption, transport and the ini file, where a
    // wrong encoding would show.
    cloud->pushItem(1, QStringLiteral("nazov"), QStringLiteral("Vrátnica 2"));
    cloud->pushEvent(5, QStringLiteral("LOGS"), QJsonObject{{QStringLiteral("type"), 1}});
    QVERIFY(dir.writeFile("tev.ini", settings(server.port(), 293)));
    QCOMPARE(provision(dir.path(), "tid=7\nsn=" + SN.toLatin1() + "\nkey=" + KEY.toLatin1() + "\n"), 0);

    TevProcess tev(dir.path());
    QVERIFY(tev.start());
    auto has = [&server](const char* op, const char* cmd) {
        for (const auto& r : server.requests())
            if (r.cloud && r.op() == QLatin1String(op) && r.cmd() == QLatin1String(cmd))
                return true;
        return false;
    };
    // Term request, sync poll, pushed name confirmed, logs uploaded and confirmed.
    QTRY_VERIFY_WITH_TIMEOUT(has("done", "events"), 90000);
    // The confirmation of the event is the last step awaited; what must have happened before it is
    // checked without further waiting.
    QVERIFY(has("get", "term"));
    QVERIFY(has("done", "sync"));
    QCOMPARE(cloud->confirmedItems(), QStringList{"1"});
    QCOMPARE(cloud->confirmedEvents(), QList<uint>{5});
    QCOMPARE(cloud->uploads().size(), 1);
    // Zip archives begin with the letters PK, so this tells a packed log from an empty or unpacked
    // body.
    QVERIFY(cloud->uploads().first().data.startsWith("PK"));
    QVERIFY(tev.terminate());

    bool iniSent = false;
    for (const auto& r : server.requests()) {
        if (!r.cloud)
            continue;
        QVERIFY2(r.decrypted, r.target.constData());
        QVERIFY(!r.cloudText.contains(PROXY_PASS));
    }
    // Item data travels in an encoded form of its own, in which a search of the request text would
    // miss the password. It is decoded first.
    for (const auto& item : cloud->itemsReceived()) {
        if (item.field == QLatin1String("ini")) {
            const QByteArray text = CloudCipher::fromTransport(item.data.toLatin1());
            QVERIFY(text.contains("sstev=127.0.0.1"));
            QVERIFY(!text.contains(PROXY_PASS.toLatin1()));
            iniSent = true;
        }
    }
    // Without this the checks in the loop would pass just as well if no ini had been uploaded.
    QVERIFY(iniSent);
    const QByteArray ini = dir.readFile("tev.ini");
    // QSettings writes á as the escape \xe1 unless a UTF-8 codec is set, in which case the letter
    // itself is in the file. Either form is accepted.
    QVERIFY2(QString::fromLatin1(ini).contains(QStringLiteral("terminalName=Vr\\xe1tnica 2"))
                     || QString::fromUtf8(ini).contains(QStringLiteral("Vrátnica 2")),
             ini.constData());
    QVERIFY(!ini.contains(KEY.toLatin1()) && !ini.contains(SN.toLatin1()));
    // No secret in any log.
    const QStringList logs = QDir(dir.path()).entryList({"*.log"}, QDir::Files);
    // The debug log must exist and cover the sending of requests; otherwise finding no secret in
    // the logs would prove little.
    QVERIFY(logs.contains("tev-debug.log"));
    QVERIFY(dir.readFile("tev-debug.log").contains("Kyvor::sendRequest"));
    for (const QString& log : logs) {
        const QByteArray text = dir.readFile(log);
        QVERIFY2(!text.contains(KEY.toLatin1()), qPrintable(log));
        QVERIFY2(!text.contains(SN.toLatin1()), qPrintable(log));
        QVERIFY2(!text.contains(PROXY_PASS.toLatin1()), qPrintable(log));
    }
    // No pending sync row keeps the password either.
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("data"));
        db.setDatabaseName(dir.filePath("data.db"));
        QVERIFY(db.open());
        QSqlQuery q(db);
        // Rows are searched both as stored and decoded, since the password would not be
        // recognisable in the encoded form.
        QVERIFY(q.exec(QStringLiteral("SELECT data FROM sync")));
        while (q.next()) {
            QVERIFY(!q.value(0).toByteArray().contains(PROXY_PASS.toLatin1()));
            QVERIFY(!CloudCipher::fromTransport(q.value(0).toByteArray()).contains(PROXY_PASS.toLatin1()));
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("data"));
}

void TestCloudSession::plainPushesChangeNothing()
{
    TestWorkDir dir;
    AttendanceServerDouble server;
    QVERIFY(server.listen());
    CloudProtocolHandler* cloud = server.cloud();
    cloud->addTerminal(7, KEY, SN);
    cloud->setMode(CloudProtocolHandler::Mode::Plain);
    // Neither the address nor the name pushed below occurs in the settings, so finding one in
    // tev.ini would mean that an unencrypted reply was obeyed.
    cloud->setSchema(QStringLiteral("10.6.6.6"), 666, QStringLiteral("evil"));
    cloud->pushItem(1, QStringLiteral("nazov"), QStringLiteral("Hijacked"));
    cloud->pushEvent(9, QStringLiteral("REBOOT"));
    // The short interval brings the second poll soon; the test cannot end without it.
    QVERIFY(dir.writeFile("tev.ini", settings(server.port(), 2)));
    QCOMPARE(provision(dir.path(), "tid=7\nsn=" + SN.toLatin1() + "\nkey=" + KEY.toLatin1() + "\n"), 0);
    const QStringList rowsBefore = termRows(dir.filePath("tev.db"));

    TevProcess tev(dir.path());
    QVERIFY(tev.start());
    auto polls = [&server]() {
        int n = 0;
        // The conditional binds more loosely than &&, so 1 is added only for a request that is
        // both a cloud one and a sync.
        for (const auto& r : server.requests())
            n += r.cloud && r.op() == QLatin1String("sync") ? 1 : 0;
        return n;
    };
    // Two sync polls answered in plain JSON: the second proves the first
    // reply was handled.
    QTRY_VERIFY_WITH_TIMEOUT(polls() >= 2, 60000);
    QVERIFY(tev.terminate());
    // A "done" would tell the service that a plain push had been carried out.
    for (const auto& r : server.requests())
        QVERIFY(!(r.cloud && r.op() == QLatin1String("done")));
    QVERIFY(!dir.readFile("tev.ini").contains("Hijacked"));
    QVERIFY(!dir.readFile("tev.ini").contains("10.6.6.6"));
    QCOMPARE(termRows(dir.filePath("tev.db")), rowsBefore);
    QVERIFY(!dir.readFile("tev.log").contains("Rebooting system"));
}

void TestCloudSession::ordersCutShortByKill_data()
{
    QTest::addColumn<QString>("typ");
    QTest::newRow("LOGS, killed while 7za packs") << QStringLiteral("LOGS");
    QTest::newRow("INFO") << QStringLiteral("INFO");
    QTest::newRow("UPDATE") << QStringLiteral("UPDATE");
}

// The service sends an order in every sync reply until it is answered. A
// terminal killed at a random moment while it carries the order out
// finishes it after the restart: each order ends answered, never both done
// and failed, and the service has no open order left.
void TestCloudSession::ordersCutShortByKill()
{
    QFETCH(QString, typ);
    // Only the LOGS row needs 7za; the other rows run without it.
    const bool logs = typ == QLatin1String("LOGS");
    if (logs && QStandardPaths::findExecutable(QStringLiteral("7za")).isEmpty())
        QSKIP("7za (p7zip-full) is not installed");
    TestWorkDir dir;
    AttendanceServerDouble server;
    QVERIFY(server.listen());
    CloudProtocolHandler* cloud = server.cloud();
    cloud->addTerminal(7, KEY, SN);
    cloud->setSchema(QStringLiteral("0.0.0.0"), 0, QStringLiteral("tok-7"));
    // An order whose reply was lost with the killed process must come again, or the restarted
    // terminal might never hear of it.
    cloud->setRepeatOpenEvents(true);
    QVERIFY(dir.writeFile("tev.ini", settings(server.port(), 1)));
    QCOMPARE(provision(dir.path(), "tid=7\nsn=" + SN.toLatin1() + "\nkey=" + KEY.toLatin1() + "\n"), 0);
    if (logs) {
        // The terminal's own 7za beside it: a slow one, so kills fall while it packs.
        QVERIFY(dir.writeFile("7za", "#!/bin/sh\nsleep 1\nexec 7za \"$@\"\n"));
        // The script needs the execute right to be run. Its own call of 7za goes through PATH,
        // which is why findExecutable() above must have found one there.
        QVERIFY(QFile::setPermissions(dir.filePath("7za"),
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    }

    const int kills = 3;
    for (int round = 0; round < kills; ++round) {
        const uint eid = 500 + uint(round);
        cloud->pushEvent(eid, typ, QJsonObject{{QStringLiteral("type"), 1}});
        QTRY_VERIFY_WITH_TIMEOUT(folderFree(dir), 30000);
        TevProcess tev(dir.path());
        // Counted before the start, so that sync replies of earlier rounds do not end the wait
        // below.
        const int before = cloud->answered(QStringLiteral("sync")).size();
        QVERIFY(tev.start());
        // The order has reached the terminal; the kill falls 0-2 s later.
        QTRY_VERIFY_WITH_TIMEOUT(cloud->answered(QStringLiteral("sync")).size() > before, 30000);
        // Gives 0 to 1999 ms. qWait() keeps the event loop running meanwhile, which a plain sleep
        // would not.
        QTest::qWait(int(QRandomGenerator::global()->bounded(2000)));
        // On Unix this is SIGKILL: the program gets no chance to tidy up or save anything.
        tev.process().kill();
        QVERIFY(tev.process().waitForFinished(5000));
    }
    QTRY_VERIFY_WITH_TIMEOUT(folderFree(dir), 30000);
    // The last run is left undisturbed until no order is open, finishing what the kills
    // interrupted.
    TevProcess tev(dir.path());
    QVERIFY(tev.start());
    QTRY_VERIFY_WITH_TIMEOUT(cloud->openEvents().isEmpty(), 60000);
    tev.process().kill();
    QVERIFY(tev.process().waitForFinished(5000));

    const QMap<uint, int> answers = cloud->answerCounts();
    // The map is keyed by event id, so three entries mean that each of the orders 500, 501 and 502
    // was answered.
    QCOMPARE(answers.size(), kills);
    for (auto it = answers.cbegin(); it != answers.cend(); ++it) {
        const bool done = cloud->confirmedEvents().contains(it.key());
        const bool failed = cloud->failedEvents().contains(it.key());
        // Unequal means exactly one of the two: an event reported both ways fails here, and so
        // does one reported neither way.
        QVERIFY2(done != failed, qPrintable(QStringLiteral("event %1 answered both ways").arg(it.key())));
        if (logs && done) {
            bool uploaded = false;
            // The upload must belong to this very event; an archive sent for another round does
            // not count.
            for (const auto& up : cloud->uploads())
                uploaded = uploaded || (up.eid == it.key() && up.data.startsWith("PK"));
            QVERIFY2(uploaded, qPrintable(QStringLiteral("LOGS %1 done without its upload").arg(it.key())));
        }
        // INFO is accepted, never failed; an UPDATE that a kill cut short
        // is reported failed with its reason.
        if (typ == QLatin1String("INFO"))
            QVERIFY(done);
    }
    // The reason of each failure is in tev.log, not in the report.
    const QByteArray journal = dir.readFile("tev.log");
    // For a failed event 501 of type UPDATE the journal must contain "Cloud event 501 UPDATE
    // failed: ". The file is read once at the end, so it has to keep the lines of the earlier
    // runs.
    for (uint eid : cloud->failedEvents())
        QVERIFY2(journal.contains(QStringLiteral("Cloud event %1 %2 failed: ").arg(eid).arg(typ).toUtf8()),
                 qPrintable(QStringLiteral("no reason in tev.log for the failed event %1").arg(eid)));
}

// The service pushes a new name with a restart order, and sends both in
// every sync reply until they are confirmed. The terminal is killed 0-30 ms
// after the sync reply that brings them, at a random moment, and started
// again. Once the restarted terminal has confirmed everything, the name the
// service believes in force (its newest confirmed push) is the one in
// tev.ini, and no restart order was carried out twice.
void TestCloudSession::namePushCutByKill()
{
    TestWorkDir dir;
    AttendanceServerDouble server;
    QVERIFY(server.listen());
    CloudProtocolHandler* cloud = server.cloud();
    cloud->addTerminal(7, KEY, SN);
    cloud->setSchema(QStringLiteral("0.0.0.0"), 0, QStringLiteral("tok-7"));
    cloud->setRepeatOpenItems(true);
    cloud->setRepeatOpenEvents(true);
    QVERIFY(dir.writeFile("tev.ini", settings(server.port(), 1)));
    QCOMPARE(provision(dir.path(), "tid=7\nsn=" + SN.toLatin1() + "\nkey=" + KEY.toLatin1() + "\n"), 0);

    QMap<uint, QString> pushedNames; // item id -> name
    // Ids are compared as numbers, the highest confirmed one winning. With none confirmed, newest
    // stays 0, which is no key of the map, and the name from settings() is returned.
    auto believed = [&]() {
        uint newest = 0;
        for (const QString& id : cloud->confirmedItems())
            newest = qMax(newest, id.toUInt());
        return pushedNames.value(newest, QStringLiteral("Vchod"));
    };
    // A new QSettings at each call picks up what the terminal has written since. The codec has to
    // be set before the value is read.
    auto nameInFile = [&dir]() {
        QSettings ini(dir.filePath("tev.ini"), QSettings::IniFormat);
        ini.setIniCodec("UTF-8");
        return ini.value(QStringLiteral("global/terminalName")).toString();
    };

    // Held by pointer because each round replaces the process; the kill timer refers to this
    // variable and so hits the one now running.
    auto tev = std::make_unique<TevProcess>(dir.path());
    QVERIFY(tev->start());
    const int rounds = 12;
    QList<int> moments;
    for (int round = 0; round < rounds; ++round) {
        const uint id = 100 + uint(round);
        const int moment = int(QRandomGenerator::global()->bounded(31));
        moments << moment;
        // Armed before the push: the next sync reply brings it.
        bool armed = true;
        // The handler refers to armed and moment, which live for one round only, so it must be
        // disconnected before the round ends.
        const QMetaObject::Connection killer =
                connect(&server, &AttendanceServerDouble::requestReceived, &server, [&](int index) {
                    const AttendanceServerDouble::Request r = server.requests().at(index);
                    if (!armed || !r.cloud || r.op() != QLatin1String("sync"))
                        return;
                    // Disarmed at the first sync, so a round has one kill however many polls
                    // follow. Even with a moment of 0 the timer fires only after control is back
                    // in the event loop.
                    armed = false;
                    QTimer::singleShot(moment, &server, [&tev]() { tev->process().kill(); });
                });
        pushedNames.insert(id, QStringLiteral("Hala %1").arg(round));
        // Round 3 pushes item 103 with the name "Hala 3" and restart order 703.
        cloud->pushItem(id, QStringLiteral("nazov"), pushedNames.value(id));
        cloud->pushEvent(700 + uint(round), QStringLiteral("REBOOT"));
        QTRY_VERIFY_WITH_TIMEOUT(tev->process().state() == QProcess::NotRunning, 30000);
        disconnect(killer);

        QTRY_VERIFY_WITH_TIMEOUT(folderFree(dir), 30000);
        tev = std::make_unique<TevProcess>(dir.path());
        QVERIFY(tev->start());
        // Both lists must be empty before the names are compared: until then the terminal may
        // still be applying the push.
        QTRY_VERIFY_WITH_TIMEOUT(cloud->openItems().isEmpty() && cloud->openEvents().isEmpty(), 60000);
        // This round's item has the highest id so far, so once it is confirmed its name must be
        // the one in force.
        QCOMPARE(believed(), pushedNames.value(id));
        QVERIFY2(nameInFile() == believed(),
                 qPrintable(QStringLiteral("killed %1 ms after the reply: the service believes \"%2\" in force, "
                                           "tev.ini holds \"%3\"")
                                    .arg(moment)
                                    .arg(believed(), nameInFile())));
    }
    tev->process().kill();
    QVERIFY(tev->process().waitForFinished(5000));
    // The moments are random, so they are printed to show which timing a failing run had.
    qInfo() << "killed at" << moments << "ms after the sync reply";

    // Each restart order carried out once at most.
    const QString debugLog = QString::fromUtf8(dir.readFile("tev-debug.log"));
    // Counts the restart lines by event id over all starts of the program in this folder.
    QMap<uint, int> restarts;
    QRegularExpressionMatchIterator it =
            QRegularExpression(QStringLiteral("Restartujem terminal na ziadost z Kyvoru \\(eid:\\s+(\\d+)")).globalMatch(debugLog);
    while (it.hasNext())
        ++restarts[it.next().captured(1).toUInt()];
    // If the wording of the log line changed, the pattern would match nothing and the loop below
    // would pass unnoticed.
    QVERIFY(!restarts.isEmpty());
    for (auto r = restarts.cbegin(); r != restarts.cend(); ++r)
        QVERIFY2(r.value() == 1, qPrintable(QStringLiteral("restart order %1 carried out %2 times").arg(r.key()).arg(r.value())));
}

// Creates a QCoreApplication, so the tests have an event loop for sockets and timers but need no
// display. The .moc include is needed because the Q_OBJECT class is declared in a source file.
QTEST_GUILESS_MAIN(TestCloudSession)
#include "tst_cloudsession.moc"
