// The event recorder on a real data database, the scripted camera and the
// attendance-server client talking to a server double on loopback.
#include "AttendanceServerDouble.h"
#include "CamControl.h"
#include "CiselnikyDBManager.h"
#include "Clovek.h"
#include "DataDBManager.h"
#include "Globals.h"
#include "ManagerPreruseni.h"
#include "MysqlManager.h"
#include "Prerusenie.h"
#include "TEVSettings.h"
#include "TerminalFolder.h"
#include "TestWorkDir.h"
#include "Verbosity.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

#include <memory>

#include <sys/stat.h>

using Server = AttendanceServerDouble;

namespace {
// One recorder with everything it talks to.
struct Recorder : TerminalFolder
{
    // The extra ini text lands after the [camera] keys, so it has to open with a section header of
    // its own, as the data rows do with [global] and [serverNQD].
    explicit Recorder(const QByteArray& ini = QByteArray())
        : TerminalFolder("[camera]\nbackend=scripted\nscript=changing\n" + ini)
    {
        // Listening comes first: the port is written into the settings next, and the client reads
        // those and pings the server further down.
        server.listen();
        settings->setValue("serverNQD/ip", "127.0.0.1");
        settings->setValue("serverNQD/port", server.port());

        data.reset(new DataDBManager(DATA_DB_FILE, true));
        codeLists.reset(new CiselnikyDBManager(CISDB_FILE, true));
        codeLists->syncPrerus(Prerusenie(1, QString::fromUtf8("Práca"), "P"));
        ClovekData c;
        c.dochid = 42;
        c.karta = "DF0D864870";
        c.meno = "Jana";
        c.priez = "Nova";
        // Ninety minutes, which the recording test expects back as "1:30".
        c.saldo1 = 90;
        data->pridajCloveka(c);
        // Read back from the store because the tests need her uid, which is not set on the record
        // above.
        jana = data->nacitajCloveka(42, true);

        camera.reset(new CamControl(settings->value("global/takePhoto", true).toBool()));
        camera->setPollPause(0);
        if (camera->getDevicesCount() > 0)
            camera->setDeviceNo(0);
        camera->updatePicture();

        client.reset(new MysqlManager(nullptr, settings.get()));
        client->mMac = "00:11:22:33:44:55";
        client->loadSettings();
        client->init();  // pings the server at once
        // The connections below are made once the client has reached the server, so a test's first
        // event does not meet a client still waiting for its first ping.
        QTRY_VERIFY_WITH_TIMEOUT(client->isAccessible(), 10000);

        person.reset(new Clovek);
        // Plain pointers: ownership stays with this struct, which is why the destructor has a
        // fixed order.
        recorder.reset(new ManagerPreruseni(ManagerPreruseni::cameraOf(camera.get()), person.get(), data.get(),
                                            settings.get(), codeLists.get()));
        // The recorder is not handed the client. An event reaches the server only through these
        // two signals, one for a stored event and one for the deletion of an event the server
        // already has.
        QObject::connect(recorder.get(), &ManagerPreruseni::eventRecorded, client.get(),
                         &MysqlManager::zapisPrerusenie);
        QObject::connect(recorder.get(), &ManagerPreruseni::syncedEventDeleted, client.get(),
                         &MysqlManager::zmazPrerusenie);
    }

    ~Recorder() override
    {
        // The recorder goes first, since it was given pointers to the objects reset after it. The
        // person is not reset here: as a member it lives until this body has ended, and the
        // settings of the base class live longer still.
        recorder.reset();
        client.reset();
        camera.reset();
        data.reset();
        codeLists.reset();
    }

    // As the screen does it: the person into the current person, then the recording.
    bool record(uint smer, uint dochid)
    {
        // Uid and card are Jana's whatever the caller passes; only the attendance number varies,
        // so a test can hand over one that differs from her stored 42.
        person->set_uid(jana.uid);
        person->set_dochid(dochid);
        person->set_karta(jana.karta);
        return recorder->zapisPrerusenie(1, QString::fromUtf8("Práca"), "P", smer, jana.karta, jana.uid, dochid);
    }

