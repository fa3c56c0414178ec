/*
 * Runs the cloud client against a server double on loopback and checks both ends of each exchange:
 * what the double received and deciphered, and what the client reported through its replyRequest
 * signal. init() builds a fresh folder, double and Host, whose identity matches a terminal the
 * double knows. A test then adjusts settings, host data or the double's reply mode, calls
 * makeClient(), and triggers traffic with doUpdate(), sendRequest() or uploadFile(). Since the
 * traffic is asynchronous, a test waits on a signal spy before it reads the double's request list.
 * The signal carries the reply text, a status, an error text and the server's address, in that
 * order.
 */
#include "AsyncPinger.h"
#include "AttendanceServerDouble.h"
#include "CloudCipher.h"
#include "CloudHost.h"
#include "CloudProtocolHandler.h"
#include "Crypto.h"
#include "Globals.h"
#include "Kyvor.h"
#include "TEVSettings.h"
#include "TerminalFolder.h"
#include "Verbosity.h"

#include <QSignalSpy>
#include <QtTest>

namespace {
// The controller's side as the client sees it.
class Host : public CloudHost
{
public:
    // Hands out a reference to the member, so a test that edits data changes what the next caller
    // reads. The Host must therefore outlive the client that holds a pointer to it.
    const TermData& cloudTermData() const override { return data; }
    // Counts the calls instead of flushing anything; firstThreeCycles() compares the total with
    // the number of sync requests.
    void cloudFlushUsages() override { ++flushes; }
    // Empty unless a test fills it; valuesArriveUnchanged() expects this text to arrive as the
    // items parameter of the sync request.
    QString cloudSyncItems() override { return items; }
    TermData data;
    QString items;
    int flushes = 0;
};

using Mode = CloudProtocolHandler::Mode;
} // namespace

// Lets Mode travel in a QVariant, which the addColumn<Mode>() and QFETCH(Mode, ...) of the
// replyKinds test rely on. The macro specialises a Qt template, so it has to stand at global
// scope, outside the unnamed namespace above.
Q_DECLARE_METATYPE(CloudProtocolHandler::Mode)

// The cloud-management client against the cloud double on loopback.
class TestKyvor : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls init() and cleanup() around each test function, and around each data row of a
    // data-driven one, so rows do not share a client or a double.
    void init();
    void cleanup();

    void firstThreeCycles();
    void networkingOffAndPingDisabled();
    void urlForms_data();
    void urlForms();
    void idPrefix();
    void valuesArriveUnchanged();
    void noKeyNothingSent_data();
    void noKeyNothingSent();
    void replyKinds_data();
    void replyKinds();
    void multipartBody();
    void uploadRefusals_data();
    void uploadRefusals();
    void newSerialNumberNewKey();
    void replyTimeStamps_data();
    void replyTimeStamps();
    void logShowsNoRequestUrl_data();
    void logShowsNoRequestUrl();

private:
    // The returned client belongs to the fixture: cleanup() deletes it, and a test must not.
    Kyvor* makeClient();
    QList<AttendanceServerDouble::Request> cloudRequests() const;

    // Owns the settings object the client works with, so it is released after the client. The
    // three raw pointers below are deleted by hand in cleanup().
    std::unique_ptr<TerminalFolder> mFolder;
    AttendanceServerDouble* mServer = nullptr;
    Host* mHost = nullptr;
    Kyvor* mClient = nullptr;
};

void TestKyvor::init()
{
    // The folder comes first because its settings object is written at the end of this method.
    mFolder = std::make_unique<TerminalFolder>();
    mServer = new AttendanceServerDouble;
    // Listening must succeed before the port is read below. On failure QVERIFY leaves init() and
    // Qt skips the test function.
    QVERIFY(mServer->listen());
    // A terminal is known to the double by id, key and serial number together. Terminal 7 is the
    // default identity; 42 is there for idPrefix().
    mServer->cloud()->addTerminal(7, QStringLiteral("k-7-secret"), QStringLiteral("SN7"));
    mServer->cloud()->addTerminal(42, QStringLiteral("k-42-secret"), QStringLiteral("SN42"));
    mServer->cloud()->setSchema(QStringLiteral("10.1.2.3"), 8088, QStringLiteral("tok"));
    mHost = new Host;
    // The same id, key and serial number as the first terminal added above; if one of them
    // differed, the double could not decipher the client's requests.
    mHost->data.tid = 7;
    mHost->data.terminalKey = QStringLiteral("k-7-secret");
    mHost->data.sn = QStringLiteral("SN7");
    // These three values turn up word for word in the sync text that firstThreeCycles() expects,
    // so a change here needs a change there.
    mHost->data.ver = QStringLiteral("1.6.3");
    mHost->data.rev = QStringLiteral("abc");
    mHost->data.btime = 1700000000;
    mFolder->settings->setValue("kyvor/sstev", "127.0.0.1");
    // Points the client at the port the double is listening on in this run, so no fixed port has
    // to be free.
    mFolder->settings->setValue("kyvor/sstevPort", mServer->port());
}

