#include "AlternatingPair.h"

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

AlternatingPair& AlternatingPair::aMeasure(Measure measure, Prepare prepare)
{
    mA = Side{Step(), 1, std::move(prepare), std::move(measure)};
    return *this;
}

AlternatingPair& AlternatingPair::bMeasure(Measure measure, Prepare prepare)
{
    mB = Side{Step(), 1, std::move(prepare), std::move(measure)};
    return *this;
}

AlternatingPair& AlternatingPair::unit(std::string unit)
{
    mUnit = std::move(unit);
    return *this;
}

void AlternatingPair::run(benchmark::State& state) const
{
    double aSeconds = 0;
    double bSeconds = 0;
    auto timeSide = [&state](const Side& side, double& total) {
        if (side.prepare)
            side.prepare();
        const Clock::time_point start = Clock::now();
        if (side.measure) {
            const double value = side.measure();
            if (value < 0) {
                state.SkipWithError("the measured operation failed");
                return -1.0;
            }
            total += value / 1e6; // kept in the unit's millionths, like seconds for microseconds
            return secondsSince(start);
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
        const double a = timeSide(mA, aSeconds);
        if (a < 0)
            break;
        const double b = timeSide(mB, bSeconds);
        if (b < 0)
            break;
        state.SetIterationTime(a + b);
    }
    const double n = double(state.iterations());
    if (n <= 0 || bSeconds <= 0)
        return;
    const double aMicros = aSeconds * 1e6 / (n * mA.repeat);
    const double bMicros = bSeconds * 1e6 / (n * mB.repeat);
    state.counters["A_" + mUnit] = aMicros;
    state.counters["B_" + mUnit] = bMicros;
    state.counters["A/B"] = aMicros / bMicros;

    // Google Benchmark may call the loop several times while it sizes the run;
    // the last (largest) run is the one that counts.
    std::vector<Result>& all = results();
    for (Result& r : all) {
        if (r.label == mLabel) {
            r = Result{mLabel, aMicros, bMicros, mTarget, mUnit};
            return;
        }
    }
    all.push_back(Result{mLabel, aMicros, bMicros, mTarget, mUnit});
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
        std::printf("  %-62s %9.4f  (A %.3f %s, B %.3f %s", r.label.c_str(), ratio, r.aMicros, r.unit.c_str(),
                    r.bMicros, r.unit.c_str());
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
