// The file downloader against the loopback double: saved files, every
// completion code, refused requests and several jobs in flight.
#include "AttendanceServerDouble.h"
#include "Downloader.h"
#include "TestWorkDir.h"

#include <QFile>
#include <QSignalSpy>
#include <QtTest>

// Every test builds its own work folder, loopback server and downloader, so job ids start again at
// 1 and files left by one case can't satisfy another. The pattern is fixed: register the answer,
// attach the spy, start the job, then let the QTRY macros run the event loop until the completion
// signal arrives.
class TestDownloader : public QObject
{
    Q_OBJECT

private slots:
    // The "code" column mixes two number ranges: 0 for success or one of the downloader's own
    // codes, and QNetworkReply::NetworkError values for transport and HTTP failures. "savedAs"
    // also decides which check runs, as an empty value means the work folder must end up without
    // files.
    void completions_data()
    {
        QTest::addColumn<QString>("serverPath");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("stall");
        QTest::addColumn<QString>("target");  // relative to the work dir; "" = the dir itself
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("savedAs"); // relative file expected with body; "" = none

        const QByteArray pkg("7z\xbc\xaf\x27\x1c package bytes", 22);
        QTest::newRow("file path") << "/pkg/a.7z" << 200 << pkg << false << "out.bin" << 0 << "out.bin";
        QTest::newRow("into folder") << "/pkg/a.7z" << 200 << pkg << false << "" << 0 << "a.7z";
        // With a folder as target, the file name is what follows the last slash of the URL, query
        // included, so "/pkg/b.zip?x=1" is saved as "b.zip?x=1".
        QTest::newRow("folder, query kept") << "/pkg/b.zip?x=1" << 200 << pkg << false << "" << 0 << "b.zip?x=1";
        QTest::newRow("folder, no name") << "/pkg/" << 200 << pkg << false << "" << int(Downloader::NoFileName) << "";
        // The name must stay percent-encoded. Decoded, "..%2F..%2Fx" would be "../../x" and point
        // two levels above the target folder; encoded, it is one odd but plain file name inside
        // it.
        QTest::newRow("folder, encoded slashes") << "/pkg/..%2F..%2Fx" << 200 << pkg << false << "" << 0 << "..%2F..%2Fx";
        // A 200 reply without a body counts as a failure, and not even an empty out.bin may
        // remain.
        QTest::newRow("empty body") << "/pkg/a.7z" << 200 << QByteArray() << false << "out.bin" << int(Downloader::NoData) << "";
        QTest::newRow("302") << "/pkg/a.7z" << 302 << QByteArray("moved") << false << "out.bin" << int(Downloader::Redirected) << "";
        QTest::newRow("404") << "/pkg/a.7z" << 404 << QByteArray("nope") << false << "out.bin"
                             << int(QNetworkReply::ContentNotFoundError) << "";
        // Nothing creates "missing/dir" in the work folder, so the output file can't be opened
        // there and the job ends with its own code rather than a network error.
        QTest::newRow("not writable") << "/pkg/a.7z" << 200 << pkg << false << "missing/dir/out.bin"
                                      << int(Downloader::NotOpened) << "";
        QTest::newRow("stall after headers") << "/pkg/a.7z" << 200 << pkg << true << "out.bin"
                                             << int(QNetworkReply::OperationCanceledError) << "";
    }

    void completions()
    {
        QFETCH(QString, serverPath);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, stall);
        QFETCH(QString, target);
        QFETCH(int, code);
        QFETCH(QString, savedAs);

        TestWorkDir dir;
        AttendanceServerDouble server;
        QVERIFY(server.listen());
        AttendanceServerDouble::Answer a;
        a.status = status;
        a.body = body;
        a.stall = stall;
        // The path is decoded and loses its query: "/pkg/b.zip?x=1" is registered as "/pkg/b.zip".
        // The request further down still uses the full serverPath, so the saved name can be
        // checked against the query.
        const QString filePath = QUrl(serverPath).path(); // as the server reads it
        server.setFile(filePath, a);

