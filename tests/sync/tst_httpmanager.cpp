#include "AttendanceServerDouble.h"
#include "HttpManager.h"

#include <QNetworkReply>
#include <QSignalSpy>
#include <QtTest>

// The HTTP client against a loopback server.
class TestHttpManager : public QObject
{
    Q_OBJECT

private slots:
    void replies_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("data");
        QTest::addColumn<int>("errorCode");
        QTest::newRow("200 empty") << 200 << QByteArray() << QString() << -1;
        QTest::newRow("zero byte") << 200 << QByteArray("abc\0def", 7) << QStringLiteral("abc") << -1;
        QTest::newRow("utf-8") << 200 << QByteArray("Žofia") << QStringLiteral("Žofia") << -1;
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
        QStringList order;
        connect(&http, &HttpManager::sigReplyFinished, this, [&order](QNetworkReply*) { order << "finished"; });
        connect(&http, &HttpManager::dataReaded, this, [&order](QString) { order << "data"; });
        connect(&http, &HttpManager::requestError, this, [&order](QString, int) { order << "error"; });
        QSignalSpy dataSpy(&http, &HttpManager::dataReaded);
        QSignalSpy errorSpy(&http, &HttpManager::requestError);
        http.getData(QUrl(QStringLiteral("http://127.0.0.1:%1/tev.php?q=x").arg(server.port())));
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
        const quint16 port = server.port();
        server.close();
        HttpManager http;
        QSignalSpy errorSpy(&http, &HttpManager::requestError);
        http.getData(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port)));
        QTRY_COMPARE(errorSpy.count(), 1);
        QCOMPARE(errorSpy.at(0).at(1).toInt(), 0);
    }

    void errorTexts()
    {
        QCOMPARE(HttpManager::errorText(1), QStringLiteral("Error: Connection Refused"));
        QCOMPARE(HttpManager::errorText(203), QStringLiteral("Error: Content Not Found"));
        QCOMPARE(HttpManager::errorText(399), QStringLiteral("Error: Protocol Failure"));
        QCOMPARE(HttpManager::errorText(8), QString());
        QCOMPARE(HttpManager::errorText(0), QString());
    }
};

QTEST_MAIN(TestHttpManager)
#include "tst_httpmanager.moc"
