// The debug log written by the message handler, and the journals.
#include "FileLog.h"
#include "Globals.h"
#include "MessageHandler.h"
#include "PrerusLog.h"
#include "TestWorkDir.h"
#include "Verbosity.h"

#include <QtTest>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {
// The permission bits of a file (-1 when it is missing).
int modeOf(const QString& path)
{
    // stat follows links, so for a link this is the mode of its target. The mask drops the file
    // type and keeps the permission bits with the set-id and sticky bits.
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 07777);
}
// The owner, mode, type and content of a file as it is reached through its
// name, links followed.
QString lookOf(const QString& path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return QStringLiteral("missing");
    QString look = QString::asprintf("uid %u mode %o type %o", unsigned(st.st_uid), unsigned(st.st_mode & 07777),
                                     unsigned(st.st_mode & S_IFMT));
    // Only regular files are read: opening a pipe for reading would wait for a writer and hang the
    // test.
    if (S_ISREG(st.st_mode)) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            look += QStringLiteral(" content ") + QString::fromLatin1(file.readAll().toHex());
    }
    return look;
}

// Standard error written to a file while it lives.
class CapturedStderr
{
public:
    explicit CapturedStderr(const QString& path)
        : mPath(path)
    {
        // Text still buffered belongs to the old target, so it is flushed before descriptor 2 is
        // switched.
        std::fflush(stderr);
        // The copy keeps the real standard error reachable. Replacing descriptor 2 itself catches
        // both stdio output and direct writes to the descriptor.
        mSaved = ::dup(2);
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, 2);
        ::close(fd);
    }
    // Puts standard error back even when text() was never called.
    ~CapturedStderr() { restore(); }
    QByteArray text()
    {
        // Restoring first flushes what is still buffered into the file, so the text read is
        // complete.
        restore();
        QFile file(mPath);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private:
    void restore()
    {
        // A value of -1 means already restored, so the destructor may follow text() without
        // switching twice.
        if (mSaved < 0)
            return;
        std::fflush(stderr);
        ::dup2(mSaved, 2);
        ::close(mSaved);
        mSaved = -1;
    }
    QString mPath;
    int mSaved = -1;
};
} // namespace

// Tests the three logs, each reached in its own way: the debug log by installing messageHandler
// and using the qDebug family, the journals through FileLog and PrerusLog objects. Log names are
// mostly relative, so a TestWorkDir has to exist before anything is logged. Tests with a "file"
// column run the same check on several logs and pick the writer by the file's name.
class TestLogs : public QObject
{
    Q_OBJECT
private slots:
    void tornLastLineIsEnded_data();
    void tornLastLineIsEnded();
    void init() { Verbosity::apply(0); }
    // Runs after a failed check too. A failing test returns early, and the handler it left
    // installed would otherwise catch the messages of the next test.
    void cleanup() { qInstallMessageHandler(nullptr); Verbosity::apply(0); }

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
    void logsNeverChangeWhatTheyDoNotOwn_data();
    void logsNeverChangeWhatTheyDoNotOwn();
};

void TestLogs::debugLogLineFormat_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("prefix");
    QTest::newRow("debug") << int(QtDebugMsg) << "D: ";
    QTest::newRow("warning") << int(QtWarningMsg) << "W: ";
    QTest::newRow("critical") << int(QtCriticalMsg) << "C: ";
    // Info messages carry no letter: the text follows the time stamp after a single space.
    QTest::newRow("info") << int(QtInfoMsg) << "";
}

void TestLogs::debugLogLineFormat()
{
    QFETCH(int, type);
    QFETCH(QString, prefix);
    TestWorkDir dir;
    qInstallMessageHandler(messageHandler);
    // The clock may pass to the next second while the line is written, so the stamp may match the
    // time taken before or the one taken after.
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
    // yyMMdd-hhmmss is 6 + 1 + 6 = 13 characters long.
    const QString stamp = lines[0].left(13);
    QVERIFY(stamp == before || stamp == after);
    // The space after "interval=" comes from the message stream, which separates streamed items by
    // a space.
    QCOMPARE(lines[0].mid(13), QString(" " + prefix + "Cron::start() interval= 1000"));
}

