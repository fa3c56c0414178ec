// The real TEV program: start-up journal, translation, clean end.
#include "TestWorkDir.h"
#include "TevProcess.h"

#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>

// Starts the built TEV program as a child process in a work folder and judges it from outside: by
// its journal tev.log, standard error, exit code, mapped libraries and the files it leaves.
// Whatever a case needs in the folder, such as settings, a lock or a database, is put there before
// the start. Where a case needs the program fully up, it waits for the journal line "Spustam TEV
// (app->exec())..." or for the ready file. A refused start ends by itself, with 3 for the folder
// lock and 4 for the settings. The _data slots fill rows that QtTest feeds to the slot of the same
// name.
class TestStartup : public QObject
{
    Q_OBJECT
private slots:
    void startsJournalsAndQuitsCleanly();
    void unknownLanguageRunsWithSourceTexts();
    void storageFailuresReachStandardError_data();
    void storageFailuresReachStandardError();
    void faceEngineOnlyForFaceWork_data();
    void faceEngineOnlyForFaceWork();
    void secondTerminalInFolderExits();
    void unusableLockRefusesToStart_data();
    void unusableLockRefusesToStart();
    void deletedLockStillHoldsTheFolder();
    void unusableSettingsRefused_data();
    void unusableSettingsRefused();
    void tellsServiceAndJournalsRollback();
};

void TestStartup::startsJournalsAndQuitsCleanly()
{
    TestWorkDir dir;
    // With no settings file the start runs on built-in defaults, so the debugLevel=1 expected
    // below is the default and not a configured value.
    QVERIFY(!QFile::exists(dir.filePath("tev.ini")));
    TevProcess tev(dir.path());
    QVERIFY(tev.start());
    QVERIFY2(tev.waitForJournal("Spustam TEV (app->exec())..."), qPrintable(tev.journalTexts().join('\n')));

    const QStringList j = tev.journalTexts();
    // value() gives an empty string past the end of the list, so a journal that is too short fails
    // a comparison below instead of crashing the test.
    QCOMPARE(j.value(0), QString());
    QCOMPARE(j.value(1), QString("*** START ***"));
    QCOMPARE(j.value(2), QString("debugLevel=1"));
    QCOMPARE(j.value(3), QString("Inicializujem NetworkManager..."));
    QVERIFY(j.value(4).startsWith("MAC: "));
    // Milestones that must come in this order. Other journal lines may stand between them, so the
    // positions are not fixed.
    const QStringList order{
        "Inicializujem QZXing - registering QML types...",
        "Inicializujem QGuiApplication...",
        "Inicializujem Translator...",
        "Translation file 'tev_sk' loaded",
        "Inicializujem QML Engine ...",
        "Inicializujem Base ...",
        "Base::init():",
        "Inicializujem Informator...",
        "Inicializujem Cron...",
        "Spustam TEV (app->exec())...",
    };
    // Index 4 is the MAC line checked above; the search goes on behind it.
    int last = 4;
    for (const QString& line : order) {
        // Each hit becomes the lower bound of the next search: a line found at 7 makes the next
        // search begin at 8. A line that stands only before that, or nowhere, gives -1 and fails
        // the check.
        const int at = j.indexOf(line, last + 1);
        QVERIFY2(at > last, qPrintable("missing or out of order: " + line));
        last = at;
    }
    // The build number may be any digits, but nothing may follow "rev.: ".
    QVERIFY(j.indexOf(QRegularExpression("^Ver\\.: W1\\.9\\.0 \\(BUILD: \\d+\\) , rev\\.: $")) >= 0);

    // The debug log: echoed journal lines with their prefix and time.
    const QString debug = QString::fromUtf8(dir.readFile("tev-debug.log"));
    // MultilineOption lets ^ and $ match at each line of the log and not just at the ends of the
    // whole text. The count of 1 is the program's own name, as the start passes no arguments.
    QVERIFY(debug.contains(QRegularExpression("^\\d{6}-\\d{6} D: POCET ARGUMENTOV:  1$",
                                              QRegularExpression::MultilineOption)));
    QVERIFY(QFile::exists(dir.filePath("netman.log")));

    // The tick runs: a second passes without the program ending.
    QVERIFY(!tev.process().waitForFinished(1500));
    QVERIFY(tev.terminate());
    QCOMPARE(tev.process().exitCode(), 0);
}

