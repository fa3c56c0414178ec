// The attendance punch without a screen: every road of identification, the
// refusals, the kinds offered, recording into a real data.db, deleting the
// event again and the countdown back to idle, against real data.db and tev.db
// files in a temporary terminal folder.
#include "AttendanceTransaction.h"
#include "CiselnikyDBManager.h"
#include "Clovek.h"
#include "DataDBManager.h"
#include "DataTestEnv.h"
#include "Globals.h"
#include "LudiaModel.h"
#include "ManagerLudi.h"
#include "ManagerPreruseni.h"
#include "Prerusenie.h"
#include "PrerusenieModel.h"
#include "Verbosity.h"

#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

#include <atomic>
#include <memory>

using Transaction = AttendanceTransaction;

namespace {
const QString kJanaCard = QStringLiteral("DF0D864870");
const QString kPeterCard = QStringLiteral("AA00000001");  // Peter has no attendance number
const QString kLateCard = QStringLiteral("BB00000002");   // Eva came after the list was read

// Counts the reads of a person from data.db by the lines the people store
// writes for each at verbosity 1; every other line is dropped.
struct PersonReads
{
    PersonReads()
    {
        count = 0;
        Verbosity::apply(1);
        previous = qInstallMessageHandler(&PersonReads::note);
    }
    ~PersonReads()
    {
        qInstallMessageHandler(previous);
        Verbosity::apply(0);
    }
    // The reads counted since the last take.
    int take() { return count.exchange(0); }

    static void note(QtMsgType, const QMessageLogContext&, const QString& text)
    {
        if (text.contains(QLatin1String("DataDBManager::nacitajCloveka(")))
            ++count;
    }
    static std::atomic<int> count;
    QtMessageHandler previous = nullptr;
};
std::atomic<int> PersonReads::count{0};

// A terminal's stores, its people and kinds, and one transaction on them.
struct Punch : DataTestEnv
{
    explicit Punch(bool withKinds = true, Transaction::Rules rules = Transaction::Rules(), bool listIn = true)
    {
        settings->setValue("global/disInterupts", QStringList{"3"});
        codeLists.reset(new CiselnikyDBManager(CISDB_FILE, true));
        if (withKinds) {
            codeLists->syncPrerus(Prerusenie(1, QString::fromUtf8("Práca"), "P", 0, 5));
            codeLists->syncPrerus(Prerusenie(2, QString::fromUtf8("Lekár"), "L", 0, 6));
            codeLists->syncPrerus(Prerusenie(3, QString::fromUtf8("Služobne"), "S", 0, 7));
        }
        codeLists->nacitajPrerusenia(&kinds);

        addPerson(42, kJanaCard, "Jana", "Nova");
        addPerson(0, kPeterCard, "Peter", "Maly");
        if (listIn) {
            QVector<ClovekData> list;
            int width = 4;
            db->nacitajZoznamLudi(list, width);
            people.setPeople(list, width);
        }
        // In the data database, not yet in the list the screen shows.
        addPerson(77, kLateCard, "Eva", "Neskora");
        store.reset(new ManagerLudi(&people, db.get()));

        recorder.reset(new ManagerPreruseni(ManagerPreruseni::Camera(), &current, db.get(), settings.get(),
                                            codeLists.get()));
        Transaction::Parts parts;
        parts.people = &people;
        parts.recorder = recorder.get();
        parts.current = &current;
        parts.kinds = &kinds;
        parts.codeLists = codeLists.get();
        parts.peopleStore = store.get();
        punch.reset(new Transaction(parts, rules));
        // As the controller wires it: every stored event moves its kind forward.
        QObject::connect(db.get(), &DataDBManager::sigPrerusenieZapisane, punch.get(), &Transaction::kindStored);
        QObject::connect(punch.get(), &Transaction::sound, [this](const QString& key) { sounds << key; });
    }
    ~Punch() override
    {
        punch.reset();
        store.reset();
        recorder.reset();
        codeLists.reset();
    }