        Downloader downloader;
        // The stall row depends on this limit: the transfer is cancelled after 500 ms without
        // progress, which Qt reports as OperationCanceledError. The 15 s wait below leaves ample
        // room on a slow machine.
        downloader.setTransferTimeout(500);
        QSignalSpy finished(&downloader, &Downloader::downloadFinished);
        const QString path = target.isEmpty() ? dir.path() : dir.filePath(target);
        const int job = downloader.downloadFile(QUrl(server.baseUrl() + serverPath), path);
        QCOMPARE(job, 1);
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 15000);
        QCOMPARE(finished.at(0).at(0).toInt(), job);
        QCOMPARE(finished.at(0).at(1).toInt(), code);
        // Hidden and system entries are listed too, so a leftover partial or temporary file in the
        // work folder fails the case as well. Both branches below rely on this complete list.
        const QStringList files = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
        if (savedAs.isEmpty()) {
            QVERIFY2(files.isEmpty(), qPrintable(files.join(',')));
        } else {
            QCOMPARE(files, QStringList{savedAs});
            QCOMPARE(dir.readFile(savedAs), body);
        }
    }

    void refusedConnection()
    {
        TestWorkDir dir;
        AttendanceServerDouble server;
        QVERIFY(server.listen());
        // The address is taken while the server still listens; closing it afterwards leaves a port
        // nobody serves, so the connection is refused.
        const QString url = server.baseUrl() + QStringLiteral("/pkg/a.7z");
        server.close();
        Downloader downloader;
        QSignalSpy finished(&downloader, &Downloader::downloadFinished);
        // A URL that is well formed but unreachable is still accepted as a job. It gets a positive
        // id, and the failure comes later through the signal.
        QVERIFY(downloader.downloadFile(QUrl(url), dir.filePath("a.7z")) > 0);
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(finished.at(0).at(1).toInt(), int(QNetworkReply::ConnectionRefusedError));
        QVERIFY(!QFile::exists(dir.filePath("a.7z")));
    }

    // The negative results separate an empty URL (-1) from one that is present but can't be used
    // (-2), be it through its syntax, its scheme or a missing host.
    void refusedRequests_data()
    {
        QTest::addColumn<QUrl>("url");
        QTest::addColumn<int>("result");
        QTest::newRow("empty") << QUrl() << -1;
        // StrictMode stops QUrl from repairing the bad "%zz", and a host can't contain a space, so
        // this URL is invalid.
        QTest::newRow("invalid") << QUrl(QStringLiteral("http://exa mple/%zz"), QUrl::StrictMode) << -2;
        QTest::newRow("file") << QUrl(QStringLiteral("file:///etc/hostname")) << -2;
        QTest::newRow("ftp") << QUrl(QStringLiteral("ftp://127.0.0.1/a.7z")) << -2;
        QTest::newRow("no host") << QUrl(QStringLiteral("http:///a.7z")) << -2;
    }

    void refusedRequests()
    {
        QFETCH(QUrl, url);
        QFETCH(int, result);
        TestWorkDir dir;
        Downloader downloader;
        QSignalSpy finished(&downloader, &Downloader::downloadFinished);
        QCOMPARE(downloader.downloadFile(url, dir.path()), result);
        // A refused request takes no job id and ends without a signal.
        AttendanceServerDouble server;
        QVERIFY(server.listen());
        AttendanceServerDouble::Answer a;
        a.body = "x";
        server.setFile(QStringLiteral("/x"), a);
        // The same downloader now runs a proper job. An id of 1 shows that the refused call used
        // none up, and since the spy was attached before that call, a signal from it would show in
        // the count or the id checked below.
        QCOMPARE(downloader.downloadFile(QUrl(server.baseUrl() + QStringLiteral("/x")), dir.filePath("x")), 1);
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(finished.at(0).at(0).toInt(), 1);
    }

    // The job that can't finish is started first, so the completion order must differ from the
    // start order. A downloader that queued its jobs or mixed up their ids would fail here.
    void severalJobsInFlight()
    {
        TestWorkDir dir;
        AttendanceServerDouble server;
        QVERIFY(server.listen());
        AttendanceServerDouble::Answer slow;
        slow.hang = true;
        server.setFile(QStringLiteral("/pkg/slow.7z"), slow);
        AttendanceServerDouble::Answer quick;
        quick.body = "quick";
        server.setFile(QStringLiteral("/pkg/quick.7z"), quick);

        Downloader downloader;
        // This limit is what ends the hanging job. It must stay long enough for the quick one to
        // finish first, or the order checked below would no longer be certain.
        downloader.setTransferTimeout(1500);
        QSignalSpy finished(&downloader, &Downloader::downloadFinished);
        const int a = downloader.downloadFile(QUrl(server.baseUrl() + "/pkg/slow.7z"), dir.path());
        const int b = downloader.downloadFile(QUrl(server.baseUrl() + "/pkg/quick.7z"), dir.path());
        QCOMPARE(a, 1);
        QCOMPARE(b, 2);
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, 15000);
        // The quick one ends first and with its own id; the silent one on the time-out.
        QCOMPARE(finished.at(0).at(0).toInt(), b);
        QCOMPARE(finished.at(0).at(1).toInt(), 0);
        QCOMPARE(finished.at(1).at(0).toInt(), a);
        QCOMPARE(finished.at(1).at(1).toInt(), int(QNetworkReply::OperationCanceledError));
        QCOMPARE(dir.readFile("quick.7z"), QByteArray("quick"));
    }
};

QTEST_GUILESS_MAIN(TestDownloader)
#include "tst_downloader.moc"
