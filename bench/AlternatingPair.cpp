#include "AlternatingPair.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace {
using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}
} // namespace

AlternatingPair::AlternatingPair(std::string label, Target target)
    : mLabel(std::move(label)), mTarget(target)
{
}

AlternatingPair& AlternatingPair::a(Step step, int repeat, Prepare prepare)
{
    mA = Side{std::move(step), repeat < 1 ? 1 : repeat, std::move(prepare)};
    return *this;
}

AlternatingPair& AlternatingPair::b(Step step, int repeat, Prepare prepare)
{
    mB = Side{std::move(step), repeat < 1 ? 1 : repeat, std::move(prepare)};
    return *this;
}

AlternatingPair& AlternatingPair::aFigure(Figure figure, Prepare prepare)
{
    mA = Side{{}, 1, std::move(prepare), std::move(figure)};
    return *this;
}

AlternatingPair& AlternatingPair::bFigure(Figure figure, Prepare prepare)
{
    mB = Side{{}, 1, std::move(prepare), std::move(figure)};
    return *this;
}

void AlternatingPair::run(benchmark::State& state) const
{
    double aSeconds = 0;
    double bSeconds = 0;
    std::vector<double> aFigures;
    std::vector<double> bFigures;
    auto timeSide = [&state](const Side& side, double& total, std::vector<double>& figures) {
        if (side.prepare)
            side.prepare();
        const Clock::time_point start = Clock::now();
        if (side.figure) {
            const double figure = side.figure();
            if (figure < 0) {
                state.SkipWithError("the measured operation failed");
                return -1.0;
            }
            figures.push_back(figure);
            const double spent = secondsSince(start);
            total += spent;
            return spent;
        }
        for (int i = 0; i < side.repeat; ++i) {
            if (!side.step()) {
                state.SkipWithError("the measured operation failed");
                return -1.0;
            }
        }
        const double spent = secondsSince(start);
        total += spent;
        return spent;
    };
    for (auto _ : state) {
        const double a = timeSide(mA, aSeconds, aFigures);
        if (a < 0)
            break;
        const double b = timeSide(mB, bSeconds, bFigures);
        if (b < 0)
            break;
        state.SetIterationTime(a + b);
    }
    const double n = double(state.iterations());
    if (n <= 0 || bSeconds <= 0)
        return;
    auto median = [](std::vector<double> figures) {
        if (figures.empty())
            return 0.0;
        std::sort(figures.begin(), figures.end());
        const size_t middle = figures.size() / 2;
        return figures.size() % 2 ? figures[middle] : (figures[middle - 1] + figures[middle]) / 2;
    };
    const double aMicros = mA.figure ? median(aFigures) : aSeconds * 1e6 / (n * mA.repeat);
    // Never 0: the ratio divides by it.
    const double bMicros = mB.figure ? std::max(median(bFigures), 1.0) : bSeconds * 1e6 / (n * mB.repeat);
    state.counters["A_us"] = aMicros;
    state.counters["B_us"] = bMicros;
    state.counters["A/B"] = aMicros / bMicros;

    // Google Benchmark may call the loop several times while it sizes the run;
    // the last (largest) run is the one that counts.
    std::vector<Result>& all = results();
    for (Result& r : all) {
        if (r.label == mLabel) {
            r = Result{mLabel, aMicros, bMicros, mTarget};
            return;
        }
    }
    all.push_back(Result{mLabel, aMicros, bMicros, mTarget});
}

std::vector<AlternatingPair::Result>& AlternatingPair::results()
{
    static std::vector<Result> all;
    return all;
}

void AlternatingPair::printSummary()
{
    if (results().empty())
        return;
    std::printf("\nRatios, each side timed alternately in one loop (A, B, A, B, ...):\n");
    for (const Result& r : results()) {
        const double ratio = r.aMicros / r.bMicros;
        std::printf("  %-62s %9.4f  (A %.3f us, B %.3f us", r.label.c_str(), ratio, r.aMicros, r.bMicros);
        if (r.target.none) {
            std::printf("; no target)\n");
            continue;
        }
        const double limit = r.target.factor * r.bMicros + r.target.offsetMicros;
        const bool met = r.target.strict ? r.aMicros < limit : r.aMicros <= limit;
        if (r.target.offsetMicros > 0)
            std::printf("; target A <= %.3g x B + %.3g ms = %.3f ms: %s)\n", r.target.factor,
                        r.target.offsetMicros / 1000.0, limit / 1000.0, met ? "met" : "NOT met");
        else
            std::printf("; target %s %.3g: %s)\n", r.target.strict ? "<" : "<=", r.target.factor,
                        met ? "met" : "NOT met");
    }
}