    void addPerson(uint dochid, const QString& card, const QString& first, const QString& last)
    {
        ClovekData c;
        c.dochid = dochid;
        c.karta = card;
        c.meno = first;
        c.priez = last;
        c.saldo1 = 90;
        db->pridajCloveka(c);
    }

    int rowOf(const QString& first) const
    {
        for (int i = 0; i < people.peopleCount(); ++i)
            if (people.getMeno(i) == first)
                return i;
        return -1;
    }

    // One statement on a connection of its own; the first value of the first row.
    QVariant sql(const QString& file, const QString& statement)
    {
        QVariant result;
        {
            QSqlDatabase peek = QSqlDatabase::addDatabase("QSQLITE", "peek");
            peek.setDatabaseName(dir.filePath(file));
            peek.open();
            QSqlQuery q(peek);
            q.exec(statement);
            if (q.next())
                result = q.value(0);
        }
        QSqlDatabase::removeDatabase("peek");
        return result;
    }
    int storedEvents() { return sql("data.db", "SELECT COUNT(*) FROM prerusenia").toInt(); }
    int order(int pid) { return sql("tev.db", QString("SELECT poradie FROM prerusenia WHERE pid = %1").arg(pid)).toInt(); }

    // The road given by its name, as the screen hands it over.
    void identify(const QString& road, const QString& input)
    {
        if (road == "card") {
            punch->identifyByCard(input);
        } else if (road == "list") {
            const int row = rowOf(input);
            punch->identifyByRow(uint(people.getUid(row)), uint(people.getDochId(row)), row);
        } else if (road == "pin") {
            punch->identifyByPin(input);
        } else if (road == "number") {
            punch->identifyByNumber(input.toLongLong());
        } else if (road == "face") {
            punch->faceRecognized(input.toInt());
        } else if (road == "qr") {
            const QStringList parts = input.split('|');
            punch->qrCodeRead(parts.value(0).toInt(), parts.value(1), parts.value(2));
        }
    }

    std::unique_ptr<CiselnikyDBManager> codeLists;
    PrerusenieModel kinds;
    LudiaModel people;
    std::unique_ptr<ManagerLudi> store;
    Clovek current;
    std::unique_ptr<ManagerPreruseni> recorder;
    std::unique_ptr<Transaction> punch;
    QStringList sounds;
};
} // namespace

class TestAttendanceTransaction : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { Verbosity::apply(0); }
    void road_data();
    void road();
    void personLookedUpOnce_data();
    void personLookedUpOnce();
    void kindsOffered();
    void deleteRecorded();
    void cardWaitsForTheFirstList();
    void faceBeforeDirection();
    void countdown_data();
    void countdown();
    void confirmGoesIdleAtOnce();
    void refusalSaysWhy_data();
    void refusalSaysWhy();
};

