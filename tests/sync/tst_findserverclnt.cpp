/*
 * Runs the server search against a responder on the same machine and checks both what is sent and
 * what is reported. Each search test picks a free port, lets the responder listen on it, and only
 * then starts the client, whose findServer() returns the outcome directly while its signals carry
 * the details. Expected request counts are computed from the machine's own IPv4 addresses, because
 * the client sends once per address in each unanswered try. Address clean-up is tested separately,
 * without a network.
 */
#include "DiscoveryResponder.h"
#include "FindServerClnt.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkInterface>
#include <QSignalSpy>
#include <QtTest>

class TestFindServerClnt : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void answerFound();
    void badAnswerIsNotFound_data();
    void badAnswerIsNotFound();
    void noServer();
    void noTries();
    void plainAddress_data();
    void plainAddress();

private:
    int localIPv4Count() const;
};

int TestFindServerClnt::localIPv4Count() const
{
    int n = 0;
    for (const QHostAddress& a : QNetworkInterface::allAddresses())
        if (a.protocol() == QAbstractSocket::IPv4Protocol && a != QHostAddress(QHostAddress::LocalHost))
            ++n;
    return n;
}

// Qt Test calls this before each test function and each data row, and a QSKIP here skips that
// test. The two exceptions need no usable address and are matched by name as text, so renaming
// either method means changing the string too.
void TestFindServerClnt::init()
{
    if (localIPv4Count() == 0 && QByteArray(QTest::currentTestFunction()) != "plainAddress"
            && QByteArray(QTest::currentTestFunction()) != "noTries")
        QSKIP("no IPv4 address besides 127.0.0.1: discovery has nothing to broadcast from");
}

void TestFindServerClnt::answerFound()
{
    const quint16 port = DiscoveryResponder::freePortPair();
    QVERIFY(port != 0);
    DiscoveryResponder responder;
    QVERIFY(responder.listen(port));
    // The serverIP sent here lies in a range reserved for documentation, so it can't pass for one
    // of this machine's addresses when the replacement is checked below.
    responder.setReply(R"({"proxyPort": 8088, "serverIP": "203.0.113.9", "name": "dochadzka"})");

    FindServerClnt client(port);
    client.setWaitTime(300);
    QSignalSpy response(&client, &FindServerClnt::responseFromServer);
    QSignalSpy info(&client, &FindServerClnt::informationFromServer);
    QElapsedTimer timer;
    timer.start();
    // Five tries are allowed, yet only one request may be recorded below: the search stops at the
    // first usable answer instead of going through the remaining addresses and tries.
    QVERIFY(client.findServer({{"app", "TEV"}, {"version", "1.6.3"}}, 5));
    QVERIFY(timer.elapsed() >= 250); // a search that succeeds takes whole tries (timers may fire a little early)

    QCOMPARE(responder.requests().size(), 1);
    const QJsonObject request = QJsonDocument::fromJson(responder.requests().first()).object();
    QCOMPARE(request.value("app").toString(), QStringLiteral("TEV"));
    QCOMPARE(request.value("version").toString(), QStringLiteral("1.6.3"));

    QCOMPARE(response.count(), 1);
    const QVariantMap map = response.first().first().toMap();
    QCOMPARE(map.value("proxyPort").toUInt(), 8088u);
    QCOMPARE(map.value("name").toString(), QStringLiteral("dochadzka"));
    // The address the answer came from, as plain IPv4 text, replaces the server's own.
    const QString serverIP = map.value("serverIP").toString();
    QVERIFY2(QHostAddress(serverIP).protocol() == QAbstractSocket::IPv4Protocol, qPrintable(serverIP));
    QVERIFY(!serverIP.startsWith(QLatin1String("::ffff:")));
    QVERIFY(serverIP != QLatin1String("203.0.113.9"));
    // The responder runs on this machine, so the sender's address has to be one of its own.
    QVERIFY(QNetworkInterface::allAddresses().contains(QHostAddress(serverIP)));

    // Progress messages share this signal, so only the last one is expected to announce the
    // result.
    const QVariantMap last = info.last().first().toMap();
    QCOMPARE(last.value("msg").toString(), QStringLiteral("Server IP is found on : ") + serverIP);
    QVERIFY(!last.value("troughIP").toString().isEmpty());
}

