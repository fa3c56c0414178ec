/*
 * Exercises the controller's clock, server link and minute pass on a real Base, with a fake system
 * clock and loopback servers in place of the outside world. Each test writes the settings it
 * needs, then drives the clock or link object directly or by slot name, and reads the result from
 * signal spies, from the dates the fake clock was asked to set, or from the requests a local
 * server received. Settings must be written before the call that uses them, and spies attached
 * before the action. The application proxy is shared by the whole process, so it is put back after
 * every test.
 */
#include "AttendanceServerDouble.h"
#include "Base.h"
#include "BaseTestEnv.h"
#include "CiselnikyDBManager.h"
#include "DBSync.h"
#include "DataDBManager.h"
#include "DiscoveryResponder.h"
#include "FakeClock.h"
#include "FindServerClnt.h"
#include "Globals.h"
#include "LinuxSystemClock.h"
#include "MysqlManager.h"
#include "NtphClient.h"
#include "OpenReplies.h"
#include "PrerusenieModel.h"
#include "SystemClock.h"
#include "TEVSettings.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkInterface>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

// The controller's clock setting, discovery, link state and proxy slots.
class TestBaseSync : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test finds init and cleanup by name and runs them around every test function and, for a
    // table-driven test, around every row. Each row therefore starts with a new environment and an
    // empty list of clock requests.
    void init();
    void cleanup();

    // Qt Test pairs a slot with the one of the same name ending in _data, which fills its table.
    // Renaming one without the other leaves the test without its rows.
    void offsetRule_data();
    void offsetRule();
    void setSystemDate_data();
    void setSystemDate();
    void invalidResultsRetryThreeTimes();
    void linuxClockInertUnlessEnabled();
    void linkState();
    void proxySettings_data();
    void proxySettings();
    void proxySwitchedOff();
    void discoveryFound();
    void discoveryNotFound();
    void discoveryAnswerWithoutPort();
    void discoveryReply_data();
    void discoveryReply();
    void serverCheckAndMinutePass();

private:
    static int localIPv4Count();
    // Owns the controller that the tests reach as mEnv->base, so pointers taken from it are valid
    // only until cleanup.
    std::unique_ptr<BaseTestEnv> mEnv;
    // Its requested list holds the dates the controller asked to set, in order. An empty list
    // means the system clock was left alone.
    std::unique_ptr<FakeClock> mClock;
};

int TestBaseSync::localIPv4Count()
{
    int n = 0;
    for (const QHostAddress& a : QNetworkInterface::allAddresses())
        if (a.protocol() == QAbstractSocket::IPv4Protocol && a != QHostAddress(QHostAddress::LocalHost))
            ++n;
    return n;
}

void TestBaseSync::init()
{
    mEnv = std::make_unique<BaseTestEnv>();
    BaseParts parts;
    parts.engine = false;
    parts.journal = false;
    mEnv->assembleBase(parts);
    mClock = std::make_unique<FakeClock>();
}

// The environment goes last, after the fake clock. The proxy has to be reset by hand because it
// belongs to the process and not to mEnv: a test that set proxy.example would otherwise send the
// next test's connections there.
void TestBaseSync::cleanup()
{
    mClock.reset();
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    mEnv.reset();
}

void TestBaseSync::offsetRule_data()
{
    QTest::addColumn<int>("offset");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<bool>("set");
    // The size of the offset decides and not its sign: 499 ms either way leaves the clock alone,
    // 500 ms either way sets it. The invalid row uses 5000, well past that limit, so only the flag
    // can hold it back.
    QTest::newRow("-499") << -499 << true << false;
    QTest::newRow("0") << 0 << true << false;
    QTest::newRow("499") << 499 << true << false;
    QTest::newRow("500") << 500 << true << true;
    QTest::newRow("-500") << -500 << true << true;
    QTest::newRow("one day behind") << -86400000 << true << true;
    QTest::newRow("invalid 5000") << 5000 << false << false;
}