void TestKyvor::cleanup()
{
    // The client goes first because it holds raw pointers to the Host and to the folder's
    // settings. It is nulled so that a cleanup after a test that made no client deletes a null
    // pointer, which does nothing.
    delete mClient;
    mClient = nullptr;
    delete mHost;
    delete mServer;
    // Released last, once nothing uses the settings in it any more.
    mFolder.reset();
}

Kyvor* TestKyvor::makeClient()
{
    // Settings and host data that a client should start with have to be in place before this call;
    // the tests that need another identity or port set them first.
    mClient = new Kyvor(mFolder->settings.get(), mHost);
    // Two seconds keep the row with a silent server short: its time-out runs out well inside the
    // 15 seconds replyKinds() waits.
    mClient->mRequestTimeoutMs = 2000;
    // Takes the terminal's identity over from the Host. A later change of the host data needs
    // another hand-over, as newSerialNumberNewKey() does with setCipherIdentity().
    mClient->updateTerminalData();
    return mClient;
}

QList<AttendanceServerDouble::Request> TestKyvor::cloudRequests() const
{
    // Keeps the order in which the double logged the requests and leaves the pings out, so index 0
    // is the first cloud message. The list is a copy and does not grow with later traffic; a test
    // calls again for a new picture.
    QList<AttendanceServerDouble::Request> out;
    for (const auto& r : mServer->requests())
        if (r.cloud)
            out.append(r);
    return out;
}

// The first cycle asks for the terminal's record, the second sends the state with gl=1 and the
// third sends the state without it. The exact texts are compared, so the order of the parameters
// counts too.
void TestKyvor::firstThreeCycles()
{
    Kyvor* k = makeClient();
    // The spy has to exist before the first doUpdate(), or a reply could go uncounted.
    QSignalSpy replies(k, &Kyvor::replyRequest);
    for (int cycle = 1; cycle <= 3; ++cycle) {
        // doUpdate() returns before the exchange is over. Waiting for the reply of this cycle
        // keeps the cycles apart, which the fixed order of requests below depends on.
        k->doUpdate();
        QTRY_COMPARE_WITH_TIMEOUT(replies.count(), cycle, 10000);
    }
    const auto r = cloudRequests();
    QCOMPARE(r.size(), 3);
    // One ping for each cloud request: with pinging left on, a cycle goes through the ping first.
    QCOMPARE(mServer->count("/ping.html"), 3);
    for (const auto& req : r)
        QVERIFY(req.decrypted);
    QCOMPARE(r.at(0).cloudText, QStringLiteral("op=get&cmd=term&id=7"));
    const QString state = QStringLiteral("op=sync&sw=?&tid=7&ver=1.6.3&rev=abc&btime=1700000000&prxstate=-1");
    QCOMPARE(r.at(1).cloudText, state + QStringLiteral("&gl=1"));
    QCOMPARE(r.at(2).cloudText, state);
    // Two flushes for three cycles match the two sync requests; the term request of the first
    // cycle adds none.
    QCOMPARE(mHost->flushes, 2);
    // Every reply came enciphered and deciphered to the envelope.
    QCOMPARE(replies.at(0).at(1).toInt(), 200);
    // The host given to setSchema() in init() comes back in the deciphered text, which proves the
    // reply was read with the right key.
    QVERIFY(replies.at(0).at(0).toString().contains(QStringLiteral("\"srvh\":\"10.1.2.3\"")));
}

// One client lives through both halves, so the test also shows that the two settings take effect
// without building a new client.
void TestKyvor::networkingOffAndPingDisabled()
{
    mFolder->settings->setValue("global/networking", false);
    Kyvor* k = makeClient();
    QSignalSpy replies(k, &Kyvor::replyRequest);
    k->doUpdate();
    // The update counter stays at zero when networking is off, so a skipped update does not count
    // as a cycle.
    QCOMPARE(k->mUpdateCount, 0u);

    // Networking comes back, the ping is switched off: the request goes without a ping.
    mFolder->settings->setValue("kyvor/pingEnabled", false);
    mFolder->settings->setValue("global/networking", true);
    k->doUpdate();
    QTRY_COMPARE_WITH_TIMEOUT(replies.count(), 1, 10000);
    QCOMPARE(k->mUpdateCount, 1u);
    // Covers both calls: neither the one with networking off nor the one with pinging off sent a
    // ping.
    QCOMPARE(mServer->count("/ping.html"), 0);
    QCOMPARE(cloudRequests().size(), 1);
}

