// Start-up of the terminal program against a bare Qt Quick window
// (bench/barewindow) timed the same way, alternately in one loop: from the
// start of the process to the journal line it writes just before it enters
// its event loop, to the line it writes once its window has drawn the first
// frame, and (without a target) to the line that tells how many people the
// attendance screen's list holds, which is read a moment after the first
// frame. The terminal runs with the settings of a test terminal
// (scripted camera, no network). The empty terminal's folder holds what a
// first start made there (its databases, no people; the first start itself,
// which makes them, is timed apart without a target); the others hold
// 1,000, 10,000 and 100,000 people and 100,000 events. Every start is
// checked: the terminal must show as many people as its folder holds.

#include "ProgramRun.h"
#include "TerminalFolder.h"

#include "AlternatingPair.h"
#include "RunLength.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstdio>

namespace {
const QByteArray TERMINAL_READY = "Spustam TEV (app->exec())...";
const QByteArray TERMINAL_FRAME = "First frame shown";
const int EVENTS = 100000;

// ScreenShown: the attendance screen has read its people list (it is loaded
// a moment after the first frame); the bare window has nothing like it and
// is timed to its first frame there.
enum class Until { EventLoop, FirstFrame, ScreenShown };

// Milliseconds from the start to the event loop or the first frame; -1 when
// the terminal did not get there or did not show the people it holds.
double startTerminal(const QString& folder, Until until, int people)
{
    ProgramRun run(ProgramRun::terminalProgram(), folder, QStringLiteral("tev.log"), TERMINAL_READY);
    if (!run.start())
        return -1;
    const double loop = run.waitReady();
    const double frame = run.waitForLine(TERMINAL_FRAME);
    QByteArray line;
    const double screen = run.waitForLine(TerminalFolder::peopleLine(), &line);
    if (loop < 0 || frame < 0 || screen < 0) {
        std::fprintf(stderr, "bench_start: the terminal did not reach its %s\n",
                     loop < 0 ? "event loop" : frame < 0 ? "first frame" : "people list");
        return -1;
    }
    const int shown = TerminalFolder::peopleShown(line);
    if (shown != people) {
        std::fprintf(stderr, "bench_start: the terminal shows %d people, its folder holds %d\n", shown, people);
        return -1;
    }
    return until == Until::EventLoop ? loop : until == Until::FirstFrame ? frame : screen;
}

double startBareWindow(const QString& folder, Until until)
{
    ProgramRun run(ProgramRun::bareWindowProgram(), folder, QStringLiteral("barewindow.log"), "event loop");
    if (!run.start())
        return -1;
    const double loop = run.waitReady();
    const double frame = run.waitForLine("first frame");
    if (loop < 0 || frame < 0)
        return -1;
    return until == Until::EventLoop ? loop : frame;  // ScreenShown: its first frame
}

void BM_FirstStart(benchmark::State& state)
{
    TerminalFolder terminal;
    QTemporaryDir bare;
    AlternatingPair("first start to event loop (makes the databases) / bare window", AlternatingPair::noTarget())
            .unit("ms")
            .aMeasure([&] { return startTerminal(terminal.path(), Until::EventLoop, 0); },
                      [&] {
                          terminal.clear();
                          terminal.writeSettings(TerminalFolder::testSettings());
                      })
            .bMeasure([&] { return startBareWindow(bare.path(), Until::EventLoop); })
            .run(state);
}

// people 0: the empty terminal (after its first start).
void startPair(benchmark::State& state, int people, Until until)
{
    TerminalFolder terminal;
    QTemporaryDir bare;
    const bool filled = terminal.writeSettings(TerminalFolder::testSettings())
            && (people == 0 ? startTerminal(terminal.path(), Until::EventLoop, 0) >= 0
                            : terminal.addPeopleAndEvents(people, EVENTS));
    const std::string what = until == Until::EventLoop    ? "event loop"
                           : until == Until::FirstFrame ? "first frame"
                                                        : "people list shown (bare: first frame)";
    const std::string folder = people == 0 ? std::string("no people")
                                           : std::to_string(people / 1000) + "k people, 100k events";
    const std::string label = "start to " + what + ", " + folder + " / bare window";
    if (!filled) {
        AlternatingPair::fail(state, label, "could not fill the terminal's folder");
        return;
    }
    const AlternatingPair::Target target = until == Until::ScreenShown ? AlternatingPair::noTarget()
            : people == 0                                          ? AlternatingPair::atMost(3)
                                                                   : AlternatingPair::atMost(2);
    AlternatingPair(label, target)
            .unit("ms")
            .aMeasure([&] { return startTerminal(terminal.path(), until, people); })
            .bMeasure([&] { return startBareWindow(bare.path(), until); })
            .run(state);
}

void BM_StartEmpty(benchmark::State& state) { startPair(state, 0, Until::EventLoop); }
void BM_Start1k(benchmark::State& state) { startPair(state, 1000, Until::EventLoop); }
void BM_Start10k(benchmark::State& state) { startPair(state, 10000, Until::EventLoop); }
void BM_Start100k(benchmark::State& state) { startPair(state, 100000, Until::EventLoop); }
void BM_FirstFrame1k(benchmark::State& state) { startPair(state, 1000, Until::FirstFrame); }
void BM_FirstFrame10k(benchmark::State& state) { startPair(state, 10000, Until::FirstFrame); }
void BM_FirstFrame100k(benchmark::State& state) { startPair(state, 100000, Until::FirstFrame); }
void BM_Screen1k(benchmark::State& state) { startPair(state, 1000, Until::ScreenShown); }
void BM_Screen10k(benchmark::State& state) { startPair(state, 10000, Until::ScreenShown); }
void BM_Screen100k(benchmark::State& state) { startPair(state, 100000, Until::ScreenShown); }
} // namespace

