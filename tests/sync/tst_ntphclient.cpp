/*
 * Checks the NTPH time client in two ways. Some tests reach into the client's state to check its
 * parsing, request address and averaging without a network. The others run whole measurements
 * against a loopback server that records the path of each request and answers, or fails, as its
 * mode says. A measurement starts with getOffset and ends with one currentOffsetMs signal carrying
 * offset and validity, so each test attaches its signal spy before starting one. The server
 * outlives the client in each test because it is declared first.
 */
#include "NtphAnswer.h"
#include "NtphClient.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QtTest>

// A small HTTP time server on loopback answering "GET /ntph/<t1>" in the
// attendance server's manner (NtphAnswer: its clock, its serving time and
// the network latency it plays), or failing in the given way.
class NtphTestServer : public QObject
{
    Q_OBJECT
public:
    enum Mode { Answer, Status500, Garbage, Hang };

    NtphTestServer()
    {
        connect(&mServer, &QTcpServer::newConnection, this, &NtphTestServer::onConnection);
        mServer.listen(QHostAddress::LocalHost, 0);
    }
    quint16 port() const { return mServer.serverPort(); }

    // Read anew at each request, as is answer, so a test may change either between two
    // measurements on the same server.
    Mode mode = Answer;
    NtphAnswer answer{0, 1, 0}; // offset, serving time, latency
    QStringList paths;

private slots:
    void onConnection()
    {
        while (QTcpSocket* s = mServer.nextPendingConnection()) {
            // The socket would otherwise belong to mServer; as a child of this object it is
            // deleted with it at the latest.
            s->setParent(this);
            connect(s, &QTcpSocket::readyRead, this, [this, s]() {
                const QByteArray request = s->readAll();
                if (!request.contains("\r\n\r\n"))
                    return;
                // "GET /ntph/1234 HTTP/1.1" splits into three parts and the second is the path;
                // value(1) gives an empty path when there is none.
                const QList<QByteArray> line = request.left(request.indexOf("\r\n")).split(' ');
                const QString path = QString::fromLatin1(line.value(1));
                paths << path;
                // The path is already recorded, so a hung request still counts; the connection
                // stays open and only the client's time-out can end the round.
                if (mode == Hang)
                    return;
                QByteArray body = answer.body(path);
                if (mode == Garbage)
                    body = "<html>nothing here</html>";
                // Status500 changes the status line alone and keeps the proper NTPH body, which
                // the client is expected to use all the same.
                const QByteArray status = mode == Status500 ? "500 Internal Server Error" : "200 OK";
                const QByteArray reply = "HTTP/1.1 " + status + "\r\nContent-Type: text/plain\r\nContent-Length: "
                        + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
                // The wait runs in the event loop, which client and server share, so it does not
                // block the client. With the socket as context, the reply is dropped if the socket
                // is gone by then.
                QTimer::singleShot(answer.sendDelayMs(), s, [s, reply]() {
                    s->write(reply);
                    // Closes only after the written reply has gone out, as "Connection: close"
                    // announced.
                    s->disconnectFromHost();
                });
            });
        }
    }

private:
    QTcpServer mServer;
};

class TestNtphClient : public QObject
{
    Q_OBJECT
private slots:
    void parseAndValidity_data();
    void parseAndValidity();
    void urlCarriesPortUnless80();
    void result_data();
    void result();
    void measuresOffsetOverHttp_data();
    void measuresOffsetOverHttp();
    void hungServerEndsMeasurement();
    void secondRequestRefusedWhileBusy();
};

void TestNtphClient::parseAndValidity_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("t4");
    QTest::addColumn<quint32>("delay");
    QTest::addColumn<qint32>("offset");
    QTest::addColumn<bool>("valid");

    // Delay is the round trip less the serving time: (1010 - 1000) - (1005 - 1003) = 8. Offset is
    // the mean of both directions: ((1003 - 1000) + (1005 - 1010)) / 2 = -1.
    QTest::newRow("even sum") << "NTPH:1000:1003:1005" << qint64(1010) << 8u << -1 << true;
    // The offset's sum is 3 - 4 = -1, and integer division by 2 truncates it to 0.
    QTest::newRow("odd sum, short delay") << "NTPH:1000:1003:1004" << qint64(1008) << 7u << 0 << false;
    // The empty part is skipped rather than read as zero in its place: 1005 moves up to second and
    // the missing third number counts as 0. That gives delay 10 + 1005 = 1015 and offset (5 -
    // 1010) / 2 = -502.
    QTest::newRow("empty part") << "NTPH:1000::1005" << qint64(1010) << quint32(1010 - 1000 + 1005) << qint32(((1005 - 1000) + (0 - 1010)) / 2) << false;
    QTest::newRow("server ahead") << "NTPH:1000000:1002050:1002060" << qint64(1000030)
                                  << 20u << 2040 << true;
    QTest::newRow("answered within a millisecond") << "NTPH:5000:5000:5000" << qint64(5000) << 0u << 0 << true;
    // The serving time is negative here, 1004 - 1006 = -2, which lengthens the delay to 10 + 2 =
    // 12.
    QTest::newRow("sent after received") << "NTPH:1000:1006:1004" << qint64(1010) << 12u << 0 << false;
}