// The port and the URL form are separate switches. The rows cover the port left out of the URL,
// the port written into it, and the message moved from the query to the path.
void TestKyvor::urlForms_data()
{
    QTest::addColumn<bool>("port80");
    QTest::addColumn<bool>("clean");
    QTest::newRow("port 80") << true << false;
    QTest::newRow("own port") << false << false;
    QTest::newRow("own port, clean form") << false << true;
}

void TestKyvor::urlForms()
{
    QFETCH(bool, port80);
    QFETCH(bool, clean);
    if (port80)
        mFolder->settings->setValue("kyvor/sstevPort", 80);
    mFolder->settings->setValue("kyvor/cleanURL", clean);
    Kyvor* k = makeClient();
    QSignalSpy replies(k, &Kyvor::replyRequest);
    // sendRequest() returns the URL it used, so the form can be checked even where nobody answers.
    const QString url = k->sendRequest(QStringLiteral("op=get&cmd=term&id=7"));
    // The pinger has to follow the same port setting as the requests. Both branches are unsigned
    // because QCOMPARE needs equal types.
    QCOMPARE(k->mPinger->port(), port80 ? 80u : uint(mServer->port()));
    // With port 80 the address carries no port number. The twelve characters after q= are the id
    // prefix of terminal 7, with which its messages start.
    if (port80) {
        QVERIFY2(url.startsWith(QStringLiteral("http://127.0.0.1/?q=MDAwMDAwMDA3")), qPrintable(url));
        // Nobody listens on port 80 here: an empty reply with the transport error.
        QTRY_COMPARE_WITH_TIMEOUT(replies.count(), 1, 10000);
        QCOMPARE(replies.at(0).at(0).toString(), QString());
        // Status 0 means no HTTP answer came at all; the reason is in the error text, which must
        // not be empty.
        QCOMPARE(replies.at(0).at(1).toInt(), 0);
        QVERIFY(!replies.at(0).at(2).toString().isEmpty());
        // The double saw nothing in this row, so the checks on its request list below do not
        // apply.
        return;
    }
    const QString base = QStringLiteral("http://127.0.0.1:%1/").arg(mServer->port());
    // In the clean form the message follows the slash directly; otherwise it is the value of q.
    // The rest of the address is the same.
    QVERIFY2(url.startsWith(base + (clean ? QStringLiteral("MDAwMDAwMDA3") : QStringLiteral("?q=MDAwMDAwMDA3"))),
             qPrintable(url));
    QTRY_COMPARE_WITH_TIMEOUT(replies.count(), 1, 10000);
    const auto r = cloudRequests();
    QCOMPARE(r.size(), 1);
    QCOMPARE(r.first().cleanUrl, clean);
    QVERIFY(r.first().decrypted);
    QCOMPARE(r.first().op(), QStringLiteral("get"));
    QCOMPARE(replies.at(0).at(1).toInt(), 200);
}

// Repeats a request as terminal 42 to show that the prefix in front of the message follows the
// terminal's id and lets the service pick the right key.
void TestKyvor::idPrefix()
{
    // All three fields change together to match the second terminal of init(), and before
    // makeClient(), which hands them to the client.
    mHost->data.tid = 42;
    mHost->data.terminalKey = QStringLiteral("k-42-secret");
    mHost->data.sn = QStringLiteral("SN42");
    Kyvor* k = makeClient();
    QSignalSpy replies(k, &Kyvor::replyRequest);
    k->sendRequest(QStringLiteral("op=get&cmd=term&id=42"));
    QTRY_COMPARE_WITH_TIMEOUT(replies.count(), 1, 10000);
    const auto r = cloudRequests().first();
    QCOMPARE(r.cloudTid, 42);
    QVERIFY(r.target.startsWith("/?q=MDAwMDAwMDQy"));
    // The same prefix computed without any network traffic, so a failure here points at the cipher
    // helper and not at the request.
    QCOMPARE(CloudCipher::idPrefix(42), QByteArray("MDAwMDAwMDQy"));
    QCOMPARE(r.params.value("id"), QStringLiteral("42"));
}