void TestLogs::debugLogFromThreadsKeepsWholeLines()
{
    TestWorkDir dir;
    qInstallMessageHandler(messageHandler);
    const int perThread = 200;
    QList<QThread*> threads;
    for (int t = 0; t < 4; ++t) {
        // t is captured by value because the loop goes on changing it while the threads run.
        threads << QThread::create([t] {
            for (int i = 0; i < perThread; ++i)
                qWarning().noquote() << QString("thread %1 line %2 %3").arg(t).arg(i).arg(QString(40, 'x'));
        });
        threads.last()->start();
    }
    for (QThread* th : threads) {
        // A QThread must have finished before it is deleted, and the handler may be removed only
        // once no thread logs any more.
        QVERIFY(th->wait(10000));
        delete th;
    }
    qInstallMessageHandler(nullptr);
    const QStringList lines = QString::fromUtf8(dir.readFile("tev-debug.log")).split('\n', Qt::SkipEmptyParts);
    // 4 threads with 200 lines each give 800. The count shows that no line is lost or split, and
    // the anchored pattern that no two are mixed.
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
    // No other regular file may appear in the folder as a substitute for the log.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList());
}

void TestLogs::journalLines()
{
    TestWorkDir dir;
    // Two journals on the same file write in turn. Their lines must come out in the order of the
    // calls, so neither may write at a position remembered from its own last line.
    FileLog a(LOG_FILE);
    FileLog b(LOG_FILE);
    // An empty text still makes a line of its own, with a stamp and nothing after the arrow.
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
    // The failure goes to the message handler as a critical message. The quotes are those the
    // message stream puts around a QString.
    QVERIFY(dir.readFile("tev-debug.log").contains("C: \"Canot open for write: missing/tev.log\""));
}

void TestLogs::eventJournalWritesTextOnly()
{
    TestWorkDir dir;
    PrerusLog log("interrupts.log");
    log.loguj("2026-12-16 08:00:01 | 17 | entry");
    log.loguj("second");
    // Unlike FileLog, PrerusLog adds no time stamp: the file holds the given texts and line ends,
    // nothing else.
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
    // Gives both logs one way to write, so that the steps below are the same for either. For the
    // debug log the handler must be installed before the first call.
    auto write = [&](const char* text) {
        if (debugLog)
            qInfo().noquote() << text;
        else
            journal.loguj(text);
    };
    if (debugLog)
        qInstallMessageHandler(messageHandler);
    write("first");
    // A descriptor opened earlier stays with the file, not the name: after a rename it would write
    // into the moved file, after a removal into one that can no longer be found.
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
        // Cuts the 13 characters of the stamp and the space after it; qInfo adds no letter. The
        // empty piece behind the last line end stays as it is.
        if (debugLog)
            for (QString& line : lines)
                line = line.mid(line.isEmpty() ? 0 : 14);
        return lines;
    };
    QCOMPARE(texts(file), QStringList({"second", "third", ""}));
    // The file made as a replacement is owner-only as well, not just the first one.
    QCOMPARE(modeOf(dir.filePath(file)), 0600);
    // The moved file keeps the line written before the move and gets none of the later ones.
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
    // With umask 022 a file created with mode 0666 would end up as 0644, so 0600 can only come
    // from the log itself. The previous mask is put back after writing.
    const mode_t previous = ::umask(022);
    if (existing) {
        QVERIFY(dir.writeFile(file, "old line\n"));
        QVERIFY(QFile::setPermissions(dir.filePath(file), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup
                                                                  | QFile::ReadOther));
        // Confirms the wide rights at the start, without which the check for 0600 would prove no
        // narrowing.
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
        // FileLog narrows the rights in its constructor too, before the first line.
        if (existing)
            QCOMPARE(modeOf(dir.filePath(file)), 0600);
        log.loguj("a line");
    }
    ::umask(previous);
    QCOMPARE(modeOf(dir.filePath(file)), 0600);
    QVERIFY(dir.readFile(file).contains("a line"));
    // Old content stays in front of the new line; a newly created file has none.
    QCOMPARE(dir.readFile(file).startsWith("old line\n"), existing);
}

