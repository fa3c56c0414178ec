/*
 * Exercises the attendance-server client against a double over real HTTP on loopback, and in
 * places feeds reply texts straight into httpDataReaded(). The usual path is doUpdate(), a ping, a
 * poll, and then the people and kinds lists if the digests in the poll's answer differ from the
 * local ones; commands for single persons and events go out when the server is marked accessible.
 * The tests read the outcome in the client's signals, its link state, the double's request log and
 * the journal file. Many set internal fields of the client directly to start from a chosen point.
 * init() must have the double listening before makeClient() reads its port, and waitIdle() has to
 * run before a count is trusted.
 */
#include "AttendanceServerDouble.h"
#include "Globals.h"
#include "MessageHandler.h"
#include "HttpManager.h"
#include "MysqlManager.h"
#include "OpenReplies.h"
#include "AsyncPinger.h"
#include "TEVSettings.h"
#include "TestWorkDir.h"
#include "Verbosity.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using Server = AttendanceServerDouble;

// The helpers stand in the plain private section: Qt Test runs private slots as tests, so a helper
// declared below with the tests would be run as one.
class TestMysqlManager : public QObject
{
    Q_OBJECT

private:
    // Each later member uses an earlier one: the settings file lies in the folder, and the client
    // works with the settings. cleanup() takes them down in the reverse order.
    std::unique_ptr<TestWorkDir> mDir;
    std::unique_ptr<TEVSettings> mSettings;
    std::unique_ptr<Server> mServer;
    std::unique_ptr<MysqlManager> mClient;

    // A client set up against the double, the way the controller sets it up.
    MysqlManager* makeClient()
    {
        // Host and port have to be in the settings before loadSettings() is called further down.
        mSettings->setValue(QStringLiteral("serverNQD/ip"), QStringLiteral("127.0.0.1"));
        mSettings->setValue(QStringLiteral("serverNQD/port"), mServer->port());
        mClient.reset(new MysqlManager(nullptr, mSettings.get()));
        // Set by hand so that the values compared later do not depend on the network card of the
        // machine running the test.
        mClient->mMac = QStringLiteral("00:11:22:33:44:55");
        mClient->mIP = QStringLiteral("127.0.0.1");
        TermData data;
        data.tid = 7;
        data.ver = QStringLiteral("1.6.3");
        data.ip = QStringLiteral("127.0.0.1");
        // Queues the terminal's values as news for the server; the first poll carries them, which
        // startupPingAndPoll() checks.
        mClient->setTermData(data);
        mClient->loadSettings();
        // Short limits keep the rows with a silent server quick. timeOutWhileOthersAnswered()
        // measures against the 1500 ms, and the ping's 700 ms fit well inside the default wait of
        // QTRY_COMPARE.
        mClient->mRequestTimeoutMs = 1500;
        mClient->mPinger->setTimeout(700);
        return mClient.get();
    }

    // As after a successful ping, without the poll that follows it.
    void pingOk()
    {
        // Commands for persons and events are dropped while this flag is false, as
        // commandsNeedAccessibleServer() shows.
        mClient->mServerAccessible = true;
    }

    // Requests of the client (polls, commands, pings) sent and not answered:
    // a request is sent by the call that asks for it, so 0 right after the
    // calls proves they sent nothing.
    int unanswered() const
    {
        // Replies can hang under the HTTP manager or under the client itself, so both are counted.
        return openReplies(mClient->mHttp) + openReplies(mClient.get());
    }

    void waitIdle()
    {
        // mWaiting counts the requests whose answer is still due. Call this after the request was
        // made: before that the count is zero and the wait ends at once.
        QTRY_COMPARE_WITH_TIMEOUT(mClient->mWaiting, 0, 5000);
    }

    // The surname is fixed, and the id stays at its default. A test that needs another value sets
    // it on the returned copy.
    static Server::Person person(uint idDoch, const QString& meno, const QString& card, double s1 = 0, uint grp = 0)
    {
        Server::Person p;
        p.idDoch = idDoch;
        p.meno = meno;
        p.priez = QStringLiteral("Priezvisko");
        p.card = card;
        p.s1 = s1;
        p.grp = grp;
        return p;
    }

private slots:
    void init()
    {
        // The log level is global; a test that raised it and stopped early would otherwise affect
        // the next one.
        Verbosity::apply(0);
        mDir.reset(new TestWorkDir);
        // An ini file in the test's own folder, so that no setting of the machine or of another
        // test is read.
        mSettings.reset(new TEVSettings(mDir->filePath(QStringLiteral("tev.ini")), QSettings::IniFormat));
        mServer.reset(new Server);
        QVERIFY(mServer->listen());
    }

    void cleanup()
    {
        // The client is destroyed first because it holds a raw pointer to the settings, and the
        // folder last because the settings file lies in it.
        mClient.reset();
        mServer.reset();
        mSettings.reset();
        mDir.reset();
    }

    // Where encoded is empty just the decoded text is compared. The pairs go through a QMap, so
    // the keys come out sorted: cmd before op, and the capital B before a.
    void queryEncoding_data()
    {
        QTest::addColumn<QStringList>("pairs");
        QTest::addColumn<QString>("encoded");
        QTest::addColumn<QString>("decodedText");
        QTest::newRow("sync") << QStringList{"op", "get", "cmd", "sync"} << "Y21kPXN5bmMmb3A9Z2V0"
                              << "cmd=sync&op=get";
        // Here the encoded text needs padding, which is written as @ where standard Base64 has an
        // equals sign.
        QTest::newRow("akcie") << QStringList{"op", "set", "cmd", "akcie"} << "Y21kPWFrY2llJm9wPXNldA@@"
                               << "cmd=akcie&op=set";
        QTest::newRow("non-ascii") << QStringList{"meno", QStringLiteral("Žofia Čierna"), "op", "add"} << QString()
                                   << "meno=%C5%BDofia%20%C4%8Cierna&op=add";
        // Separators inside a value are percent-encoded before the whole is encoded, so
        // x&y=z+1#2%3 stays one value.
        QTest::newRow("separators in values")
            << QStringList{"a", "x&y=z+1#2%3", "B", "up"} << QString() << "B=up&a=x%26y%3Dz%2B1%232%253";
    }

    void queryEncoding()
    {
        QFETCH(QStringList, pairs);
        QFETCH(QString, encoded);
        QFETCH(QString, decodedText);
        QMap<QString, QString> params;
        // Takes the list two at a time; the bound i + 1 leaves out a last key without a value.
        for (int i = 0; i + 1 < pairs.size(); i += 2)
            params.insert(pairs.at(i), pairs.at(i + 1));
        const QString q = MysqlManager::buildQuery(params);
        if (!encoded.isEmpty())
            QCOMPARE(q, encoded);
        // These characters can stand in a URL query as they are, so the text needs no second
        // escaping.
        QVERIFY(QRegularExpression(QStringLiteral("^[A-Za-z0-9_@-]*$")).match(q).hasMatch());
        QCOMPARE(Server::decodeQuery(q), decodedText);
        // The server reads back exactly what was given.
        QCOMPARE(Server::parseParams(Server::decodeQuery(q)), params);
    }

