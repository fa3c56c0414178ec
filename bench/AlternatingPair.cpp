#include "AlternatingPair.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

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

AlternatingPair& AlternatingPair::reference(std::string name, Step step)
{
    mReferenceName = std::move(name);
    mReference = std::move(step);
    return *this;
}

void AlternatingPair::run(benchmark::State& state) const
{
    double aSeconds = 0;
    double bSeconds = 0;
    double referenceSeconds = 0;
    std::vector<double> aValues;
    std::vector<double> bValues;
    auto timeSide = [&state](const Side& side, double& total, std::vector<double>* values) {
        if (side.prepare)
            side.prepare();
        const Clock::time_point start = Clock::now();
        if (side.measure) {
            const double value = side.measure();
            if (value < 0) {
                state.SkipWithError("the measured operation failed");
                return -1.0;
            }
            values->push_back(value);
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
        const double a = timeSide(mA, aSeconds, &aValues);
        if (a < 0)
            break;
        const double b = timeSide(mB, bSeconds, &bValues);
        if (b < 0)
            break;
        state.SetIterationTime(a + b);
        // Not part of the iteration's (manual) time.
        if (mReference && timeSide(Side{mReference, 1, {}}, referenceSeconds, nullptr) < 0)
            break;
    }
    const double n = double(state.iterations());
    if (n <= 0 || bSeconds <= 0)
        return;
    // A measured side's result is the median of its iterations' quantities, so
    // that one run preempted by another process does not decide it.
    auto median = [](std::vector<double> values) {
        if (values.empty())
            return 0.0;
        std::sort(values.begin(), values.end());
        const size_t middle = values.size() / 2;
        return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
    };
    const double aMicros = mA.measure ? median(aValues) : aSeconds * 1e6 / (n * mA.repeat);
    // Never 0: the ratio divides by it.
    const double bMicros = mB.measure ? std::max(median(bValues), 1e-9) : bSeconds * 1e6 / (n * mB.repeat);
    state.counters["A_" + mUnit] = aMicros;
    state.counters["B_" + mUnit] = bMicros;
    state.counters["A/B"] = aMicros / bMicros;
    const double referenceMicros = mReference ? referenceSeconds * 1e6 / n : 0;
    if (mReference)
        state.counters["ref_us"] = referenceMicros;

    // Google Benchmark may call the loop several times while it sizes the run;
    // the last (largest) run is the one that counts.
    std::vector<Result>& all = results();
    for (Result& r : all) {
        if (r.label == mLabel) {
            r = Result{mLabel, aMicros, bMicros, mTarget, mUnit, mReferenceName, referenceMicros};
            return;
        }
    }
    all.push_back(Result{mLabel, aMicros, bMicros, mTarget, mUnit, mReferenceName, referenceMicros});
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
        if (!r.referenceName.empty())
            std::printf(", %s %.3f us", r.referenceName.c_str(), r.referenceMicros);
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