void TestFindServerClnt::badAnswerIsNotFound_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::newRow("no data") << QByteArray();
    QTest::newRow("not JSON") << QByteArray("hello, terminal");
    // The closing brace is missing, so the parser must reject the whole text although proxyPort
    // could be read from it.
    QTest::newRow("partial JSON") << QByteArray(R"({"proxyPort": 80)");
}

void TestFindServerClnt::badAnswerIsNotFound()
{
    QFETCH(QByteArray, reply);
    const quint16 port = DiscoveryResponder::freePortPair();
    DiscoveryResponder responder;
    QVERIFY(responder.listen(port));
    responder.setReply(reply);

    FindServerClnt client(port);
    client.setWaitTime(200);
    QSignalSpy response(&client, &FindServerClnt::responseFromServer);
    QVERIFY(!client.findServer({{"app", "TEV"}}, 2));
    QCOMPARE(response.count(), 1);
    QCOMPARE(response.first().first().toMap().value("err").toString(), QStringLiteral("ERROR: Server IP not found"));
    // An unusable answer doesn't end the search: both tries run over every address, so a machine
    // with two addresses sends 4 requests. The error is still reported just once, after the last
    // try.
    QCOMPARE(responder.requests().size(), 2 * localIPv4Count());
}

void TestFindServerClnt::noServer()
{
    const quint16 port = DiscoveryResponder::freePortPair();
    DiscoveryResponder responder;
    QVERIFY(responder.listen(port));
    // The responder stays bound and keeps recording, so the requests can be counted although no
    // answer goes out.
    responder.setAnswering(false);

    FindServerClnt client(port);
    client.setWaitTime(100);
    QSignalSpy response(&client, &FindServerClnt::responseFromServer);
    QSignalSpy info(&client, &FindServerClnt::informationFromServer);
    QVERIFY(!client.findServer({{"app", "TEV"}}, 3));
    // Requests grow with the tries but the progress messages don't: with two addresses, three
    // tries give 6 requests and 2 messages.
    QCOMPARE(responder.requests().size(), 3 * localIPv4Count());
    QCOMPARE(info.count(), localIPv4Count()); // one "Found IP: " per address
    QCOMPARE(response.count(), 1);
    QVERIFY(response.first().first().toMap().contains("err"));
}

// Zero tries is a valid call that sends nothing, yet it still returns false and emits one
// response, so a listener waiting for the signal isn't left hanging.
void TestFindServerClnt::noTries()
{
    const quint16 port = DiscoveryResponder::freePortPair();
    DiscoveryResponder responder;
    QVERIFY(responder.listen(port));
    FindServerClnt client(port);
    QSignalSpy response(&client, &FindServerClnt::responseFromServer);
    QVERIFY(!client.findServer({{"app", "TEV"}}, 0));
    QCOMPARE(response.count(), 1);
    QCOMPARE(responder.requests().size(), 0);
}

// Only the IPv4-mapped form is shortened; plain IPv4 and real IPv6 addresses must come back
// unchanged.
void TestFindServerClnt::plainAddress_data()
{
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("out");
    QTest::newRow("mapped") << "::ffff:192.168.1.20" << "192.168.1.20";
    QTest::newRow("plain") << "10.0.0.5" << "10.0.0.5";
    QTest::newRow("v6") << "fe80::1" << "fe80::1";
}

void TestFindServerClnt::plainAddress()
{
    QFETCH(QString, in);
    // QTEST compares the result with the "out" column of the current row, so that column needs no
    // QFETCH.
    QTEST(FindServerClnt::plainAddress(QHostAddress(in)), "out");
}

QTEST_GUILESS_MAIN(TestFindServerClnt)
#include "tst_findserverclnt.moc"