    // Each version is compared with 1.3.8 part by part as numbers: 1.3.10 is newer because 10 is
    // more than 8, although it sorts lower as text. A further part makes a version newer, and an
    // empty or unreadable one counts as older.
    void versionCompare_data()
    {
        QTest::addColumn<QString>("ver");
        QTest::addColumn<int>("sign");
        QTest::newRow("equal") << "1.3.8" << 0;
        QTest::newRow("1.3.10") << "1.3.10" << 1;
        QTest::newRow("1.10.0") << "1.10.0" << 1;
        QTest::newRow("1.4") << "1.4" << 1;
        QTest::newRow("2.0") << "2.0" << 1;
        QTest::newRow("1.3.8.1") << "1.3.8.1" << 1;
        QTest::newRow("1.3.7") << "1.3.7" << -1;
        QTest::newRow("1.2.99") << "1.2.99" << -1;
        QTest::newRow("empty") << "" << -1;
        QTest::newRow("text") << "abc" << -1;
    }

    void versionCompare()
    {
        QFETCH(QString, ver);
        QFETCH(int, sign);
        // The result is exactly -1, 0 or 1, not just a number with the right sign.
        QCOMPARE(MysqlManager::compareVersions(ver, QStringLiteral("1.3.8")), sign);
    }

    // Follows the first contact from init() through the ping to the poll, then a second round that
    // must carry only what has changed.
    void startupPingAndPoll()
    {
        makeClient();
        // The local digests are made equal to the server's, so the poll's answer gives no reason
        // to fetch the lists.
        mClient->mLudiaLocalHash = mServer->peopleDigest();
        mClient->mPrerusLocalHash = mServer->kindsDigest();
        QSignalSpy states(mClient.get(), &MysqlManager::proxyStateChanged);
        QSignalSpy finished(mClient.get(), &MysqlManager::syncFinished);
        QSignalSpy termData(mClient.get(), &MysqlManager::syncTermData);

        mClient->init();
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(termData.count(), 1);
        // One change of state for the whole start: the good ping by itself is not reported, the
        // poll's answer is.
        QCOMPARE(states.count(), 1);
        QCOMPARE(states.at(0).at(0).value<ServerStates>(), ServerOk);
        QCOMPARE(mServer->count(QStringLiteral("/ping.html")), 1);
        const auto polls = mServer->requests(QStringLiteral("get"), QStringLiteral("sync"));
        QCOMPARE(polls.size(), 1);
        const auto& p = polls.first().params;
        QCOMPARE(p.value("term"), QStringLiteral("00:11:22:33:44:55"));
        // No terminal name was set, so the name is built from the terminal's number, 7.
        QCOMPARE(p.value("name"), QStringLiteral("TEV.7"));
        QCOMPARE(p.value("model"), QStringLiteral("TEV"));
        QCOMPARE(p.value("ver"), QStringLiteral("1.6.3"));
        QCOMPARE(p.value("kyvorID"), QStringLiteral("7"));
        QVERIFY(!p.contains("debug"));
        QVERIFY(!polls.first().headers.contains("pragma"));
        // Equal digests: nothing else is asked for, and the reported values
        // were acknowledged.
        QCOMPARE(mServer->requests().size(), 2);
        QVERIFY(mClient->mTermMap.isEmpty());

        // The next poll goes again through the ping, and only changed values go out.
        TermData data = mClient->mTermData;
        // Two values for the same field before the next poll: 12 is replaced by 13, and only the
        // later one is sent.
        data.cpuu = 12;
        mClient->setTermData(data);
        data.cpuu = 13;
        mClient->setTermData(data);
        mClient->doUpdate();
        QTRY_COMPARE(finished.count(), 2);
        const auto second = mServer->requests(QStringLiteral("get"), QStringLiteral("sync")).value(1).params;
        QCOMPARE(second.value("cpuu"), QStringLiteral("13"));
        // The version went out with the first poll and was acknowledged, so it is not repeated.
        QVERIFY(!second.contains("ver"));
    }

    void pingDisabledAndUnconfiguredHost()
    {
        makeClient();
        // Written after makeClient() has loaded the settings, so this also shows that doUpdate()
        // looks at the switch again.
        mSettings->setValue(QStringLiteral("serverNQD/pingEnabled"), false);
        QSignalSpy finished(mClient.get(), &MysqlManager::syncFinished);
        mClient->doUpdate();
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(mServer->count(QStringLiteral("/ping.html")), 0);
        // The lists that poll asked for are answered before the count below.
        waitIdle();

        // The default host means "not configured": nothing at all is sent.
        mServer->clearRequests();
        mClient->setServerHost(QStringLiteral("0.0.0.0"));
        QSignalSpy states(mClient.get(), &MysqlManager::proxyStateChanged);
        // The poll, the list request and the event command are tried in turn; each has to notice
        // the unset host by itself.
        mClient->doUpdate();
        mClient->synClovekInit(false);
        mClient->zapisPrerusenie(1, 1, 5, QString(), 9, 0);
        // Checked before the double's log, because a request just sent may not have arrived there
        // yet.
        QCOMPARE(unanswered(), 0);
        QCOMPARE(mServer->requests().size(), 0);
        // An unset host is reported like a failed ping, although no ping was made.
        QCOMPARE(mClient->proxyState(), PingFailed);
        QCOMPARE(mClient->mWaiting, 0);
    }

    void networkingOff()
    {
        mSettings->setValue(QStringLiteral("global/networking"), false);
        makeClient();
        // Forces a good state first, so that loadSettings() has something to change and the signal
        // can be seen.
        mClient->mProxyState = ServerOk;
        QSignalSpy states(mClient.get(), &MysqlManager::proxyStateChanged);
        mClient->loadSettings();
        QCOMPARE(states.count(), 1);
        QCOMPARE(mClient->proxyState(), NetworkOff);
        mClient->loadSettings();
        // Loading again finds the state already at NetworkOff, so no second signal is sent.
        QCOMPARE(states.count(), 1);
        mClient->init();
        mClient->doUpdate();
        QCOMPARE(unanswered(), 0);
        QCOMPARE(mServer->requests().size(), 0);
    }