void TestStartup::unknownLanguageRunsWithSourceTexts()
{
    TestWorkDir dir;
    // The language code returns in lower case in the file name tev_de. That translation cannot be
    // loaded, yet the program must still reach its event loop.
    QVERIFY(dir.writeFile("tev.ini", "[global]\nlanguage=DE\ndebugLevel=0\n"));
    TevProcess tev(dir.path());
    QVERIFY(tev.start());
    QVERIFY(tev.waitForJournal("Spustam TEV (app->exec())..."));
    const QStringList j = tev.journalTexts();
    QVERIFY(j.contains("Translation file 'tev_de' does not loaded!"));
    QVERIFY(j.contains("debugLevel=0"));
    // The program is ended before the debug log is read, so the absence checked last covers the
    // whole run.
    QVERIFY(tev.terminate());
    QCOMPARE(tev.process().exitCode(), 0);
    // Verbosity 0: no gated debug line (the argument count) in the debug log.
    QVERIFY(!dir.readFile("tev-debug.log").contains("POCET ARGUMENTOV"));
}

void TestStartup::storageFailuresReachStandardError_data()
{
    // The test compares this text to choose its preparation; its last branch takes whatever the
    // others do not name, here "journal only".
    QTest::addColumn<QString>("folder"); // what is wrong with the folder
    // Every text of the list must turn up on standard error. Those that end in a colon and a space
    // leave the reason after it open.
    QTest::addColumn<QStringList>("causes");
    // Four causes from a single start: the program must go on after the first file it cannot open
    // and report the others too.
    QTest::newRow("read-only folder") << "read-only"
                                      << QStringList{"TEV: cannot open for writing tev.log: ",
                                                     "TEV: cannot open for writing tev-debug.log: ",
                                                     "TEV: cannot open ./data.db: ",
                                                     "TEV: cannot open tev.db: "};
    QTest::newRow("damaged data.db") << "damaged data.db"
                                     << QStringList{"TEV: cannot open ./data.db: file is not a database"};
    // The file still opens as SQLite because the start of its header is kept, so the failure shows
    // at the first read: "cannot read", not "cannot open".
    QTest::newRow("tev.db damaged behind its header")
            << "damaged tev.db" << QStringList{"TEV: cannot read tev.db: unsupported file format"};
    QTest::newRow("a journal that names events, no data.db")
            << "journal only" << QStringList{"TEV: cannot use ./data.db: missing, while interrupts.log names 2 events"};
}

