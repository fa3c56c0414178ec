// Resident memory (VmRSS) of the terminal program against a bare Qt Quick
// window (bench/barewindow), both started the same way in a folder of their
// own, the terminal with a test terminal's settings (scripted camera) and
// checked to show the people its folder holds:
// - 10 s after the start, in an empty folder and in ones with 10,000 and
//   100,000 people and 100,000 events (each run also prints the peak);
// - after a time of operation (15 minutes, 1 in a short run, or
//   TEV_BENCH_OPERATION_MINUTES):
//   the terminal polls an attendance-server double on loopback that serves
//   the same 100 people and uploads six events with photos of six of them;
//   the server refuses the events of the second and the fourth, in the
//   middle of the upload queue, which the terminal then keeps trying to
//   send, and takes the others, those behind the refused ones too. Checked
//   after the run: the server holds each accepted event once with its photo,
//   each refused one was tried and is stored nowhere, and the terminal's
//   store marks exactly the accepted ones as sent. Its camera (the scripted one, without a device) runs with face
//   recognition on every frame, as on a terminal that lets people in by
//   face; nobody is enrolled yet, so the face networks (some 25 MB) are never
//   loaded. The bare window runs beside it for the same time and is measured
//   right after it.

#include "AttendanceServerDouble.h"
#include "ProgramRun.h"
#include "TerminalFolder.h"

#include "AlternatingPair.h"
#include "RunLength.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