void TestKyvor::valuesArriveUnchanged()
{
    // Holds characters with a meaning in a query string (&, =, %, +, #), a space and a letter
    // outside ASCII. Unescaped, the & would cut the value short and start a second op parameter.
    const QString name = QStringLiteral("x&op=get 50% + # é");
    mHost->items = QStringLiteral("1700000001:nazov:") + name;
    mHost->data.ver = QStringLiteral("1.6.3&op=x");
    Kyvor* k = makeClient();
    // Pretends the terminal's record was already asked for, so the first doUpdate() goes straight
    // to the sync request that carries the items.
    k->mTermRequested = true;
    mFolder->settings->setValue("kyvor/pingEnabled", false);
    QSignalSpy replies(k, &Kyvor::replyRequest);
    k->doUpdate();
    QTRY_COMPARE_WITH_TIMEOUT(replies.count(), 1, 10000);
    const auto r = cloudRequests().first();
    // Both the item and the version contain an op= of their own; op() must still give the client's
    // own sync.
    QCOMPARE(r.op(), QStringLiteral("sync"));
    QCOMPARE(r.params.value("ver"), QStringLiteral("1.6.3&op=x"));
    QCOMPARE(r.params.value("items"), mHost->items);
    QCOMPARE(r.params.value("gl"), QStringLiteral("1"));
    const auto items = mServer->cloud()->itemsReceived();
    QCOMPARE(items.size(), 1);
    // The double has split the item at its colons: 1700000001 is the time, nazov the field and the
    // rest the data.
    QCOMPARE(items.first().ts, 1700000001u);
    QCOMPARE(items.first().field, QStringLiteral("nazov"));
    QCOMPARE(items.first().data, name);
}

// Each row spoils one part of the identity and keeps the other two valid, so each part is shown to
// be required by itself.
void TestKyvor::noKeyNothingSent_data()
{
    QTest::addColumn<int>("tid");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("sn");
    QTest::newRow("no key") << 7 << "" << "SN7";
    QTest::newRow("no serial number") << 7 << "k-7-secret" << "";
    QTest::newRow("negative id") << -7 << "k-7-secret" << "SN7";
}

void TestKyvor::noKeyNothingSent()
{
    QFETCH(int, tid);
    QFETCH(QString, key);
    QFETCH(QString, sn);
    mHost->data.tid = tid;
    mHost->data.terminalKey = key;
    mHost->data.sn = sn;
    Kyvor* k = makeClient();
    // Watches the pinger itself, because in this test no reply signal will come to wait for.
    QSignalSpy pings(k->mPinger, &AsyncPinger::pingFinished);
    k->doUpdate();
    QVERIFY(pings.wait(10000)); // the client has decided by now
    // The ping succeeded, so the missing cloud request is due to the identity and not to an
    // unreachable server.
    QCOMPARE(pings.first().first().toBool(), true);

    // Qt Test fails the test if an announced message does not appear, so this line also checks
    // that the refusal is logged.
    QTest::ignoreMessage(QtWarningMsg, "Kyvor::sendRequest() - no terminal identity, nothing sent");
    QCOMPARE(k->sendRequest(QStringLiteral("op=get&cmd=upd")), QString());
    // A real, non-empty file, so that the upload is refused for the identity and not for the file.
    mFolder->dir.writeFile("logs.zip", "PK-data");
    QTest::ignoreMessage(QtWarningMsg, "Kyvor::uploadFile() - no terminal identity, nothing sent");
    QVERIFY(!k->uploadFile(mFolder->dir.filePath("logs.zip"), QStringLiteral("LOGS"), 3));
    // Prove that nothing was on its way: a ping now is the next request.
    QSignalSpy received(mServer, &AttendanceServerDouble::requestReceived);
    k->doUpdate();
    QVERIFY(received.wait(10000));
    QCOMPARE(cloudRequests().size(), 0);
    // The two requests are the pings of the two doUpdate() calls. Anything sent by mistake in
    // between would raise the count.
    QCOMPARE(mServer->requests().size(), 2);
}

// A reply that cannot be deciphered is reported with 2000 added to its HTTP status: 200 becomes
// 2200, 404 becomes 2404 and 500 becomes 2500. Silence gives 0, and an empty body keeps 200 with
// no text. The column hasError means an HTTP or transport error, apart from the deciphering error.
void TestKyvor::replyKinds_data()
{
    QTest::addColumn<Mode>("mode");
    QTest::addColumn<QString>("request");
    QTest::addColumn<bool>("hasReply");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("hasError");
    QTest::addColumn<bool>("decryptError");
    const QString term = QStringLiteral("op=get&cmd=term&id=7");
    QTest::newRow("enciphered") << Mode::Enciphered << term << true << 200 << false << false;
    QTest::newRow("plain error") << Mode::Plain << QStringLiteral("op=get&cmd=what") << true << 200 << false << false;
    QTest::newRow("plain err 0 ignored") << Mode::Plain << term << false << 200 << false << false;
    QTest::newRow("wrong key") << Mode::WrongKey << term << false << 2200 << false << true;
    QTest::newRow("garbage") << Mode::Garbage << term << false << 2200 << false << true;
    QTest::newRow("html 404") << Mode::Html404 << term << false << 2404 << true << true;
    QTest::newRow("500") << Mode::Error500 << term << false << 2500 << true << true;
    QTest::newRow("empty") << Mode::Empty << term << false << 200 << false << false;
    QTest::newRow("hang") << Mode::NoAnswer << term << false << 0 << true << false;
}

