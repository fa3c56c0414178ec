#include "AsyncPinger.h"
#include "AttendanceServerDouble.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QtTest>

// The reachability ping against a loopback server.
class TestAsyncPinger : public QObject
{
    Q_OBJECT

private slots:
    void status_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("ok");
        QTest::newRow("200") << 200 << true;
        QTest::newRow("302") << 302 << true;
        QTest::newRow("399") << 399 << true;
        QTest::newRow("404") << 404 << false;
        QTest::newRow("500") << 500 << false;
    }

    void status()
    {
        QFETCH(int, status);
        QFETCH(bool, ok);
        AttendanceServerDouble server;
        QVERIFY(server.listen());
        server.setPingStatus(status);
        AsyncPinger pinger(QStringLiteral("127.0.0.1"), server.port());
        QSignalSpy spy(&pinger, &AsyncPinger::pingFinished);
        pinger.doPing();
        QTRY_COMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toBool(), ok);
        QCOMPARE(server.requests().first().path, QStringLiteral("/ping.html"));
        QVERIFY(!pinger.mTimer->isActive());
    }

    void noAnswerEndsOnce()
    {
        AttendanceServerDouble server;
        QVERIFY(server.listen());
        server.setPingStatus(0);
        AsyncPinger pinger(QStringLiteral("127.0.0.1"), server.port());
        pinger.setTimeout(300);
        QSignalSpy spy(&pinger, &AsyncPinger::pingFinished);
        QSignalSpy requestsEnded(pinger.mManager, &QNetworkAccessManager::finished);
        pinger.doPing();
        QTRY_COMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toBool(), false);
        // Once the request itself has ended, nothing more was reported.
        QTRY_COMPARE_WITH_TIMEOUT(requestsEnded.count(), 1, 5000);
        QCoreApplication::processEvents();
        QCOMPARE(spy.count(), 1);

        // The next ping is free again once the server answers.
        server.setPingStatus(200);
        pinger.doPing();
        QTRY_COMPARE(spy.count(), 2);
        QCOMPARE(spy.at(1).at(0).toBool(), true);
    }

    void timedOutPingDoesNotEndTheNextOne()
    {
        AttendanceServerDouble server;
        QVERIFY(server.listen());
        server.setPingStatus(0);
        AsyncPinger pinger(QStringLiteral("127.0.0.1"), server.port());
        pinger.setTimeout(300);
        QSignalSpy spy(&pinger, &AsyncPinger::pingFinished);
        QSignalSpy requestsEnded(pinger.mManager, &QNetworkAccessManager::finished);
        pinger.doPing();
        QTRY_COMPARE(spy.count(), 1);

        // A second ping to the still silent server waits for its own time limit:
        // the first request ending must not report for it.
        pinger.setTimeout(3000);
        QElapsedTimer second;
        second.start();
        pinger.doPing();
        QTRY_COMPARE_WITH_TIMEOUT(requestsEnded.count(), 1, 5000); // the first request has ended
        QCoreApplication::processEvents();
        QCOMPARE(spy.count(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 2, 10000);
        QCOMPARE(spy.at(1).at(0).toBool(), false);
        QVERIFY2(second.elapsed() >= 2000, qPrintable(QString::number(second.elapsed())));
    }

    // A server slower than the ping's wait: the ping fails at its wait, but
    // its request stays out and no second one goes while it is unanswered;
    // the late answer is reported, and the next wait follows it.
    void lateAnswerReportedAndFollowed()
    {
        AttendanceServerDouble server;
        QVERIFY(server.listen());
        server.setAnswerDelay(800, 800);
        AsyncPinger pinger(QStringLiteral("127.0.0.1"), server.port());
        pinger.setTimeout(300);
        pinger.setLongestWait(3000);
        QSignalSpy spy(&pinger, &AsyncPinger::pingFinished);
        pinger.doPing();
        QTRY_COMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toBool(), false);
        QVERIFY(pinger.timedOut());
        pinger.doPing(); // the first is not answered yet
        QTRY_VERIFY_WITH_TIMEOUT(spy.last().at(0).toBool(), 5000);
        QVERIFY(!pinger.timedOut());
        QCOMPARE(server.count(QStringLiteral("/ping.html")), 1);
        QVERIFY2(pinger.currentWait() >= 1500, qPrintable(QString::number(pinger.currentWait())));

        // Waited for long enough now: one answer, no failure before it.
        const int before = spy.count();
        pinger.doPing();
        QTRY_COMPARE_WITH_TIMEOUT(spy.count(), before + 1, 5000);
        QCOMPARE(spy.last().at(0).toBool(), true);
        QCoreApplication::processEvents();
        QCOMPARE(spy.count(), before + 1);
        QCOMPARE(server.count(QStringLiteral("/ping.html")), 2);
        QCOMPARE(server.answersGivenUp(), 0);
    }

    // A ping that is never answered is given up at the longest wait; until
    // then no new one goes, after it the next one does.
    void unansweredGivenUpAtTheLongestWait()
    {
        AttendanceServerDouble server;
        QVERIFY(server.listen());
        server.setPingStatus(0);
        AsyncPinger pinger(QStringLiteral("127.0.0.1"), server.port());
        pinger.setTimeout(200);
        pinger.setLongestWait(1200);
        QSignalSpy spy(&pinger, &AsyncPinger::pingFinished);
        QSignalSpy requestsEnded(pinger.mManager, &QNetworkAccessManager::finished);
        QElapsedTimer clock;
        clock.start();
        pinger.doPing();
        QTRY_COMPARE(spy.count(), 1);
        pinger.doPing();
        QTRY_COMPARE_WITH_TIMEOUT(requestsEnded.count(), 1, 5000);
        QVERIFY2(clock.elapsed() >= 1100, qPrintable(QString::number(clock.elapsed())));
        QTRY_COMPARE(spy.count(), 2);
        QCOMPARE(spy.at(1).at(0).toBool(), false);
        QVERIFY(pinger.timedOut());
        QCOMPARE(server.count(QStringLiteral("/ping.html")), 1);
        pinger.doPing();
        QTRY_COMPARE(server.count(QStringLiteral("/ping.html")), 2);
        QTRY_COMPARE(spy.count(), 3);
        QCOMPARE(pinger.currentWait(), 200u); // no answer seen: the least wait
    }

    // A ping still out to one server does not hold back the ping of
    // another one set meanwhile.
    void anotherServerPingedAtOnce()
    {
        AttendanceServerDouble silent;
        QVERIFY(silent.listen());
        silent.setPingStatus(0);
        AttendanceServerDouble other;
        QVERIFY(other.listen());
        AsyncPinger pinger(QStringLiteral("127.0.0.1"), silent.port());
        pinger.setTimeout(200);
        pinger.setLongestWait(5000);
        QSignalSpy spy(&pinger, &AsyncPinger::pingFinished);
        pinger.doPing();
        QTRY_COMPARE(spy.count(), 1);
        pinger.setPort(other.port());
        pinger.doPing();
        QTRY_COMPARE(spy.count(), 2);
        QCOMPARE(spy.at(1).at(0).toBool(), true);
        QCOMPARE(other.count(QStringLiteral("/ping.html")), 1);
    }

    void refused()
    {
        AttendanceServerDouble server;
        QVERIFY(server.listen());
        const quint16 port = server.port();
        server.close();
        AsyncPinger pinger(QStringLiteral("127.0.0.1"), port);
        QSignalSpy spy(&pinger, &AsyncPinger::pingFinished);
        pinger.doPing();
        QTRY_COMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toBool(), false);
    }
};

QTEST_MAIN(TestAsyncPinger)
#include "tst_asyncpinger.moc"
