// The debug log written by the message handler, and the journals.
#include "FileLog.h"
#include "Globals.h"
#include "MessageHandler.h"
#include "PrerusLog.h"
#include "TestWorkDir.h"

#include <QtTest>

#include <sys/stat.h>

namespace {
// The permission bits of a file (-1 when it is missing).
int modeOf(const QString& path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 07777);
}
} // namespace

class TestLogs : public QObject
{
    Q_OBJECT
private slots:
    void init() { debugLevel = 0; }
    void cleanup() { qInstallMessageHandler(nullptr); debugLevel = 0; }

    void debugLogLineFormat_data();
    void debugLogLineFormat();
    void debugLogFromThreadsKeepsWholeLines();
    void unwritableDebugLogWritesNothing();
    void journalLines();
    void journalInMissingFolder();
    void eventJournalWritesTextOnly();
    void eventJournalFollowsItsName_data();
    void eventJournalFollowsItsName();
    void logsAreOwnerOnly_data();
    void logsAreOwnerOnly();
};

void TestLogs::debugLogLineFormat_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("prefix");
    QTest::newRow("debug") << int(QtDebugMsg) << "D: ";
    QTest::newRow("warning") << int(QtWarningMsg) << "W: ";
    QTest::newRow("critical") << int(QtCriticalMsg) << "C: ";
    QTest::newRow("info") << int(QtInfoMsg) << "";
}

void TestLogs::debugLogLineFormat()
{
    QFETCH(int, type);
    QFETCH(QString, prefix);
    TestWorkDir dir;
    qInstallMessageHandler(messageHandler);
    const QString before = QDateTime::currentDateTime().toString("yyMMdd-hhmmss");
    switch (QtMsgType(type)) {
    case QtDebugMsg: qDebug() << "Cron::start() interval=" << 1000; break;
    case QtWarningMsg: qWarning() << "Cron::start() interval=" << 1000; break;
    case QtCriticalMsg: qCritical() << "Cron::start() interval=" << 1000; break;
    default: qInfo() << "Cron::start() interval=" << 1000; break;
    }
    const QString after = QDateTime::currentDateTime().toString("yyMMdd-hhmmss");
    qInstallMessageHandler(nullptr);

    const QString log = QString::fromUtf8(dir.readFile("tev-debug.log"));
    QVERIFY(log.endsWith('\n'));
    const QStringList lines = log.split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 1);
    const QString stamp = lines[0].left(13);
    QVERIFY(stamp == before || stamp == after);
    QCOMPARE(lines[0].mid(13), QString(" " + prefix + "Cron::start() interval= 1000"));
}

void TestLogs::debugLogFromThreadsKeepsWholeLines()
{
    TestWorkDir dir;
    qInstallMessageHandler(messageHandler);
    const int perThread = 200;
    QList<QThread*> threads;
    for (int t = 0; t < 4; ++t) {
        threads << QThread::create([t] {
            for (int i = 0; i < perThread; ++i)
                qWarning().noquote() << QString("thread %1 line %2 %3").arg(t).arg(i).arg(QString(40, 'x'));
        });
        threads.last()->start();
    }
    for (QThread* th : threads) {
        QVERIFY(th->wait(10000));
        delete th;
    }
    qInstallMessageHandler(nullptr);
    const QStringList lines = QString::fromUtf8(dir.readFile("tev-debug.log")).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 4 * perThread);
    const QRegularExpression whole("^\\d{6}-\\d{6} W: thread \\d line \\d+ x{40}$");
    for (const QString& l : lines)
        QVERIFY2(whole.match(l).hasMatch(), qPrintable(l));
}

void TestLogs::unwritableDebugLogWritesNothing()
{
    TestWorkDir dir;
    // A folder in place of the file: it cannot be opened for appending, even by root.
    QVERIFY(QDir(dir.path()).mkdir("tev-debug.log"));
    qInstallMessageHandler(messageHandler);
    qWarning() << "lost";
    qCritical() << "lost too";
    qInstallMessageHandler(nullptr);
    QVERIFY(QFileInfo(dir.filePath("tev-debug.log")).isDir());
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList());
}

void TestLogs::journalLines()
{
    TestWorkDir dir;
    FileLog a(LOG_FILE);
    FileLog b(LOG_FILE);
    a.loguj(QString());
    b.loguj("*** START ***");
    a.loguj("third");
    const QStringList lines = QString::fromUtf8(dir.readFile("tev.log")).split('\n');
    QCOMPARE(lines.size(), 4); // three lines and the final line end
    QCOMPARE(lines[3], QString());
    const QRegularExpression stamp("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d => ");
    QStringList texts;
    for (int i = 0; i < 3; ++i) {
        const auto m = stamp.match(lines[i]);
        QVERIFY2(m.hasMatch(), qPrintable(lines[i]));
        texts << lines[i].mid(m.capturedLength());
    }
    QCOMPARE(texts, QStringList({"", "*** START ***", "third"}));
}

