// An event the attendance server refuses holds back none of the events
// waiting behind it, and is itself kept and tried again: the terminal runs
// with its real components against the server double, which refuses one
// person's events, in the middle of the upload queue, and later takes them.
#include "AttendanceServerDouble.h"
#include "AttendanceTerminal.h"
#include "CardReaderWindow.h"
#include "CiselnikyDBManager.h"
#include "ClovekData.h"
#include "DataDBManager.h"
#include "Globals.h"
#include "Prerusenie.h"

#include <QDateTime>
#include <QSet>
#include <QSqlQuery>
#include <QtTest>

class TestRefusedEvent : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { CardReaderWindow::registerQmlType(); }
    void refusedEventHoldsNoneBehindItAndIsTriedAgain();
};

namespace {
// The waiting events' people, in the order of the upload queue; the server
// refuses those of REFUSED.
const QList<uint> QUEUE{41, 43, 42, 43, 41};
const uint REFUSED = 42;

// The ids of the events still marked unsent.
QSet<uint> unsentEvents(AttendanceTerminal& t)
{
    QSet<uint> ids;
    QSqlQuery q(t.eventDatabase());
    if (q.exec("SELECT id FROM prerusenia WHERE syn = 0"))
        while (q.next())
            ids.insert(q.value(0).toUInt());
    return ids;
}

int uploadsOf(const AttendanceServerDouble& server, uint id)
{
    int n = 0;
    for (const AttendanceServerDouble::Request& r : server.requests("add", "prerus"))
        n += r.params.value("pid").toUInt() == id ? 1 : 0;
    return n;
}
} // namespace

void TestRefusedEvent::refusedEventHoldsNoneBehindItAndIsTriedAgain()
{
    AttendanceServerDouble server;
    QVERIFY(server.listen());
    server.setKinds({{1, QString::fromUtf8("Práca"), QStringLiteral("P")}});
    // A pause between two uploads that leaves the refusal time to stop the
    // upload run before the next event goes (as it does on a site), and
    // the shortest poll interval, which brings the link back after it.
    AttendanceTerminal t("[global]\nstayOnTop=false\nnetworking=true\nauthMode=5\n"
                         "[camera]\nbackend=scripted\nscript=changing\n[time]\nuseNTPH=false\n"
                         "[serverNQD]\nip=127.0.0.1\nport=" + QByteArray::number(server.port()) + "\nsynInterval=31\n"
                         "[timeout]\nintersSyncDelay=1000\n");
    {
        DataDBManager data(DATA_DB_FILE, true);
        for (uint dochid : {41u, 42u, 43u}) {
            AttendanceServerDouble::Person p;
            p.idDoch = dochid;
            p.card = QStringLiteral("C%1").arg(dochid);
            p.meno = QStringLiteral("Meno%1").arg(dochid);
            server.putPerson(p);
            ClovekData c;
            c.dochid = dochid;
            c.karta = p.card;
            c.meno = p.meno;
            c.acc = true;
            c.syn = 1;
            QVERIFY(data.pridajCloveka(c));
        }
        CiselnikyDBManager codeLists(CISDB_FILE, true);
        codeLists.syncPrerus(Prerusenie(1, QString::fromUtf8("Práca"), "P"));
    }
    server.refuseEventsOf(REFUSED);

    // The queue: recorded while the server was away.
    QList<uint> ids;
    uint refusedId = 0;
    {
        QSqlDatabase db = t.eventDatabase();
        QSqlQuery q(db);
        QVERIFY(q.prepare("INSERT INTO prerusenia (time, pid, smer, karta, uid, syn) VALUES(?, 1, 1, ?, ?, 0)"));
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        for (int i = 0; i < QUEUE.size(); ++i) {
            q.addBindValue(now - 100 + i);
            q.addBindValue(QStringLiteral("C%1").arg(QUEUE.at(i)));
            q.addBindValue(t.uidOf(QUEUE.at(i)));
            QVERIFY(q.exec());
            ids << q.lastInsertId().toUInt();
            if (QUEUE.at(i) == REFUSED)
                refusedId = ids.last();
        }
    }
    QCOMPARE(unsentEvents(t).size(), QUEUE.size());

    t.start();
    QVERIFY(t.waitForScreen());

    // Every event behind the refused one arrives, each once; the refused one
    // is tried again and stays marked unsent. The link comes back at the
    // next poll, within 31 s of the refusal (a failed wait here takes three
    // times its limit).
    const int accepted = QUEUE.size() - 1;
    const int linkBack = 75000;
    QTRY_COMPARE_WITH_TIMEOUT(server.events().size(), accepted, linkBack);
    QTRY_VERIFY_WITH_TIMEOUT(uploadsOf(server, refusedId) >= 2, linkBack);
    QTRY_COMPARE_WITH_TIMEOUT(unsentEvents(t), QSet<uint>{refusedId}, 10000);
    QSet<uint> arrived;
    for (const AttendanceServerDouble::Event& e : server.events()) {
        QCOMPARE(e.received, 1);
        QVERIFY(e.cid.toUInt() != REFUSED);
        arrived.insert(e.localId);
    }
    QCOMPARE(arrived, QSet<uint>(ids.cbegin(), ids.cend()) - QSet<uint>{refusedId});

    // Once the server takes that person's events, the refused one arrives
    // and is marked sent like the others.
    server.refuseEventsOf(REFUSED, false);
    QTRY_COMPARE_WITH_TIMEOUT(server.events().size(), QUEUE.size(), linkBack);
    QTRY_VERIFY_WITH_TIMEOUT(unsentEvents(t).isEmpty(), 10000);
    for (const AttendanceServerDouble::Event& e : server.events())
        QCOMPARE(e.received, 1);
    QCOMPARE(server.events().last().localId, refusedId);
}

QTEST_MAIN(TestRefusedEvent)
#include "tst_refusedevent.moc"