BENCHMARK(BM_FirstStart)->Unit(benchmark::kMillisecond)->UseManualTime()->Apply(RunLength::iterations<4>);
BENCHMARK(BM_StartEmpty)->Unit(benchmark::kMillisecond)->UseManualTime()->Apply(RunLength::iterations<8>);
BENCHMARK(BM_Start1k)->Unit(benchmark::kMillisecond)->UseManualTime()->Apply(RunLength::iterations<8>);
BENCHMARK(BM_Start10k)->Unit(benchmark::kMillisecond)->UseManualTime()->Apply(RunLength::iterations<8>);
BENCHMARK(BM_Start100k)->Unit(benchmark::kMillisecond)->UseManualTime()->Apply(RunLength::iterations<8>);
BENCHMARK(BM_FirstFrame1k)->Unit(benchmark::kMillisecond)->UseManualTime()->Apply(RunLength::iterations<8>);
BENCHMARK(BM_FirstFrame10k)->Unit(benchmark::kMillisecond)->UseManualTime()->Apply(RunLength::iterations<8>);
BENCHMARK(BM_FirstFrame100k)->Unit(benchmark::kMillisecond)->UseManualTime()->Apply(RunLength::iterations<8>);
BENCHMARK(BM_Screen1k)->Unit(benchmark::kMillisecond)->UseManualTime()->Apply(RunLength::iterations<6>);
BENCHMARK(BM_Screen10k)->Unit(benchmark::kMillisecond)->UseManualTime()->Apply(RunLength::iterations<6>);
BENCHMARK(BM_Screen100k)->Unit(benchmark::kMillisecond)->UseManualTime()->Apply(RunLength::iterations<6>);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::printf("\nterminal: %s\nStart-up in milliseconds (medians).", qPrintable(ProgramRun::terminalProgram()));
    const bool allDone = AlternatingPair::printSummary();
    benchmark::Shutdown();
    return allDone ? 0 : 1;
}