    // One statement on a connection of its own; the first value of the first row.
    QVariant sql(const QString& statement)
    {
        QVariant result;
        {
            // The inner block ends the query and the database handle before removeDatabase(),
            // which Qt requires: a connection still in use would be reported and its queries would
            // stop working. The name "peek" is free again for the next call.
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "peek");
            db.setDatabaseName(dir.filePath("data.db"));
            db.open();
            QSqlQuery q(db);
            q.exec(statement);
            if (q.next())
                result = q.value(0);
        }
        // A statement that fails or yields no row leaves the result an invalid QVariant, which
        // converts to 0 or an empty string.
        QSqlDatabase::removeDatabase("peek");
        return result;
    }

    // An id without a row gives 0, so a check for a time above 0 also proves that the event was
    // stored.
    uint storedTime(uint id) { return sql(QString("SELECT time FROM prerusenia WHERE id = %1").arg(id)).toUInt(); }

    // Declared before the client, so the server is still there when the client is destroyed.
    Server server;
    std::unique_ptr<DataDBManager> data;
    std::unique_ptr<CiselnikyDBManager> codeLists;
    std::unique_ptr<CamControl> camera;
    std::unique_ptr<MysqlManager> client;
    std::unique_ptr<Clovek> person;
    std::unique_ptr<ManagerPreruseni> recorder;
    ClovekData jana;
};
} // namespace

// The tests that record build a Recorder of their own, with its own folder, databases and server
// double, so event counts and ids start afresh. The leftovers test needs only a work folder.
class TestManagerPreruseni : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { Verbosity::apply(0); }
    void recordsStoresPhotographsAndUploads_data();
    void recordsStoresPhotographsAndUploads();
    void failedStoreIsReportedAndNotUploaded();
    void unfinishedPhotoGoesWithoutIt_data();
    void unfinishedPhotoGoesWithoutIt();
    void refusesWhileOutOfOrder();
    void recordsThePersonHanded();
    void identification();
    void lastEventWindowAndTexts_data();
    void lastEventWindowAndTexts();
    void deleteLastEvent();
    void leftoversGoFoldersOwnerOnly();
};

void TestManagerPreruseni::recordsStoresPhotographsAndUploads_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<bool>("photo");
    QTest::addColumn<bool>("timed");
    // Empty ini: this row relies on the defaults, under which a photo is taken and the terminal
    // sends its own time.
    QTest::newRow("photo and time") << QByteArray() << true << true;
    QTest::newRow("no photo") << QByteArray("[global]\ntakePhoto=false\n") << false << true;
    QTest::newRow("server stamps the time") << QByteArray("[serverNQD]\nlocalTime=false\n") << true << false;
}