void TestStartup::storageFailuresReachStandardError()
{
    QFETCH(QString, folder);
    QFETCH(QStringList, causes);
    const bool readOnly = folder == QLatin1String("read-only");
    TestWorkDir dir;
    // 24 bytes repeated 100 times give 2400, more than SQLite's 100-byte header, so the file is
    // refused for its content and not for being too short.
    const QByteArray damaged = QByteArray("This is no SQLite file. ").repeated(100);
    // Mode 0555: everyone may list and enter, nobody may create a file. With the owner's write bit
    // added it becomes 0755 for the copies below.
    const QFile::Permissions readAndEnter = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
            | QFile::ReadOther | QFile::ExeOther;
    // The command put in front of the program, empty unless the test runs as root. Then env sets
    // the library path, and setpriv switches to user and group 65534 and drops the supplementary
    // groups, which could still grant access.
    QStringList wrapper;
    // Declared before tev and so destroyed after it: the copied program stays in place as long as
    // its process object exists.
    QTemporaryDir binDir;
    TevProcess tev(dir.path());
    if (readOnly) {
        QVERIFY(QFile::setPermissions(dir.path(), readAndEnter));
        if (::geteuid() == 0) {
            // The superuser writes anywhere: the program runs as "nobody",
            // from a copy that "nobody" may reach.
            const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
            // Skips this data row alone; the other rows do not depend on a folder closed to
            // writing.
            if (setpriv.isEmpty())
                QSKIP("running as root without setpriv: no read-only folder possible");
            // The face library and its engine go beside the copy, as the
            // build folder may lie where "nobody" cannot enter.
            wrapper = QStringList{QStringLiteral("/usr/bin/env"), QStringLiteral("LD_LIBRARY_PATH=") + binDir.path(),
                                  setpriv, "--reuid=65534", "--regid=65534", "--clear-groups"};
            const QString copy = binDir.filePath(QStringLiteral("TEV"));
            QVERIFY(QFile::copy(QStringLiteral(TEV_BINARY), copy));
            QVERIFY(QFile::setPermissions(copy, readAndEnter | QFile::WriteOwner));
            // The copies keep their file names, because the loader looks for libraries by name in
            // the folder given by LD_LIBRARY_PATH.
            for (const QString& original : {QStringLiteral(TEV_FACE_LIBRARY), QStringLiteral(TEV_FACE_ENGINE)}) {
                const QString library = binDir.filePath(QFileInfo(original).fileName());
                QVERIFY(QFile::copy(original, library));
                QVERIFY(QFile::setPermissions(library, readAndEnter | QFile::WriteOwner));
            }
            // QTemporaryDir makes its folder for the owner alone, so without this "nobody" could
            // not enter it to run the copy.
            QVERIFY(QFile::setPermissions(binDir.path(), readAndEnter | QFile::WriteOwner));
            tev.setProgram(copy);
        }
    } else if (folder == QLatin1String("damaged data.db")) {
        QVERIFY(dir.writeFile("data.db", damaged));
    } else if (folder == QLatin1String("damaged tev.db")) {
        int pageSize = 0;
        {
            // The inner block ends the connection and query objects before removeDatabase(), which
            // must not run while one of them is in use.
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "kinds");
            db.setDatabaseName(dir.filePath("tev.db"));
            QVERIFY(db.open());
            QSqlQuery make(db);
            QVERIFY(make.exec("CREATE TABLE term (tid INT NOT NULL)"));
            QVERIFY(make.exec("CREATE TABLE prerusenia (pid INT PRIMARY KEY NOT NULL, nazov VARCHAR(32))"));
            QVERIFY(make.exec("PRAGMA page_size") && make.next());
            pageSize = make.value(0).toInt();
            // Assigning an empty query releases the statement, which would otherwise still hold on
            // to the connection when it closes.
            make = QSqlQuery();
            db.close();
        }
        QSqlDatabase::removeDatabase("kinds");
        // Page 1 overwritten behind the first 28 bytes of its header.
        QFile file(dir.filePath("tev.db"));
        // ReadWrite keeps the existing content, where WriteOnly alone would truncate the file. The
        // 28 bytes skipped hold SQLite's format mark and the page size.
        QVERIFY(file.open(QIODevice::ReadWrite) && file.seek(28));
        // A fixed seed gives the same damage in every run, so a failure can be repeated.
        QRandomGenerator random(28);
        // Fills exactly the rest of page 1: with a page size of 4096 that is 4068 bytes, and the
        // pages behind it stay intact.
        QByteArray bytes(pageSize - 28, '\0');
        for (char& b : bytes)
            b = char(random.bounded(256));
        QCOMPARE(file.write(bytes), qint64(bytes.size()));
    } else {
        // Two event lines and no data.db; the expected message names this count.
        QVERIFY(dir.writeFile("interrupts.log", "20240102080000-00000015-1-1-\n20240102160000-00000015-1-0-\n"));
    }
    tev.captureStandardError();
    QVERIFY(tev.start(QStringList(), wrapper));
    for (const QString& cause : causes)
        QVERIFY2(tev.waitForStandardError(cause), qPrintable(tev.standardError()));
    tev.terminate();
    // Listed before write permission returns, and with hidden files, so that no stray temporary
    // file goes unnoticed.
    const QStringList files = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    // Gives the owner write permission again so that the folder can be cleared. It stands before
    // the comparisons because a failing one leaves the function at once.
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (readOnly) {
        // Not one file could be made, so there is no tev.log either and the journal check below
        // does not apply.
        QCOMPARE(files, QStringList());
        return;
    }
    // Broken storage is reported but does not end the program: it still gets to its event loop.
    QVERIFY(tev.journalTexts().contains("Spustam TEV (app->exec())..."));
    if (folder == QLatin1String("damaged data.db"))
        QCOMPARE(dir.readFile("data.db"), damaged); // left as it was found
    if (folder == QLatin1String("journal only"))
        QVERIFY(!files.contains("data.db")); // no empty store made over the events
}

