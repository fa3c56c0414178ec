// Start-up of the terminal program: from the start of the process to the
// journal line it writes just before it enters its event loop, against a bare
// Qt Quick window (bench/barewindow) timed the same way up to the same point.
// The empty terminal's folder holds what a first start made there (its
// databases, no people; the first start itself, which makes them, is timed
// apart without a target); the other folder holds 10,000 people and 100,000
// events.

#include "ProgramRun.h"
#include "TerminalFolder.h"

#include "AlternatingPair.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstdio>

namespace {
const QByteArray TERMINAL_READY = "Spustam TEV (app->exec())...";

double startTerminal(const QString& folder)
{
    ProgramRun run(ProgramRun::terminalProgram(), folder, QStringLiteral("tev.log"), TERMINAL_READY);
    return run.start() ? run.waitReady() * 1000.0 : -1;
}

double startBareWindow(const QString& folder)
{
    ProgramRun run(ProgramRun::bareWindowProgram(), folder, QStringLiteral("barewindow.log"), "event loop");
    return run.start() ? run.waitReady() * 1000.0 : -1;
}

void BM_FirstStart(benchmark::State& state)
{
    TerminalFolder terminal;
    QTemporaryDir bare;
    AlternatingPair("first start to event loop (makes the databases) / bare window", AlternatingPair::noTarget())
            .aMeasure([&] { return startTerminal(terminal.path()); }, [&] { terminal.clear(); })
            .bMeasure([&] { return startBareWindow(bare.path()); })
            .run(state);
}

void BM_StartEmpty(benchmark::State& state)
{
    TerminalFolder terminal;
    QTemporaryDir bare;
    if (startTerminal(terminal.path()) < 0) {
        state.SkipWithError("the terminal did not start");
        return;
    }
    AlternatingPair("start to event loop, no people / bare Qt Quick window", AlternatingPair::atMost(3))
            .aMeasure([&] { return startTerminal(terminal.path()); })
            .bMeasure([&] { return startBareWindow(bare.path()); })
            .run(state);
}

void BM_StartPeople(benchmark::State& state)
{
    TerminalFolder terminal;
    QTemporaryDir bare;
    if (!terminal.addPeopleAndEvents(10000, 100000)) {
        state.SkipWithError("could not fill the terminal's folder");
        return;
    }
    AlternatingPair("start to event loop, 10k people, 100k events / bare window", AlternatingPair::atMost(3))
            .aMeasure([&] { return startTerminal(terminal.path()); })
            .bMeasure([&] { return startBareWindow(bare.path()); })
            .run(state);
}
} // namespace

BENCHMARK(BM_FirstStart)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(4);
BENCHMARK(BM_StartEmpty)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(12);
BENCHMARK(BM_StartPeople)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(12);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::printf("\nterminal: %s\nStart-up in microseconds.", qPrintable(ProgramRun::terminalProgram()));
    AlternatingPair::printSummary();
    benchmark::Shutdown();
    return 0;
}
