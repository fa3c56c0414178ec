// The verbosity setting as logging categories: what each level lets through,
// and a unit's line in the debug log under its own category.
#include "Cron.h"
#include "Globals.h"
#include "LogUnit.h"
#include "MessageHandler.h"
#include "TestWorkDir.h"
#include "Verbosity.h"

#include <QtTest>

TEV_LOG_UNIT(lcProbe, "tev.probe")

namespace {
// The categories of the last messages, with their texts.
QStringList gSeen;
void noteCategory(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    gSeen << QString::fromLatin1(context.category) + QLatin1Char(' ') + text;
    messageHandler(type, context, text);
}
} // namespace

class TestVerbosity : public QObject
{
    Q_OBJECT
private slots:
    void cleanup()
    {
        qInstallMessageHandler(nullptr);
        Verbosity::apply(0);
        gSeen.clear();
    }
    void levelsLetThrough_data();
    void levelsLetThrough();
    void unitLineUnderItsCategory();
    void namesTheRulesCanReach_data();
    void namesTheRulesCanReach();
};

void TestVerbosity::levelsLetThrough_data()
{
    // Which of a unit's categories write debug lines; warnings always do.
    QTest::addColumn<unsigned>("level");
    QTest::addColumn<bool>("always");
    QTest::addColumn<bool>("steps");
    QTest::addColumn<bool>("detail");
    QTest::addColumn<bool>("data");
    QTest::newRow("0 errors only") << 0u << true << false << false << false;
    QTest::newRow("1 main steps") << 1u << true << true << false << false;
    QTest::newRow("2 details") << 2u << true << true << true << false;
    QTest::newRow("3 full data") << 3u << true << true << true << true;
    QTest::newRow("7 as 3") << 7u << true << true << true << true;
}

void TestVerbosity::levelsLetThrough()
{
    QFETCH(unsigned, level);
    QFETCH(bool, always);
    QFETCH(bool, steps);
    QFETCH(bool, detail);
    QFETCH(bool, data);

    // Down from the highest level and up from 0: the rules of one level
    // leave nothing of the one before.
    for (unsigned before : { 0u, 3u }) {
        Verbosity::apply(before);
        Verbosity::apply(level);
        QCOMPARE(debugLevel, level);
        QCOMPARE(lcProbe().isDebugEnabled(), always);
        QCOMPARE(lcProbeSteps().isDebugEnabled(), steps);
        QCOMPARE(lcProbeDetail().isDebugEnabled(), detail);
        QCOMPARE(lcProbeData().isDebugEnabled(), data);
        for (const QLoggingCategory* c : { &lcProbe(), &lcProbeSteps(), &lcProbeDetail(), &lcProbeData() }) {
            QVERIFY(c->isWarningEnabled());
            QVERIFY(c->isCriticalEnabled());
        }
    }
}

void TestVerbosity::unitLineUnderItsCategory()
{
    // The timer's start is a main step: at 1 it is in the debug log, written
    // under "tev.cron.steps"; at 0 it is not, and its once-a-second tick (full
    // data) is at neither.
    for (unsigned level : { 1u, 0u }) {
        TestWorkDir dir;
        Verbosity::apply(level);
        gSeen.clear();
        qInstallMessageHandler(noteCategory);
        Cron cron(false);
        cron.start();
        cron.stop();
        qInstallMessageHandler(nullptr);

        const QString log = QString::fromUtf8(dir.readFile("tev-debug.log"));
        if (level == 1) {
            QVERIFY2(log.contains("D: Cron::start() interval= 1000"), qPrintable(log));
            QVERIFY2(gSeen.contains("tev.cron.steps Cron::start() interval= 1000"), qPrintable(gSeen.join('\n')));
            QVERIFY2(gSeen.contains("tev.cron.steps Cron::stop()"), qPrintable(gSeen.join('\n')));
        } else {
            QVERIFY2(!log.contains("Cron::"), qPrintable(log));
            QVERIFY(gSeen.isEmpty());
        }
    }
}

void TestVerbosity::namesTheRulesCanReach_data()
{
    // A unit name holding a level's word anywhere would be matched there by
    // the level's rule, not at its end: such names do not build.
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("fits");
    QTest::newRow("plain") << "tev.store" << true;
    QTest::newRow("two parts") << "updater.wizard" << true;
    QTest::newRow("word without its dot") << "tev.metadata" << true;
    QTest::newRow("level word") << "tev.data" << false;
    QTest::newRow("level word inside") << "tev.steps.log" << false;
    QTest::newRow("level word starts a part") << "tev.dataflow" << false;
    QTest::newRow("detail") << "updater.detail" << false;
}

void TestVerbosity::namesTheRulesCanReach()
{
    QFETCH(QString, name);
    QFETCH(bool, fits);
    QCOMPARE(tevLogUnitNameFits(name.toLatin1().constData()), fits);

    // What the rules do with such a name: its own category writes at every
    // level, and each level's category from that level on.
    const QByteArray base = name.toLatin1();
    const QByteArray steps = base + ".steps", detail = base + ".detail", data = base + ".data";
    QLoggingCategory unit(base.constData());
    QLoggingCategory stepsCategory(steps.constData(), QtInfoMsg);
    QLoggingCategory detailCategory(detail.constData(), QtInfoMsg);
    QLoggingCategory dataCategory(data.constData(), QtInfoMsg);
    const QLoggingCategory* levels[] = { &stepsCategory, &detailCategory, &dataCategory };
    bool asMeant = true;
    for (unsigned level = 0; level <= 3; ++level) {
        Verbosity::apply(level);
        asMeant = asMeant && unit.isDebugEnabled();
        for (unsigned i = 0; i < 3; ++i)
            asMeant = asMeant && levels[i]->isDebugEnabled() == (level > i);
    }
    QCOMPARE(asMeant, fits);
}

QTEST_GUILESS_MAIN(TestVerbosity)
#include "tst_verbosity.moc"