void TestBaseSync::offsetRule()
{
    QFETCH(int, offset);
    QFETCH(bool, valid);
    QFETCH(bool, set);
    mEnv->base->clock()->mNtphRetries = 3; // an invalid result does not start a new measurement here
    // Taken before the call, so the time the call needs shows up as a difference. This is why the
    // check below allows two seconds instead of asking for equality.
    const QDateTime expected = QDateTime::currentDateTime().addMSecs(offset);
    // Called by name through the meta-object, so the compiler does not check it. If the slot is
    // renamed or its argument types change, invokeMethod returns false and QVERIFY reports it.
    QVERIFY(QMetaObject::invokeMethod(mEnv->base->clock(), "currentNtphOffset", Q_ARG(qint32, offset), Q_ARG(bool, valid)));
    QCOMPARE(mClock->requested.isEmpty(), !set);
    if (set) {
        // The full date and time are set (to the second).
        QVERIFY2(qAbs(mClock->requested.first().secsTo(expected)) <= 2,
                 qPrintable(mClock->requested.first().toString(Qt::ISODate)));
        // Matters most for the row of -86400000 ms, exactly 24 hours: the date asked for must be
        // yesterday's, with the time of day unchanged.
        QCOMPARE(mClock->requested.first().date(), expected.date());
    }
}

void TestBaseSync::setSystemDate_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("result");
    QTest::addColumn<QDateTime>("requested");
    // The text is year, month, day, hour and minute without separators, then optionally a dot and
    // the seconds. "202612170001.02" is 00:01:02 on 17 December 2026, and without the dot the
    // seconds are 0. Text that gives no valid date, such as month 13, returns -1 and must not
    // reach the clock.
    QTest::newRow("minutes only") << "202612161230" << 0 << QDateTime(QDate(2026, 12, 16), QTime(12, 30, 0));
    QTest::newRow("with seconds") << "202612161230.45" << 0 << QDateTime(QDate(2026, 12, 16), QTime(12, 30, 45));
    QTest::newRow("after midnight") << "202612170001.02" << 0 << QDateTime(QDate(2026, 12, 17), QTime(0, 1, 2));
    QTest::newRow("not a date") << "tomorrow" << -1 << QDateTime();
    QTest::newRow("bad month") << "202613161230" << -1 << QDateTime();
}

void TestBaseSync::setSystemDate()
{
    QFETCH(QString, text);
    QFETCH(QDateTime, requested);
    QTEST(mEnv->base->clock()->setSystemDate(text), "result");
    if (requested.isValid())
        QCOMPARE(mClock->requested, QList<QDateTime>{requested});
    else
        QVERIFY(mClock->requested.isEmpty());
}

void TestBaseSync::invalidResultsRetryThreeTimes()
{
    // A time server whose replies are never NTPH texts: every measurement is invalid.
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    int requests = 0;
    connect(&server, &QTcpServer::newConnection, this, [&]() {
        while (QTcpSocket* s = server.nextPendingConnection()) {
            connect(s, &QTcpSocket::readyRead, s, [&requests, s]() {
                // Waits for the blank line that ends the request header, so a request is counted
                // and answered once.
                if (!s->readAll().contains("\r\n\r\n"))
                    return;
                ++requests;
                s->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                s->disconnectFromHost();
            });
            connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        }
    });
    mEnv->settings->setValue("serverNQD/ip", "127.0.0.1");
    mEnv->settings->setValue("serverNQD/port", server.serverPort());
    auto* client = new NtphClient(mEnv->base);
    // With one round a measurement is one request, so the request count below equals the number of
    // measurements.
    client->setRoundCount(1);
    // The clock object is given this client in place of its own, and the connection after it
    // brings the results back. Both are needed: the first lets getNtphOffset start this client,
    // the second lets an invalid result trigger the repeat.
    mEnv->base->clock()->mNtphClient = client;
    connect(client, &NtphClient::currentOffsetMs, mEnv->base->clock(), &ClockSync::currentNtphOffset);
    QSignalSpy results(client, &NtphClient::currentOffsetMs);

    // Without a configured server nothing is asked.
    mEnv->settings->setValue("serverNQD/ip", "0.0.0.0");
    QVERIFY(QMetaObject::invokeMethod(mEnv->base->clock(), "getNtphOffset"));
    // A measurement sends its request in the call that starts it.
    QCOMPARE(openReplies(client), 0);
    QCOMPARE(requests, 0);
    QCOMPARE(results.count(), 0);
    mEnv->settings->setValue("serverNQD/ip", "127.0.0.1");

    QVERIFY(QMetaObject::invokeMethod(mEnv->base->clock(), "getNtphOffset"));
    QTRY_COMPARE(results.count(), 4);
    // A repeat would have been sent by the handler of the fourth result.
    QCOMPARE(openReplies(client), 0);
    QCOMPARE(results.count(), 4); // the first measurement and three repeats
    QCOMPARE(requests, 4);
    // The counter is back at 0 once the run has ended, so a later measurement gets its full three
    // repeats again.
    QCOMPARE(mEnv->base->clock()->mNtphRetries, quint8(0));
    QVERIFY(mClock->requested.isEmpty());
}