void TestManagerPreruseni::recordsStoresPhotographsAndUploads()
{
    QFETCH(QByteArray, ini);
    QFETCH(bool, photo);
    QFETCH(bool, timed);

    Recorder r(ini);
    // The upload carries the attendance number of the person as stored, not the one given.
    QVERIFY(r.record(1, 999));
    const uint id = r.recorder->getZapisaneId();
    QVERIFY(id > 0);
    QVERIFY(r.storedTime(id) > 0);
    // record() puts no balance into the current person, so this value shows that recording loaded
    // her stored row: 90 minutes become 1 hour 30.
    QCOMPARE(r.person->get_saldoStr(1), QString("1:30"));

    const QString path = r.dir.filePath(eventPhotoPath(id));
    QCOMPARE(QFile::exists(path), photo);

    // The upload runs through the event loop after record() has returned, hence the wait; the row
    // and the photo checked above are there at once.
    QTRY_COMPARE_WITH_TIMEOUT(r.server.events().size(), 1, 5000);
    const Server::Event sent = r.server.events().first();
    QCOMPARE(sent.localId, id);
    QCOMPARE(sent.cid, QString("00000042"));
    // Direction 1 travels as "1"; direction 2 travels as "0", as recordsThePersonHanded() checks.
    QCOMPARE(sent.typ, QString("1"));
    // Only the upload goes without a time when the server stamps it. The local row has one in
    // every case, as checked above.
    QCOMPARE(sent.dat.isEmpty(), !timed);
    if (photo) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(sent.photo, file.readAll());
        // A JPEG starts with the bytes FF D8 and ends with FF D9, so this tells a whole picture
        // from a cut one.
        QVERIFY(sent.photo.startsWith("\xFF\xD8") && sent.photo.endsWith("\xFF\xD9"));
        // Renamed into place from a name of its own; its owner's only.
        QCOMPARE(QDir(r.dir.filePath(PIC_EVENT_DIR)).entryList(QDir::Files), QStringList{QFileInfo(path).fileName()});
        // Qt keeps these flags in hex digits: 0x7000 owner, 0x0700 user, 0x0070 group, 0x0007
        // other. The mask drops the owner digit, and the expected 0x0600 leaves group and others
        // with nothing.
        QCOMPARE(QFile::permissions(path) & 0x0777, QFile::ReadUser | QFile::WriteUser);
    } else {
        QVERIFY(sent.photo.isEmpty());
    }
}

void TestManagerPreruseni::failedStoreIsReportedAndNotUploaded()
{
    Recorder r;
    // A first event that does go up proves the path to the server works, so the silence after the
    // failed one means something.
    QVERIFY(r.record(1, 42));
    QVERIFY(r.recorder->getZapisaneId() > 0);
    QTRY_COMPARE_WITH_TIMEOUT(r.server.events().size(), 1, 5000);

    // The trigger is kept in the database file, so although it is created on the "peek" connection
    // it also aborts the inserts made through the recorder's own.
    r.sql("CREATE TRIGGER refuse BEFORE INSERT ON prerusenia BEGIN SELECT RAISE(ABORT, 'x'); END");
    QVERIFY(!r.record(2, 42));
    // The id of the earlier event must not linger, or a caller would take the failed recording for
    // that one.
    QCOMPARE(r.recorder->getZapisaneId(), 0u);

    // The next event that is stored goes up: by then anything sent for the
    // failed one would have arrived too.
    r.sql("DROP TRIGGER refuse");
    QVERIFY(r.record(1, 42));
    const uint third = r.recorder->getZapisaneId();
    QVERIFY(third > 0);
    QTRY_COMPARE_WITH_TIMEOUT(r.server.events().size(), 2, 5000);
    QCOMPARE(r.server.events().last().localId, third);
    // Three recordings, one of them refused, make two add requests in all.
    QCOMPARE(r.server.requests("add", "prerus").size(), 2);
}

void TestManagerPreruseni::unfinishedPhotoGoesWithoutIt_data()
{
    // Percent of the photo left in the file. The value 99 is a special case that removes exactly
    // one byte: 99 percent of a 1000-byte photo would lose ten.
    QTest::addColumn<int>("keep");
    QTest::newRow("empty file") << 0;
    QTest::newRow("first half") << 50;
    QTest::newRow("all but the last byte") << 99;
    QTest::newRow("whole") << 100;
}