namespace {
const QByteArray TERMINAL_READY = "Spustam TEV (app->exec())...";
const qint64 SETTLE_MS = 10000;

std::unique_ptr<ProgramRun> terminalRun(const QString& folder)
{
    return std::make_unique<ProgramRun>(ProgramRun::terminalProgram(), folder, QStringLiteral("tev.log"),
                                        TERMINAL_READY);
}

std::unique_ptr<ProgramRun> bareRun(const QString& folder)
{
    return std::make_unique<ProgramRun>(ProgramRun::bareWindowProgram(), folder, QStringLiteral("barewindow.log"),
                                        "event loop");
}

// Starts the program, waits for its event loop, lets it run until the time
// since its start and returns its resident memory then. The terminal
// (people >= 0) must show as many people as its folder holds.
double residentAfter(ProgramRun& run, qint64 ms, int people = -1)
{
    if (!run.start() || run.waitReady() < 0) {
        std::fprintf(stderr, "bench_memory: %s did not reach its event loop\n", qPrintable(run.program()));
        return -1;
    }
    if (people >= 0) {
        QByteArray line;
        const int shown = run.waitForLine(TerminalFolder::peopleLine(), &line) < 0 ? -1 : TerminalFolder::peopleShown(line);
        if (shown != people) {
            std::fprintf(stderr, "bench_memory: the terminal shows %d people, its folder holds %d\n", shown, people);
            run.stop();
            return -1;
        }
    }
    run.runUntil(ms);
    const double mib = run.residentMiB();
    const double peak = run.peakMiB();
    if (mib < 0)
        std::fprintf(stderr, "bench_memory: %s ended before it was measured\n", qPrintable(run.program()));
    else
        std::printf("  %s: %.1f MiB resident, peak %.1f MiB\n", people >= 0 ? "terminal" : "bare window", mib, peak);
    run.stop();
    return mib;
}

int operationMinutes()
{
    bool ok = false;
    const int minutes = qEnvironmentVariableIntValue("TEV_BENCH_OPERATION_MINUTES", &ok);
    if (ok && minutes > 0)
        return minutes;
    return RunLength::isShort() ? 1 : 15;
}

void BM_MemoryEmpty(benchmark::State& state)
{
    TerminalFolder terminal;
    QTemporaryDir bare;
    AlternatingPair("resident memory 10 s after start, empty / bare window", AlternatingPair::atMost(1.8))
            .unit("MiB")
            .aMeasure([&] { return residentAfter(*terminalRun(terminal.path()), SETTLE_MS, 0); },
                      [&] {
                          terminal.clear();
                          terminal.writeSettings(TerminalFolder::testSettings());
                      })
            .bMeasure([&] { return residentAfter(*bareRun(bare.path()), SETTLE_MS); })
            .run(state);
}

void memoryWithPeople(benchmark::State& state, int people)
{
    TerminalFolder terminal;
    QTemporaryDir bare;
    const std::string label = "resident memory 10 s after start, " + std::to_string(people / 1000)
            + "k people / bare window";
    if (!terminal.writeSettings(TerminalFolder::testSettings()) || !terminal.addPeopleAndEvents(people, 100000)) {
        AlternatingPair::fail(state, label, "could not fill the terminal's folder");
        return;
    }
    AlternatingPair(label, AlternatingPair::atMost(1.8))
            .unit("MiB")
            .aMeasure([&] { return residentAfter(*terminalRun(terminal.path()), SETTLE_MS, people); })
            .bMeasure([&] { return residentAfter(*bareRun(bare.path()), SETTLE_MS); })
            .run(state);
}

void BM_MemoryPeople(benchmark::State& state) { memoryWithPeople(state, 10000); }
void BM_MemoryPeople100k(benchmark::State& state) { memoryWithPeople(state, 100000); }

// The operation run's people (those of TerminalFolder::addPeopleAndEvents),
// its events (one each of the first EVENT_PEOPLE people, queued in that
// order) and the people whose events the server refuses: each has events
// queued behind it, which the refusal must not hold back.
const int OPERATION_PEOPLE = 100;
const int SENT_EVENTS = 1000;  // sent before, ids 1 to SENT_EVENTS
const int EVENT_PEOPLE = 6;
const QSet<uint> REFUSED_PEOPLE{2, 4};

QList<AttendanceServerDouble::Person> operationPeople()
{
    QList<AttendanceServerDouble::Person> people;
    for (int i = 1; i <= OPERATION_PEOPLE; ++i) {
        AttendanceServerDouble::Person p;
        p.idDoch = uint(i);
        p.card = TerminalFolder::personCard(i);
        p.meno = QStringLiteral("Meno%1").arg(i);
        p.priez = QString::fromUtf8("Priezvisko-Ľščťž%1").arg(i);
        p.titl = i % 7 == 0 ? QStringLiteral("Ing.") : QString();
        p.admin = i % 500 == 0 ? 1 : 0;
        p.s1 = (i % 97) * 15.5;
        p.s2 = (i % 13) * 60.0;
        p.s3 = -(i % 5) * 30.0;
        p.grp = uint(i % 4);
        people << p;
    }
    return people;
}

// The events' attendance numbers marked as sent (syn = 1) in the terminal's store.
QSet<uint> sentInStore(const QString& folder)
{
    QSet<uint> sent;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("operation"));
        db.setDatabaseName(QDir(folder).filePath(QStringLiteral("data.db")));
        QSqlQuery q(db);
        if (db.open() && q.exec(QStringLiteral("SELECT uid FROM prerusenia WHERE syn = 1 AND id > %1").arg(SENT_EVENTS))) {
            while (q.next())
                sent.insert(q.value(0).toUInt());
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("operation"));
    return sent;
}