void TestStartup::secondTerminalInFolderExits()
{
    TestWorkDir dir;
    TevProcess first(dir.path());
    QVERIFY(first.start());
    // Only when the first is fully up is it certain to hold the folder before the second tries.
    QVERIFY(first.waitForJournal("Spustam TEV (app->exec())..."));

    TevProcess second(dir.path());
    second.captureStandardError();
    QVERIFY(second.start());
    QVERIFY(second.process().waitForFinished(15000));
    // Checked before the exit code, which has a meaning only if the process ended by itself and
    // did not crash.
    QCOMPARE(second.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.process().exitCode(), 3);
    QVERIFY2(second.standardError().contains("TEV: another TEV already runs in this folder (it holds tev.lock); "
                                             "this one exits"), qPrintable(second.standardError()));
    // It wrote nothing: not even the journal's start line.
    QCOMPARE(dir.readFile("tev.log").count("*** START ***"), 1);
    QVERIFY(first.process().state() == QProcess::Running);
    QVERIFY(first.terminate());

    // The folder is free again once the first has ended.
    TevProcess third(dir.path());
    QVERIFY(third.start());
    // tev.log keeps the lines of earlier runs, so the first program's line is still there. Waiting
    // for the mere presence of the line would succeed at once; a count of 2 shows that the third
    // got there.
    QTRY_COMPARE_WITH_TIMEOUT(dir.readFile("tev.log").count("Spustam TEV (app->exec())..."), 2, 30000);
    QVERIFY(third.terminate());
    QCOMPARE(dir.readFile("tev.log").count("*** START ***"), 2);
}

void TestStartup::unusableLockRefusesToStart_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("reason");
    QTest::newRow("a folder") << "folder" << "tev.lock is a folder";
    QTest::newRow("a dangling link") << "dangling link" << "tev.lock is a symbolic link";
    // The target is an ordinary file, yet the link is refused like the dangling one: what counts
    // is the name tev.lock itself, not what it leads to.
    QTest::newRow("a link to a file") << "link" << "tev.lock is a symbolic link";
    QTest::newRow("a pipe") << "pipe" << "tev.lock is not a regular file";
}

// A lock file that cannot be used keeps out every terminal, with the reason,
// as a terminal holding it does: the lock fails closed. Nothing of the folder
// is touched.
void TestStartup::unusableLockRefusesToStart()
{
    QFETCH(QString, what);
    QFETCH(QString, reason);
    TestWorkDir dir;
    // The POSIX calls need the path as bytes in the file system's encoding. The array is kept in a
    // variable because constData() points into it.
    const QByteArray lock = QFile::encodeName(dir.filePath("tev.lock"));
    if (what == QLatin1String("folder")) {
        QVERIFY(QDir(dir.path()).mkdir("tev.lock"));
    } else if (what == QLatin1String("dangling link")) {
        QCOMPARE(::symlink("nowhere", lock.constData()), 0);
    } else if (what == QLatin1String("link")) {
        QVERIFY(dir.writeFile("elsewhere", "x"));
        QCOMPARE(::symlink("elsewhere", lock.constData()), 0);
    } else {
        // Opening a pipe with no partner can block for good, so the bounded wait below also shows
        // that the program does not hang on it.
        QCOMPARE(::mkfifo(lock.constData(), 0600), 0);
    }
    // The second run shows that the first, refused one did not clear the obstacle away and so open
    // the folder to the next.
    for (int run = 0; run < 2; ++run) {
        TevProcess tev(dir.path());
        tev.captureStandardError();
        QVERIFY(tev.start());
        QVERIFY(tev.process().waitForFinished(15000));
        QCOMPARE(tev.process().exitCode(), 3);
        QVERIFY2(tev.standardError().contains(QStringLiteral("TEV: cannot lock this folder with tev.lock (%1); "
                                                             "this one exits").arg(reason)),
                 qPrintable(tev.standardError()));
    }
    QVERIFY(!QFile::exists(dir.filePath("tev.log")));
    QVERIFY(!QFile::exists(dir.filePath("data.db")));
}