void TestKyvor::replyKinds()
{
    QFETCH(Mode, mode);
    QFETCH(QString, request);
    QFETCH(bool, hasReply);
    QFETCH(int, status);
    QFETCH(bool, hasError);
    QFETCH(bool, decryptError);
    mServer->cloud()->setMode(mode);
    Kyvor* k = makeClient();
    QSignalSpy replies(k, &Kyvor::replyRequest);
    // Of the two plain rows the one asking for cmd=what is passed on as an error reply and logs
    // nothing; the other is dropped with this warning, so it is announced for that row alone.
    if (mode == Mode::Plain && !request.contains(QLatin1String("what")))
        QTest::ignoreMessage(QtWarningMsg, "Kyvor::httpReply() - plain reply ignored");
    k->sendRequest(request);
    QTRY_COMPARE_WITH_TIMEOUT(replies.count(), 1, 15000);
    const QList<QVariant> args = replies.first();
    QCOMPARE(!args.at(0).toString().isEmpty(), hasReply);
    // A reply that is passed on is a JSON object, so its text opens with a brace.
    if (hasReply)
        QVERIFY(args.at(0).toString().startsWith(QLatin1Char('{')));
    QCOMPARE(args.at(1).toInt(), status);
    const QString err = args.at(2).toString();
    QCOMPARE(err.endsWith(QStringLiteral("DECRYPT ERROR")), decryptError);
    // The error text is the transport error followed by a line with DECRYPT ERROR. A text that
    // starts with the line break has an empty first part: for the wrong key hasError is false
    // while decryptError is true.
    QCOMPARE(!err.isEmpty() && !err.startsWith(QLatin1Char('\n')), hasError);
    QVERIFY(args.at(3).toString().contains(QStringLiteral("127.0.0.1")));
}

// Compares the upload byte for byte with the body built here, so a change to the order or the
// spelling of a part header shows up.
void TestKyvor::multipartBody()
{
    Kyvor* k = makeClient();
    QSignalSpy replies(k, &Kyvor::replyRequest);
    // The length is given because the data holds a zero byte, at which a plain C string would end.
    // The 16 bytes are the 15 written out plus the literal's closing zero. The line break and the
    // dashes inside resemble a boundary and must not upset the parser.
    QByteArray content("PK\x03\x04\0\r\n--zip--\xff", 16);
    QVERIFY(mFolder->dir.writeFile("a.zip", content));
    QVERIFY(k->uploadFile(mFolder->dir.filePath("a.zip"), QStringLiteral("LOGS"), 5));
    QTRY_COMPARE_WITH_TIMEOUT(replies.count(), 1, 10000);
    const auto r = cloudRequests().first();
    QCOMPARE(r.method, QByteArray("POST"));
    QCOMPARE(r.cloudText, QStringLiteral("op=upload&cmd=LOGS&eid=5"));
    const QByteArray type = r.headers.value("content-type");
    QVERIFY(type.startsWith("multipart/form-data; boundary="));
    // The boundary is made by the client, so it is read back from the header; the body expected
    // below is then built around it.
    const QByteArray boundary = type.mid(type.indexOf('=') + 1);
    QVERIFY(QRegularExpression("^[A-Za-z0-9]{8}$").match(QString::fromLatin1(boundary)).hasMatch());
    const QByteArray expected = "--" + boundary + "\r\n"
            "Content-Disposition: form-data; name=\"action\"\r\n\r\n"
            "index.php\r\n"
            "--" + boundary + "\r\n"
            "Content-Disposition: form-data; name=\"upfile\"; filename=\"a.zip\"\r\n"
            "Content-Type: application/x-gzip\r\n\r\n" + content + "\r\n"
            "--" + boundary + "--\r\n";
    QCOMPARE(r.body, expected);
    // The framing alone is 201 bytes with an 8-character boundary, used three times, and the
    // 5-character name a.zip. With 16 bytes of content the body is 217 bytes long.
    QCOMPARE(r.body.size(), 201 + content.size());
    QCOMPARE(r.headers.value("content-length"), QByteArray::number(r.body.size()));
    const auto uploads = mServer->cloud()->uploads();
    QCOMPARE(uploads.size(), 1);
    QCOMPARE(uploads.first().eid, 5u);
    QCOMPARE(uploads.first().data, content);
    // The upload's reply names the event.
    QVERIFY(replies.first().at(0).toString().contains(QStringLiteral("\"eid\":5")));
}

// The first row has both faults, an empty type and a missing file, and expects the message about
// the type: the type is checked first. %1 is replaced by the full path when the test runs.
void TestKyvor::uploadRefusals_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("message");
    QTest::newRow("empty type before the file") << "missing.zip" << "" << "Kyvor::uploadFile() - type is empty!";
    QTest::newRow("missing file") << "missing.zip" << "LOGS" << "Kyvor::uploadFile() - '%1' is not valid file!";
    QTest::newRow("a folder") << "sub" << "LOGS" << "Kyvor::uploadFile() - '%1' is not valid file!";
    QTest::newRow("empty file") << "empty.zip" << "LOGS" << "Kyvor::uploadFile() - 'fileData' is empty!";
}