void TestManagerPreruseni::unfinishedPhotoGoesWithoutIt()
{
    QFETCH(int, keep);
    Recorder r;
    QVERIFY(r.record(1, 42));
    const uint id = r.recorder->getZapisaneId();
    QTRY_COMPARE_WITH_TIMEOUT(r.server.events().size(), 1, 5000);
    const QByteArray whole = r.server.events().first().photo;
    // Large enough that the half and the one-byte-short photo are neither empty nor equal to the
    // whole.
    QVERIFY(whole.size() > 100);
    // The server keeps the event before the terminal has its answer; an
    // event is sent again only once its first sending has ended.
    QTRY_VERIFY(!r.client->eventInFlight(id));

    // The photo as a power cut before its flush can leave it; the event is
    // sent again, as the pending events are.
    const QByteArray left = keep == 99 ? whole.chopped(1) : whole.left(whole.size() * keep / 100);
    QVERIFY(r.dir.writeFile(eventPhotoPath(id), left));
    // The client is called directly with the stored id and time, because a new recording would get
    // a new id and a new photo.
    r.client->zapisPrerusenie(1, 1, 42, eventPhotoPath(id), id, r.storedTime(id));
    QTRY_COMPARE_WITH_TIMEOUT(r.server.requests("add", "prerus").size(), 2, 5000);
    const AttendanceServerDouble::Request again = r.server.requests("add", "prerus").last();
    QCOMPARE(again.params.value("pid").toUInt(), id);
    // This start value tells a request without a "pic" part from one whose part is empty. The cut
    // photos must give an empty part, not a missing one.
    QByteArray sent("(no part)");
    for (const AttendanceServerDouble::Part& part : again.parts)
        if (part.name == "pic")
            sent = part.data;
    QCOMPARE(sent, keep == 100 ? whole : QByteArray());
}

void TestManagerPreruseni::refusesWhileOutOfOrder()
{
    Recorder r;
    // Refusal happens before anything is stored: no id, no row and no line in interrupts.log.
    // Lifting it lets the same call succeed.
    r.recorder->setRefusing(true);
    QVERIFY(!r.record(1, 42));
    QCOMPARE(r.recorder->getZapisaneId(), 0u);
    QCOMPARE(r.sql("SELECT COUNT(*) FROM prerusenia").toInt(), 0);
    QVERIFY(!QFile::exists(r.dir.filePath("interrupts.log")) || r.dir.readFile("interrupts.log").isEmpty());
    r.recorder->setRefusing(false);
    QVERIFY(r.record(1, 42));
    QCOMPARE(r.sql("SELECT COUNT(*) FROM prerusenia").toInt(), 1);
}

// The punch's recording: the person handed over is stored and announced as
// given, and the current person is neither read nor changed.
void TestManagerPreruseni::recordsThePersonHanded()
{
    Recorder r;
    QVERIFY(r.recorder->overPIN(42) != 0);  // Jana is the current person
    // The spy starts after overPIN(), whose own change of the current person is therefore not
    // counted.
    QSignalSpy currentChanged(r.person.get(), &Clovek::dataChanged);
    // A copy of the stored row, read without making that person the current one.
    ClovekData held = r.recorder->storedPerson(r.jana.uid);
    QCOMPARE(held.dochid, 42u);
    QCOMPARE(held.saldo1, 90.0);
    // Someone else's card, as the list last showed it.
    held.uid = r.jana.uid + 100;
    held.dochid = 43;
    held.karta = "AA00000001";

    // The uid belongs to nobody in the store, so a recording that looked the person up would find
    // no one. Row and upload have to take uid, card and number 43 from what was handed over,
    // unlike zapisPrerusenie(), which sends the stored number.
    QVERIFY(r.recorder->record(held, 1, QString::fromUtf8("Práca"), "P", 2));
    const uint id = r.recorder->getZapisaneId();
    QVERIFY(id > 0);
    // sql() returns a single value, so the three columns are joined into one string; with uid 101
    // it would read "101 2 AA00000001".
    QCOMPARE(r.sql(QString("SELECT uid || ' ' || smer || ' ' || karta FROM prerusenia WHERE id = %1").arg(id))
                     .toString(),
             QString("%1 2 AA00000001").arg(held.uid));
    QTRY_COMPARE_WITH_TIMEOUT(r.server.events().size(), 1, 5000);
    QCOMPARE(r.server.events().first().cid, QString("00000043"));
    QCOMPARE(r.server.events().first().typ, QString("0"));
    QCOMPARE(currentChanged.count(), 0);
    QCOMPARE(r.person->get_dochid(), 42u);

    // Uid 0 and an unknown uid both give a record whose uid is 0, which is how a caller tells that
    // nobody was found.
    QCOMPARE(r.recorder->storedPerson(0).uid, 0u);
    QCOMPARE(r.recorder->storedPerson(r.jana.uid + 100).uid, 0u);
}