// A lock file deleted (or replaced) while the terminal runs does not let a
// second one in: the folder itself stays locked.
void TestStartup::deletedLockStillHoldsTheFolder()
{
    TestWorkDir dir;
    TevProcess first(dir.path());
    QVERIFY(first.start());
    QVERIFY(first.waitForJournal("Spustam TEV (app->exec())..."));
    // Removing the name leaves the file that the first program holds open. A new tev.lock would be
    // a different file with no lock on it, so the lock file alone could not keep the next program
    // out.
    QVERIFY(QFile::remove(dir.filePath("tev.lock")));

    // Tried twice, so that nothing the first refused program leaves behind lets the next one in.
    for (int run = 0; run < 2; ++run) {
        TevProcess second(dir.path());
        second.captureStandardError();
        QVERIFY(second.start());
        QVERIFY(second.process().waitForFinished(15000));
        QCOMPARE(second.process().exitCode(), 3);
        QVERIFY2(second.standardError().contains("TEV: another TEV already runs in this folder"),
                 qPrintable(second.standardError()));
    }
    QCOMPARE(dir.readFile("tev.log").count("*** START ***"), 1);
    QVERIFY(first.process().state() == QProcess::Running);
    QVERIFY(first.terminate());
}

void TestStartup::unusableSettingsRefused_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("reason");
    QTest::newRow("a pipe") << "pipe" << "it is not a regular file";
    QTest::newRow("a folder") << "folder" << "it is a folder";
    // Reached through a symbolic link. Unlike for tev.lock, the reason names the kind of the
    // target and not the link.
    QTest::newRow("/dev/zero") << "zero" << "it is not a regular file";
    QTest::newRow("200 MB") << "large" << "it is larger than 1048576 bytes";
    QTest::newRow("random bytes") << "random" << "it is no settings text";
}

// A settings file that is none is refused at once with its reason and exit
// status 4: never waited on (a pipe without a writer), never read whole.
void TestStartup::unusableSettingsRefused()
{
    QFETCH(QString, what);
    QFETCH(QString, reason);
    TestWorkDir dir;
    const QByteArray ini = QFile::encodeName(dir.filePath("tev.ini"));
    if (what == QLatin1String("pipe")) {
        QCOMPARE(::mkfifo(ini.constData(), 0600), 0);
    } else if (what == QLatin1String("folder")) {
        QVERIFY(QDir(dir.path()).mkdir("tev.ini"));
    } else if (what == QLatin1String("zero")) {
        QCOMPARE(::symlink("/dev/zero", ini.constData()), 0);
    } else if (what == QLatin1String("large")) {
        QFile large(dir.filePath("tev.ini"));
        QVERIFY(large.open(QIODevice::WriteOnly));
        // The file begins as valid settings text, so its size is the one thing left to refuse it
        // for.
        QVERIFY(large.write("[global]\n") > 0);
        // Extends the file without writing the data: 200,000,000 bytes, about 190 times the limit
        // of 1048576.
        QVERIFY(large.resize(200 * 1000 * 1000));
    } else {
        QRandomGenerator random(39);
        QByteArray bytes(4096, '\0');
        for (char& b : bytes)
            b = char(random.bounded(256));
        // Makes sure of at least one zero byte whatever the generator gave. At 4096 bytes the file
        // is far below the size limit, so its content must be the reason.
        bytes[100] = '\0';
        QVERIFY(dir.writeFile("tev.ini", bytes));
    }
    TevProcess tev(dir.path());
    tev.captureStandardError();
    // Bounded memory: a program reading the whole file would not fit.
    QVERIFY(tev.start(QStringList(), {QStringLiteral("prlimit"), QStringLiteral("--as=%1").arg(qint64(1) << 30),
                                      QStringLiteral("--")}));
    // A program that waited for a writer on the pipe would run into this time limit. One that read
    // /dev/zero to its end would meet the address space cap of 1 << 30 bytes (1 GiB) instead of
    // using up the machine's memory.
    QVERIFY(tev.process().waitForFinished(15000));
    QCOMPARE(tev.process().exitCode(), 4);
    QVERIFY2(tev.standardError().contains(QStringLiteral("TEV: cannot use the settings file tev.ini: %1").arg(reason))
                     && tev.standardError().contains("; this one exits"),
             qPrintable(tev.standardError()));
    // The journal must give the same reason as standard error. The two section() calls cut it out:
    // "... tev.ini: it is a folder; this one exits" becomes "it is a folder".
    QVERIFY(tev.journalTexts().contains(QStringLiteral("Settings refused: cannot use the settings file tev.ini: ")
                                        + tev.standardError().section(QStringLiteral("tev.ini: "), 1).section(
                                                QStringLiteral("; this one exits"), 0, 0)));
    QVERIFY(!QFile::exists(dir.filePath("data.db")));
}