void TestBaseSync::linuxClockInertUnlessEnabled()
{
    // Takes the fake out, so that SystemClock::instance() below is the platform's own clock and
    // its refusal is what gets tested.
    SystemClock::setInstance(nullptr);
    const QDateTime when = QDateTime::fromSecsSinceEpoch(1797421206);
    // The command is only built and compared here, not run. The time goes in as seconds since the
    // epoch after "@", which keeps the local time zone out of it.
    QCOMPARE(LinuxSystemClock::command(when),
             (QStringList{"timedatectl", "--no-ask-password", "set-time", "@1797421206"}));
    // Without "global/clockControl" nothing runs and the request is refused.
    QVERIFY(SystemClock::instance()->setDateTime(when) != 0);
    QVERIFY(mEnv->base->clock()->setSystemDate(QStringLiteral("202612161230.45")) != 0);
}

void TestBaseSync::linkState()
{
    QSignalSpy changed(mEnv->base->link(), &ServerLink::proxyStateChanged);
    QSignalSpy stop(mEnv->base, &Base::stopBackgroundActivity);
    for (ServerStates s : {ServerOk, ServerError, ServerOk})
        mEnv->base->link()->proxyChangedState(s);
    QCOMPARE(changed.count(), 3);
    // The states are compared as plain numbers, 3 for ServerError and 4 for ServerOk, so
    // renumbering the enum fails here.
    QCOMPARE(changed.at(1).first().toInt(), 3);
    // One stop over the sequence ok, error, ok: background activity is not stopped on every state
    // change.
    QCOMPARE(stop.count(), 1);
    QCOMPARE(mEnv->base->link()->proxyState(), 4);
}

void TestBaseSync::proxySettings_data()
{
    QTest::addColumn<QVariant>("type");
    QTest::addColumn<int>("expected");
    QTest::newRow("0") << QVariant(0) << int(QNetworkProxy::DefaultProxy);
    QTest::newRow("1") << QVariant(1) << int(QNetworkProxy::Socks5Proxy);
    QTest::newRow("2") << QVariant(2) << int(QNetworkProxy::NoProxy);
    QTest::newRow("3") << QVariant(3) << int(QNetworkProxy::HttpProxy);
    QTest::newRow("4") << QVariant(4) << int(QNetworkProxy::HttpCachingProxy);
    QTest::newRow("5") << QVariant(5) << int(QNetworkProxy::FtpCachingProxy);
    // A number outside the known types ends as DefaultProxy, while a text or a missing key ends as
    // HttpProxy. The two fallbacks differ.
    QTest::newRow("6") << QVariant(6) << int(QNetworkProxy::DefaultProxy);
    QTest::newRow("text gives the default") << QVariant("http") << int(QNetworkProxy::HttpProxy);
    QTest::newRow("missing") << QVariant() << int(QNetworkProxy::HttpProxy);
}