void TestKyvor::uploadRefusals()
{
    QFETCH(QString, file);
    QFETCH(QString, type);
    QFETCH(QString, message);
    // The empty file and the folder are made for each row; missing.zip is never created.
    QVERIFY(mFolder->dir.writeFile("empty.zip", QByteArray()));
    QVERIFY(QDir(mFolder->dir.path()).mkdir("sub"));
    Kyvor* k = makeClient();
    const QString path = mFolder->dir.filePath(file);
    // Refusals of this kind are logged as critical, unlike the warnings for a missing identity,
    // and the announced type has to match as well as the text.
    QTest::ignoreMessage(QtCriticalMsg, qPrintable(message.contains("%1") ? message.arg(path) : message));
    QVERIFY(!k->uploadFile(path, type, 1));
    // Nothing went out: the next request is the first the double sees.
    QSignalSpy received(mServer, &AttendanceServerDouble::requestReceived);
    k->sendRequest(QStringLiteral("op=get&cmd=term&id=7"));
    QVERIFY(received.wait(10000));
    QCOMPARE(mServer->requests().size(), 1);
    // Had the upload gone out, the double would have seen a POST before this GET.
    QCOMPARE(mServer->requests().first().method, QByteArray("GET"));
}

// Sends the same request three times: with the old key, with a new key the service does not know
// yet, and again after the service has learned it.
void TestKyvor::newSerialNumberNewKey()
{
    Kyvor* k = makeClient();
    QSignalSpy replies(k, &Kyvor::replyRequest);
    k->sendRequest(QStringLiteral("op=get&cmd=term&id=7"));
    QTRY_COMPARE_WITH_TIMEOUT(replies.count(), 1, 10000);
    // The controller saved a new serial number and handed it over.
    mHost->data.sn = QStringLiteral("SN7-new");
    // A static call, so it is made on the class and not on k; the client made earlier uses the new
    // identity from its next request on.
    Kyvor::setCipherIdentity(mHost->data);
    k->sendRequest(QStringLiteral("op=get&cmd=term&id=7"));
    QTRY_COMPARE_WITH_TIMEOUT(replies.count(), 2, 10000);
    // Registers terminal 7 again with the new serial number, after which the double can decipher
    // the third request.
    mServer->cloud()->addTerminal(7, QStringLiteral("k-7-secret"), QStringLiteral("SN7-new"));
    k->sendRequest(QStringLiteral("op=get&cmd=term&id=7"));
    QTRY_COMPARE_WITH_TIMEOUT(replies.count(), 3, 10000);
    const auto r = cloudRequests();
    QCOMPARE(r.size(), 3);
    QVERIFY(r.at(0).decrypted);
    QVERIFY(!r.at(1).decrypted); // the service still knows the old serial number
    // This refusal arrives as plain 403, without the 2000 that marks a reply the client could not
    // decipher.
    QCOMPARE(replies.at(1).at(1).toInt(), 403);
    QVERIFY(r.at(2).decrypted);
}

// The rows fix both sides of the limits: 300 s behind and 840 s ahead pass, 7200 s ahead and three
// days behind do not. The measured offset is in milliseconds and moves the terminal's clock first:
// with 7200 * 1000 ms a stamp 7200 s ahead is exactly on time, and an unshifted one is two hours
// behind.
void TestKyvor::replyTimeStamps_data()
{
    QTest::addColumn<qint64>("clockOffsetMs"); // server minus terminal, as measured
    QTest::addColumn<qint64>("firstShift");    // the first reply's stamp against the real time
    QTest::addColumn<bool>("firstAccepted");
    // The next exchange: "", "replay" (a newer reply, then the first one
    // played back), "older", "other request" (in the same second).
    QTest::addColumn<QString>("second");
    QTest::addColumn<bool>("secondAccepted");
    QTest::newRow("5 minutes behind") << qint64(0) << qint64(-300) << true << "" << false;
    QTest::newRow("14 minutes ahead") << qint64(0) << qint64(840) << true << "" << false;
    QTest::newRow("2 hours ahead") << qint64(0) << qint64(7200) << false << "" << false;
    QTest::newRow("3 days behind") << qint64(0) << qint64(-3 * 86400) << false << "" << false;
    QTest::newRow("2 hours ahead of a clock measured 2 hours slow")
            << qint64(7200 * 1000) << qint64(7200) << true << "" << false;
    QTest::newRow("on time for a clock measured 2 hours slow")
            << qint64(7200 * 1000) << qint64(0) << false << "" << false;
    QTest::newRow("the first reply played back later") << qint64(0) << qint64(0) << true << "replay" << false;
    QTest::newRow("older than the last accepted") << qint64(0) << qint64(0) << true << "older" << false;
    QTest::newRow("another reply of the same second") << qint64(0) << qint64(0) << true << "other request" << true;
    // A service whose clock was 14 minutes fast for one reply is refused
    // for at most a minute after it (a reply stamped a minute and a second
    // ahead is taken at once), not for the 14 minutes.
    QTest::newRow("a minute ahead after one 14 minutes ahead") << qint64(0) << qint64(840) << true << "a minute"
                                                               << true;
    // A reply without order ids is judged by the service's own stamps: one
    // older than the service's last, however near the terminal's clock, is
    // refused.
    QTest::newRow("no ids, a minute ahead after one 14 minutes ahead")
            << qint64(0) << qint64(840) << true << "a minute, no ids" << false;
}