void TestManagerPreruseni::identification()
{
    Recorder r;
    // The lookups return the uid, or 0 for no match, and also set the current person. An unknown
    // card clears it, so the person before is not left standing as identified.
    QCOMPARE(uint(r.recorder->overKartu("DF0D864870")), r.jana.uid);
    QCOMPARE(r.person->get_meno(), QString("Jana"));
    QCOMPARE(r.recorder->overKartu("NOBODY"), 0);
    QCOMPARE(r.person->get_uid(), 0u);
    QCOMPARE(uint(r.recorder->overPIN(42)), r.jana.uid);
    QCOMPARE(r.recorder->overPIN(0), 0);
    QCOMPARE(r.recorder->checkFingerUser(5), 0);
}

// The rows sit on both sides of two limits: an event can be deleted up to and including 60 seconds
// of age, and its date is shown from 86400 seconds, one full day, onwards.
void TestManagerPreruseni::lastEventWindowAndTexts_data()
{
    QTest::addColumn<uint>("age");
    QTest::addColumn<uint>("smer");
    QTest::addColumn<bool>("deletable");
    QTest::addColumn<bool>("withDate");
    QTest::addColumn<QString>("text");
    QTest::newRow("just now") << 0u << 1u << true << false << QString::fromUtf8("Práca - entry");
    QTest::newRow("60 s ago") << 60u << 2u << true << false << QString::fromUtf8("Práca - leave");
    QTest::newRow("61 s ago") << 61u << 2u << false << false << QString::fromUtf8("Práca - leave");
    QTest::newRow("86399 s ago") << 86399u << 1u << false << false << QString::fromUtf8("Práca - entry");
    QTest::newRow("86400 s ago") << 86400u << 1u << false << true << QString::fromUtf8("Práca - entry");
}

void TestManagerPreruseni::lastEventWindowAndTexts()
{
    QFETCH(uint, age);
    QFETCH(uint, smer);
    QFETCH(bool, deletable);
    QFETCH(bool, withDate);
    QFETCH(QString, text);

    // The window is measured against the wall clock: a case whose second
    // changed while it ran is run again, so that the boundary rows stay exact.
    for (int attempt = 0; attempt < 5; ++attempt) {
        Recorder r;
        const qint64 started = QDateTime::currentSecsSinceEpoch();
        const uint time = uint(started) - age;
        // Stored through the data class, which takes the time as an argument, so the event can be
        // given the age the row asks for.
        QVERIFY(r.data->zapisPrerusenie(1, smer, r.jana.karta, r.jana.uid, 42, time) > 0);
        QCOMPARE(r.recorder->getLastPrerusText(), QString());  // nothing loaded yet
        QVERIFY(!r.recorder->checkLastPrerus());

        r.recorder->poslednePrerusenie(r.jana.uid);
        const bool gotDeletable = r.recorder->checkLastPrerus();
        const QString gotText = r.recorder->getLastPrerusText();
        const QString gotTime = r.recorder->getLastPrerusCas();
        // Checked after all three answers are in. At an age of 60 seconds one tick of the clock
        // makes it 61 and turns deletable into not deletable, so such a round is dropped and
        // repeated with a fresh Recorder.
        if (QDateTime::currentSecsSinceEpoch() != started)
            continue;
        QCOMPARE(gotDeletable, deletable);
        QCOMPARE(gotText, text);
        const QDateTime when = QDateTime::fromSecsSinceEpoch(time);
        // The date goes on a second line below the time.
        QCOMPARE(gotTime, withDate ? when.toString("h:mm:ss\nd.M.yy") : when.toString("h:mm:ss"));
        return;
    }
    QFAIL("the clock moved to the next second in every attempt");
}