void TestLogs::journalInMissingFolder()
{
    TestWorkDir dir;
    qInstallMessageHandler(messageHandler);
    FileLog log("missing/tev.log");
    log.loguj("nowhere");
    qInstallMessageHandler(nullptr);
    QVERIFY(!QFile::exists(dir.filePath("missing/tev.log")));
    QVERIFY(dir.readFile("tev-debug.log").contains("C: \"Canot open for write: missing/tev.log\""));
}

void TestLogs::eventJournalWritesTextOnly()
{
    TestWorkDir dir;
    PrerusLog log("interrupts.log");
    log.loguj("2026-12-16 08:00:01 | 17 | entry");
    log.loguj("second");
    QCOMPARE(dir.readFile("interrupts.log"), QByteArray("2026-12-16 08:00:01 | 17 | entry\nsecond\n"));
}

void TestLogs::eventJournalFollowsItsName_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("movedAway");
    for (const char* file : {"interrupts.log", "tev-debug.log"}) {
        QTest::newRow(qPrintable(QString(file) + " moved away")) << QString(file) << true;
        QTest::newRow(qPrintable(QString(file) + " removed")) << QString(file) << false;
    }
}

// The event journal and the debug log stay open between lines; a file moved
// away or removed between two lines must not swallow the next line: it goes to
// a new file under the name.
void TestLogs::eventJournalFollowsItsName()
{
    QFETCH(QString, file);
    QFETCH(bool, movedAway);
    TestWorkDir dir;
    PrerusLog journal("interrupts.log");
    const bool debugLog = file == QLatin1String("tev-debug.log");
    auto write = [&](const char* text) {
        if (debugLog)
            qInfo().noquote() << text;
        else
            journal.loguj(text);
    };
    if (debugLog)
        qInstallMessageHandler(messageHandler);
    write("first");
    if (movedAway)
        QVERIFY(QFile::rename(dir.filePath(file), dir.filePath("old-" + file)));
    else
        QVERIFY(QFile::remove(dir.filePath(file)));
    write("second");
    write("third");
    if (debugLog)
        qInstallMessageHandler(nullptr);
    // The debug log's lines begin with their time.
    auto texts = [&](const QString& name) {
        QStringList lines = QString::fromUtf8(dir.readFile(name)).split('\n');
        if (debugLog)
            for (QString& line : lines)
                line = line.mid(line.isEmpty() ? 0 : 14);
        return lines;
    };
    QCOMPARE(texts(file), QStringList({"second", "third", ""}));
    QCOMPARE(modeOf(dir.filePath(file)), 0600);
    if (movedAway)
        QCOMPARE(texts("old-" + file), QStringList({"first", ""}));
}

void TestLogs::logsAreOwnerOnly_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("existing");
    for (const char* file : {"tev.log", "interrupts.log", "tev-debug.log"}) {
        QTest::newRow(qPrintable(QString(file) + " created")) << QString(file) << false;
        QTest::newRow(qPrintable(QString(file) + " found open to all")) << QString(file) << true;
    }
}

// Journals and the debug log hold names, card events and cloud requests:
// created for their owner only whatever the umask, and narrowed when an
// earlier version left them readable by all.
void TestLogs::logsAreOwnerOnly()
{
    QFETCH(QString, file);
    QFETCH(bool, existing);
    TestWorkDir dir;
    const mode_t previous = ::umask(022);
    if (existing) {
        QVERIFY(dir.writeFile(file, "old line\n"));
        QVERIFY(QFile::setPermissions(dir.filePath(file), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup
                                                                  | QFile::ReadOther));
        QCOMPARE(modeOf(dir.filePath(file)), 0644);
    }
    if (file == QLatin1String("tev-debug.log")) {
        qInstallMessageHandler(messageHandler);
        qWarning() << "a line";
        qInstallMessageHandler(nullptr);
    } else if (file == QLatin1String("interrupts.log")) {
        PrerusLog log(file);
        if (existing) // at start already, before anything is written
            QCOMPARE(modeOf(dir.filePath(file)), 0600);
        log.loguj("a line");
    } else {
        FileLog log(file);
        if (existing)
            QCOMPARE(modeOf(dir.filePath(file)), 0600);
        log.loguj("a line");
    }
    ::umask(previous);
    QCOMPARE(modeOf(dir.filePath(file)), 0600);
    QVERIFY(dir.readFile(file).contains("a line"));
    QCOMPARE(dir.readFile(file).startsWith("old line\n"), existing);
}

QTEST_GUILESS_MAIN(TestLogs)
#include "tst_logs.moc"