void TestAttendanceTransaction::road_data()
{
    QTest::addColumn<QString>("road");
    QTest::addColumn<QString>("input");
    QTest::addColumn<bool>("withKinds");
    QTest::addColumn<bool>("admitted");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("sounds");

    const QStringList recorded{"keyclick", "p_P-0-1"};
    QTest::newRow("card") << "card" << kJanaCard << true << true << "" << recorded;
    QTest::newRow("list") << "list" << "Jana" << true << true << "" << recorded;
    QTest::newRow("PIN") << "pin" << "42" << true << true << "" << recorded;
    QTest::newRow("attendance number") << "number" << "42" << true << true << "" << recorded;
    QTest::newRow("face") << "face" << "42" << true << true << "" << recorded;
    QTest::newRow("QR") << "qr" << "42|Jana|Nova" << true << true << "" << recorded;

    QTest::newRow("card without access")
            << "card" << kPeterCard << true << false << "No access: this card may not record attendance here."
            << QStringList{"nacc"};
    QTest::newRow("list without access")
            << "list" << "Peter" << true << false << "No access: you may not record attendance here."
            << QStringList{"nacc"};
    QTest::newRow("card of a person not in the list")
            << "card" << kLateCard << true << false << "No access: this card may not record attendance here."
            << QStringList{"nacc"};
    QTest::newRow("PIN with leading zeros") << "pin" << "0042" << true << true << "" << recorded;
    QTest::newRow("nobody's PIN") << "pin" << "43" << true << false << "Wrong PIN" << QStringList{"npin"};
    QTest::newRow("empty PIN") << "pin" << "" << true << false << "Wrong PIN" << QStringList{"npin"};
    QTest::newRow("face without attendance number")
            << "face" << "0" << true << false << "Face not recognised" << QStringList{"nface"};
    QTest::newRow("QR code without attendance number")
            << "qr" << "0|Peter|Maly" << true << false << "QR code not recognised" << QStringList{"nqr"};
    QTest::newRow("unknown card") << "card" << "0123456789" << true << false << "Unknown card" << QStringList{"nrk"};
    QTest::newRow("wrong PIN") << "pin" << "7" << true << false << "Wrong PIN" << QStringList{"npin"};
    QTest::newRow("PIN 0") << "pin" << "0" << true << false << "Wrong PIN" << QStringList{"npin"};
    QTest::newRow("PIN too long") << "pin" << "99999999999999999999" << true << false << "Wrong PIN"
                                  << QStringList{"npin"};
    QTest::newRow("unknown face") << "face" << "99" << true << false << "Face not recognised" << QStringList{"nface"};
    QTest::newRow("QR with other names")
            << "qr" << "42|Jana|Stara" << true << false << "QR code not recognised" << QStringList{"nqr"};
    QTest::newRow("no kinds") << "card" << kJanaCard << false << true
                              << "No event kinds yet: the terminal has not reached its server."
                              << QStringList{"keyclick", "dlge"};
}

// One road from identification to a stored event, or to its refusal.
void TestAttendanceTransaction::road()
{
    QFETCH(QString, road);
    QFETCH(QString, input);
    QFETCH(bool, withKinds);
    QFETCH(bool, admitted);
    QFETCH(QString, message);
    QFETCH(QStringList, sounds);

    Punch p(withKinds);
    QSignalSpy stateChanges(p.punch.get(), &Transaction::stateChanged);
    p.identify(road, input);
    QCOMPARE(p.punch->message(), message);
    // Only an empty panel of kinds says what to do instead; a refusal at idle has its panel.
    QCOMPARE(p.punch->advice(), withKinds ? QString()
                                          : QString("Try again in a minute. If there are still none, ask the administrator."));
    QVERIFY(p.punch->countingDown());
    if (!admitted) {
        QCOMPARE(p.punch->state(), Transaction::Refused);
        QCOMPARE(p.punch->panel(), QString());
        QCOMPARE(p.punch->person().value("uid").toUInt(), 0u);
        QCOMPARE(p.sounds, sounds);
        // A camera seeing the same again is refused once.
        p.identify(road, input);
        if (road == "face" || road == "qr")
            QCOMPARE(p.sounds, sounds);
        QCOMPARE(p.storedEvents(), 0);
        return;
    }
    QCOMPARE(p.punch->state(), Transaction::Identified);
    QCOMPARE(p.punch->panel(), QString("inters"));
    QCOMPARE(p.punch->person().value("dochid").toUInt(), 42u);
    QCOMPARE(p.punch->person().value("karta").toString(), kJanaCard);
    QCOMPARE(p.punch->title(), p.punch->person().value("celeMeno").toString());
    if (!withKinds) {
        QCOMPARE(p.sounds, sounds);
        return;
    }
    const int orderBefore = p.order(1);
    p.punch->chooseKind(0);
    QCOMPARE(p.punch->panel(), QString("type"));
    QCOMPARE(p.punch->title(), p.punch->person().value("celeMeno").toString() + QString::fromUtf8(" - Práca"));
    p.punch->chooseDirection(1);
    QCOMPARE(p.punch->state(), Transaction::Recorded);
    QCOMPARE(p.punch->panel(), QString("check"));
    QVERIFY(p.punch->recordOk());
    QVERIFY(p.punch->recordedId() != 0);
    QCOMPARE(p.punch->directions().value("entry").toString(), QString("active"));
    QCOMPARE(p.sounds, sounds);
    // Stored by uid, with the direction, the kind and the card.
    const uint uid = p.punch->person().value("uid").toUInt();
    QCOMPARE(p.sql("data.db", QString("SELECT uid || ' ' || smer || ' ' || pid || ' ' || karta FROM prerusenia "
                                      "WHERE id = %1").arg(p.punch->recordedId())).toString(),
             QString("%1 1 1 %2").arg(uid).arg(kJanaCard));
    QVERIFY(p.punch->confirmation().startsWith(p.punch->person().value("celeMeno").toString()
                                               + QString::fromUtf8("\nPRÁCA - ENTRY\n")));
    QCOMPARE(p.punch->note(), QString("Saved on the terminal; it will be sent when the server is reachable."));
    QCOMPARE(p.punch->balance(), p.current.get_saldoStr(1));
    // The kind used drifts to the front.
    QCOMPARE(p.order(1), orderBefore - 1);
    QVERIFY(stateChanges.count() >= 3);
}