void TestManagerPreruseni::deleteLastEvent()
{
    Recorder r;
    r.recorder->vymazPoslednePrerusenie();  // nothing loaded: nothing happens

    QVERIFY(r.record(1, 42));
    const uint first = r.recorder->getZapisaneId();
    QVERIFY(r.record(2, 42));
    const uint second = r.recorder->getZapisaneId();
    QTRY_COMPARE_WITH_TIMEOUT(r.server.events().size(), 2, 5000);

    // Not yet confirmed by the server: deleted locally only, with its photo.
    r.server.clearRequests();
    r.recorder->poslednePrerusenie(r.jana.uid);
    // The newest event is the one loaded, here the second of the two.
    QCOMPARE(r.recorder->getLastPrerusId(), second);
    r.recorder->vymazPoslednePrerusenie();
    QVERIFY(!QFile::exists(r.dir.filePath(eventPhotoPath(second))));
    // Deleting forgets both the loaded event and the id of the last recording, so a repeated
    // delete has nothing to act on until an event is loaded again.
    QCOMPARE(r.recorder->getLastPrerusId(), 0u);
    QCOMPARE(r.recorder->getZapisaneId(), 0u);

    // Confirmed: the server is asked to delete it too.
    QVERIFY(r.data->setPrerusSyn(first, 1));
    r.recorder->poslednePrerusenie(r.jana.uid);
    QCOMPARE(r.recorder->getLastPrerusId(), first);
    r.recorder->vymazPoslednePrerusenie();
    // The requests were cleared before the first deletion, so the count covers both: one request
    // for two deleted events.
    QTRY_COMPARE_WITH_TIMEOUT(r.server.requests("del", "prerus").size(), 1, 5000);
    QVERIFY(!QFile::exists(r.dir.filePath(eventPhotoPath(first))));
    r.recorder->poslednePrerusenie(r.jana.uid);
    QCOMPARE(r.recorder->getLastPrerusId(), 0u);
}

QTEST_MAIN(TestManagerPreruseni)
// A photo folder made by hand under a umask open to all, holding photos a
// killed run left unfinished: the start removes those and narrows the folders
// to their owner; whole photos stay.
void TestManagerPreruseni::leftoversGoFoldersOwnerOnly()
{
    TestWorkDir dir;
    // Under this mask new folders get mode 0755, readable by everyone, so the narrowing to the
    // owner can be seen. The mask belongs to the whole process, so the earlier one is kept and put
    // back.
    const mode_t previous = ::umask(022);
    QVERIFY(QDir(dir.path()).mkpath(PIC_EVENT_DIR));
    QVERIFY(dir.writeFile(PIC_EVENT_DIR + "/5.part.jpg", QByteArray()));
    // Cut off after three bytes, where the file before it is empty: two states an unfinished photo
    // can be found in.
    QVERIFY(dir.writeFile(PIC_EVENT_DIR + "/6.part.jpg", QByteArray("\xFF\xD8\xFF", 3)));
    QVERIFY(dir.writeFile(PIC_EVENT_DIR + "/7.jpg", QByteArray("\xFF\xD8\xFF\xD9", 4)));
    QVERIFY(ManagerPreruseni::preparePictureDirectory());
    ::umask(previous);
    QCOMPARE(QDir(dir.filePath(PIC_EVENT_DIR)).entryList(QDir::Files), QStringList{"7.jpg"});
    // The nine owner, group and other bits. Qt also reports separate bits for the current user,
    // which would upset the comparison if left in.
    const QFile::Permissions all = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
            | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    for (const QString& folder : {PIC_DIR, PIC_EVENT_DIR})
        QCOMPARE(QFile::permissions(dir.filePath(folder)) & all, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

#include "tst_managerpreruseni.moc"