void TestLogs::logsNeverChangeWhatTheyDoNotOwn_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("what");
    for (const char* file : {"tev.log", "interrupts.log", "tev-debug.log"}) {
        for (const char* what : {"link to a file", "link to a null device", "pipe", "file of another user"})
            QTest::newRow(qPrintable(QString(file) + ", " + what)) << QString(file) << QString(what);
    }
}

// A log name that leads to something else than the process's own regular file
// (a link put in its place, a pipe, another user's file) is refused with one
// line on standard error: nothing is written there, and neither the link's
// target nor the file changes its rights.
void TestLogs::logsNeverChangeWhatTheyDoNotOwn()
{
    QFETCH(QString, file);
    QFETCH(QString, what);
    TestWorkDir dir;
    // Link targets and the captured standard error lie outside the log folder, so they cannot be
    // mistaken for something a log wrote there.
    QTemporaryDir elsewhere;
    QVERIFY(elsewhere.isValid());
    const QString path = dir.filePath(file);
    QString reason;
    if (what == QLatin1String("link to a file")) {
        const QString target = elsewhere.filePath("shared.txt");
        QFile shared(target);
        QVERIFY(shared.open(QIODevice::WriteOnly));
        shared.write("someone else's text\n");
        shared.close();
        QVERIFY(QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup
                                                  | QFile::ReadOther));
        // The log's name is now a link to shared.txt; a writer that followed it would append to
        // that file or change its rights.
        QVERIFY(QFile::link(target, path));
        reason = "symbolic link";
    } else if (what == QLatin1String("link to a null device")) {
        // As root the link leads to a null device of the test's own, made
        // beside it: a writer that followed links would change that node,
        // never the machine's /dev/null. Others cannot change /dev/null.
        QString node = QStringLiteral("/dev/null");
        if (::geteuid() == 0) {
            node = elsewhere.filePath("null");
            if (::mknod(QFile::encodeName(node).constData(), S_IFCHR | 0666, makedev(1, 3)) != 0)
                QSKIP("no device node can be made here");
            // mknod applies the umask to the mode it is given, so 0666 is set explicitly.
            QCOMPARE(::chmod(QFile::encodeName(node).constData(), 0666), 0);
        }
        QVERIFY(QFile::link(node, path));
        reason = "symbolic link";
    } else if (what == QLatin1String("pipe")) {
        // Nobody reads this pipe, so a plain blocking open for writing would not return. The row
        // therefore also shows that the log does not get stuck.
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
        reason = "not a regular file";
    } else {
        if (::geteuid() != 0)
            QSKIP("making a file of another user needs root");
        QVERIFY(dir.writeFile(file, "another user's line\n"));
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0644), 0);
        // Root could still write to the file after this, so the refusal has to come from a check
        // of the owner, not from missing rights.
        if (::chown(QFile::encodeName(path).constData(), 65534, 65534) != 0)
            QSKIP("files cannot be given to another user here");
        reason = "another user";
    }
    // lookOf follows links and so watches the target. Whether the name itself is still a link is
    // kept apart, as a link replaced by an equal file would look the same.
    const QString before = lookOf(path);
    const bool wasLink = QFileInfo(path).isSymLink();

    QString errors;
    {
        CapturedStderr captured(elsewhere.filePath("stderr.txt"));
        if (file == QLatin1String("tev-debug.log")) {
            qInstallMessageHandler(messageHandler);
            qWarning() << "a line";
            // The second line shows whether the refusal is told once or again for each line.
            qWarning() << "another line";
            qInstallMessageHandler(nullptr);
        } else if (file == QLatin1String("interrupts.log")) {
            PrerusLog log(file);
            log.loguj("a line");
            log.loguj("another line");
        } else {
            FileLog log(file);
            log.loguj("a line");
            log.loguj("another line");
        }
        // text() also puts standard error back, so the checks below report to the real one.
        errors = QString::fromLocal8Bit(captured.text());
    }
    QCOMPARE(lookOf(path), before);
    QCOMPARE(QFileInfo(path).isSymLink(), wasLink);
    // The same refusal is told once a run: a row coming after another row
    // with the same line finds it told already.
    static QSet<QString> told;
    // Only refusals of this file count; other output on standard error is ignored.
    const QStringList lines = errors.split('\n', Qt::SkipEmptyParts).filter("TEV: cannot open for writing " + file);
    QVERIFY2(lines.size() <= 1, qPrintable(errors));
    for (const QString& line : lines)
        QVERIFY2(line.contains(reason), qPrintable(line));
    const QString line = "TEV: cannot open for writing " + file + ": " + reason;
    // For example, both link rows of tev.log give the reason "symbolic link". The first must print
    // the line, while the second may find it told already and print nothing.
    if (!told.contains(line))
        QVERIFY2(lines.size() == 1, qPrintable(errors));
    told.insert(line);
}