    void digestMismatchFetchesLists()
    {
        // 258 does not fit in one byte: 258 - 256 = 2, which is the colour group expected below.
        // The accented name checks the character encoding on the way.
        Server::Person a = person(1234, QStringLiteral("Žofia"), QStringLiteral("0004711234"), 90.5, 258);
        a.id = 55;
        mServer->setPeople({a, person(1, QStringLiteral("Admin"), QString())});
        mServer->setKinds({{200, QStringLiteral("Lekár"), QStringLiteral("L")}, {1, QStringLiteral("Práca"), QStringLiteral("P")}});
        // The answers now come in the Base64 variant, so this test also covers reading that form.
        mServer->setBase64Replies(true);
        makeClient();
        // A value no real digest equals, so the poll has to ask for both lists.
        mClient->mLudiaLocalHash = QStringLiteral("stale");
        mClient->mPrerusLocalHash = QStringLiteral("stale");

        QList<ClovekData> gotPeople;
        QList<Prerusenie> gotKinds;
        // The signal passes a pointer to the list. The slot copies the contents, so the checks
        // below do not depend on how long the client keeps it.
        connect(mClient.get(), &MysqlManager::onSyncClovekNeed, this,
                [&gotPeople](QList<ClovekData>* list) { gotPeople = *list; });
        connect(mClient.get(), &MysqlManager::onSyncPrerusNeed, this,
                [&gotKinds](QList<Prerusenie>* list) { gotKinds = *list; });
        QSignalSpy saldo(mClient.get(), &MysqlManager::onSyncSaldoNeed);

        mClient->doUpdate();
        QTRY_COMPARE(gotPeople.size(), 2);
        QTRY_COMPARE(gotKinds.size(), 2);
        // A fetch made for a changed digest feeds the people list, and must not run the balance
        // pass too.
        QCOMPARE(saldo.count(), 0);
        // The double was given 1234 before 1, but the list is expected with the lower number
        // first. The same holds for kind 200 below.
        const ClovekData& z = gotPeople.at(1);
        QCOMPARE(z.dochid, 1234u);
        QCOMPARE(z.uid, 55u);
        QCOMPARE(z.meno, QStringLiteral("Žofia"));
        QCOMPARE(z.karta, QStringLiteral("0004711234"));
        QCOMPARE(z.saldo1, 90.5);
        QCOMPARE(int(z.colorGrp), 2);
        QVERIFY(z.acc);
        QCOMPARE(gotKinds.at(1).pid, 200);
        QCOMPARE(gotKinds.at(1).nazov, QStringLiteral("Lekár"));
        waitIdle();

        // Once the terminal holds the same lists the next poll is quiet.
        mClient->mLudiaLocalHash = mServer->peopleDigest();
        mClient->mPrerusLocalHash = mServer->kindsDigest();
        mServer->clearRequests();
        QSignalSpy finished(mClient.get(), &MysqlManager::syncFinished);
        mClient->doUpdate();
        QTRY_COMPARE(finished.count(), 1);
        waitIdle();
        // Both digests agree now, so the lists are not asked for.
        QCOMPARE(mServer->requests().size(), 2); // ping and poll

        // Balances: the same list handed to the balance pass only.
        QSignalSpy people(mClient.get(), &MysqlManager::onSyncClovekNeed);
        // The argument chooses who receives the list: true sends it to onSyncSaldoNeed, and
        // onSyncClovekNeed stays silent.
        mClient->synClovekInit(true);
        QTRY_COMPARE(saldo.count(), 1);
        QCOMPARE(people.count(), 0);
    }

    // The other tests rely on the double computing the same digest as the terminal. This one pins
    // the text under the digest, so a change to the double's recipe is noticed here first.
    void digestRecipe()
    {
        // The double's digests follow the terminal's text forms.
        QCOMPARE(Server::kindsDigest({{3, QStringLiteral("Lekár"), "L"}, {7, "Obed", "O"}}),
                 Server::md5(QStringLiteral(":3:Lekar:L:7:Obed:O")));
        // The number 12 is written as 00000012, eight digits wide. The balance 1234567 has more
        // than six significant digits and becomes 1.23457e+06.
        Server::Person p = person(12, QStringLiteral("Ľubomír"), QStringLiteral("AB12"), 1234567, 3);
        p.priez = QStringLiteral("Ďurčo");
        p.admin = 1;
        p.pristup = false;
        QCOMPARE(Server::peopleDigest({p}), Server::md5(QStringLiteral(":00000012:Lubomir:Durco::1:AB12:0:3:1.23457e+06")));
        QCOMPARE(Server::peopleDigest({}), QStringLiteral("d41d8cd98f00b204e9800998ecf8427e"));
    }

    void actionsAndColorGroups()
    {
        // Two of the three actions are SYNCH and one is REBOOT. The client is to carry out and
        // confirm the SYNCH ones and leave the other on the server.
        mServer->addAction({11, QStringLiteral("2024-01-01"), QStringLiteral("SYNCH")});
        mServer->addAction({12, QStringLiteral("2024-01-01"), QStringLiteral("REBOOT")});
        mServer->addAction({13, QStringLiteral("2024-01-02"), QStringLiteral("SYNCH")});
        mServer->setColorGroups(QStringLiteral("red,green"));
        makeClient();
        mClient->mLudiaLocalHash = mServer->peopleDigest();
        mClient->mPrerusLocalHash = mServer->kindsDigest();
        // The client already knows the group red, so red,green from the server is a change.
        mClient->setColorGroups(QStringLiteral("red"));
        QSignalSpy groups(mClient.get(), &MysqlManager::colorGroupsChanged);
        mClient->doUpdate();
        // The digests agree, so this fetch comes from the actions. Two SYNCH actions lead to one
        // fetch of each list, not two.
        QTRY_COMPARE(mServer->requests(QStringLiteral("get"), QStringLiteral("clovek")).size(), 1);
        waitIdle();
        const auto confirmations = mServer->requests(QStringLiteral("set"), QStringLiteral("akcie"));
        // Each SYNCH action is confirmed by its own id, 11 and then 13, although they share the
        // fetch.
        QCOMPARE(confirmations.size(), 2);
        QCOMPARE(confirmations.at(0).params.value("id"), QStringLiteral("11"));
        QCOMPARE(confirmations.at(1).params.value("akcia"), QStringLiteral("SYNCH"));
        QCOMPARE(mServer->requests(QStringLiteral("get"), QStringLiteral("prerus")).size(), 1);
        QCOMPARE(groups.count(), 1);
        QCOMPARE(groups.at(0).at(0).toString(), QStringLiteral("red,green"));
        // What is left is the REBOOT action, which was not confirmed.
        QCOMPARE(mServer->actions().size(), 1);

        // The same groups again: no signal.
        mClient->doUpdate();
        QTRY_COMPARE(mServer->requests(QStringLiteral("get"), QStringLiteral("sync")).size(), 2);
        waitIdle();
        QCOMPARE(groups.count(), 1);
    }

    // The second row leaves out the photo and the time and uses the other direction, so the
    // optional parts are tested together.
    void eventUpload_data()
    {
        QTest::addColumn<bool>("withPhoto");
        QTest::addColumn<uint>("time");
        QTest::addColumn<uint>("smer");
        QTest::newRow("photo and time")
            << true << uint(QDateTime(QDate(2021, 3, 5), QTime(8, 7, 9)).toSecsSinceEpoch()) << 1u;
        QTest::newRow("no photo, server time, leave") << false << 0u << 2u;
    }