void TestBaseSync::proxySettings()
{
    QFETCH(QVariant, type);
    QFETCH(int, expected);
    // The "missing" row carries an invalid QVariant and must leave the key unwritten, so that the
    // default of the reading side is used.
    if (type.isValid())
        mEnv->settings->setValue("proxy/type", type);
    mEnv->settings->setValue("proxy/host", "proxy.example");
    mEnv->settings->setValue("proxy/port", 3128);
    mEnv->settings->setValue("proxy/user", "alice");
    mEnv->settings->setValue("proxy/pass", "s3cret");
    mEnv->settings->setValue("proxy/setCapabilities", true);

    // The first argument switches the proxy on, the second extends it to the whole application.
    mEnv->base->link()->setNetworkProxy(true, true);
    QCOMPARE(int(mEnv->base->link()->proxy().type()), expected);
    QCOMPARE(mEnv->base->link()->proxy().hostName(), QStringLiteral("proxy.example"));
    QCOMPARE(mEnv->base->link()->proxy().port(), quint16(3128));
    QCOMPARE(mEnv->base->link()->proxy().user(), QStringLiteral("alice"));
    QCOMPARE(mEnv->base->link()->proxy().password(), QStringLiteral("s3cret"));
    QCOMPARE(int(mEnv->base->link()->proxy().capabilities()), 0x1B);
    if (expected != QNetworkProxy::DefaultProxy) { // the default resolves to the system's proxy
        QCOMPARE(int(QNetworkProxy::applicationProxy().type()), expected);
        QCOMPARE(QNetworkProxy::applicationProxy().hostName(), QStringLiteral("proxy.example"));
    }

    // For the clients only: the application keeps connecting directly.
    mEnv->settings->setValue("proxy/user", "");
    // The call above may have left the application on the proxy, so passing false has to take it
    // off again and not merely leave it alone.
    mEnv->base->link()->setNetworkProxy(true, false);
    QCOMPARE(QNetworkProxy::applicationProxy().type(), QNetworkProxy::NoProxy);
    QCOMPARE(mEnv->base->link()->proxy().hostName(), QStringLiteral("proxy.example"));
    QVERIFY(mEnv->base->link()->proxy().user().isEmpty());
}

void TestBaseSync::proxySwitchedOff()
{
    mEnv->settings->setValue("proxy/host", "proxy.example");
    mEnv->settings->setValue("proxy/port", 3128);
    mEnv->base->link()->setNetworkProxy(true, true);
    // The host and port stay in the settings, yet neither the link nor the application may go on
    // using them.
    mEnv->base->link()->setNetworkProxy(false, true);
    QCOMPARE(mEnv->base->link()->proxy().type(), QNetworkProxy::NoProxy);
    QCOMPARE(QNetworkProxy::applicationProxy().type(), QNetworkProxy::NoProxy);
    QVERIFY(QNetworkProxy::applicationProxy().hostName().isEmpty());
}

void TestBaseSync::discoveryFound()
{
    if (localIPv4Count() == 0)
        QSKIP("no IPv4 address besides 127.0.0.1");
    const quint16 port = DiscoveryResponder::freePortPair();
    DiscoveryResponder responder;
    QVERIFY(responder.listen(port));
    responder.setReply(R"({"proxyPort": 8088})");
    mEnv->settings->setValue("FindServer/port", port);
    mEnv->base->mData.ver = QStringLiteral("1.6.3");

    QSignalSpy found(mEnv->base->link(), &ServerLink::serverFinded);
    QSignalSpy done(mEnv->base->link(), &ServerLink::findServerDone);
    // Returns only when the search is over, so the counts are compared straight away, without
    // waiting.
    mEnv->base->link()->startFindServer();
    QCOMPARE(found.count(), 1);
    const QString host = found.first().at(0).toString();
    // The test cannot know which of the machine's addresses the answer came through, so any of
    // them is accepted.
    QVERIFY(QNetworkInterface::allAddresses().contains(QHostAddress(host)));
    QCOMPARE(found.first().at(1).value<ushort>(), ushort(8088));
    QCOMPARE(done.count(), 1);
    QCOMPARE(done.first().first().toBool(), true);
    QCOMPARE(QJsonDocument::fromJson(responder.requests().first()).object().value("version").toString(),
             QStringLiteral("1.6.3"));
    // The discovered server is only offered: nothing is saved.
    QVERIFY(!mEnv->settings->contains("serverNQD/ip"));
    // The finished client is released.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(mEnv->base->findChildren<FindServerClnt*>().isEmpty());
}

