// The server link built alone, with a real attendance-server client over
// loopback: the setup screen's server test reports the state it reached; a
// link lost is journaled once and stops the background work; the discovery
// of a server on the network offers what its responder answered.
#include "AttendanceServerDouble.h"
#include "DiscoveryResponder.h"
#include "FileLog.h"
#include "Kyvor.h"
#include "MysqlManager.h"
#include "ServerLink.h"
#include "ServerStates.h"
#include "TEVSettings.h"
#include "TermData.h"
#include "TerminalFolder.h"

#include <QNetworkInterface>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {
int localIPv4Count()
{
    int n = 0;
    for (const QHostAddress& a : QNetworkInterface::allAddresses())
        n += (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback()) ? 1 : 0;
    return n;
}
} // namespace

class TestServerLink : public QObject
{
    Q_OBJECT
private slots:
    void serverTest();
    void linkLostOnce();
    void slowServerFoundAgainByTheLinkCheck();
    void discovery();
};

void TestServerLink::serverTest()
{
    AttendanceServerDouble server;
    QVERIFY(server.listen());
    TerminalFolder folder;
    TermData data;
    FileLog journal(folder.dir.filePath(QStringLiteral("tev.log")));
    const bool networking = true;
    auto client = std::make_unique<MysqlManager>(nullptr, folder.settings.get());
    client->loadSettings(); // no server configured
    MysqlManager* clientPtr = client.get();
    Kyvor* noCloud = nullptr;
    ServerLink link(folder.settings.get(), data, networking, journal, clientPtr, noCloud);
    connect(clientPtr, &MysqlManager::proxyStateChanged, &link, &ServerLink::proxyChangedState);

    // Tried without being saved, and a second test is reported again.
    QSignalSpy state(&link, &ServerLink::proxyStateChanged);
    for (int i = 1; i <= 2; ++i) {
        link.checkServerSetup(QStringLiteral("127.0.0.1"), server.port());
        QTRY_COMPARE_WITH_TIMEOUT(state.count(), i, 10000);
        QCOMPARE(state.last().first().toInt(), int(ServerOk));
    }
    QCOMPARE(link.proxyState(), int(ServerOk));
    QVERIFY(!folder.settings->contains("serverNQD/ip"));
}

void TestServerLink::linkLostOnce()
{
    TerminalFolder folder;
    TermData data;
    FileLog journal(folder.dir.filePath(QStringLiteral("tev.log")));
    const bool networking = true;
    MysqlManager* noServer = nullptr;
    Kyvor* noCloud = nullptr;
    ServerLink link(folder.settings.get(), data, networking, journal, noServer, noCloud);
    QSignalSpy changed(&link, &ServerLink::proxyStateChanged);
    QSignalSpy dropped(&link, &ServerLink::linkDropped);
    for (ServerStates s : {ServerOk, ServerError, ServerError, ServerOk})
        link.proxyChangedState(s);
    QCOMPARE(changed.count(), 4);
    QCOMPARE(dropped.count(), 1);
    QCOMPARE(link.proxyState(), int(ServerOk));
    const QByteArray log = folder.dir.readFile(QStringLiteral("tev.log"));
    QCOMPARE(log.count("Link to the attendance server lost (state 4 -> 3)"), 1);
    link.checkServerSetup(QStringLiteral("127.0.0.1"), 1); // no client: nothing to ask
}

// After an outage the server comes back answering slower than the link
// check waits. The check's ping is not given up while its answer may still
// come, no second ping goes meanwhile, and its answer finds the server
// within two link checks: the poll follows at once, without a ping of its
// own, and the link works again.
void TestServerLink::slowServerFoundAgainByTheLinkCheck()
{
    AttendanceServerDouble server;
    QVERIFY(server.listen());
    const quint16 port = server.port();
    server.close(); // the outage
    TerminalFolder folder(QStringLiteral("[serverNQD]\nip=127.0.0.1\nport=%1\n\n[timeout]\nlinkCheck=1\n")
                                  .arg(port)
                                  .toLatin1());
    TermData data;
    FileLog journal(folder.dir.filePath(QStringLiteral("tev.log")));
    const bool networking = true;
    MysqlManager client(nullptr, folder.settings.get());
    client.loadSettings();
    Kyvor* noCloud = nullptr;
    ServerLink link(folder.settings.get(), data, networking, journal, &client, noCloud);
    connect(&client, &MysqlManager::proxyStateChanged, &link, &ServerLink::proxyChangedState);
    link.startLinkCheck();
    QTRY_COMPARE_WITH_TIMEOUT(link.proxyState(), int(PingFailed), 10000);

    server.setAnswerDelay(1500, 2000); // the check waits 1 s
    int mostPingsOut = 0;
    connect(&server, &AttendanceServerDouble::requestReceived, this,
            [&server, &mostPingsOut]() { mostPingsOut = qMax(mostPingsOut, server.pingsAwaitingAnswer()); });
    QVERIFY(server.listen(port));
    QTRY_COMPARE_WITH_TIMEOUT(server.requests(QStringLiteral("get"), QStringLiteral("sync")).size(), 1, 15000);
    const int pings = server.count(QStringLiteral("/ping.html"));
    QVERIFY2(pings >= 1 && pings <= 2, qPrintable(QString::number(pings)));
    QTRY_COMPARE_WITH_TIMEOUT(link.proxyState(), int(ServerOk), 10000);
    QCOMPARE(mostPingsOut, 1);
    QCOMPARE(server.answersGivenUp(), 0);
}

void TestServerLink::discovery()
{
    if (localIPv4Count() == 0)
        QSKIP("no IPv4 address besides 127.0.0.1");
    const quint16 port = DiscoveryResponder::freePortPair();
    DiscoveryResponder responder;
    QVERIFY(responder.listen(port));
    responder.setReply(R"({"proxyPort": 8088})");
    TerminalFolder folder(QStringLiteral("[FindServer]\nport=%1\n").arg(port).toLatin1());
    TermData data;
    FileLog journal;
    const bool networking = true;
    MysqlManager* noServer = nullptr;
    Kyvor* noCloud = nullptr;
    ServerLink link(folder.settings.get(), data, networking, journal, noServer, noCloud);
    QSignalSpy found(&link, &ServerLink::serverFinded);
    QSignalSpy done(&link, &ServerLink::findServerDone);
    link.startFindServer();
    QCOMPARE(found.count(), 1);
    QVERIFY(QNetworkInterface::allAddresses().contains(QHostAddress(found.first().at(0).toString())));
    QCOMPARE(found.first().at(1).value<ushort>(), ushort(8088));
    QCOMPARE(done.count(), 1);
    QVERIFY(done.first().first().toBool());
}

QTEST_GUILESS_MAIN(TestServerLink)
#include "tst_serverlink.moc"
