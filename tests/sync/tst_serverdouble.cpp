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
        NtphClient client;
        QSignalSpy spy(&client, &NtphClient::currentOffsetMs);
        QVERIFY(client.getOffset(QStringLiteral("127.0.0.1"), server.port()));
        QTRY_COMPARE(spy.count(), 1);
        QVERIFY(spy.at(0).at(1).toBool());
        QVERIFY2(qAbs(spy.at(0).at(0).toInt() - 2500) <= 50, qPrintable(spy.at(0).at(0).toString()));
        QCOMPARE(server.count(QStringLiteral("/ping.html")), 0);
        QCOMPARE(server.requests().size(), 20);
    }
};

QTEST_MAIN(TestServerDouble)
#include "tst_serverdouble.moc"
