// The real TEV program: start-up journal, translation, clean end.
#include "TestWorkDir.h"
#include "TevProcess.h"

#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>

#include <unistd.h>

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
    void tellsServiceAndJournalsRollback();
};

void TestStartup::startsJournalsAndQuitsCleanly()
{
    TestWorkDir dir;
    QVERIFY(!QFile::exists(dir.filePath("tev.ini")));
    TevProcess tev(dir.path());
    QVERIFY(tev.start());
    QVERIFY2(tev.waitForJournal("Spustam TEV (app->exec())..."), qPrintable(tev.journalTexts().join('\n')));

    const QStringList j = tev.journalTexts();
    QCOMPARE(j.value(0), QString());
    QCOMPARE(j.value(1), QString("*** START ***"));
    QCOMPARE(j.value(2), QString("debugLevel=1"));
    QCOMPARE(j.value(3), QString("Inicializujem NetworkManager..."));
    QVERIFY(j.value(4).startsWith("MAC: "));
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
    int last = 4;
    for (const QString& line : order) {
        const int at = j.indexOf(line, last + 1);
        QVERIFY2(at > last, qPrintable("missing or out of order: " + line));
        last = at;
    }
    QVERIFY(j.indexOf(QRegularExpression("^Ver\\.: W1\\.9\\.0 \\(BUILD: \\d+\\) , rev\\.: $")) >= 0);

    // The debug log: echoed journal lines with their prefix and time.
    const QString debug = QString::fromUtf8(dir.readFile("tev-debug.log"));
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
    QVERIFY(dir.writeFile("tev.ini", "[global]\nlanguage=DE\ndebugLevel=0\n"));
    TevProcess tev(dir.path());
    QVERIFY(tev.start());
    QVERIFY(tev.waitForJournal("Spustam TEV (app->exec())..."));
    const QStringList j = tev.journalTexts();
    QVERIFY(j.contains("Translation file 'tev_de' does not loaded!"));
    QVERIFY(j.contains("debugLevel=0"));
    QVERIFY(tev.terminate());
    QCOMPARE(tev.process().exitCode(), 0);
    // Verbosity 0: no gated debug line (the argument count) in the debug log.
    QVERIFY(!dir.readFile("tev-debug.log").contains("POCET ARGUMENTOV"));
}

void TestStartup::storageFailuresReachStandardError_data()
{
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<QStringList>("causes");
    QTest::newRow("read-only folder") << true
                                      << QStringList{"TEV: cannot open for writing tev.log: ",
                                                     "TEV: cannot open for writing tev-debug.log: ",
                                                     "TEV: cannot open ./data.db: ",
                                                     "TEV: cannot open tev.db: "};
    QTest::newRow("damaged data.db") << false
                                     << QStringList{"TEV: cannot open ./data.db: file is not a database"};
}

void TestStartup::storageFailuresReachStandardError()
{
    QFETCH(bool, readOnly);
    QFETCH(QStringList, causes);
    TestWorkDir dir;
    const QByteArray damaged = QByteArray("This is no SQLite file. ").repeated(100);
    const QFile::Permissions readAndEnter = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
            | QFile::ReadOther | QFile::ExeOther;
    QStringList wrapper;
    QTemporaryDir binDir;
    TevProcess tev(dir.path());
    if (readOnly) {
        QVERIFY(QFile::setPermissions(dir.path(), readAndEnter));
        if (::geteuid() == 0) {
            // The superuser writes anywhere: the program runs as "nobody",
            // from a copy that "nobody" may reach.
            const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
            if (setpriv.isEmpty())
                QSKIP("running as root without setpriv: no read-only folder possible");
            // The face library and its engine go beside the copy, as the
            // build folder may lie where "nobody" cannot enter.
            wrapper = QStringList{QStringLiteral("/usr/bin/env"), QStringLiteral("LD_LIBRARY_PATH=") + binDir.path(),
                                  setpriv, "--reuid=65534", "--regid=65534", "--clear-groups"};
            const QString copy = binDir.filePath(QStringLiteral("TEV"));
            QVERIFY(QFile::copy(QStringLiteral(TEV_BINARY), copy));
            QVERIFY(QFile::setPermissions(copy, readAndEnter | QFile::WriteOwner));
            for (const QString& original : {QStringLiteral(TEV_FACE_LIBRARY), QStringLiteral(TEV_FACE_ENGINE)}) {
                const QString library = binDir.filePath(QFileInfo(original).fileName());
                QVERIFY(QFile::copy(original, library));
                QVERIFY(QFile::setPermissions(library, readAndEnter | QFile::WriteOwner));
            }
            QVERIFY(QFile::setPermissions(binDir.path(), readAndEnter | QFile::WriteOwner));
            tev.setProgram(copy);
        }
    } else {
        QVERIFY(dir.writeFile("data.db", damaged));
    }
    tev.captureStandardError();
    QVERIFY(tev.start(QStringList(), wrapper));
    for (const QString& cause : causes)
        QVERIFY2(tev.waitForStandardError(cause), qPrintable(tev.standardError()));
    tev.terminate();
    const QStringList files = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (readOnly) {
        QCOMPARE(files, QStringList());
    } else {
        QCOMPARE(dir.readFile("data.db"), damaged); // left as it was found
        QVERIFY(tev.journalTexts().contains("Spustam TEV (app->exec())..."));
    }
}

void TestStartup::secondTerminalInFolderExits()
{
    TestWorkDir dir;
    TevProcess first(dir.path());
    QVERIFY(first.start());
    QVERIFY(first.waitForJournal("Spustam TEV (app->exec())..."));

    TevProcess second(dir.path());
    second.captureStandardError();
    QVERIFY(second.start());
    QVERIFY(second.process().waitForFinished(15000));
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
    QTRY_COMPARE_WITH_TIMEOUT(dir.readFile("tev.log").count("Spustam TEV (app->exec())..."), 2, 30000);
    QVERIFY(third.terminate());
    QCOMPARE(dir.readFile("tev.log").count("*** START ***"), 2);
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
    const QString line = "Nova verzia sa nespustila, vratena predchadzajuca: OZR 1.9.1 -> OZR 1.9.0 (2026-12-17T12:00:00)";
    const QString ready = dir.filePath("run/tev.ready");
    QVERIFY(QDir(dir.path()).mkpath("run"));

    for (int start = 0; start < 2; ++start) {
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
    const auto mapped = [&tev](const QString& part) {
        const QStringList files = tev.mappedFiles();
        return std::any_of(files.begin(), files.end(),
                           [&part](const QString& file) { return QFileInfo(file).fileName().startsWith(part); });
    };
    QVERIFY(mapped("libVultara.so"));
    if (faceWork)
        QTRY_VERIFY_WITH_TIMEOUT(mapped("libVultaraEngine.so"), 15000);
    QCOMPARE(mapped("libVultaraEngine.so"), faceWork);
    QCOMPARE(mapped("libopencv_"), faceWork);
    QCOMPARE(mapped("libprotobuf"), faceWork);
    QVERIFY(tev.terminate());
}

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
