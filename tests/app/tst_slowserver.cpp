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
// After an outage (the server gone while the terminals had uploads out, back
// slow) each terminal also finds it again within two link checks.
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
const int LINK_CHECK = 4000; // timeout/linkCheck of the terminals (the default)
// Found again: the answer to the ping of the second link check after the
// server's return, and the poll that follows it.
const int FOUND_BOUND = 2 * LINK_CHECK + DELAY_MAX + 1000;
const int CATCH_UP_SPREAD = 4000; // the pass starts within 1-4 s of the link's return
// How long the server stays away once every terminal saw it go: long
// enough for each one's link check to find it gone.
const int OUTAGE = 3 * LINK_CHECK;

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
    int linkLosses = 0;      // journalled by the terminals since then
    int givenUp = 0;         // answers the server sent to a client that had gone
    qint64 slowForMs = 0;
};

int linkLosses(const TevProcess& tev)
{
    int n = 0;
    for (const QString& line : tev.journalTexts())
        n += line.startsWith(QLatin1String("Link to the attendance server lost")) ? 1 : 0;
    return n;
}

Outcome outcome(const AttendanceServerDouble& server, const std::vector<std::unique_ptr<TevProcess>>& tevs,
                int pingsBefore, const QList<int>& lossesBefore, qint64 slowFrom)
{
    Outcome o;
    for (const auto& e : server.events()) {
        o.sentTwice += e.received - 1;
        o.whileUnanswered += e.sentWhileUnanswered;
    }
    o.pings = server.count(QStringLiteral("/ping.html")) - pingsBefore;
    o.givenUp = server.answersGivenUp();
    o.slowForMs = QDateTime::currentMSecsSinceEpoch() - slowFrom;
    for (size_t i = 0; i < tevs.size(); ++i)
        o.linkLosses += linkLosses(*tevs[i]) - lossesBefore.value(int(i));
    return o;
}

// Each terminal's first poll since `from`, in ms after it (-1: none yet).
QList<qint64> foundAfter(const AttendanceServerDouble& server, int terminals, qint64 from)
{
    QList<qint64> found;
    for (int i = 1; i <= terminals; ++i) {
        qint64 first = -1;
        for (const auto& r : server.requests(QStringLiteral("get"), QStringLiteral("sync")))
            if (r.receivedAt >= from && r.params.value(QStringLiteral("name")) == QStringLiteral("T%1").arg(i)) {
                first = r.receivedAt - from;
                break;
            }
        found.append(first);
    }
    return found;
}

// The shortest time between a terminal's first two uploads since `from`,
// over all terminals (-1: a terminal sent fewer than two).
qint64 shortestFirstPause(const AttendanceServerDouble& server, int terminals, qint64 from)
{
    qint64 shortest = -1;
    for (int i = 1; i <= terminals; ++i) {
        QList<qint64> at;
        for (const auto& r : server.requests(QStringLiteral("add"), QStringLiteral("prerus")))
            if (r.receivedAt >= from && r.params.value(QStringLiteral("term")) == QStringLiteral("T%1").arg(i))
                at.append(r.receivedAt);
        if (at.size() < 2)
            return -1;
        shortest = shortest < 0 ? at.at(1) - at.at(0) : qMin(shortest, at.at(1) - at.at(0));
    }
    return shortest;
}

// Terminals named among the requests of this op and cmd.
int terminalsAsking(const AttendanceServerDouble& server, const QString& op, const QString& cmd, const QString& key)
{
    QSet<QString> names;
    for (const auto& r : server.requests(op, cmd))
        names.insert(r.params.value(key));
    return names.size();
}
} // namespace

void TestSlowServer::catchUpAgainstSlowServer_data()
{
    QTest::addColumn<int>("terminals");
    QTest::addColumn<int>("events"); // waiting in each terminal
    QTest::addColumn<bool>("outage"); // gone while uploads were out, back slow
    QTest::newRow("1 terminal") << 1 << 20 << false;
    QTest::newRow("20 terminals") << 20 << 20 << false;
    QTest::newRow("20 terminals after an outage") << 20 << 20 << true;
}