void TestLogs::tornLastLineIsEnded_data()
{
    QTest::addColumn<QString>("file");
    for (const char* file : {"tev.log", "interrupts.log", "tev-debug.log"})
        QTest::newRow(file) << QString(file);
}

// A file whose last line was cut short (a power loss while it was written)
// gets its line break before the first new line, and the repair is told: no
// new line is glued to the torn one.
void TestLogs::tornLastLineIsEnded()
{
    QFETCH(QString, file);
    TestWorkDir dir;
    // The text ends without a line break, as if writing had stopped in the middle of the second
    // line.
    QVERIFY(dir.writeFile(file, "whole line\n2026121716"));
    QStringList lines;
    if (file == QLatin1String("tev-debug.log")) {
        qInstallMessageHandler(messageHandler);
        qInfo() << "new line";
        qInstallMessageHandler(nullptr);
        lines = QString::fromUtf8(dir.readFile(file)).split('\n');
        QCOMPARE(lines.value(2).mid(14), QStringLiteral("new line"));
        QVERIFY2(lines.value(3).contains("W: Debug log repaired: the last line of tev-debug.log was cut short"),
                 qPrintable(lines.join('\n')));
    } else if (file == QLatin1String("interrupts.log")) {
        // Created second, this folder takes over as the working folder: the debug log goes here,
        // while the journal is opened by its full path in the first one.
        TestWorkDir other;
        PrerusLog journal(dir.filePath(file));
        qInstallMessageHandler(messageHandler);
        // The journal holds event texts only, so its repair is told in the debug log, and the
        // handler has to be installed during the append.
        QVERIFY(journal.append("20261217162322-00000001-3-0-"));
        qInstallMessageHandler(nullptr);
        lines = QString::fromUtf8(dir.readFile(file)).split('\n');
        QCOMPARE(lines.value(2), QStringLiteral("20261217162322-00000001-3-0-"));
        QVERIFY(other.readFile("tev-debug.log").contains("PrerusLog: repaired: the last line of"));
    } else {
        FileLog log(file);
        log.loguj("new line");
        lines = QString::fromUtf8(dir.readFile(file)).split('\n');
        // FileLog reports the repair in the journal itself, as a stamped line after the new one.
        QVERIFY(lines.value(2).endsWith(" => new line"));
        QVERIFY(lines.value(3).endsWith(" => Journal repaired: the last line of tev.log was cut short; it was ended "
                                        "with a line break"));
    }
    QCOMPARE(lines.value(0), QStringLiteral("whole line"));
    // The torn text is kept as it was and only ended, not removed or completed.
    QCOMPARE(lines.value(1), QStringLiteral("2026121716"));
    // An empty last piece means that the file ends with a line break again.
    QCOMPARE(lines.last(), QString());
}

QTEST_GUILESS_MAIN(TestLogs)
#include "tst_logs.moc"