// A captured reply played back later is refused: one stamped far from the
// terminal's clock, corrected by what was measured against the attendance
// server, and one not newer than the last reply taken.
void TestKyvor::replyTimeStamps()
{
    QFETCH(qint64, clockOffsetMs);
    QFETCH(qint64, firstShift);
    QFETCH(bool, firstAccepted);
    QFETCH(QString, second);
    QFETCH(bool, secondAccepted);
    // The shift is in seconds and applies to the stamps of the double's replies, so it has to be
    // set before the request goes out.
    mServer->cloud()->setStampShift(firstShift);
    Kyvor* k = makeClient();
    k->setClockOffsetMs(clockOffsetMs);
    QSignalSpy replies(k, &Kyvor::replyRequest);
    // A failed check inside the lambda leaves the lambda and not the test; the failure is still
    // recorded.
    auto expect = [&replies](int index, bool accepted) {
        const QList<QVariant> args = replies.at(index);
        if (accepted) {
            QVERIFY2(args.at(0).toString().startsWith(QLatin1Char('{')), qPrintable(args.at(2).toString()));
            QCOMPARE(args.at(1).toInt(), 200);
            QCOMPARE(args.at(2).toString(), QString());
        } else {
            QCOMPARE(args.at(0).toString(), QString());
            QCOMPARE(args.at(1).toInt(), 2200);
            QVERIFY(args.at(2).toString().endsWith(QStringLiteral("REPLY REFUSED")));
        }
    };
    // The pattern leaves the number of seconds open, since a second may pass between the stamp and
    // the check.
    if (!firstAccepted)
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^Kyvor::httpReply\\(\\) - reply refused: its time stamp "
                                                               "is \\d+ s (ahead of|behind) the terminal's clock")));
    k->sendRequest(QStringLiteral("op=get&cmd=term&id=7"));
    QTRY_COMPARE_WITH_TIMEOUT(replies.count(), 1, 10000);
    expect(0, firstAccepted);
    if (second.isEmpty())
        return;

    QString request = QStringLiteral("op=get&cmd=term&id=7");
    if (second == QLatin1String("replay")) {
        // Five seconds newer than the first reply, so this one is accepted and becomes the newest
        // before the first is played back.
        mServer->cloud()->setStampShift(firstShift + 5);
        k->sendRequest(request);
        QTRY_COMPARE_WITH_TIMEOUT(replies.count(), 2, 10000);
        expect(1, true);
        // Drops the first record, so the count is back at one and the common ending below can wait
        // for the second reply and look at index 1 for this row too.
        replies.removeFirst();
        mServer->cloud()->setMode(Mode::Replay);
    } else if (second == QLatin1String("older")) {
        // Two minutes older than the reply just accepted but still near the terminal's clock, so
        // the order is what refuses it and not the distance.
        mServer->cloud()->setStampShift(firstShift - 120);
    } else if (second.startsWith(QLatin1String("a minute"))) {
        // The first reply was stamped 840 s ahead, but the stamp remembered is held to
        // REPLY_BAR_LEAD_SECS past the present.
        QVERIFY(k->lastReplyStamp() <= QDateTime::currentSecsSinceEpoch() + Kyvor::REPLY_BAR_LEAD_SECS);
        // One second past that limit, so the stamp is newer than the remembered one although it is
        // older than the first reply.
        mServer->cloud()->setStampShift(Kyvor::REPLY_BAR_LEAD_SECS + 1);
        if (second == QLatin1String("a minute"))
            request = QStringLiteral("op=sync&sw=T&tid=7");
    } else {
        // The shift stays as it was, so the stamps may fall in the same second; being the answer
        // to another request is what sets this reply apart.
        request = QStringLiteral("op=get&cmd=upd&tid=7");
    }
    // Both kinds of refusal are allowed for here: an older stamp, and a reply without order ids
    // judged by the service's own clock.
    if (!secondAccepted)
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^Kyvor::httpReply\\(\\) - reply refused: (older than the "
                                                               "last reply accepted \\(by \\d+ s\\)|it carries no order "
                                                               "ids and is older than the last reply taken \\(by \\d+ s "
                                                               "of the service's clock\\))")));
    k->sendRequest(request);
    QTRY_COMPARE_WITH_TIMEOUT(replies.count(), 2, 10000);
    expect(1, secondAccepted);
}

