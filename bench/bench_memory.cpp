// Resident memory (VmRSS) of the terminal program against a bare Qt Quick
// window (bench/barewindow), both started the same way in a folder of their
// own, the terminal with a test terminal's settings (scripted camera) and
// checked to show the people its folder holds:
// - 10 s after the start, in an empty folder and in ones with 10,000 and
//   100,000 people and 100,000 events (each run also prints the peak);
// - after a time of operation (15 minutes, or TEV_BENCH_OPERATION_MINUTES):
//   the terminal polls an attendance-server double on loopback that answers
//   every request of its script and of the cloud with an error, and keeps
//   trying to send five events with photos; its camera (the scripted one,
//   without a device) runs with face recognition on every frame, as on a
//   terminal that lets people in by face; nobody is enrolled yet, so the
//   face networks (some 25 MB) are never loaded. The bare window runs beside
//   it for the same time and is measured right after it.

#include "AttendanceServerDouble.h"
#include "ProgramRun.h"
#include "TerminalFolder.h"

#include "AlternatingPair.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QGuiApplication>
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
    return ok && minutes > 0 ? minutes : 15;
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

void BM_MemoryInOperation(benchmark::State& state)
{
    AttendanceServerDouble server;
    if (!server.listen()) {
        AlternatingPair::fail(state, __func__, "the server double cannot listen");
        return;
    }
    server.setScriptPath(QStringLiteral("/tev.php"));
    AttendanceServerDouble::Answer failure;
    failure.status = 500;
    failure.body = "Internal Server Error";
    server.setAnswer(QStringLiteral("*"), QStringLiteral("*"), failure);

    TerminalFolder terminal;
    const QByteArray port = QByteArray::number(server.port());
    if (!terminal.writeSettings("[global]\nlanguage=EN\nnetworking=true\nauthMode=9\n\n"
                                "[camera]\nbackend=scripted\n\n[face]\nbioFace=true\n\n"
                                "[serverNQD]\nip=127.0.0.1\nport=" + port + "\nscript=/tev.php\nsynInterval=31\n\n"
                                "[kyvor]\nsstev=127.0.0.1\nsstevPort=" + port + "\nsynInterval=5\n")
        || !terminal.addPeopleAndEvents(100, 1000) || !terminal.addUnsentEventsWithPhotos(5)) {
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
            .aMeasure([&] { return residentAfter(*terminalRun(terminal.path()), ms, 100); },
                      [&] {
                          bare = bareRun(bareFolder.path());
                          if (bare->start())
                              bare->waitReady();
                      })
            .bMeasure([&] {
                bare->runUntil(ms);
                const double mib = bare->residentMiB();
                bare->stop();
                return mib;
            })
            .run(state);
    std::printf("server requests answered with errors: %d\n", server.requests().size());
}
} // namespace

BENCHMARK(BM_MemoryEmpty)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(2);
BENCHMARK(BM_MemoryPeople)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(2);
BENCHMARK(BM_MemoryPeople100k)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(2);
BENCHMARK(BM_MemoryInOperation)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);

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
