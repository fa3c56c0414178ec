#include "AttendanceServerDouble.h"
#include "NtphClient.h"

#include <QSignalSpy>
#include <QtTest>

// The attendance-server double's time answer, measured by the terminal's
// time client.
class TestServerDouble : public QObject
{
    Q_OBJECT

private slots:
    void ntphOffset()
    {
        AttendanceServerDouble server;
        QVERIFY(server.listen());
        server.setNtphOffsetMs(2500);
        // Round trips of at least 50 ms: a busy machine's stalls keep most
        // samples within twice the shortest one, and the error's bound
        // follows from what the client measured.
        server.setNtphLatencyMs(25);
        NtphClient client;
        QSignalSpy spy(&client, &NtphClient::currentOffsetMs);
        QVERIFY(client.getOffset(QStringLiteral("127.0.0.1"), server.port()));
        QVERIFY(spy.wait(20000));
        QCOMPARE(spy.count(), 1);
        QVERIFY(spy.at(0).at(1).toBool());
        const int offset = spy.at(0).at(0).toInt();
        const qint64 margin = server.ntphAnswer().offsetMargin(client.minDelay());
        QVERIFY2(qAbs(offset - 2500) <= margin,
                 qPrintable(QStringLiteral("%1 off by more than %2 (shortest round trip %3 ms)")
                                    .arg(offset)
                                    .arg(margin)
                                    .arg(client.minDelay())));
        QCOMPARE(server.count(QStringLiteral("/ping.html")), 0);
        QCOMPARE(server.requests().size(), 20);
    }
};

QTEST_MAIN(TestServerDouble)
#include "tst_serverdouble.moc"
