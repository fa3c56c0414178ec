/*
 * Checks which signals the HTTP client emits for each kind of outcome, using a server double on
 * the loopback interface. A request ends with the finished signal, followed by either the data or
 * an error, and the error code is the HTTP status, or 0 when no HTTP reply came. The client has
 * two variants, and the fixed error texts are checked for the updater's one. The tests attach
 * their spies before sending, then run the event loop until the expected signal arrives.
 */
#include "AttendanceServerDouble.h"
#include "HttpManager.h"

#include <QHttpMultiPart>
#include <QNetworkReply>
#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

// The HTTP client against a loopback server.
class TestHttpManager : public QObject
{
    Q_OBJECT

private slots:
    // An errorCode of -1 marks rows that must deliver data. Zero can't serve for that, because it
    // is a real code meaning that no HTTP status was received.
    void replies_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("data");
        QTest::addColumn<int>("errorCode");
        QTest::newRow("200 empty") << 200 << QByteArray() << QString() << -1;
        // The explicit length of 7 keeps the zero byte and "def" in the body; without it
        // QByteArray would stop after "abc" by itself. The client must deliver the text only up to
        // the zero byte.
        QTest::newRow("zero byte") << 200 << QByteArray("abc\0def", 7) << QStringLiteral("abc") << -1;
        QTest::newRow("utf-8") << 200 << QByteArray("Žofia") << QStringLiteral("Žofia") << -1;
        // A redirect is treated as an ordinary reply: its own body is delivered as data and no
        // error is raised.
        QTest::newRow("302 not followed") << 302 << QByteArray("moved") << QStringLiteral("moved") << -1;
        QTest::newRow("404") << 404 << QByteArray("nope") << QString() << 404;
        QTest::newRow("500") << 500 << QByteArray("boom") << QString() << 500;
    }

    void replies()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, data);
        QFETCH(int, errorCode);
        AttendanceServerDouble server;
        QVERIFY(server.listen());
        AttendanceServerDouble::Answer answer;
        answer.status = status;
        answer.body = body;
        server.setAnswer("*", "*", answer);

        HttpManager http;
        // One shared list records the order across all three signals, which separate spies can't
        // show. It is declared after the client but the lambdas only run while the event loop is
        // spun below, when both still exist.
        QStringList order;
        connect(&http, &HttpManager::sigReplyFinished, this, [&order](QNetworkReply*) { order << "finished"; });
        connect(&http, &HttpManager::dataReaded, this, [&order](QString) { order << "data"; });
        connect(&http, &HttpManager::requestError, this, [&order](QString, int) { order << "error"; });
        QSignalSpy dataSpy(&http, &HttpManager::dataReaded);
        QSignalSpy errorSpy(&http, &HttpManager::requestError);
        http.getData(QUrl(QStringLiteral("http://127.0.0.1:%1/tev.php?q=x").arg(server.port())));
        // Two entries are expected for every row: "finished" and then either "data" or "error".
        // Waiting for both ensures that the spies are filled before they are read.
        QTRY_COMPARE(order.size(), 2);
        QCOMPARE(order.first(), QStringLiteral("finished"));
        if (errorCode < 0) {
            QCOMPARE(dataSpy.count(), 1);
            QCOMPARE(dataSpy.at(0).at(0).toString(), data);
            QCOMPARE(errorSpy.count(), 0);
        } else {
            QCOMPARE(dataSpy.count(), 0);
            QCOMPARE(errorSpy.at(0).at(1).toInt(), errorCode);
        }
    }

    void refusedConnection()
    {
        AttendanceServerDouble server;
        QVERIFY(server.listen());
        // The port is read before closing, as the request below must go to a port that was just
        // given up.
        const quint16 port = server.port();
        server.close();
        HttpManager http;
        QSignalSpy errorSpy(&http, &HttpManager::requestError);
        http.getData(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port)));
        QTRY_COMPARE(errorSpy.count(), 1);
        // Qt's own number for a refused connection is 1, but this signal carries the HTTP status,
        // and there was none.
        QCOMPARE(errorSpy.at(0).at(1).toInt(), 0);
    }

    // The argument is a QNetworkReply::NetworkError number, not an HTTP status: a missing page is
    // 203 here, not 404. Numbers without a text, and 0 for no error, give an empty string.
    void errorTexts()
    {
        QCOMPARE(HttpManager::errorText(1), QStringLiteral("Error: Connection Refused"));
        QCOMPARE(HttpManager::errorText(203), QStringLiteral("Error: Content Not Found"));
        QCOMPARE(HttpManager::errorText(399), QStringLiteral("Error: Protocol Failure"));
        QCOMPARE(HttpManager::errorText(8), QString());
        QCOMPARE(HttpManager::errorText(0), QString());
    }

    // The updater's variant reports the fixed English texts.
    void updaterVariantErrors_data()
    {
        QTest::addColumn<bool>("refuse");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("code");
        QTest::newRow("404") << false << 404 << QStringLiteral("Error: Content Not Found") << 404;
        // Server errors (Qt numbers 401 and up) have no text of their own.
        QTest::newRow("500") << false << 500 << QString() << 500;
        QTest::newRow("refused") << true << 0 << QStringLiteral("Error: Connection Refused") << 0;
    }

    void updaterVariantErrors()
    {
        QFETCH(bool, refuse);
        QFETCH(int, status);
        QFETCH(QString, text);
        QFETCH(int, code);
        AttendanceServerDouble server;
        QVERIFY(server.listen());
        AttendanceServerDouble::Answer answer;
        answer.status = status;
        answer.body = "x";
        server.setAnswer("*", "*", answer);
        // The URL is built before the server may be closed, so that the refused row still aims at
        // the port it had.
        const QUrl url(QStringLiteral("http://127.0.0.1:%1/tev.php?q=x").arg(server.port()));
        if (refuse)
            server.close();
        HttpManager http(nullptr, HttpManager::Updater);
        QSignalSpy errorSpy(&http, &HttpManager::requestError);
        http.getData(url);
        QTRY_COMPARE(errorSpy.count(), 1);
        QCOMPARE(errorSpy.at(0).at(0).toString(), text);
        QCOMPARE(errorSpy.at(0).at(1).toInt(), code);
    }

    void multipartPost()
    {
        AttendanceServerDouble server;
        server.setUpdateServiceBase(QStringLiteral("/v1"));
        AttendanceServerDouble::Answer acc;
        acc.body = "{\"err\":0,\"res\":\"ok\"}";
        server.setAccAnswer(acc);
        QVERIFY(server.listen());
        HttpManager http(nullptr, HttpManager::Updater);
        QSignalSpy dataSpy(&http, &HttpManager::dataReaded);
        // The body is created without a parent, and the test never deletes it: postData() is
        // expected to make the reply its parent, so it stays alive while being sent.
        auto* multi = new QHttpMultiPart(QHttpMultiPart::FormDataType);
        QHttpPart part;
        part.setHeader(QNetworkRequest::ContentDispositionHeader, QStringLiteral("form-data; name=\"k\""));
        part.setBody("v");
        multi->append(part);
        // QPointer turns null when the object is destroyed, so the last check can detect the
        // deletion without touching freed memory.
        QPointer<QHttpMultiPart> guard(multi);
        QNetworkReply* reply = http.postData(QNetworkRequest(QUrl(server.baseUrl() + "/v1/acc/set")), multi);
        QVERIFY(reply);
        QCOMPARE(multi->parent(), reply);
        QTRY_COMPARE(dataSpy.count(), 1);
        QCOMPARE(dataSpy.at(0).at(0).toString(), QStringLiteral("{\"err\":0,\"res\":\"ok\"}"));
        QCOMPARE(server.requests().size(), 1);
        QCOMPARE(server.requests().at(0).parts.size(), 1);
        QCOMPARE(server.requests().at(0).parts.at(0).data, QByteArray("v"));
        // The multipart body goes with its reply.
        QTRY_VERIFY(guard.isNull());
    }

    // A silent server ends on the transfer time-out with status 0, in both variants.
    void transferTimeout_data()
    {
        QTest::addColumn<int>("variant");
        QTest::newRow("terminal") << int(HttpManager::Terminal);
        QTest::newRow("updater") << int(HttpManager::Updater);
    }

    void transferTimeout()
    {
        QFETCH(int, variant);
        AttendanceServerDouble server;
        QVERIFY(server.listen());
        server.setHangAll(true);
        HttpManager http(nullptr, HttpManager::Variant(variant));
        // Without this short limit the request would hang on the silent server; the much longer
        // wait below only bounds a failing run.
        http.setTransferTimeout(300);
        QSignalSpy errorSpy(&http, &HttpManager::requestError);
        http.getData(QUrl(server.baseUrl() + "/tev.php?q=x"));
        QTRY_COMPARE_WITH_TIMEOUT(errorSpy.count(), 1, 15000);
        QCOMPARE(errorSpy.at(0).at(1).toInt(), 0);
        // Only the updater variant promises the fixed English text, so for the other one just the
        // code is checked.
        if (variant == HttpManager::Updater)
            QCOMPARE(errorSpy.at(0).at(0).toString(), QStringLiteral("Error: Operation Canceled"));
    }
};

QTEST_MAIN(TestHttpManager)
#include "tst_httpmanager.moc"