void TestNtphClient::parseAndValidity()
{
    QFETCH(QString, text);
    QFETCH(qint64, t4);
    // A new client for each row: mMinDelay keeps the smallest delay seen, so an earlier row's 7
    // would break the last comparison for a later 1015.
    NtphClient client;
    const NtphData d = client.parseNtph(text, t4);
    QCOMPARE(d.t4, t4);
    QTEST(d.delay, "delay");
    QTEST(d.offset, "offset");
    QTEST(NtphClient::isValidSample(d), "valid");
    QCOMPARE(client.mMinDelay, d.delay); // every parsed reply counts for the minimum
}

void TestNtphClient::urlCarriesPortUnless80()
{
    NtphClient client;
    client.mHost = QStringLiteral("10.1.2.3");
    client.mPort = 80;
    QCOMPARE(client.requestUrl(1234).toString(), QStringLiteral("http://10.1.2.3/ntph/1234"));
    client.mPort = 88;
    QCOMPARE(client.requestUrl(1234).toString(), QStringLiteral("http://10.1.2.3:88/ntph/1234"));
}

void TestNtphClient::result_data()
{
    QTest::addColumn<quint32>("minDelay");
    QTest::addColumn<QList<quint32>>("delays");
    QTest::addColumn<QList<qint32>>("offsets");
    QTest::addColumn<qint32>("offset");
    QTest::addColumn<bool>("valid");

    // Samples count up to twice the minimum delay, here 24: the one at 25 drops out with its
    // offset of 1000, and (10 + 20 + 30) / 3 = 20.
    QTest::newRow("limit inclusive") << 12u << QList<quint32>{12, 24, 25, 24}
                                     << QList<qint32>{10, 20, 1000, 30} << 20 << true;
    // The sum is -11, and -11 / 3 gives -3, not -4.
    QTest::newRow("truncates toward zero") << 10u << QList<quint32>{10, 10, 10}
                                           << QList<qint32>{-3, -4, -4} << -3 << true;
    // The limit is 20, so two samples remain: their mean of 150 is still reported, but fewer than
    // three in range make it invalid.
    QTest::newRow("two of three in range") << 10u << QList<quint32>{10, 20, 50}
                                           << QList<qint32>{100, 200, 900} << 150 << false;
    // With only two samples in all no mean is reported: the offset is 0, not 5.
    QTest::newRow("too few samples") << 10u << QList<quint32>{10, 10} << QList<qint32>{5, 5} << 0 << false;
    // The sum of 6000000000 does not fit in 32 bits, so it has to be added up in a wider type.
    QTest::newRow("large offsets do not overflow") << 10u << QList<quint32>{10, 10, 10}
                                                   << QList<qint32>{2000000000, 2000000000, 2000000000}
                                                   << 2000000000 << true;
}

void TestNtphClient::result()
{
    QFETCH(quint32, minDelay);
    QFETCH(QList<quint32>, delays);
    QFETCH(QList<qint32>, offsets);
    NtphClient client;
    // Set by hand, as no getOffset ran, so that the last check shows calculateResult clearing it.
    client.mBusy = true;
    // The samples bypass parseNtph, which would otherwise have kept this minimum.
    client.mMinDelay = minDelay;
    for (int i = 0; i < delays.size(); ++i) {
        NtphData d;
        d.delay = delays.at(i);
        d.offset = offsets.at(i);
        client.mSamples.append(d);
    }
    QSignalSpy spy(&client, &NtphClient::currentOffsetMs);
    client.calculateResult();
    // Checked without waiting: the signal has to be emitted inside calculateResult itself.
    QCOMPARE(spy.count(), 1);
    QTEST(spy.at(0).at(0).value<qint32>(), "offset");
    QTEST(spy.at(0).at(1).toBool(), "valid");
    QVERIFY(!client.mBusy);
}