    void eventUpload()
    {
        QFETCH(bool, withPhoto);
        QFETCH(uint, time);
        QFETCH(uint, smer);
        makeClient();
        pingOk();
        // A name set here replaces the one built from the terminal's number in the term parameter.
        mClient->setTerminalName(QStringLiteral("Vstup A"));
        // 21 bytes, counted because of the zero byte among them. The text --margi comes one letter
        // short of the boundary --margin, so a parser that stops too early would cut the photo.
        const QByteArray photo("\xff\xd8\xff\xe0\x00\x10JFIF\r\n--margi\xff\xd9", 21);
        QString path;
        if (withPhoto) {
            // The folder for event photos has to exist before the file can be written into it.
            QDir().mkpath(PIC_EVENT_DIR);
            path = eventPhotoPath(42);
            QVERIFY(mDir->writeFile(path, photo));
        }
        QSignalSpy ok(mClient.get(), &MysqlManager::onAddPrerusOK);
        // 1234 is the person's number and 42 the event's own number. The confirmation and the
        // refusal of an event both come back with the latter.
        mClient->zapisPrerusenie(3, smer, 1234, path, 42, time);
        QTRY_COMPARE(ok.count(), 1);
        QCOMPARE(ok.at(0).at(0).toUInt(), 42u);

        const auto uploads = mServer->requests(QStringLiteral("add"), QStringLiteral("prerus"));
        QCOMPARE(uploads.size(), 1);
        const Server::Request& r = uploads.first();
        QCOMPARE(r.method, QByteArray("POST"));
        // Both parts are sent even without a photo: the file name and the content of the second
        // are then empty, but the framing stays the same.
        QByteArray expected = "--margin\r\n"
                              "Content-Disposition: form-data; name=\"action\"\r\n\r\n"
                              "tev.php\r\n"
                              "--margin\r\n"
                              "Content-Disposition: form-data; name=\"pic\"; filename=\"" + path.toUtf8() + "\"\r\n"
                              "Content-Type: image/jpeg\r\n\r\n";
        expected += withPhoto ? photo : QByteArray();
        expected += "\r\n--margin--\r\n";
        QCOMPARE(r.body, expected);
        QCOMPARE(r.headers.value("content-type"), QByteArray("multipart/form-data; boundary=margin"));
        QCOMPARE(r.headers.value("content-length"), QByteArray::number(expected.size()));
        // The person's number is padded to eight digits, as it is in the person commands.
        QCOMPARE(r.params.value("cid"), QStringLiteral("00001234"));
        QCOMPARE(r.params.value("id"), QStringLiteral("3"));
        // Direction 1 is sent as 1, and direction 2 as 0.
        QCOMPARE(r.params.value("typ"), smer == 1 ? QStringLiteral("1") : QStringLiteral("0"));
        QCOMPARE(r.params.value("pid"), QStringLiteral("42"));
        QCOMPARE(r.params.value("mac"), QStringLiteral("00:11:22:33:44:55"));
        QCOMPARE(r.params.value("term"), QStringLiteral("Vstup A"));
        // Time 0 means the server is to use its own, so the parameter is left out and not sent as
        // zero.
        QCOMPARE(r.params.contains("dat"), time != 0);
        // The time is written in local time as year to second: 5 March 2021, 08:07:09 becomes
        // 20210305080709. It was built in local time too, so the time zone of the machine does not
        // matter.
        if (time != 0)
            QCOMPARE(r.params.value("dat"), QStringLiteral("20210305080709"));

        // Sent again (a resend): the server keeps it once, with its photo.
        mClient->zapisPrerusenie(3, smer, 1234, path, 42, time);
        QTRY_COMPARE(ok.count(), 2);
        // Both sendings carry the same event number. The double counts two receipts of one event,
        // and both are confirmed to the client.
        QCOMPARE(mServer->events().size(), 1);
        QCOMPARE(mServer->events().first().received, 2);
        QCOMPARE(mServer->events().first().photo, withPhoto ? photo : QByteArray());
    }

    // The server refuses an event (an error reply, which echoes the
    // request's parameters): the link state falls as for any error reply,
    // nothing is confirmed, and the refusal names the event. An error reply
    // to another command names none.
    void refusedEventNamed()
    {
        makeClient();
        pingOk();
        // The double will answer events of person 1234 with an error reply instead of storing
        // them.
        mServer->refuseEventsOf(1234);
        QSignalSpy ok(mClient.get(), &MysqlManager::onAddPrerusOK);
        QSignalSpy refused(mClient.get(), &MysqlManager::eventRefused);
        mClient->zapisPrerusenie(3, 1, 1234, QString(), 42, 0);
        QTRY_COMPARE(refused.count(), 1);
        // The number comes back from the echoed parameters of the request, so the caller can tell
        // which event was turned down.
        QCOMPARE(refused.first().first().toUInt(), 42u);
        QCOMPARE(mClient->proxyState(), ServerError);
        ClovekData nobody; // no attendance number: the server refuses the person
        nobody.uid = 17;
        mClient->pridajCloveka(nobody);
        // This second refusal has no signal to wait for, so the test waits for the request to
        // arrive and then for its answer.
        QTRY_COMPARE(mServer->requests(QStringLiteral("add"), QStringLiteral("clovek")).size(), 1);
        waitIdle();
        // Still the one from before: the failed person command must not be taken for a refused
        // event.
        QCOMPARE(refused.count(), 1);
        QCOMPARE(ok.count(), 0);
        QVERIFY(mServer->events().isEmpty());
    }

    void commandsNeedAccessibleServer()
    {
        makeClient();
        // Plays the end of a failed ping, which marks the server as out of reach.
        mClient->pingFinished(false);
        ClovekData c;
        c.uid = 3;
        c.dochid = 5;
        // Five commands in a row, each of which must check the flag on its own and send nothing.
        mClient->zapisPrerusenie(1, 1, 5, QString(), 9, 0);
        mClient->pridajCloveka(c);
        mClient->upravCloveka(c);
        mClient->zmazCloveka(c);
        mClient->zmazPrerusenie(1, 5, true);
        // Zero directly after the calls shows that nothing was started; the double's log alone
        // could still be behind.
        QCOMPARE(unanswered(), 0);
        QCOMPARE(mServer->requests().size(), 0);
        // A dropped command leaves a line in the journal with its arguments; the 1 at the end is
        // the true passed above.
        QVERIFY(mDir->readFile(LOG_FILE).contains("MysqlManager::zmazPrerusenie(1, 5, 1) - server is not accessible!"));
    }

    // Takes one person through being added, changed and deleted, then deletes an event, and checks
    // the parameters and what the double holds afterwards.
    void personCommands()
    {
        makeClient();
        pingOk();
        QSignalSpy ok(mClient.get(), &MysqlManager::onSyncClovekOK);
        ClovekData c;
        c.uid = 17;
        c.dochid = 1234;
        c.meno = QStringLiteral("Ján");
        // The ampersand would split the query if it were not escaped.
        c.priez = QStringLiteral("Nový & syn");
        c.karta = QStringLiteral("99887766");
        c.admin = 1;
        c.acc = true;
        mClient->pridajCloveka(c);
        QTRY_COMPARE(ok.count(), 1);
        // The confirmation carries the terminal's own uid, 17, and not the attendance number 1234.
        QCOMPARE(ok.at(0).at(0).toUInt(), 17u);
        const auto add = mServer->requests(QStringLiteral("add"), QStringLiteral("clovek")).first().params;
        QCOMPARE(add.value("id"), QStringLiteral("00001234"));
        QCOMPARE(add.value("uid"), QStringLiteral("17"));
        QCOMPARE(add.value("priez"), QStringLiteral("Nový & syn"));
        QCOMPARE(add.value("card"), QStringLiteral("99887766"));
        QCOMPARE(add.value("admin"), QStringLiteral("1"));
        // Access is mentioned only when it is withheld: true leaves the parameter out, false sends
        // it as 0, as the change below shows.
        QVERIFY(!add.contains("acc"));

        c.acc = false;
        mClient->upravCloveka(c);
        QTRY_COMPARE(ok.count(), 2);
        QCOMPARE(mServer->requests(QStringLiteral("set"), QStringLiteral("clovek")).first().params.value("acc"),
                 QStringLiteral("0"));
        // The change found the person by number, so there is still one entry and not two.
        QCOMPARE(mServer->people().size(), 1);
        QVERIFY(!mServer->people().first().pristup);

        mClient->zmazCloveka(c);
        // No signal is awaited for the deletion. The test waits for the request and then for its
        // answer before it looks at the list.
        QTRY_COMPARE(mServer->requests(QStringLiteral("del"), QStringLiteral("clovek")).size(), 1);
        waitIdle();
        QCOMPARE(mServer->people().size(), 0);

        // The false at the end is sent as typ 0, the same value an event with direction 2 has in
        // eventUpload().
        mClient->zmazPrerusenie(4, 1234, false);
        QTRY_COMPARE(mServer->requests(QStringLiteral("del"), QStringLiteral("prerus")).size(), 1);
        const auto del = mServer->requests(QStringLiteral("del"), QStringLiteral("prerus")).first().params;
        QCOMPARE(del.value("pid"), QStringLiteral("4"));
        QCOMPARE(del.value("id"), QStringLiteral("00001234"));
        QCOMPARE(del.value("typ"), QStringLiteral("0"));
    }