void TestBaseSync::discoveryNotFound()
{
    if (localIPv4Count() == 0)
        QSKIP("no IPv4 address besides 127.0.0.1");
    const quint16 port = DiscoveryResponder::freePortPair();
    DiscoveryResponder responder;
    QVERIFY(responder.listen(port));
    responder.setAnswering(false);
    mEnv->settings->setValue("FindServer/port", port);
    QSignalSpy found(mEnv->base->link(), &ServerLink::serverFinded);
    QSignalSpy done(mEnv->base->link(), &ServerLink::findServerDone);
    mEnv->base->link()->startFindServer(); // five tries of a second per address
    QCOMPARE(found.count(), 0);
    // A search without any answer reports false twice, while an answer without a port reports it
    // once. Whoever listens to findServerDone must cope with the repeat.
    QCOMPARE(done.count(), 2);
    QCOMPARE(done.at(0).first().toBool(), false);
    QCOMPARE(done.at(1).first().toBool(), false);
    // The responder records requests even while it stays silent. With two addresses, 5 * 2 = 10
    // are expected.
    QCOMPARE(responder.requests().size(), 5 * localIPv4Count());
}

void TestBaseSync::discoveryAnswerWithoutPort()
{
    if (localIPv4Count() == 0)
        QSKIP("no IPv4 address besides 127.0.0.1");
    const quint16 port = DiscoveryResponder::freePortPair();
    DiscoveryResponder responder;
    QVERIFY(responder.listen(port));
    responder.setReply(R"({"name": "dochadzka"})");
    mEnv->settings->setValue("FindServer/port", port);
    QSignalSpy found(mEnv->base->link(), &ServerLink::serverFinded);
    QSignalSpy done(mEnv->base->link(), &ServerLink::findServerDone);
    mEnv->base->link()->startFindServer();
    QCOMPARE(found.count(), 0);
    QCOMPARE(done.count(), 1); // the search ends: the screen does not wait for ever
    QCOMPARE(done.first().first().toBool(), false);
    // An object released with deleteLater goes only when its deferred delete event is handled. No
    // event loop runs here to do that, so the event is sent by hand before looking for leftover
    // clients.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(mEnv->base->findChildren<FindServerClnt*>().isEmpty());
}

void TestBaseSync::discoveryReply_data()
{
    QTest::addColumn<QVariantMap>("reply");
    QTest::addColumn<int>("found");
    QTest::addColumn<int>("done");   // -1: none, 0 false, 1 true
    QTest::newRow("good") << QVariantMap{{"serverIP", "10.0.0.7"}, {"proxyPort", 80}} << 1 << 1;
    QTest::newRow("empty host") << QVariantMap{{"serverIP", ""}, {"proxyPort", 80}} << 0 << 0;
    QTest::newRow("port 0") << QVariantMap{{"serverIP", "10.0.0.7"}, {"proxyPort", 0}} << 0 << 0;
    // 70000 is above the largest port, 65535. Cut to 16 bits it would pass as port 4464, so the
    // range has to be checked before the value is narrowed.
    QTest::newRow("port too large") << QVariantMap{{"serverIP", "10.0.0.7"}, {"proxyPort", 70000}} << 0 << 0;
    QTest::newRow("error") << QVariantMap{{"err", "ERROR: Server IP not found"}} << 0 << 0;
    // Neither a port nor an error: the link reports nothing and keeps the client, since a further
    // reply may follow.
    QTest::newRow("not final") << QVariantMap{{"serverIP", "10.0.0.7"}} << 0 << -1;
}

