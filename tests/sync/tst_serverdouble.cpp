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
        // The client keeps only samples whose round trip is near the fastest
        // one; on a loaded machine a whole round can fall short of its
        // minimum, so a measurement is taken again a few times.
        bool measured = false;
        int offset = 0;
        for (int attempt = 0; attempt < 5 && !measured; ++attempt) {
            server.clearRequests();
            NtphClient client;
            QSignalSpy spy(&client, &NtphClient::currentOffsetMs);
            QVERIFY(client.getOffset(QStringLiteral("127.0.0.1"), server.port()));
            QTRY_COMPARE(spy.count(), 1);
            measured = spy.at(0).at(1).toBool();
            offset = spy.at(0).at(0).toInt();
        }
        QVERIFY(measured);
        QVERIFY2(qAbs(offset - 2500) <= 50, qPrintable(QString::number(offset)));
        QCOMPARE(server.count(QStringLiteral("/ping.html")), 0);
        QCOMPARE(server.requests().size(), 20);
    }
};

QTEST_MAIN(TestServerDouble)
#include "tst_serverdouble.moc"