    void schemaToken_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<QByteArray>("pragma");
        QTest::newRow("plain") << "abc-123" << QByteArray("token = abc-123");
        QTest::newRow("line break") << "abc\r\nX-Evil: 1" << QByteArray();
        QTest::newRow("control") << QStringLiteral("ab\x01") << QByteArray();
        QTest::newRow("empty") << "" << QByteArray();
    }

    void schemaToken()
    {
        QFETCH(QString, token);
        QFETCH(QByteArray, pragma);
        makeClient();
        mClient->setSchemaToken(token);
        // The list request is sent although no ping has marked the server accessible yet, so the
        // ping does not blur the count.
        mClient->synPrerusInit();
        QTRY_COMPARE(mServer->requests().size(), 1);
        // A header that was not sent reads as an empty array, which is what the rows without a
        // usable token expect.
        QCOMPARE(mServer->requests().first().headers.value("pragma"), pragma);
        // The line break in the token must not begin a header line of its own.
        QVERIFY(!mServer->requests().first().headers.contains("x-evil"));
    }

    // Sends a card out in two commands and gets it back in a list, all at log level 3, then
    // searches both the debug messages and the journal for it.
    void cardCodesMaskedInLogs()
    {
        // Static, because a lambda used as a message handler may not capture anything; cleared
        // next because it outlives the call.
        static QStringList messages;
        messages.clear();
        Verbosity::apply(3);
        const auto previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) {
            messages << m;
        });
        // The card is in the server's list as well, so the logging of the received list is covered
        // too.
        mServer->setPeople({person(1234, QStringLiteral("Eva"), QStringLiteral("CARD5551234"))});
        makeClient();
        pingOk();
        QSignalSpy ok(mClient.get(), &MysqlManager::onSyncClovekOK);
        ClovekData c;
        c.uid = 1;
        c.dochid = 1234;
        c.karta = QStringLiteral("CARD5551234");
        mClient->pridajCloveka(c);
        mClient->upravCloveka(c);
        mClient->synClovekInit(false);
        // The two confirmations belong to adding and changing; the list fetch is covered by the
        // wait that follows.
        QTRY_COMPARE(ok.count(), 2);
        waitIdle();
        // Restored before the checks, so that their output is not collected while the list is
        // being read.
        qInstallMessageHandler(previous);
        Verbosity::apply(0);
        // With no messages captured the loop below would pass without testing anything.
        QVERIFY(!messages.isEmpty());
        for (const QString& m : qAsConst(messages))
            QVERIFY2(!m.contains(QLatin1String("CARD5551234")), qPrintable(m));
        QVERIFY(!mDir->readFile(LOG_FILE).contains("CARD5551234"));
    }

    void httpErrorsKeepCardsOutOfLogs_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("404") << 404;
        QTest::newRow("500") << 500;
    }

    // On an HTTP error the log names the request, and the request holds the card in encoded form.
    // The test looks for the card in each form it could take there.
    void httpErrorsKeepCardsOutOfLogs()
    {
        QFETCH(int, status);
        const QString card = QStringLiteral("7788990011");
        Verbosity::apply(3);
        qInstallMessageHandler(messageHandler); // the debug log, as the program writes it
        Server::Answer answer;
        answer.status = status;
        answer.body = "<html><body>failed</body></html>";
        // Both commands now get the error status with an HTML body. The double still logs the
        // requests, which is used below to show that the card was sent.
        mServer->setAnswer(QStringLiteral("add"), QStringLiteral("clovek"), answer);
        mServer->setAnswer(QStringLiteral("set"), QStringLiteral("clovek"), answer);
        makeClient();
        pingOk();
        ClovekData c;
        c.uid = 4;
        c.dochid = 321;
        c.meno = QStringLiteral("Eva");
        c.karta = card;
        mClient->pridajCloveka(c);
        mClient->upravCloveka(c);
        QTRY_COMPARE(mServer->requests().size(), 2);
        waitIdle();
        // Passing null brings back Qt's own handler, so nothing more is added to the files read
        // next.
        qInstallMessageHandler(nullptr);
        Verbosity::apply(0);
        // The requests did carry the card.
        QCOMPARE(mServer->requests(QStringLiteral("set"), QStringLiteral("clovek")).first().params.value("card"), card);
        const QByteArray journal = mDir->readFile(LOG_FILE);
        QVERIFY(journal.contains("HTTP ERROR [" + QByteArray::number(status) + "]"));
        // The address and script name may stand in the journal; it is the query after them that
        // must stay out.
        QVERIFY(journal.contains(QStringLiteral("127.0.0.1:%1/tev.php").arg(mServer->port()).toLatin1()));

        // The plain text, standard Base64, its URL form and the variant this server uses.
        const QList<QByteArray> encodings{card.toLatin1(), card.toLatin1().toBase64(),
                                          card.toLatin1().toBase64(QByteArray::Base64UrlEncoding),
                                          Server::toVariantBase64(card.toLatin1())};
        const QRegularExpression qItem(QStringLiteral("\\bq=([A-Za-z0-9_@%+/=-]+)"));
        const QStringList files = QDir(mDir->path()).entryList(QDir::Files);
        // Makes sure the debug log was written; otherwise the search would pass for want of a
        // file.
        QVERIFY(files.contains(DEBUG_LOG_FILE));
        for (const QString& name : files) {
            if (!name.endsWith(QLatin1String(".log")))
                continue;
            const QByteArray content = mDir->readFile(name);
            for (const QByteArray& form : encodings) {
                // Padding appears only at the end of an encoded text, so it is cut off; the card
                // could stand in the middle of a longer one.
                QByteArray bare = form;
                while (bare.endsWith('=') || bare.endsWith('@'))
                    bare.chop(1);
                QVERIFY2(!content.contains(bare), qPrintable(name + QStringLiteral(" holds ") + bare));
            }
            // A card inside a longer Base64 text looks different depending on where it begins, so
            // the search above can miss it. Each q value found is therefore decoded and searched
            // as well.
            auto it = qItem.globalMatch(QString::fromUtf8(content));
            while (it.hasNext()) {
                const QString q = QUrl::fromPercentEncoding(it.next().captured(1).toLatin1());
                const QString decoded = Server::decodeQuery(q);
                // Checked both as raw decoded text and after parsing, since percent-encoding could
                // hide it in the raw form.
                QVERIFY2(!decoded.contains(card) && !Server::parseParams(decoded).values().contains(card),
                         qPrintable(name + QStringLiteral(": ") + decoded));
            }
        }
    }

    // A server older than the client needs makes the client poll less often; a new enough one
    // brings it back to full pace.
    void outdatedServerBacksOff()
    {
        mServer->setVersion(QStringLiteral("1.3.7"));
        mSettings->setValue(QStringLiteral("serverNQD/pingEnabled"), false);
        makeClient();
        mClient->doUpdate();
        // One answer from the old version sets the divisor to 2, so of the next two updates one is
        // skipped and one is sent.
        QTRY_COMPARE(mClient->mDivisor, 2u);
        waitIdle();
        QCOMPARE(mClient->proxyState(), ServerError);
        QCOMPARE(mClient->mUpdateCounter, 0u);
        mClient->doUpdate(); // skipped
        QCOMPARE(unanswered(), 0);
        // Just the first poll: an answer from an outdated server does not lead to fetching the
        // lists, although the local digests do not match.
        QCOMPARE(mServer->requests().size(), 1);
        // 1.3.10 counts as newer than 1.3.8, so this also shows that the numeric comparison is
        // used here.
        mServer->setVersion(QStringLiteral("1.3.10"));
        mClient->doUpdate();
        QTRY_COMPARE(mClient->proxyState(), ServerOk);
        // One good answer clears the back-off at once; it does not count down step by step.
        QCOMPARE(mClient->mDivisor, 0u);
    }

    void emptyPollReply_data()
    {
        QTest::addColumn<bool>("base64");
        QTest::newRow("plain") << false;
        QTest::newRow("base64 variant") << true;
    }

    void emptyPollReply()
    {
        QFETCH(bool, base64);
        makeClient();
        // Stands for a value sent with the poll; the answer has to acknowledge and remove it even
        // though it has no content.
        mClient->mTermMap.insert(QStringLiteral("cpuu"), 5);
        QSignalSpy finished(mClient.get(), &MysqlManager::syncFinished);
        QSignalSpy groups(mClient.get(), &MysqlManager::colorGroupsChanged);
        QJsonObject args;
        args.insert("typ", "x");
        const QByteArray reply = Server::envelope("get", "sync", QJsonObject(), args);
        // Hands the text in as if it had just arrived, without a request, in either of the two
        // forms the client can read.
        mClient->httpDataReaded(QString::fromLatin1(base64 ? Server::toVariantBase64(reply) : reply));
        QCOMPARE(mClient->proxyState(), ServerOk);
        QVERIFY(mClient->mTermMap.isEmpty());
        QCOMPARE(finished.count(), 1);
        QCOMPARE(groups.count(), 0);
        // An answer without digests and colour groups gives no reason to fetch lists or to report
        // a change.
        QCOMPARE(unanswered(), 0);
        QCOMPARE(mServer->requests().size(), 0);
    }

    // Each old answer adds 2 to the divisor: three give 6, and with 27 more, thirty in all, it
    // stands at 60.
    void backoffLimits()
    {
        makeClient();
        const QString old = QString::fromUtf8(Server::envelope("get", "sync", QJsonObject(), QJsonObject(), "1.3.7"));
        for (int i = 0; i < 3; ++i)
            mClient->httpDataReaded(old);
        QCOMPARE(mClient->mDivisor, 6u);
        for (int i = 0; i < 27; ++i)
            mClient->httpDataReaded(old);
        QCOMPARE(mClient->mDivisor, 60u);
        // This envelope uses the double's default version, which the client accepts, so the
        // divisor returns to 0.
        mClient->httpDataReaded(QString::fromUtf8(Server::envelope("get", "sync", QJsonObject())));
        QCOMPARE(mClient->mDivisor, 0u);
        // An error reply leaves the back-off as it is.
        mClient->httpDataReaded(old);
        // The version is good here but the reply is an error. The link state falls, while the
        // divisor keeps the 2 from the old answer just before.
        mClient->httpDataReaded(QString::fromUtf8(
            Server::envelope("get", "sync", QJsonObject(), QJsonObject(), "1.3.8", QStringLiteral("db down"))));
        QCOMPARE(mClient->mDivisor, 2u);
        QCOMPARE(mClient->proxyState(), ServerError);
        QVERIFY(mDir->readFile(LOG_FILE).contains("MysqlManager-  ERROR [db down]: {} op=get cmd=sync ver=1.3.8 args: "));
    }

    // Each row is one way an answer can be unusable, with the link state it must lead to. Denied
    // access and a missing page have a state of their own, HttpDenied; the rest count as
    // ServerError.
    void badReplies_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("hang");
        QTest::addColumn<int>("state");
        // Builds a sound people-list answer unless told otherwise, so a row can spoil one part and
        // leave the rest valid.
        const auto env = [](const QJsonValue& res, const QString& ver = QStringLiteral("1.3.8"),
                            const QJsonValue& err = QJsonValue(0)) {
            return Server::envelope(QStringLiteral("get"), QStringLiteral("clovek"), res, QJsonObject(), ver, err);
        };
        // Built by hand, because the envelope helper puts in a res field and this row needs an
        // answer without one.
        QJsonObject noRes;
        noRes.insert("err", 0);
        noRes.insert("op", "get");
        noRes.insert("cmd", "clovek");
        noRes.insert("ver", "1.3.8");
        QJsonObject noDoch;
        noDoch.insert("meno", "X");
        QJsonObject hugeDoch;
        // Far beyond what the unsigned attendance number can hold, so it must be refused and not
        // converted.
        hugeDoch.insert("id_doch", 1e300);
        QTest::newRow("html") << 200 << QByteArray("<html><body>It works!</body></html>") << false << int(ServerError);
        QTest::newRow("garbage") << 200 << QByteArray("\x01\x02garbage\xff") << false << int(ServerError);
        QTest::newRow("base64 garbage") << 200 << QByteArray("@@@@-_-_zzzz") << false << int(ServerError);
        QTest::newRow("base64 of a non-object") << 200 << Server::toVariantBase64("[1,2,3]") << false
                                                << int(ServerError);
        // Cut after 30 bytes, which leaves an unfinished JSON text.
        QTest::newRow("truncated json") << 200 << env(QJsonArray()).left(30) << false << int(ServerError);
        QTest::newRow("res is text") << 200 << env(QStringLiteral("abc")) << false << int(ServerError);
        QTest::newRow("res is object") << 200 << env(QJsonObject()) << false << int(ServerError);
        QTest::newRow("res is null") << 200 << env(QJsonValue()) << false << int(ServerError);
        QTest::newRow("res missing") << 200 << QJsonDocument(noRes).toJson() << false << int(ServerError);
        QTest::newRow("list of numbers") << 200 << env(QJsonArray{1, 2}) << false << int(ServerError);
        QTest::newRow("person without number") << 200 << env(QJsonArray{noDoch}) << false << int(ServerError);
        QTest::newRow("number out of range") << 200 << env(QJsonArray{hugeDoch}) << false << int(ServerError);
        QTest::newRow("error envelope") << 200 << env(QJsonArray(), "1.3.8", QStringLiteral("db down")) << false
                                        << int(ServerError);
        QTest::newRow("older server") << 200 << env(QJsonArray(), "1.3.7") << false << int(ServerError);
        QTest::newRow("no version") << 200 << env(QJsonArray(), "") << false << int(ServerError);
        QTest::newRow("403") << 403 << QByteArray("Forbidden") << false << int(HttpDenied);
        QTest::newRow("404") << 404 << QByteArray("Not here") << false << int(HttpDenied);
        // The body would be a valid empty list; the status alone makes it a failure.
        QTest::newRow("500") << 500 << env(QJsonArray()) << false << int(ServerError);
        QTest::newRow("no answer") << 200 << QByteArray() << true << int(ServerError);
    }

    void badReplies()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, hang);
        QFETCH(int, state);
        mServer->setPeople({person(1, QStringLiteral("A"), QString())});
        Server::Answer answer;
        answer.status = status;
        answer.body = body;
        answer.hang = hang;
        // The two stars make the canned answer apply to any op and cmd, so the people and the
        // kinds request both receive it.
        mServer->setAnswer(QStringLiteral("*"), QStringLiteral("*"), answer);
        makeClient();
        pingOk();
        // Starts from a good state, so the state found at the end was set by the bad answers.
        mClient->mProxyState = ServerOk;
        QSignalSpy people(mClient.get(), &MysqlManager::onSyncClovekNeed);
        QSignalSpy saldo(mClient.get(), &MysqlManager::onSyncSaldoNeed);
        QSignalSpy kinds(mClient.get(), &MysqlManager::onSyncPrerusNeed);
        QSignalSpy finished(mClient.get(), &MysqlManager::syncFinished);

        mClient->synClovekInit(false);
        mClient->synPrerusInit();
        QTRY_COMPARE(mServer->requests().size(), 2);
        waitIdle();
        // Asked once the people list's answer is in (until then the same
        // request is not sent again).
        mClient->synClovekInit(true);
        QTRY_COMPARE(mServer->requests().size(), 3);
        waitIdle();
        QCOMPARE(int(mClient->proxyState()), state);
        // No list signal may come from a bad answer: an empty list handed on here could be taken
        // for a server without people.
        QCOMPARE(people.count(), 0);
        QCOMPARE(saldo.count(), 0);
        QCOMPARE(kinds.count(), 0);
        QCOMPARE(finished.count(), 0);

        // The server is sound again: the lists come through.
        mServer->clearAnswers();
        // The client recovers by itself with the next good answer; nothing has to be reset in
        // between.
        mClient->synClovekInit(false);
        QTRY_COMPARE(people.count(), 1);
        QCOMPARE(mClient->proxyState(), ServerOk);
    }

    // One bad entry must cost just itself and not the whole list. The card SECRET77 is put into
    // two of them to see whether the journal quotes the entry.
    void unreadableItemsSkipped_data()
    {
        QTest::addColumn<QString>("cmd");
        QTest::addColumn<QJsonValue>("bad");
        QJsonObject noDoch{{"meno", "X"}, {"card_id", "SECRET77"}};
        QJsonObject zeroDoch{{"id_doch", 0}, {"card_id", "SECRET77"}};
        QJsonObject negativeDoch{{"id_doch", -3}};
        QJsonObject textDoch{{"id_doch", "abc"}};
        QTest::newRow("person without id_doch") << "clovek" << QJsonValue(noDoch);
        QTest::newRow("person with id_doch 0") << "clovek" << QJsonValue(zeroDoch);
        QTest::newRow("negative id_doch") << "clovek" << QJsonValue(negativeDoch);
        QTest::newRow("id_doch not a number") << "clovek" << QJsonValue(textDoch);
        QTest::newRow("person not an object") << "clovek" << QJsonValue(5);
        QTest::newRow("kind without id") << "prerus" << QJsonValue(QJsonObject{{"nazov", "X"}});
        QTest::newRow("kind with text id") << "prerus" << QJsonValue(QJsonObject{{"id", "x1"}});
        QTest::newRow("kind not an object") << "prerus" << QJsonValue(QStringLiteral("kind"));
    }

    void unreadableItemsSkipped()
    {
        QFETCH(QString, cmd);
        QFETCH(QJsonValue, bad);
        makeClient();
        QJsonArray list;
        if (cmd == QLatin1String("clovek")) {
            // The bad entry stands between two good ones, so the test sees that reading goes on
            // after it. The numbers are given once as a JSON number and once as text; both are
            // accepted.
            list = {QJsonObject{{"id_doch", 7}, {"meno", "A"}}, bad, QJsonObject{{"id_doch", "9"}, {"meno", "B"}}};
            // The flag and the digest are what a poll would have left behind when it asked for the
            // list; the digest check at the end depends on them.
            mClient->mLudiaRequested = true;
            mClient->mLudiaPollHash = QStringLiteral("digest-1"); // the poll that asked for the list
        } else {
            list = {QJsonObject{{"id", 1}, {"nazov", "A"}}, bad, QJsonObject{{"id", "2"}, {"nazov", "B"}}};
            mClient->mPrerusRequested = true;
            mClient->mPrerusSyncString = QStringLiteral("digest-1");
        }
        QList<uint> got;
        connect(mClient.get(), &MysqlManager::onSyncClovekNeed, this, [&got](QList<ClovekData>* l) {
            for (const ClovekData& c : *l)
                got << c.dochid;
        });
        connect(mClient.get(), &MysqlManager::onSyncPrerusNeed, this, [&got](QList<Prerusenie>* l) {
            for (const Prerusenie& k : *l)
                got << uint(k.pid);
        });
        mClient->httpDataReaded(QString::fromUtf8(Server::envelope("get", cmd, list)));
        QCOMPARE(mClient->proxyState(), ServerOk);
        // Both good entries arrive in their order: 7 and 9 for people, 1 and 2 for kinds.
        QCOMPARE(got, cmd == QLatin1String("clovek") ? (QList<uint>{7, 9}) : (QList<uint>{1, 2}));
        const QByteArray journal = mDir->readFile(LOG_FILE);
        // The place is counted from 1, so the middle entry is number 2 of 3.
        QVERIFY2(journal.contains("item 2 of 3 in the list cmd=" + cmd.toLatin1() + " skipped"), journal.constData());
        QVERIFY(!journal.contains("SECRET77"));

        // The server's digest covers the skipped item, so it never equals the
        // local one; the same digest again does not fetch the list again, a
        // new one does.
        const auto check = [this, &cmd](const QString& digest) {
            if (cmd == QLatin1String("clovek"))
                mClient->checkLudiaHash(digest);
            else
                mClient->checkPrerusHash(digest);
        };
        mClient->mWaiting = 0; // the reply above was handed in without a request
        check(QStringLiteral("digest-1"));
        // The digest equals the one the list was fetched for, so no request is made although the
        // local digest differs.
        QCOMPARE(mClient->mWaiting, 0);
        check(QStringLiteral("digest-2"));
        QCOMPARE(mClient->mWaiting, 1); // sent at once
        QTRY_COMPARE(mServer->requests(QStringLiteral("get"), cmd).size(), 1);
        waitIdle();
    }

    // A redirect counts as a sign of life, an error status does not. Status 0 tells the double not
    // to answer, so the ping ends by its time-out.
    void pingFailures_data()
    {
        QTest::addColumn<int>("pingStatus");
        QTest::addColumn<bool>("accessible");
        QTest::newRow("200") << 200 << true;
        QTest::newRow("302") << 302 << true;
        QTest::newRow("404") << 404 << false;
        QTest::newRow("500") << 500 << false;
        QTest::newRow("no answer") << 0 << false;
    }

    void pingFailures()
    {
        QFETCH(int, pingStatus);
        QFETCH(bool, accessible);
        mServer->setPingStatus(pingStatus);
        makeClient();
        // Equal digests keep the good rows to ping and poll.
        mClient->mLudiaLocalHash = mServer->peopleDigest();
        mClient->mPrerusLocalHash = mServer->kindsDigest();
        QSignalSpy states(mClient.get(), &MysqlManager::proxyStateChanged);
        mClient->doUpdate();
        // One signal in both cases: ServerOk comes with the poll's answer, PingFailed directly
        // from the ping.
        QTRY_COMPARE(states.count(), 1);
        QCOMPARE(states.at(0).at(0).value<ServerStates>(), accessible ? ServerOk : PingFailed);
        QCOMPARE(mClient->isAccessible(), accessible);
        QCOMPARE(mServer->requests(QStringLiteral("get"), QStringLiteral("sync")).size(), accessible ? 1 : 0);

        // After a reset the same state is reported again.
        if (!accessible) {
            // A state that stays the same is not reported twice. Forgetting it first makes the
            // next failed ping send the signal again.
            mClient->resetProxyState();
            mClient->doUpdate();
            QTRY_COMPARE(states.count(), 2);
            QCOMPARE(states.at(1).at(0).value<ServerStates>(), PingFailed);
        }
    }

    // A request whose answer is awaited is not sent again: the answer to
    // come serves the second asking too. Once answered, it may go again.
    void sameRequestNotSentTwiceWhileOut_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("cmd");
        QTest::addColumn<QByteArray>("answer");
        // Each answer has to fit its request, because the client reads it once it is released; the
        // two commands echo the uid or pid they confirm.
        QTest::newRow("poll") << "get" << "sync" << Server::envelope("get", "sync", QJsonObject());
        QTest::newRow("people list") << "get" << "clovek" << Server::envelope("get", "clovek", QJsonArray());
        QTest::newRow("kinds list") << "get" << "prerus" << Server::envelope("get", "prerus", QJsonArray());
        QTest::newRow("person changed") << "set" << "clovek"
                                        << Server::envelope("set", "clovek", QStringLiteral("OK"),
                                                            QJsonObject{{QStringLiteral("uid"), QStringLiteral("3")}});
        QTest::newRow("event") << "add" << "prerus"
                               << Server::envelope("add", "prerus", QStringLiteral("OK"),
                                                   QJsonObject{{QStringLiteral("pid"), QStringLiteral("9")}});
    }

    void sameRequestNotSentTwiceWhileOut()
    {
        QFETCH(QString, op);
        QFETCH(QString, cmd);
        QFETCH(QByteArray, answer);
        makeClient();
        pingOk();
        Server::Answer held;
        // The double receives the request but keeps the answer back until releaseHeld(), which
        // holds the request open for as long as the test needs.
        held.hold = true;
        held.body = answer;
        mServer->setAnswer(op, cmd, held);
        ClovekData changed;
        changed.uid = 3;
        changed.dochid = 1234;
        changed.meno = QStringLiteral("Eva");
        // Turns the row's op and cmd into the call that sends this request. The poll is started by
        // playing a good ping, so no real ping mixes into the count.
        const auto ask = [&]() {
            if (cmd == QLatin1String("sync"))
                mClient->pingFinished(true);
            else if (op == QLatin1String("get") && cmd == QLatin1String("clovek"))
                mClient->synClovekInit(false);
            else if (op == QLatin1String("get"))
                mClient->synPrerusInit();
            else if (cmd == QLatin1String("clovek"))
                mClient->upravCloveka(changed);
            else
                mClient->zapisPrerusenie(1, 1, 1234, QString(), 9, 0);
        };
        ask();
        ask();
        // Two askings but one open reply: the second was dropped on the client's side, before the
        // network.
        QCOMPARE(openReplies(mClient->mHttp), 1);
        // The request has to reach the double before it can be released.
        QTRY_COMPARE(mServer->heldCount(), 1);
        QCOMPARE(mServer->releaseHeld(), 1);
        waitIdle();
        QCOMPARE(mServer->requests(op, cmd).size(), 1);
        // The held answer is replaced by an immediate one, so the third asking can finish on its
        // own.
        mServer->setAnswer(op, cmd, Server::Answer{200, answer});
        ask();
        // The second request in the log is the third asking, so the block on repeats was lifted by
        // the answer.
        QTRY_COMPARE(mServer->requests(op, cmd).size(), 2);
        waitIdle();
    }

    // A request given up at its time-out leaves the link as it is while
    // the server answered other requests during its wait: busy, not gone.
    // With no answer meanwhile it is a failure as before.
    void timeOutWhileOthersAnswered_data()
    {
        QTest::addColumn<bool>("othersAnswered");
        QTest::addColumn<int>("state"); // after the time-out
        QTest::newRow("others answered: the link stays") << true << int(ServerOk);
        QTest::newRow("nothing answered: a failure") << false << int(ServerError);
    }

    // One list request gets no answer. Whether other answers arrive during its wait decides if the
    // link is still considered good.
    void timeOutWhileOthersAnswered()
    {
        QFETCH(bool, othersAnswered);
        QFETCH(int, state);
        makeClient();
        mClient->mLudiaLocalHash = mServer->peopleDigest();
        mClient->mPrerusLocalHash = mServer->kindsDigest();
        mClient->doUpdate();
        // A real poll brings the state to ServerOk first, with equal digests so that no list
        // request is under way.
        QTRY_COMPARE(mClient->proxyState(), ServerOk);
        waitIdle();
        Server::Answer hang;
        hang.hang = true;
        mServer->setAnswer(QStringLiteral("get"), QStringLiteral("prerus"), hang);
        QSignalSpy states(mClient.get(), &MysqlManager::proxyStateChanged);
        QSignalSpy answered(mClient.get(), &MysqlManager::serverAnswered);
        QElapsedTimer clock;
        clock.start();
        mClient->synPrerusInit();
        if (othersAnswered)
            mClient->doUpdate(); // its ping and poll are answered at once
        QTRY_COMPARE_WITH_TIMEOUT(mClient->mWaiting, 0, 10000);
        // (Timers of that length may run out up to 5 % early.)
        const qint64 timeOut = mClient->requestTimeoutMs() * 9 / 10;
        QVERIFY2(clock.elapsed() >= timeOut, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(mClient->proxyState(), ServerStates(state));
        // A link that stays good sends no signal at all; a lost one sends exactly one.
        QCOMPARE(states.count(), state == ServerOk ? 0 : 1);
        // The time-out tells the answer takes at least that long.
        QVERIFY(!answered.isEmpty());
        QVERIFY(answered.last().at(0).toLongLong() >= timeOut);
        // The time-out is written to the journal in both rows, with status 0, even when the link
        // is kept.
        QVERIFY(mDir->readFile(LOG_FILE).contains("MysqlManager - HTTP ERROR [0]"));
    }

    void refusedConnection()
    {
        makeClient();
        pingOk();
        // With the double no longer listening the connection is refused at once, a different
        // failure from a server that accepts and stays silent.
        mServer->close();
        QSignalSpy states(mClient.get(), &MysqlManager::proxyStateChanged);
        mClient->synPrerusInit();
        QTRY_COMPARE(states.count(), 1);
        // A request that cannot connect is a server error; the ping below fails for the same
        // reason but is reported as PingFailed, which makes a second change of state.
        QCOMPARE(states.at(0).at(0).value<ServerStates>(), ServerError);
        mClient->doUpdate();
        QTRY_COMPARE(states.count(), 2);
        QCOMPARE(states.at(1).at(0).value<ServerStates>(), PingFailed);
    }
};

// Supplies main() and the application object whose event loop the QTRY waits run. The moc file
// follows because the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TestMysqlManager)
#include "tst_mysqlmanager.moc"
