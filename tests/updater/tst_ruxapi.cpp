// The update web service client against the loopback double.
#include "AttendanceServerDouble.h"
#include "RUXAPI.h"

#include <QSignalSpy>
#include <QtTest>

// Sends real HTTP requests from RUXAPI to AttendanceServerDouble and checks both ends: the request
// the double recorded and the arguments of the signal the client emits. A test sets the service
// base and listens before it takes baseUrl(), then creates the spy before the call, so that the
// signal is not missed. The QTRY macros keep the event loop turning while the reply is on its way.
// The base path given to the double and the one in the client's URL have to agree, except where a
// mismatch is the point.
class TestRuxApi : public QObject
{
    Q_OBJECT

private slots:
    void authorization_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QByteArray>("header");
        // The header is "KUDRUX ", the user in Base64, ":" and the token as it is. "jana" gives
        // amFuYQ==, and an empty user leaves nothing before the colon.
        QTest::newRow("normal") << "jana" << "t0k3n" << QByteArray("KUDRUX amFuYQ==:t0k3n");
        QTest::newRow("empty user") << "" << "t0k3n" << QByteArray("KUDRUX :t0k3n");
        QTest::newRow("empty token") << "jana" << "" << QByteArray("KUDRUX amFuYQ==:");
        // The user is converted to Latin-1 before the encoding. That set has no "Ž", so the bytes
        // become "?a", which is P2E= in Base64.
        QTest::newRow("outside Latin-1") << QStringLiteral("Ža") << "x" << QByteArray("KUDRUX P2E=:x");
    }

    // The bytes arrive at the service as built.
    void authorization()
    {
        QFETCH(QString, user);
        QFETCH(QString, token);
        QFETCH(QByteArray, header);
        AttendanceServerDouble server;
        server.setUpdateServiceBase("/v1");
        QVERIFY(server.listen());
        RUXAPI api;
        api.setBaseUrl(server.baseUrl() + "/v1");
        api.setUser(user);
        api.mToken = token;
        QSignalSpy spy(&api, &RUXAPI::upsGetResponse);
        api.upsGet("ozr", "2.4.7:2.4.8");
        QTRY_COMPARE(spy.count(), 1);
        // Exactly one request: the client neither repeats it nor sends one ahead.
        QCOMPARE(server.requests().size(), 1);
        const AttendanceServerDouble::Request r = server.requests().first();
        // The colon between the two versions arrives unescaped in the request target.
        QCOMPARE(r.target, QByteArray("/v1/ups/ozr/2.4.7:2.4.8"));
        QCOMPARE(r.headers.value("authorization"), header);
        QVERIFY(!r.headers.contains("pragma"));
    }

    void replies_data()
    {
        QTest::addColumn<int>("mode"); // 0 answer, 1 refused port, 2 silence
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        // What the signal reports: the HTTP status, or 0 when no answer came at all.
        QTest::addColumn<int>("infoStatus");
        QTest::addColumn<QStringList>("dataKeys");
        QTest::newRow("200") << 0 << 200 << QByteArray("{\"data\":[{\"url\":\"a.7z\",\"ver\":\"2.4.8\",\"vid\":9}]}") << 200
                             << QStringList{"data"};
        QTest::newRow("empty data") << 0 << 200 << QByteArray("{\"data\":[]}") << 200 << QStringList{"data"};
        QTest::newRow("404 err_msg") << 0 << 404 << QByteArray("{\"err_msg\":\"no such version\"}") << 404
                                     << QStringList{"err_msg"};
        // A body that is not a JSON object leaves the data map empty, yet the status stays 200. A
        // receiver must look at both.
        QTest::newRow("not JSON") << 0 << 200 << QByteArray("<html>hello</html>") << 200 << QStringList();
        QTest::newRow("JSON array") << 0 << 200 << QByteArray("[1,2]") << 200 << QStringList();
        QTest::newRow("empty body") << 0 << 200 << QByteArray() << 200 << QStringList();
        QTest::newRow("refused port") << 1 << 0 << QByteArray() << 0 << QStringList();
        QTest::newRow("silence") << 2 << 0 << QByteArray() << 0 << QStringList();
    }

    void replies()
    {
        QFETCH(int, mode);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, infoStatus);
        QFETCH(QStringList, dataKeys);
        AttendanceServerDouble server;
        server.setUpdateServiceBase("/v1");
        QVERIFY(server.listen());
        AttendanceServerDouble::Answer a;
        a.status = status;
        a.body = body;
        // The double accepts the request and stays silent, so the client's own time limit has to
        // end it.
        a.hang = mode == 2;
        server.setUpsAnswer("ozr", "2.4.7:2.4.8", a);
        // Taken while the server still listens. Closing it afterwards leaves an address where the
        // connection is refused.
        const QString base = server.baseUrl() + "/v1";
        if (mode == 1)
            server.close();
        RUXAPI api;
        api.setBaseUrl(base);
        // Half a second ends the silent row well inside the 15 seconds allowed below.
        api.setTransferTimeout(500);
        QSignalSpy spy(&api, &RUXAPI::upsGetResponse);
        // Must be announced before the request. Qt Test fails the row if the warning does not
        // appear, and 404 is the one status from 400 up in the table.
        if (status >= 400)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^RUXAPI:response error\\[ 404 \\]:"));
        api.upsGet("ozr", "2.4.7:2.4.8");
        QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 1, 15000);
        const QVariantMap info = spy.at(0).at(0).toMap();
        const QVariantMap data = spy.at(0).at(1).toMap();
        // Type and value repeat the arguments of upsGet, also in the rows without an answer, so a
        // receiver can tell which request failed.
        QCOMPARE(info.value("type").toString(), QStringLiteral("ozr"));
        QCOMPARE(info.value("value").toString(), QStringLiteral("2.4.7:2.4.8"));
        QCOMPARE(info.value("status").toInt(), infoStatus);
        QCOMPARE(data.keys(), dataKeys);
        // Comparing with a QLatin1String compares the text of the tag and not two pointers. The
        // other rows have no list entry to look into.
        if (QTest::currentDataTag() == QLatin1String("200"))
            QCOMPARE(data.value("data").toList().at(0).toMap().value("vid").toUInt(), 9u);
    }

    void accSetPostsPartsInKeyOrder()
    {
        AttendanceServerDouble server;
        server.setUpdateServiceBase("/v1");
        AttendanceServerDouble::Answer a;
        // "err" and "res" of the reply become the two arguments of accSetResponse.
        a.body = "{\"err\":3,\"res\":\"stored\"}";
        server.setAccAnswer(a);
        QVERIFY(server.listen());
        RUXAPI api;
        api.setBaseUrl(server.baseUrl() + "/v1");
        api.setUser("jana");
        api.mToken = "t";
        QSignalSpy spy(&api, &RUXAPI::accSetResponse);
        // Given out of order on purpose of the check: a QVariantMap iterates by key, so the parts
        // must arrive as alpha, mid, zeta. Text is sent as UTF-8 and 2.5 as "2.5".
        api.accSet(QVariantMap{{"zeta", 1}, {"alpha", "Ž"}, {"mid", 2.5}});
        QTRY_COMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toInt(), 3);
        QCOMPARE(spy.at(0).at(1).toString(), QStringLiteral("stored"));
        const AttendanceServerDouble::Request r = server.requests().first();
        QCOMPARE(r.method, QByteArray("POST"));
        QCOMPARE(r.path, QStringLiteral("/v1/acc/set"));
        QCOMPARE(r.headers.value("authorization"), QByteArray("KUDRUX amFuYQ==:t"));
        QVERIFY(!r.headers.contains("pragma"));
        QCOMPARE(r.parts.size(), 3);
        QCOMPARE(r.parts.at(0).name, QByteArray("alpha"));
        QCOMPARE(r.parts.at(0).data, QStringLiteral("Ž").toUtf8());
        QCOMPARE(r.parts.at(1).name, QByteArray("mid"));
        QCOMPARE(r.parts.at(1).data, QByteArray("2.5"));
        QCOMPARE(r.parts.at(2).name, QByteArray("zeta"));
        QCOMPARE(r.parts.at(2).data, QByteArray("1"));
    }

    void accReplyWithoutErr()
    {
        AttendanceServerDouble server;
        server.setUpdateServiceBase("/v1");
        AttendanceServerDouble::Answer a;
        a.body = "{\"res\":\"ok\"}";
        server.setAccAnswer(a);
        QVERIFY(server.listen());
        RUXAPI api;
        api.setBaseUrl(server.baseUrl() + "/v1");
        QSignalSpy spy(&api, &RUXAPI::accSetResponse);
        // An empty map is still posted, as a request with no parts. A reply without "err" counts
        // as 0, and its "res" is passed on.
        api.accSet(QVariantMap());
        QTRY_COMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toInt(), 0);
        QCOMPARE(spy.at(0).at(1).toString(), QStringLiteral("ok"));
        QCOMPARE(server.requests().first().parts.size(), 0);
    }

    // The token is never sent in the clear to another computer.
    void plainHttpOnlyToThisComputer_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("https") << "https://ups.example.org/v1" << true;
        // Port 1 is just a part of the URL. Rows that are allowed return before a request is made,
        // so nothing is contacted.
        QTest::newRow("http loopback") << "http://127.0.0.1:1/v1" << true;
        QTest::newRow("http localhost") << "http://localhost:1/v1" << true;
        QTest::newRow("http elsewhere") << "http://ups.example.org/v1" << false;
        // The loopback address does not help a scheme other than http or https.
        QTest::newRow("ftp") << "ftp://127.0.0.1/v1" << false;
    }

    void plainHttpOnlyToThisComputer()
    {
        QFETCH(QString, base);
        QFETCH(bool, allowed);
        QCOMPARE(RUXAPI::isAllowedServiceUrl(QUrl(base)), allowed);
        if (allowed)
            return;
        RUXAPI api;
        api.setBaseUrl(base);
        api.mToken = "secret";
        QSignalSpy spy(&api, &RUXAPI::upsGetResponse);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("refused to send the credentials"));
        api.upsGet("ozr", "1:2");
        // wait() counts signals that arrive after it is entered, so the refusal has to be reported
        // from the event loop and not from within upsGet.
        QVERIFY(spy.wait(5000));
        // A refusal looks like a failed connection to the receiver: status 0 and no data.
        QCOMPARE(spy.at(0).at(0).toMap().value("status").toInt(), 0);
        QVERIFY(spy.at(0).at(1).toMap().isEmpty());
    }

    void unrecognisedReplyPath()
    {
        AttendanceServerDouble server;
        server.setUpdateServiceBase("/v1");
        AttendanceServerDouble::Answer a;
        a.body = "{}";
        server.setFile("/v1/ups/ozr", a);
        QVERIFY(server.listen());
        RUXAPI api;
        // A base without its version segment: "/ups/ozr/<value>" has "ups" in part 0.
        api.setBaseUrl(server.baseUrl());
        QSignalSpy spy(&api, &RUXAPI::upsGetResponse);
        // Static, because a Qt message handler is a plain function pointer and the lambda may
        // therefore capture nothing. The flag gives the test something to wait for where no signal
        // comes.
        static bool warned = false;
        warned = false;
        const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& m) {
            if (type == QtWarningMsg && m == QLatin1String("RUXAPI::httpReply() - all conditions are FALSE!"))
                warned = true;
        });
        api.upsGet("ozr", "1:2");
        // The reply was handled (the warning proves it) and nothing was emitted.
        QTRY_VERIFY(warned);
        // The previous handler goes back in place before the last check, so its message is
        // reported as usual.
        qInstallMessageHandler(previous);
        QCOMPARE(spy.count(), 0);
    }
};

QTEST_MAIN(TestRuxApi)
#include "tst_ruxapi.moc"
