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
