#include "AttendanceServerDouble.h"
#include "DataDBManager.h"
#include "Globals.h"
#include "TestWorkDir.h"
#include "TevProcess.h"
#include "UploadPacing.h"

#include <QSet>
#include <QtTest>

#include <memory>
#include <vector>

// Real terminal processes catch up on their waiting events against one
// attendance server that answers every request after 4-6 s, slower than the
// 3 s link check: every event arrives once, none goes again while its
// answer may still come, no terminal takes the slow server for a lost link,
// and each terminal's catch-up stays within the bound its pacing sets.
class TestSlowServer : public QObject
{
    Q_OBJECT
private slots:
    void catchUpAgainstSlowServer_data();
    void catchUpAgainstSlowServer();
};

namespace {
const uint PACING = 100; // timeout/intersSyncDelay of the terminals, ms
const int DELAY_MIN = 4000;
const int DELAY_MAX = 6000;

AttendanceServerDouble::Person worker()
{
    AttendanceServerDouble::Person p;
    p.idDoch = 42;
    p.card = QStringLiteral("C000042");
    p.meno = QStringLiteral("Peter");
    p.priez = QStringLiteral("Kováč");
    return p;
}

// A terminal's folder: its settings and a data.db with `events` events of
// the one person, none of them confirmed by the server yet.
std::unique_ptr<TestWorkDir> terminalFolder(int index, quint16 port, int events)
{
    auto dir = std::make_unique<TestWorkDir>(); // the working directory while it is made
    const QByteArray ini = "[global]\nlanguage=EN\ndebugLevel=0\ntakePhoto=false\nterminalName=T"
            + QByteArray::number(index) + "\n\n[serverNQD]\nip=127.0.0.1\nport=" + QByteArray::number(port)
            + "\n\n[timeout]\nintersSyncDelay=" + QByteArray::number(PACING) + "\n";
    if (!dir->writeFile(QStringLiteral("tev.ini"), ini))
        return nullptr;
    DataDBManager db(DATA_DB_FILE, true);
    ClovekData c;
    const AttendanceServerDouble::Person p = worker();
    c.dochid = p.idDoch;
    c.karta = p.card;
    c.meno = p.meno;
    c.priez = p.priez;
    c.acc = true;
    c.syn = 1;
    if (!db.pridajCloveka(c))
        return nullptr;
    const uint uid = db.nacitajCloveka(p.idDoch, true).uid;
    for (int i = 0; i < events; ++i)
        db.zapisPrerusenie(1, uint(i % 2), c.karta, uid, c.dochid, 1700000000u + uint(i));
    return dir;
}
} // namespace

namespace {
struct Outcome {
    int sentTwice = 0;       // sendings of an event after its first
    int whileUnanswered = 0; // of those, while the first waited for its answer
    int pings = 0;           // since the server turned slow
    int linkLosses = 0;      // journalled by the terminals
    qint64 slowForMs = 0;
};

Outcome outcome(const AttendanceServerDouble& server, const std::vector<std::unique_ptr<TevProcess>>& tevs,
                int pingsBefore, qint64 slowFrom)
{
    Outcome o;
    for (const auto& e : server.events()) {
        o.sentTwice += e.received - 1;
        o.whileUnanswered += e.sentWhileUnanswered;
    }
    o.pings = server.count(QStringLiteral("/ping.html")) - pingsBefore;
    o.slowForMs = QDateTime::currentMSecsSinceEpoch() - slowFrom;
    for (const auto& tev : tevs)
        for (const QString& line : tev->journalTexts())
            o.linkLosses += line.startsWith(QLatin1String("Link to the attendance server lost")) ? 1 : 0;
    return o;
}
} // namespace

void TestSlowServer::catchUpAgainstSlowServer_data()
{
    QTest::addColumn<int>("terminals");
    QTest::addColumn<int>("events"); // waiting in each terminal
    QTest::newRow("1 terminal") << 1 << 20;
    QTest::newRow("20 terminals") << 20 << 20;
}

void TestSlowServer::catchUpAgainstSlowServer()
{
    QFETCH(int, terminals);
    QFETCH(int, events);
    AttendanceServerDouble server;
    QVERIFY(server.listen());
    server.setPeople({worker()});
    std::vector<std::unique_ptr<TestWorkDir>> folders;
    for (int i = 0; i < terminals; ++i) {
        folders.push_back(terminalFolder(i + 1, server.port(), events));
        QVERIFY(folders.back());
    }
    std::vector<std::unique_ptr<TevProcess>> tevs;
    for (const auto& dir : folders) {
        tevs.push_back(std::make_unique<TevProcess>(dir->path()));
        QVERIFY(tevs.back()->start());
    }
    // Every terminal has found its server; from now on the server is slow.
    auto polled = [&server]() {
        QSet<QString> names;
        for (const auto& r : server.requests(QStringLiteral("get"), QStringLiteral("sync")))
            names.insert(r.params.value(QStringLiteral("name")));
        return names.size();
    };
    QTRY_COMPARE_WITH_TIMEOUT(polled(), terminals, 60000);
    server.setAnswerDelay(DELAY_MIN, DELAY_MAX);
    const qint64 slowFrom = QDateTime::currentMSecsSinceEpoch();
    const int pingsBefore = server.count(QStringLiteral("/ping.html"));

    const int all = terminals * events;
    QTRY_COMPARE_WITH_TIMEOUT(server.events().size(), all, 180000);
    // The last answers out, so that nothing is left on its way.
    QTRY_COMPARE_WITH_TIMEOUT(server.uploadsAwaitingAnswer(), 0, 3 * DELAY_MAX);
    const Outcome o = outcome(server, tevs, pingsBefore, slowFrom);
    for (auto& tev : tevs) {
        tev->process().kill();
        tev->process().waitForFinished(5000);
    }
    const QList<qint64> arrivals = server.eventArrivals();
    const qint64 last = arrivals.isEmpty() ? slowFrom : arrivals.last();
    const int linkCheckPings = terminals * int(o.slowForMs / 4000 + 3);
    // The pacing's bound: a pause is never longer than its longest, and an
    // upload may wait in the client's queue for one answer.
    const qint64 bound = qint64(events) * UploadPacing::longestPause(PACING) + DELAY_MAX + 4000;
    qInfo().noquote() << QStringLiteral("| %1 terminals | %2 events | last event %3 s after the server turned slow "
                                        "(bound %4 s) | %5 link losses | %6 events sent twice | %7 sent while "
                                        "unanswered | %8 pings (link check: %9) |")
                                 .arg(terminals)
                                 .arg(all)
                                 .arg(double(last - slowFrom) / 1000, 0, 'f', 1)
                                 .arg(double(bound) / 1000, 0, 'f', 1)
                                 .arg(o.linkLosses)
                                 .arg(o.sentTwice)
                                 .arg(o.whileUnanswered)
                                 .arg(o.pings)
                                 .arg(linkCheckPings);
    QCOMPARE(server.events().size(), all);
    QCOMPARE(o.linkLosses, 0);
    QCOMPARE(o.whileUnanswered, 0);
    QCOMPARE(o.sentTwice, 0);
    // The link check pings every 4 s; a slow answer to it starts no ping
    // and poll of its own.
    QVERIFY2(o.pings <= linkCheckPings, qPrintable(QString::number(o.pings)));
    QVERIFY2(last - slowFrom <= bound, qPrintable(QString::number(last - slowFrom)));
}

QTEST_GUILESS_MAIN(TestSlowServer)
#include "tst_slowserver.moc"