void TestBaseSync::discoveryReply()
{
    QFETCH(QVariantMap, reply);
    QFETCH(int, done);
    // The client never starts a search. The test emits its signal itself, so the link receives
    // exactly the map of the row, with a real discovery client as sender.
    auto* finder = new FindServerClnt(DiscoveryResponder::freePortPair(), mEnv->base);
    connect(finder, &FindServerClnt::responseFromServer, mEnv->base->link(), &ServerLink::findServerResponse);
    QSignalSpy foundSpy(mEnv->base->link(), &ServerLink::serverFinded);
    QSignalSpy doneSpy(mEnv->base->link(), &ServerLink::findServerDone);
    // Becomes null when the finder is destroyed, which shows whether the link released it.
    QPointer<FindServerClnt> guard(finder);
    emit finder->responseFromServer(reply);
    // QTEST requires the value to have exactly the column's type, hence the cast to int.
    QTEST(int(foundSpy.count()), "found");
    QCOMPARE(doneSpy.count(), done < 0 ? 0 : 1);
    if (done >= 0)
        QCOMPARE(doneSpy.first().first().toBool(), done == 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(guard.isNull(), done >= 0); // released after a final reply only
    // Only the "not final" row still has a finder here. In the others the pointer is null and
    // delete does nothing.
    delete guard.data();

    // A reply from anything else than a discovery client is ignored.
    QVERIFY(QMetaObject::invokeMethod(mEnv->base->link(), "findServerResponse", Q_ARG(QVariantMap, reply)));
    // The same reply without a client as sender must add nothing: the "good" row stays at 1 and
    // does not reach 2.
    QCOMPARE(doneSpy.count(), done < 0 ? 0 : 1);
}

void TestBaseSync::serverCheckAndMinutePass()
{
    AttendanceServerDouble server;
    QVERIFY(server.listen());
    BaseParts parts;
    parts.engine = false;
    parts.journal = false;
    parts.stores = true;
    parts.server = true; // no server configured
    parts.sync = true;
    mEnv->assembleBase(parts);
    // Joins the client's state to the link by hand, through the slot that linkState calls
    // directly.
    connect(mEnv->made.server, &MysqlManager::proxyStateChanged, mEnv->base->link(), &ServerLink::proxyChangedState);

    // The setup screen's server test: the address is tried without being saved,
    // and a second test of the same address is reported again.
    QSignalSpy state(mEnv->base->link(), &ServerLink::proxyStateChanged);
    // The second round expects a count of 2 although the state is ServerOk both times. Reporting
    // only changes would stay at 1 and run into the time limit.
    for (int i = 1; i <= 2; ++i) {
        mEnv->base->link()->checkServerSetup(QStringLiteral("127.0.0.1"), server.port());
        QTRY_COMPARE_WITH_TIMEOUT(state.count(), i, 10000);
        QCOMPARE(state.last().first().toInt(), int(ServerOk));
    }
    QVERIFY(!mEnv->settings->contains("serverNQD/ip"));

    // The minute pass runs only while networking is on and the link works.
    QVERIFY(QMetaObject::invokeMethod(mEnv->base, "onCronMin", Q_ARG(uint, 1)));
    QCOMPARE(mEnv->made.sync->mSyncCount, 1u);
    // Written straight into the shared data, so the pass is held back by the stored state alone,
    // without a state signal.
    mEnv->base->mData.proxyState = ServerError;
    QVERIFY(QMetaObject::invokeMethod(mEnv->base, "onCronMin", Q_ARG(uint, 2)));
    QCOMPARE(mEnv->made.sync->mSyncCount, 1u);
    // The link is made good again first, so that in the last pass switched-off networking is the
    // only thing that can keep the count at 1.
    mEnv->base->mData.proxyState = ServerOk;
    mEnv->settings->setValue("global/networking", false);
    QVERIFY(QMetaObject::invokeMethod(mEnv->base, "onCronMin", Q_ARG(uint, 3)));
    QCOMPARE(mEnv->made.sync->mSyncCount, 1u);
}

QTEST_MAIN(TestBaseSync)
#include "tst_basesync.moc"