// Under the kiosk service: the readiness notice once the event loop runs,
// and the report of a rollback that happened before this start, journalled
// once.
void TestStartup::tellsServiceAndJournalsRollback()
{
    TestWorkDir dir;
    const QString report = dir.filePath("update-report.json");
    dir.writeFile("update-report.json", R"({"result":"rolled back","from":"OZR 1.9.1","to":"OZR 1.9.0",)"
                                        R"("time":"2026-12-17T12:00:00"})");
    dir.writeFile("tev.ini", QStringLiteral("[update]\nreportFile=%1\n").arg(report).toUtf8());
    // Built from the report's from, to and time values; the test counts whole journal entries
    // equal to it.
    const QString line = "Nova verzia sa nespustila, vratena predchadzajuca: OZR 1.9.1 -> OZR 1.9.0 (2026-12-17T12:00:00)";
    const QString ready = dir.filePath("run/tev.ready");
    QVERIFY(QDir(dir.path()).mkpath("run"));

    for (int start = 0; start < 2; ++start) {
        // A ready file left from the round before would satisfy the wait below at once, which is
        // why each round ends by removing it.
        QVERIFY(!QFile::exists(ready));
        TevProcess tev(dir.path());
        tev.setEnvironmentValue("TEV_READY_FILE", ready);
        QVERIFY(tev.start());
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(ready), 30000);
        // Written from the event loop: everything before it is done.
        QVERIFY(tev.journalTexts().contains("Spustam TEV (app->exec())..."));
        // The journal holds both starts: the line came with the first alone.
        QCOMPARE(tev.journalTexts().count(line), 1);
        QVERIFY(tev.terminate());
        QVERIFY(QFile::remove(ready));
    }
}

void TestStartup::faceEngineOnlyForFaceWork_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<bool>("faceWork");
    // The same scripted camera in both rows, so they differ only in authMode and bioFace.
    const QByteArray camera = "[camera]\nbackend=scripted\n";
    QTest::newRow("face off") << QByteArray("[global]\nauthMode=3\n[face]\nbioFace=false\n" + camera) << false;
    QTest::newRow("face identification") << QByteArray("[global]\nauthMode=9\n[face]\nbioFace=true\n" + camera)
                                         << true;
}

// The face library's engine, and OpenCV with it, is loaded only by a terminal
// that works with faces.
void TestStartup::faceEngineOnlyForFaceWork()
{
    QFETCH(QByteArray, ini);
    QFETCH(bool, faceWork);
    TestWorkDir dir;
    QVERIFY(dir.writeFile("tev.ini", ini));
    TevProcess tev(dir.path());
    QVERIFY(tev.start());
    QVERIFY(tev.waitForJournal("Spustam TEV (app->exec())..."));
    // Reads the mapped files anew at each call, so it can be polled. It compares the start of the
    // bare file name, so "libopencv_" fits a file such as libopencv_core.so in whatever folder it
    // lies.
    const auto mapped = [&tev](const QString& part) {
        const QStringList files = tev.mappedFiles();
        return std::any_of(files.begin(), files.end(),
                           [&part](const QString& file) { return QFileInfo(file).fileName().startsWith(part); });
    };
    // The face library itself is mapped in both rows. The dot matters: without it the name would
    // also fit libVultaraEngine.so.
    QVERIFY(mapped("libVultara.so"));
    // The engine may arrive after the event loop has started, so the row with face work polls for
    // it before the exact comparisons.
    if (faceWork)
        QTRY_VERIFY_WITH_TIMEOUT(mapped("libVultaraEngine.so"), 15000);
    QCOMPARE(mapped("libVultaraEngine.so"), faceWork);
    QCOMPARE(mapped("libopencv_"), faceWork);
    QCOMPARE(mapped("libprotobuf"), faceWork);
    QVERIFY(tev.terminate());
}

// The test needs no display of its own, as the user interface belongs to the child process.
QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
