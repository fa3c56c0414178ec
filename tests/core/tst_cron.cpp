// The one-second tick, driven by the test rather than by waiting.
#include "Cron.h"

#include <QtTest>

// Checks how Cron turns one-second ticks into its period signals. Two tests call the tick
// directly, so an hour passes at once; the last one lets the timer run at a short interval. A
// period signal carries the running number of its own period, not the seconds.
class TestCron : public QObject
{
    Q_OBJECT
private slots:
    void countsAndPeriods();
    void stopAndStartKeepTheCounts();
    void ticksByItsTimer();

private:
    static void tick(Cron& cron, int n)
    {
        // Within one thread the call runs before invokeMethod returns, so all n ticks are counted
        // when the loop ends.
        for (int i = 0; i < n; ++i)
            QMetaObject::invokeMethod(&cron, "doTimeout");
    }
};

void TestCron::countsAndPeriods()
{
    Cron cron(false);
    QSignalSpy s1(&cron, SIGNAL(timeout1(uint)));
    QSignalSpy s5(&cron, SIGNAL(timeout5(uint)));
    QSignalSpy s30(&cron, SIGNAL(timeout30(uint)));
    QSignalSpy s60(&cron, SIGNAL(timeout60(uint)));
    QSignalSpy s3600(&cron, SIGNAL(timeout3600(uint)));

    tick(cron, 59);
    QCOMPARE(s1.count(), 59);
    QCOMPARE(s1.first().at(0).toUInt(), 1u);
    QCOMPARE(s60.count(), 0);
    tick(cron, 1);
    QCOMPARE(s60.count(), 1);
    QCOMPARE(s60.last().at(0).toUInt(), 1u);
    // 60 ticks make 60 / 5 = 12 and 60 / 30 = 2 periods.
    QCOMPARE(s5.last().at(0).toUInt(), 12u);
    QCOMPARE(s30.last().at(0).toUInt(), 2u);

    // 60 + 3540 = 3600 ticks, exactly the first full hour.
    tick(cron, 3540);
    QCOMPARE(s3600.count(), 1);
    QCOMPARE(s3600.last().at(0).toUInt(), 1u);
    QCOMPARE(s60.last().at(0).toUInt(), 60u);
    QCOMPARE(s1.last().at(0).toUInt(), 3600u);
}

void TestCron::stopAndStartKeepTheCounts()
{
    Cron cron(false);
    QSignalSpy s60(&cron, SIGNAL(timeout60(uint)));
    // 50 ticks before and 10 after fill the minute only if start() and stop() leave the count
    // alone. No event loop runs between the two, so the timer adds no tick of its own.
    tick(cron, 50);
    cron.start();
    cron.stop();
    QVERIFY(!cron.isActive());
    tick(cron, 10);
    QCOMPARE(s60.count(), 1);
    QCOMPARE(cron.seconds(), 60u);
}

void TestCron::ticksByItsTimer()
{
    Cron cron(false);
    cron.setTimeout(10);
    QSignalSpy s1(&cron, SIGNAL(timeout1(uint)));
    cron.start();
    QTRY_VERIFY_WITH_TIMEOUT(s1.count() >= 5, 2000);
    cron.stop();
}

QTEST_GUILESS_MAIN(TestCron)
#include "tst_cron.moc"
