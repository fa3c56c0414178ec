#ifndef RUNLENGTH_H
#define RUNLENGTH_H

#include <benchmark/benchmark.h>

// How long each benchmark runs. A full run times as many iterations, or for as
// long, as the benchmark asks. A short run (TEV_BENCH_SHORT=1, as CI makes it)
// times one iteration of each: the work is still done and checked on both
// sides, so a broken benchmark fails, but no ratio is judged.
//
//     BENCHMARK(BM_X)->UseManualTime()->Apply(RunLength::iterations<100>);
//     BENCHMARK(BM_Y)->UseManualTime()->Apply(RunLength::atLeastMillis<2000>);
namespace RunLength {

bool isShort();

// The word a summary prints for a target: "met", "NOT met", or in a short run
// "not judged (short run)".
const char* verdict(bool met);

template <int Count>
void iterations(benchmark::internal::Benchmark* benchmark)
{
    benchmark->Iterations(isShort() ? 1 : Count);
}

template <int Millis>
void atLeastMillis(benchmark::internal::Benchmark* benchmark)
{
    if (isShort())
        benchmark->Iterations(1);
    else
        benchmark->MinTime(Millis / 1000.0);
}

} // namespace RunLength

#endif // RUNLENGTH_H