void TestKyvor::logShowsNoRequestUrl_data()
{
    QTest::addColumn<bool>("clean");
    QTest::newRow("message in the query") << false;
    QTest::newRow("message in the path") << true;
}

// Neither the cipher text nor the whole request URL reaches the debug log or
// the controller: on every request at high verbosity, and on HTTP errors.
void TestKyvor::logShowsNoRequestUrl()
{
    QFETCH(bool, clean);
    mFolder->settings->setValue("kyvor/cleanURL", clean);
    // A message handler is a plain function pointer and cannot carry state, and a local class
    // cannot have static data members. The list therefore lives as a static inside a function.
    struct Captured {
        static void handler(QtMsgType, const QMessageLogContext&, const QString& text) { lines() << text; }
        static QStringList& lines()
        {
            static QStringList l;
            return l;
        }
    };
    // The level is global to the process, so it is remembered here and put back before the checks.
    const unsigned previousLevel = debugLevel;
    Verbosity::apply(3);
    Kyvor* k = makeClient();
    QSignalSpy replies(k, &Kyvor::replyRequest);
    // The list outlives a data row; without this the second row would also search the lines of the
    // first.
    Captured::lines().clear();
    const QtMessageHandler previous = qInstallMessageHandler(Captured::handler);
    QStringList sent;
    sent << k->sendRequest(QStringLiteral("op=get&cmd=term&id=7"));
    QTRY_COMPARE_WITH_TIMEOUT(replies.count(), 1, 10000);
    // From here on the double answers with an HTTP error, whose text could quote the whole URL.
    mServer->cloud()->setMode(Mode::Html404);
    sent << k->sendRequest(QStringLiteral("op=get&cmd=term&id=7"));
    QTRY_COMPARE_WITH_TIMEOUT(replies.count(), 2, 10000);
    QVERIFY(mFolder->dir.writeFile("logs.zip", "PK-data"));
    QVERIFY(k->uploadFile(mFolder->dir.filePath("logs.zip"), QStringLiteral("LOGS"), 3));
    QTRY_COMPARE_WITH_TIMEOUT(replies.count(), 3, 10000);
    // Put back before the checks, so that what the checks print goes to the test's own output and
    // not into the list.
    qInstallMessageHandler(previous);
    Verbosity::apply(previousLevel);

    const QString address = QStringLiteral("http://127.0.0.1:%1/").arg(mServer->port());
    const QString log = Captured::lines().join(QLatin1Char('\n'));
    // Shows that the log was really captured; the absence checks below would pass on an empty one.
    QVERIFY2(log.contains(address), qPrintable(log)); // the address itself is there
    QVERIFY(log.contains(QStringLiteral("Kyvor::sendRequest() URL =")));
    QVERIFY(replies.at(1).at(2).toString().contains(address));
    QCOMPARE(replies.at(1).at(1).toInt(), 2404);
    const auto requests = cloudRequests();
    QCOMPARE(requests.size(), 3);
    for (const auto& r : requests) {
        QCOMPARE(r.cleanUrl, clean);
        // The clean form carries the message as the path, less its leading slash; the other form
        // has it as the value of q.
        const QString message = clean ? r.path.mid(1) : r.q;
        // The next line takes characters 12 to 27, so a message of more than 30 characters is sure
        // to fill the sample.
        QVERIFY(message.size() > 30);
        // The first 12 characters are the id prefix, which is the same for each message of
        // terminal 7. The 16 after them belong to this one message and would betray it in the log.
        QVERIFY2(!log.contains(message.mid(12, 16)), qPrintable(log));
    }
    QVERIFY(!log.contains(QStringLiteral("q=")));
    for (const QList<QVariant>& args : replies) {
        // The controller is given the bare address for each of the three replies, error or not.
        QCOMPARE(args.at(3).toString(), address);
        QVERIFY(!args.at(2).toString().contains(QStringLiteral("MDAwMDAwMDA3")));
    }
    // Only the two sendRequest() calls return their URL. The prefix check makes sure these are the
    // real request URLs before the log is searched for them.
    for (const QString& url : sent)
        QVERIFY(url.contains(QStringLiteral("MDAwMDAwMDA3")) && !log.contains(url));
}

// The client needs an event loop but no window system, so a core application is enough. The moc
// file is included below because the Q_OBJECT class is declared in a .cpp.
QTEST_GUILESS_MAIN(TestKyvor)
#include "tst_kyvor.moc"
