// The real TEV program: start-up journal, translation, clean end.
#include "TestWorkDir.h"
#include "TevProcess.h"

#include <QtTest>

class TestStartup : public QObject
{
    Q_OBJECT
private slots:
    void startsJournalsAndQuitsCleanly();
    void unknownLanguageRunsWithSourceTexts();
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
    QVERIFY(dir.writeFile("tev.ini", "[global]\nlanguage=EN\ndebugLevel=0\n"));
    TevProcess tev(dir.path());
    QVERIFY(tev.start());
    QVERIFY(tev.waitForJournal("Spustam TEV (app->exec())..."));
    const QStringList j = tev.journalTexts();
    QVERIFY(j.contains("Translation file 'tev_en' does not loaded!"));
    QVERIFY(j.contains("debugLevel=0"));
    QVERIFY(tev.terminate());
    QCOMPARE(tev.process().exitCode(), 0);
    // Verbosity 0: no gated debug line (the argument count) in the debug log.
    QVERIFY(!dir.readFile("tev-debug.log").contains("POCET ARGUMENTOV"));
}

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
