// Events recorded while the attendance server is away leave for it soon after
// it is back, not at the next regular upload pass: the terminal runs with
// its real components against the server double, which is stopped while the
// terminal records and started again on the same port.
#include "AttendanceServerDouble.h"
#include "AttendanceTerminal.h"
#include "Base.h"
#include "CardReaderWindow.h"
#include "CiselnikyDBManager.h"
#include "ClovekData.h"
#include "DataDBManager.h"
#include "Globals.h"
#include "Prerusenie.h"
#include "ServerStates.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QQmlContext>
#include <QSet>
#include <QSqlQuery>
#include <QtTest>

class TestUploadCatchUp : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { CardReaderWindow::registerQmlType(); }
    void eventsOfAnOutageReachTheServerOnceSoonAfterItsReturn();
};

namespace {
const int EVENTS = 1000;
const int RECORDED_ON_SCREEN = 5; // through the terminal's own recorder; the rest written in one go

int unsentEvents(AttendanceTerminal& t)
{
    QSqlQuery q(t.eventDatabase());
    return q.exec("SELECT count(*) FROM prerusenia WHERE syn = 0") && q.next() ? q.value(0).toInt() : -1;
}
} // namespace

void TestUploadCatchUp::eventsOfAnOutageReachTheServerOnceSoonAfterItsReturn()
{
    AttendanceServerDouble server;
    QVERIFY(server.listen());
    const quint16 port = server.port();
    AttendanceServerDouble::Person jana;
    jana.idDoch = 42;
    jana.card = QStringLiteral("DF0D864870");
    jana.meno = QStringLiteral("Jana");
    jana.priez = QString::fromUtf8("Nová");
    server.putPerson(jana);
    server.setKinds({{1, QString::fromUtf8("Práca"), QStringLiteral("P")}});

    // The events go one by one with the site's pause between two (short here,
    // so that a thousand take seconds, not minutes).
    AttendanceTerminal t("[global]\nstayOnTop=false\nnetworking=true\nauthMode=5\n"
                         "[camera]\nbackend=scripted\nscript=changing\n[time]\nuseNTPH=false\n"
                         "[serverNQD]\nip=127.0.0.1\nport=" + QByteArray::number(port) + "\nsynInterval=3600\n"
                         "[timeout]\nintersSyncDelay=20\n");
    {
        DataDBManager data(DATA_DB_FILE, true);
        ClovekData c;
        c.dochid = jana.idDoch;
        c.karta = jana.card;
        c.meno = jana.meno;
        c.priez = jana.priez;
        c.acc = true;
        c.syn = 1;
        QVERIFY(data.pridajCloveka(c));
        CiselnikyDBManager codeLists(CISDB_FILE, true);
        codeLists.syncPrerus(Prerusenie(1, QString::fromUtf8("Práca"), "P"));
    }
    const uint uid = t.uidOf(42);
    QVERIFY(uid != 0);
    t.start();
    QVERIFY(t.waitForScreen());
    QTRY_COMPARE_WITH_TIMEOUT(t.base->link()->proxyState(), int(ServerOk), 20000);

    // The server goes away; the terminal's ping notices.
    server.close();
    QTRY_COMPARE_WITH_TIMEOUT(t.base->link()->proxyState(), int(PingFailed), 15000);

    // Meanwhile the terminal records: a few events through its recorder, the
    // rest of a busy morning written to its store.
    QObject* recorder = t.engine().rootContext()->contextProperty("manPrerus").value<QObject*>();
    QVERIFY(recorder);
    for (int i = 0; i < RECORDED_ON_SCREEN; ++i) {
        bool ok = false;
        QVERIFY(QMetaObject::invokeMethod(recorder, "zapisPrerusenie", Q_RETURN_ARG(bool, ok), Q_ARG(uint, 1),
                                          Q_ARG(QString, QString::fromUtf8("Práca")), Q_ARG(QString, "P"),
                                          Q_ARG(uint, uint(i % 2)), Q_ARG(QString, jana.card), Q_ARG(uint, uid),
                                          Q_ARG(uint, 42u)));
        QVERIFY(ok);
    }
    {
        QSqlDatabase db = t.eventDatabase();
        QVERIFY(db.transaction());
        QSqlQuery q(db);
        QVERIFY(q.prepare("INSERT INTO prerusenia (time, pid, smer, karta, uid, syn) VALUES(?, 1, ?, ?, ?, 0)"));
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        for (int i = RECORDED_ON_SCREEN; i < EVENTS; ++i) {
            q.addBindValue(now - EVENTS + i);
            q.addBindValue(i % 2);
            q.addBindValue(jana.card);
            q.addBindValue(uid);
            QVERIFY(q.exec());
        }
        QVERIFY(db.commit());
    }
    QCOMPARE(unsentEvents(t), EVENTS);
    QVERIFY(server.requests("add", "prerus").isEmpty());

    // Back on the same port: when its ping sees it, and when the first event arrives.
    QElapsedTimer clock;
    qint64 pingSeen = -1;
    qint64 firstEvent = -1;
    connect(&server, &AttendanceServerDouble::requestReceived, this, [&](int index) {
        const AttendanceServerDouble::Request r = server.requests().value(index);
        if (pingSeen < 0 && r.path == QLatin1String("/ping.html"))
            pingSeen = clock.elapsed();
        if (firstEvent < 0 && r.op() == QLatin1String("add") && r.cmd() == QLatin1String("prerus"))
            firstEvent = clock.elapsed();
    });
    server.clearRequests();
    QVERIFY(server.listen(port));
    clock.start();
    QTRY_VERIFY_WITH_TIMEOUT(firstEvent >= 0, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(server.events().size(), EVENTS, 150000);
    const qint64 allThere = clock.elapsed();
    qInfo("MEASURED: server back; first ping after %lld ms, first event after %lld ms, all %d events after %lld ms",
          pingSeen, firstEvent, EVENTS, allThere);
    QVERIFY(pingSeen >= 0);
    QVERIFY2(firstEvent - pingSeen <= 10000, "the first event leaves within 10 s of the link's return");
    QVERIFY2(allThere <= 120000, "a thousand events reach the server within two minutes");

    // Each once, and each confirmed on the terminal.
    QSet<uint> ids;
    for (const AttendanceServerDouble::Event& e : server.events()) {
        QCOMPARE(e.received, 1);
        QCOMPARE(e.cid.toUInt(), 42u);
        ids.insert(e.localId);
    }
    QCOMPARE(ids.size(), EVENTS);
    QTRY_COMPARE_WITH_TIMEOUT(unsentEvents(t), 0, 10000);
}

QTEST_MAIN(TestUploadCatchUp)
#include "tst_uploadcatchup.moc"