void TestNtphClient::measuresOffsetOverHttp_data()
{
    // The mode travels as an int, because a test column needs a type known to Qt's meta-type
    // system.
    QTest::addColumn<int>("mode");
    QTest::addColumn<qint64>("serverOffset");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<qint64>("serverTime");

    QTest::newRow("server 3 s ahead") << int(NtphTestServer::Answer) << qint64(3000) << true << qint64(1);
    QTest::newRow("server 2 s behind") << int(NtphTestServer::Answer) << qint64(-2000) << true << qint64(1);
    QTest::newRow("fast server") << int(NtphTestServer::Answer) << qint64(700) << true << qint64(0);
    QTest::newRow("status 500 with a valid body") << int(NtphTestServer::Status500) << qint64(1500) << true << qint64(1);
    QTest::newRow("not an NTPH reply") << int(NtphTestServer::Garbage) << qint64(0) << false << qint64(1);
}

void TestNtphClient::measuresOffsetOverHttp()
{
    QFETCH(int, mode);
    QFETCH(qint64, serverOffset);
    QFETCH(bool, valid);
    QFETCH(qint64, serverTime);
    NtphTestServer server;
    server.mode = NtphTestServer::Mode(mode);
    server.answer.offsetMs = serverOffset;
    server.answer.serverTimeMs = serverTime;
    // Makes the round trips long compared with a busy machine's stalls, so that most samples stay
    // within twice the shortest one.
    server.answer.latencyMs = 25;

    NtphClient client;
    QSignalSpy spy(&client, &NtphClient::currentOffsetMs);
    QVERIFY(client.getOffset(QStringLiteral("127.0.0.1"), server.port()));
    QVERIFY(spy.wait(20000));
    QCOMPARE(spy.count(), 1);
    // A measurement makes 20 requests by default, also when no reply can be parsed.
    QCOMPARE(server.paths.size(), 20);
    QVERIFY(server.paths.first().startsWith(QLatin1String("/ntph/")));
    QCOMPARE(spy.at(0).at(1).toBool(), valid);
    // The tolerance follows from the shortest round trip this measurement saw, not from a fixed
    // number.
    const qint64 margin = server.answer.offsetMargin(client.minDelay());
    if (valid)
        QVERIFY2(qAbs(spy.at(0).at(0).value<qint32>() - serverOffset) <= margin,
                 qPrintable(QStringLiteral("%1 off by more than %2 (shortest round trip %3 ms)")
                                    .arg(spy.at(0).at(0).value<qint32>())
                                    .arg(margin)
                                    .arg(client.minDelay())));
    else
        QCOMPARE(spy.at(0).at(0).value<qint32>(), 0);
    // The client is free again.
    server.answer.latencyMs = 0;
    QVERIFY(client.getOffset(QStringLiteral("127.0.0.1"), server.port()));
    QVERIFY(spy.wait(20000));
}

void TestNtphClient::hungServerEndsMeasurement()
{
    NtphTestServer server;
    server.mode = NtphTestServer::Hang;
    NtphClient client;
    // A short time-out and three rounds instead of 20 let the measurement fail well within the 10
    // s wait.
    client.mRequestTimeoutMs = 100;
    client.setRoundCount(3);
    QSignalSpy spy(&client, &NtphClient::currentOffsetMs);
    QVERIFY(client.getOffset(QStringLiteral("127.0.0.1"), server.port()));
    QVERIFY(spy.wait(10000));
    QCOMPARE(spy.at(0).at(0).value<qint32>(), 0);
    QCOMPARE(spy.at(0).at(1).toBool(), false);
    // A measurement without a single reply must free the client as well; this one is still running
    // when the test ends.
    QVERIFY(client.getOffset(QStringLiteral("127.0.0.1"), server.port()));
}

void TestNtphClient::secondRequestRefusedWhileBusy()
{
    NtphTestServer server;
    NtphClient client;
    QSignalSpy spy(&client, &NtphClient::currentOffsetMs);
    QVERIFY(client.getOffset(QStringLiteral("127.0.0.1"), server.port()));
    QVERIFY(!client.getOffset(QStringLiteral("127.0.0.1"), server.port()));
    QVERIFY(spy.wait(20000));
    QCOMPARE(spy.count(), 1);
    // 20 paths and not 40: the refused call sent nothing and left the running measurement alone.
    QCOMPARE(server.paths.size(), 20);
}

// Sockets, timers and the spies' waits need an event loop, but no display.
QTEST_GUILESS_MAIN(TestNtphClient)
#include "tst_ntphclient.moc"