void TestAttendanceTransaction::personLookedUpOnce_data()
{
    QTest::addColumn<QString>("road");
    QTest::addColumn<QString>("input");
    QTest::newRow("card") << "card" << kJanaCard;
    QTest::newRow("list") << "list" << "Jana";
    QTest::newRow("PIN") << "pin" << "42";
    QTest::newRow("face") << "face" << "42";
    QTest::newRow("QR") << "qr" << "42|Jana|Nova";
}

// A punch reads its person from data.db once, on identification, and
// records that person: the recording reads nobody, and neither does it take
// whoever another screen made the current person meanwhile.
void TestAttendanceTransaction::personLookedUpOnce()
{
    QFETCH(QString, road);
    QFETCH(QString, input);
    Punch p;
    QList<QVariantList> announced;
    QObject::connect(p.recorder.get(), &ManagerPreruseni::eventRecorded,
                     [&announced](uint pid, uint smer, uint dochId) { announced << QVariantList{pid, smer, dochId}; });
    QSignalSpy currentChanged(&p.current, &Clovek::dataChanged);
    PersonReads reads;

    p.identify(road, input);
    QCOMPARE(p.punch->state(), Transaction::Identified);
    QCOMPARE(reads.take(), 1);
    // The person held is the current person, balances included (the list carries none).
    QCOMPARE(p.current.get_dochid(), 42u);
    QCOMPARE(p.current.get_saldoStr(1), QString("1:30"));
    QCOMPARE(currentChanged.count(), 1);
    p.punch->chooseKind(0);

    // A card check of another screen makes Eva the current person.
    QVERIFY(p.recorder->overKartu(kLateCard) != 0);
    QCOMPARE(p.current.get_dochid(), 77u);
    reads.take();

    p.punch->chooseDirection(1);
    QVERIFY(p.punch->recordOk());
    QCOMPARE(reads.take(), 0);
    const uint uid = p.punch->person().value("uid").toUInt();
    QCOMPARE(p.sql("data.db", QString("SELECT uid || ' ' || karta FROM prerusenia WHERE id = %1")
                                      .arg(p.punch->recordedId())).toString(),
             QString("%1 %2").arg(uid).arg(kJanaCard));
    QCOMPARE(announced, (QList<QVariantList>{{1u, 1u, 42u}}));
    QCOMPARE(p.punch->balance(), QString("1:30"));
    // Recorded, the person held is the current person again.
    QCOMPARE(p.current.get_uid(), uid);
    QCOMPARE(p.current.get_dochid(), 42u);
    QCOMPARE(currentChanged.count(), 3);
}

