// The clock unit built alone: the hourly measurement asks the attendance
// server's stand-in over loopback, and nothing is asked without networking or
// a server; a measured offset sets the system clock (a recording clock here:
// the machine's clock is not the test's to change) when it is half a second
// off or more.
#include "AttendanceServerDouble.h"
#include "ClockSync.h"
#include "FakeClock.h"
#include "Kyvor.h"
#include "NtphClient.h"
#include "TEVSettings.h"
#include "TerminalFolder.h"

#include <QDateTime>
#include <QSignalSpy>
#include <QtTest>

namespace {
// Counts the time questions among all requests the double has received, told apart by their path.
int ntphRequests(const AttendanceServerDouble& server)
{
    int n = 0;
    for (const auto& request : server.requests())
        n += request.path.startsWith(QLatin1String("/ntph/")) ? 1 : 0;
    return n;
}
} // namespace

class TestClockSync : public QObject
{
    Q_OBJECT
private slots:
    void hourlyMeasurement_data();
    void hourlyMeasurement();
    void measuredOffset_data();
    void measuredOffset();
    void noClientNoQuestion();
};

void TestClockSync::hourlyMeasurement_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<bool>("networking");
    QTest::addColumn<bool>("asked");
    QTest::newRow("server set") << "127.0.0.1" << true << true;
    QTest::newRow("no networking: nothing asked") << "127.0.0.1" << false << false;
    QTest::newRow("no server: nothing asked") << "0.0.0.0" << true << false;
}

void TestClockSync::hourlyMeasurement()
{
    QFETCH(QString, server);
    QFETCH(bool, networking);
    QFETCH(bool, asked);
    AttendanceServerDouble double_;
    QVERIFY(double_.listen());
    // The port is known only once the double listens, so the settings are written after that.
    TerminalFolder folder(QStringLiteral("[time]\nntpOnBoot=false\n[serverNQD]\nip=%1\nport=%2\n")
                                  .arg(server)
                                  .arg(double_.port())
                                  .toLatin1());
    // The clock is not passed to ClockSync; it records requests just by existing, so it is created
    // before the object under test and outlives it.
    FakeClock clock;
    Kyvor* noCloud = nullptr;
    ClockSync sync(folder.settings.get(), networking, noCloud);
    sync.start();
    // The client is a child that start() creates, in the rows without a question too.
    auto* client = sync.findChild<NtphClient*>();
    QVERIFY(client);
    // One round is enough for a result and keeps the test short.
    client->setRoundCount(1);
    QSignalSpy results(client, &NtphClient::currentOffsetMs);

    sync.updateTime();
    if (asked) {
        QTRY_VERIFY(ntphRequests(double_) >= 1);
        QTRY_VERIFY(results.count() >= 1);
    } else {
        // Both counts are read without running the event loop, so a question just started would
        // not show in them yet. The getOffset() call below settles that.
        QCOMPARE(ntphRequests(double_), 0);
        QCOMPARE(results.count(), 0);
        // No measurement was started: the client is still free to start one.
        QVERIFY(client->getOffset(QStringLiteral("127.0.0.1"), quint16(double_.port())));
    }
}

// A positive offset means that the local clock is behind. The limit is inclusive and applies to
// the size of the offset: 500 sets the clock, 499 and -499 do not.
void TestClockSync::measuredOffset_data()
{
    QTest::addColumn<int>("offsetMs");
    QTest::addColumn<bool>("set");
    QTest::newRow("an hour behind: set") << 3600000 << true;
    QTest::newRow("a minute ahead: set") << -60000 << true;
    QTest::newRow("half a second: set") << 500 << true;
    QTest::newRow("within half a second: kept") << 499 << false;
    QTest::newRow("just ahead: kept") << -499 << false;
}

void TestClockSync::measuredOffset()
{
    QFETCH(int, offsetMs);
    QFETCH(bool, set);
    TerminalFolder folder;
    FakeClock clock;
    Kyvor* noCloud = nullptr;
    const bool networking = true;
    ClockSync sync(folder.settings.get(), networking, noCloud);
    // Calls the slot by name, as the client's result would reach it. Both objects live in one
    // thread, so it has run when the call returns. The argument types must match the slot's, or
    // the call returns false.
    QVERIFY(QMetaObject::invokeMethod(&sync, "currentNtphOffset", Q_ARG(qint32, offsetMs), Q_ARG(bool, true)));
    QCOMPARE(clock.requested.size(), set ? 1 : 0);
    if (set) {
        // Computed after the slot has run, so it is slightly later than the time requested; two
        // seconds of difference are allowed for that.
        const QDateTime expected = QDateTime::currentDateTime().addMSecs(offsetMs);
        QVERIFY2(qAbs(clock.requested.first().secsTo(expected)) <= 2,
                 qPrintable(clock.requested.first().toString(Qt::ISODate)));
    }
}

// start() is left out on purpose: without it there is no client, and asking for the offset must
// end in a warning.
void TestClockSync::noClientNoQuestion()
{
    TerminalFolder folder;
    FakeClock clock;
    Kyvor* noCloud = nullptr;
    const bool networking = true;
    ClockSync sync(folder.settings.get(), networking, noCloud);
    QTest::ignoreMessage(QtWarningMsg, "NTPH Client not initialized!");
    QVERIFY(QMetaObject::invokeMethod(&sync, "getNtphOffset"));
    // A text that is no date gives -1 and must not reach the clock, as the single entry in the
    // last check shows.
    QCOMPARE(sync.setSystemDate(QStringLiteral("not a date")), -1);
    // The text is year, month, day, hour and minute without separators, then a dot and the
    // seconds: 2026-12-16 12:30:45.
    QCOMPARE(sync.setSystemDate(QStringLiteral("202612161230.45")), 0);
    QCOMPARE(clock.requested, QList<QDateTime>{QDateTime(QDate(2026, 12, 16), QTime(12, 30, 45))});
}

QTEST_GUILESS_MAIN(TestClockSync)
#include "tst_clocksync.moc"