// After the run: each accepted event reached the server once with its photo,
// each refused one was tried and stored nowhere, and the terminal's store
// marks exactly the accepted ones as sent.
bool operationCounted(const AttendanceServerDouble& server, const QString& folder)
{
    QSet<uint> accepted;
    bool whole = true;
    for (const AttendanceServerDouble::Event& e : server.events()) {
        accepted.insert(e.cid.toUInt());
        whole = whole && e.received == 1 && e.photo.startsWith("\xff\xd8");
    }
    QSet<uint> expected;
    QSet<uint> tried;
    for (int i = 1; i <= EVENT_PEOPLE; ++i) {
        if (!REFUSED_PEOPLE.contains(uint(i)))
            expected.insert(uint(i));
    }
    for (const AttendanceServerDouble::Request& r : server.requests(QStringLiteral("add"), QStringLiteral("prerus")))
        tried.insert(r.params.value(QStringLiteral("cid")).toUInt());
    const QSet<uint> sent = sentInStore(folder);
    std::printf("  server: %d requests, %d events accepted, %d uploads refused; %d events marked sent\n",
                server.requests().size(), int(server.events().size()), server.refusedEvents(), int(sent.size()));
    const bool ok = whole && server.events().size() == expected.size() && accepted == expected
            && tried.contains(REFUSED_PEOPLE) && server.refusedEvents() >= REFUSED_PEOPLE.size() && sent == expected;
    if (!ok)
        std::fprintf(stderr, "bench_memory: the operation run's uploads are not what the server took\n");
    return ok;
}

void BM_MemoryInOperation(benchmark::State& state)
{
    AttendanceServerDouble server;
    if (!server.listen()) {
        AlternatingPair::fail(state, __func__, "the server double cannot listen");
        return;
    }
    server.setScriptPath(QStringLiteral("/tev.php"));
    server.setPeople(operationPeople());
    for (uint person : REFUSED_PEOPLE)
        server.refuseEventsOf(person);

    TerminalFolder terminal;
    const QByteArray port = QByteArray::number(server.port());
    if (!terminal.writeSettings("[global]\nlanguage=EN\nnetworking=true\nauthMode=9\n\n"
                                "[camera]\nbackend=scripted\n\n[face]\nbioFace=true\n\n"
                                "[serverNQD]\nip=127.0.0.1\nport=" + port + "\nscript=/tev.php\nsynInterval=31\n\n"
                                "[kyvor]\nsstev=127.0.0.1\nsstevPort=" + port + "\nsynInterval=5\n")
        || !terminal.addPeopleAndEvents(OPERATION_PEOPLE, SENT_EVENTS)
        || !terminal.addUnsentEventsWithPhotos(EVENT_PEOPLE, EVENT_PEOPLE)) {
        AlternatingPair::fail(state, __func__, "could not fill the terminal's folder");
        return;
    }
    QTemporaryDir bareFolder;
    const qint64 ms = qint64(operationMinutes()) * 60000;
    std::unique_ptr<ProgramRun> bare;
    AlternatingPair label(QStringLiteral("resident memory after %1 min of operation / bare window")
                                  .arg(operationMinutes()).toStdString(),
                          AlternatingPair::atMost(2.2));
    label.unit("MiB")
            .aMeasure([&] { return residentAfter(*terminalRun(terminal.path()), ms, OPERATION_PEOPLE); },
                      [&] {
                          bare = bareRun(bareFolder.path());
                          if (bare->start())
                              bare->waitReady();
                      })
            .aCheck([&] { return operationCounted(server, terminal.path()); })
            .bMeasure([&] {
                bare->runUntil(ms);
                const double mib = bare->residentMiB();
                bare->stop();
                return mib;
            })
            .run(state);
}
} // namespace

BENCHMARK(BM_MemoryEmpty)->Unit(benchmark::kSecond)->UseManualTime()->Apply(RunLength::iterations<2>);
BENCHMARK(BM_MemoryPeople)->Unit(benchmark::kSecond)->UseManualTime()->Apply(RunLength::iterations<2>);
BENCHMARK(BM_MemoryPeople100k)->Unit(benchmark::kSecond)->UseManualTime()->Apply(RunLength::iterations<2>);
BENCHMARK(BM_MemoryInOperation)->Unit(benchmark::kSecond)->UseManualTime()->Apply(RunLength::iterations<1>);

int main(int argc, char** argv)
{
    // The server double needs an event loop; the photos are made with QImage.
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::printf("\nterminal: %s", qPrintable(ProgramRun::terminalProgram()));
    const bool allDone = AlternatingPair::printSummary();
    benchmark::Shutdown();
    return allDone ? 0 : 1;
}