// The kinds offered are the stored ones less those the terminal hides; with
// none stored, the person is told why.
void TestAttendanceTransaction::kindsOffered()
{
    Punch p;
    auto* kinds = qobject_cast<PrerusenieModel*>(p.punch->kinds());
    QVERIFY(kinds);
    QCOMPARE(kinds->rowCount(), 2);
    QCOMPARE(kinds->getPid(0), 1);
    QCOMPARE(kinds->getPid(1), 2);

    Transaction::Rules offline;
    offline.networking = false;
    Punch none(false, offline);
    none.punch->identifyByCard(kJanaCard);
    QCOMPARE(none.punch->message(),
             QString("No event kinds on this terminal, and it talks to no server (networking is off)."));
    // With nothing to wait for, the advice is the administrator.
    QCOMPARE(none.punch->advice(), QString("Ask the administrator to set up the event kinds."));
    // Kinds arrive: the message goes, the person can choose.
    none.codeLists->syncPrerus(Prerusenie(1, QString::fromUtf8("Práca"), "P"));
    none.punch->kindsRefreshing(true);
    none.codeLists->nacitajPrerusenia(&none.kinds);
    none.punch->kindsRefreshing(false);
    QCOMPARE(none.punch->message(), QString());
    QCOMPARE(none.punch->advice(), QString());
    QCOMPARE(none.punch->state(), Transaction::Identified);
    none.punch->chooseKind(0);
    none.punch->chooseDirection(2);
    QVERIFY(none.punch->recordOk());
    QCOMPARE(none.sounds.last(), QString("p_P-0-0"));
    // Offline by choice: nothing waits for a server.
    QCOMPARE(none.punch->note(), QString());
}

// Delete on the confirmation removes only the event it recorded, once.
void TestAttendanceTransaction::deleteRecorded()
{
    Punch p;
    p.punch->setServerReachable(true);
    p.punch->identifyByCard(kJanaCard);
    p.punch->chooseKind(1);
    p.punch->chooseDirection(2);
    QCOMPARE(p.punch->note(), QString());
    QCOMPARE(p.storedEvents(), 1);
    const QString name = p.punch->person().value("celeMeno").toString();
    QCOMPARE(p.punch->title(), name + QString::fromUtf8(" - Lekár"));

    QVERIFY(p.punch->confirmation().contains(QString::fromUtf8("LEKÁR - LEAVE")));
    p.punch->deleteRecorded();
    QCOMPARE(p.storedEvents(), 0);
    QCOMPARE(p.sounds.last(), QString("vymaz"));
    // The confirmation's own text says so, and no longer names the kind and direction.
    QVERIFY(p.punch->deleted());
    QCOMPARE(p.punch->confirmation(), name + QString("\nTHE EVENT WAS DELETED."));
    QCOMPARE(p.punch->note(), QString());
    QCOMPARE(p.punch->title(), name);
    QCOMPARE(p.punch->recordedId(), 0u);

    // Twice: nothing more goes.
    p.recorder->zapisPrerusenie(1, "x", "P", 1, kJanaCard, p.punch->person().value("uid").toUInt(), 42);
    p.punch->deleteRecorded();
    QCOMPARE(p.storedEvents(), 1);
    QCOMPARE(p.sounds.last(), QString("dlge"));
}

// A badge read before the first people list is in waits for it.
void TestAttendanceTransaction::cardWaitsForTheFirstList()
{
    Punch p(true, Transaction::Rules(), false);
    QObject::connect(&p.people, &LudiaModel::peopleUpdated, p.punch.get(), &Transaction::takeWaitingCard);
    p.store->obnovModelNaPozadi();
    QVERIFY(p.store->firstListPending());
    p.punch->identifyByCard(kJanaCard);
    QCOMPARE(p.punch->state(), Transaction::Idle);
    QCOMPARE(p.punch->message(), QString());
    QVERIFY(p.sounds.isEmpty());
    QTRY_COMPARE(p.punch->state(), Transaction::Identified);
    QCOMPARE(p.punch->person().value("dochid").toUInt(), 42u);
    QCOMPARE(p.sounds, QStringList{"keyclick"});
}