void TestSlowServer::catchUpAgainstSlowServer()
{
    QFETCH(int, terminals);
    QFETCH(int, events);
    QFETCH(bool, outage);
    AttendanceServerDouble server;
    QVERIFY(server.listen());
    server.setPeople({worker()});
    if (outage) {
        // Uploads are held unanswered until the server goes away.
        AttendanceServerDouble::Answer held;
        held.hold = true;
        server.setAnswer(QStringLiteral("add"), QStringLiteral("prerus"), held);
    }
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
    QTRY_COMPARE_WITH_TIMEOUT(terminalsAsking(server, QStringLiteral("get"), QStringLiteral("sync"),
                                              QStringLiteral("name")),
                              terminals, 60000);
    QList<int> lossesBefore;
    if (outage) {
        QTRY_COMPARE_WITH_TIMEOUT(terminalsAsking(server, QStringLiteral("add"), QStringLiteral("prerus"),
                                                  QStringLiteral("term")),
                                  terminals, 60000);
        const quint16 port = server.port();
        server.close();
        for (const auto& tev : tevs)
            QTRY_VERIFY_WITH_TIMEOUT(linkLosses(*tev) >= 1, 30000);
        QTest::qWait(OUTAGE);
        for (const auto& tev : tevs)
            lossesBefore.append(linkLosses(*tev));
        server.clearAnswers();
        server.setAnswerDelay(DELAY_MIN, DELAY_MAX);
        QVERIFY(server.listen(port));
    } else {
        server.setAnswerDelay(DELAY_MIN, DELAY_MAX);
    }
    const qint64 slowFrom = QDateTime::currentMSecsSinceEpoch();
    const int pingsBefore = server.count(QStringLiteral("/ping.html"));

    const int all = terminals * events;
    QTRY_COMPARE_WITH_TIMEOUT(server.events().size(), all, 180000);
    // The last answers out, so that nothing is left on its way.
    QTRY_COMPARE_WITH_TIMEOUT(server.uploadsAwaitingAnswer(), 0, 3 * DELAY_MAX);
    const Outcome o = outcome(server, tevs, pingsBefore, lossesBefore, slowFrom);
    for (auto& tev : tevs) {
        tev->process().kill();
        tev->process().waitForFinished(5000);
    }
    const QList<qint64> arrivals = server.eventArrivals();
    const qint64 last = arrivals.isEmpty() ? slowFrom : arrivals.last();
    const int linkCheckPings = terminals * int(o.slowForMs / LINK_CHECK + 3);
    QList<qint64> found = outage ? foundAfter(server, terminals, slowFrom) : QList<qint64>();
    const qint64 firstPause = outage ? shortestFirstPause(server, terminals, slowFrom) : -1;
    std::sort(found.begin(), found.end());
    // The pacing's bound: a pause is never longer than its longest, and an
    // upload may wait in the client's queue for one answer. After an outage
    // the terminal first finds the server and starts its pass.
    const qint64 bound = qint64(events) * UploadPacing::longestPause(PACING) + DELAY_MAX + 4000
            + (outage ? FOUND_BOUND + CATCH_UP_SPREAD : 0);
    const QString foundText = found.isEmpty()
            ? QStringLiteral("-")
            : QStringLiteral("%1 s median, %2 s at most")
                      .arg(double(found.at(found.size() / 2)) / 1000, 0, 'f', 1)
                      .arg(double(found.last()) / 1000, 0, 'f', 1);
    qInfo().noquote() << QStringLiteral("| %1 terminals | %2 events | last event %3 s after the server turned slow "
                                        "(bound %4 s) | %5 link losses | found again: %6 | %7 events sent twice | "
                                        "%8 sent while unanswered | %9 answers given up | %10 pings (link check: %11) | "
                                        "first pause %12 ms |")
                                 .arg(terminals)
                                 .arg(all)
                                 .arg(double(last - slowFrom) / 1000, 0, 'f', 1)
                                 .arg(double(bound) / 1000, 0, 'f', 1)
                                 .arg(o.linkLosses)
                                 .arg(foundText)
                                 .arg(o.sentTwice)
                                 .arg(o.whileUnanswered)
                                 .arg(o.givenUp)
                                 .arg(o.pings)
                                 .arg(linkCheckPings)
                                 .arg(firstPause);
    QCOMPARE(server.events().size(), all);
    QCOMPARE(o.linkLosses, 0);
    QCOMPARE(o.whileUnanswered, 0);
    QCOMPARE(o.sentTwice, 0);
    // No request the server answers was given up by its terminal.
    QCOMPARE(o.givenUp, 0);
    // The link check pings every 4 s; a slow answer to it starts no ping
    // and poll of its own.
    QVERIFY2(o.pings <= linkCheckPings, qPrintable(QString::number(o.pings)));
    QVERIFY2(last - slowFrom <= bound, qPrintable(QString::number(last - slowFrom)));
    // No terminal takes more than two link checks to find the server again.
    for (qint64 ms : qAsConst(found))
        QVERIFY2(ms >= 0 && ms <= FOUND_BOUND, qPrintable(QString::number(ms)));
    // The pass after the outage goes by the answer times already seen (the
    // poll that found the server): its first pause is stretched, not the
    // floor (half of it allowed for the way to the server).
    if (outage) {
        const qint64 least = UploadPacing::stretched(PACING, DELAY_MIN / 2) / 2;
        QVERIFY2(firstPause >= least, qPrintable(QString::number(firstPause)));
    }
}

QTEST_GUILESS_MAIN(TestSlowServer)
#include "tst_slowserver.moc"