// With face detection and a camera, the directions wait for the person's face.
void TestAttendanceTransaction::faceBeforeDirection()
{
    Transaction::Rules rules;
    rules.detectFace = true;
    Punch p(true, rules);
    p.punch->setCameraPresent(true);
    p.punch->identifyByCard(kJanaCard);
    p.punch->chooseKind(0);
    QCOMPARE(p.punch->directions().value("entry").toString(), QString("disabled"));
    QCOMPARE(p.punch->directions().value("leave").toString(), QString("disabled"));
    p.punch->faceRecognized(7);  // someone else's face
    QCOMPARE(p.punch->directions().value("entry").toString(), QString("disabled"));
    p.punch->faceRecognized(42);
    QCOMPARE(p.punch->directions().value("entry").toString(), QString());
    QCOMPARE(p.punch->directions().value("leave").toString(), QString());
    QCOMPARE(p.sounds, (QStringList{"keyclick", "keyclick"}));
}

void TestAttendanceTransaction::countdown_data()
{
    QTest::addColumn<QString>("stage");
    QTest::newRow("identified") << "identified";
    QTest::newRow("kind chosen") << "kind";
    QTest::newRow("recorded") << "recorded";
    QTest::newRow("refused") << "refused";
}

// Every stage of the punch ends in idle when the countdown runs out.
void TestAttendanceTransaction::countdown()
{
    QFETCH(QString, stage);
    Transaction::Rules rules;
    rules.resetSeconds = 1;
    Punch p(true, rules);
    QCOMPARE(p.punch->resetSeconds(), 1);
    p.punch->identifyByCard(stage == "refused" ? kPeterCard : kJanaCard);
    if (stage == "kind" || stage == "recorded")
        p.punch->chooseKind(0);
    if (stage == "recorded")
        p.punch->chooseDirection(1);
    QVERIFY(p.punch->state() != Transaction::Idle);
    QVERIFY(p.punch->countingDown());
    QTRY_COMPARE_WITH_TIMEOUT(p.punch->state(), Transaction::Idle, 5000);
    QVERIFY(!p.punch->countingDown());
    QCOMPARE(p.punch->message(), QString());
    QCOMPARE(p.punch->kindIndex(), -1);
    QCOMPARE(p.punch->person().value("uid").toUInt(), 0u);
    QCOMPARE(p.storedEvents(), stage == "recorded" ? 1 : 0);

    // No setting or a bad one: eight seconds.
    Transaction::Rules zero;
    zero.resetSeconds = 0;
    Punch q(true, zero);
    QCOMPARE(q.punch->resetSeconds(), 8);
}

void TestAttendanceTransaction::confirmGoesIdleAtOnce()
{
    Punch p;
    p.punch->identifyByPin("42");
    p.punch->chooseKind(0);
    p.punch->chooseDirection(1);
    p.punch->confirm();
    QCOMPARE(p.punch->state(), Transaction::Idle);
    QVERIFY(!p.punch->countingDown());
    QCOMPARE(p.sounds.last(), QString("click"));
    QCOMPARE(p.storedEvents(), 1);
}

void TestAttendanceTransaction::refusalSaysWhy_data()
{
    QTest::addColumn<QString>("cause"); // why the recorder refuses
    QTest::addColumn<QString>("note");  // what the confirmation says under it
    QTest::newRow("out of order") << "data.db: removed while the terminal ran"
                                  << "data.db: removed while the terminal ran";
    QTest::newRow("no cause known") << "" << "The terminal could not store the event.";
}

// An event refused is never confirmed, and its confirmation says why.
void TestAttendanceTransaction::refusalSaysWhy()
{
    QFETCH(QString, cause);
    QFETCH(QString, note);
    Punch p;
    p.recorder->setRefusing(true, cause);
    p.identify("card", kJanaCard);
    p.punch->chooseKind(0);
    p.punch->chooseDirection(1);
    QVERIFY(!p.punch->recordOk());
    QVERIFY(p.punch->confirmation().endsWith(QStringLiteral("NOT RECORDED!")));
    QCOMPARE(p.punch->note(), note);
    QCOMPARE(p.storedEvents(), 0);
}

QTEST_MAIN(TestAttendanceTransaction)
#include "tst_attendancetransaction.moc"
