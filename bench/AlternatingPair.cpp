/*
 * Compares two operations by running them in turn inside one benchmark loop and keeps one outcome
 * per label for a closing table. The chained setters must come before run(), which is const and
 * works only on what they stored. Times are summed in seconds and turned into microseconds per
 * call after the loop. Outcomes, failed ones included, go through record() into one list shared by
 * the whole program, so printSummary() has to be called after the benchmarks have run.
 */
#include "AlternatingPair.h"

#include "RunLength.h"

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
    // The old check is carried over, so aCheck() may come before or after this call. The empty
    // measure makes run() time the step, even if aMeasure() was called earlier. A repeat below 1
    // becomes 1, as run() divides by it.
    mA = Side{std::move(step), repeat < 1 ? 1 : repeat, std::move(prepare), {}, mA.check};
    return *this;
}

AlternatingPair& AlternatingPair::b(Step step, int repeat, Prepare prepare)
{
    mB = Side{std::move(step), repeat < 1 ? 1 : repeat, std::move(prepare), {}, mB.check};
    return *this;
}

AlternatingPair& AlternatingPair::aMeasure(Measure measure, Prepare prepare)
{
    // A filled measure takes precedence in run(), so the step stays empty and is not called.
    mA = Side{Step(), 1, std::move(prepare), std::move(measure), mA.check};
    return *this;
}

AlternatingPair& AlternatingPair::bMeasure(Measure measure, Prepare prepare)
{
    mB = Side{Step(), 1, std::move(prepare), std::move(measure), mB.check};
    return *this;
}

AlternatingPair& AlternatingPair::aCheck(Step check)
{
    mA.check = std::move(check);
    return *this;
}

AlternatingPair& AlternatingPair::bCheck(Step check)
{
    mB.check = std::move(check);
    return *this;
}

AlternatingPair& AlternatingPair::rounds(int count)
{
    // One round means no split: run() then gives a single ratio over all iterations.
    mRounds = count < 1 ? 1 : count;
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

namespace {
// Takes a copy, as sorting would disturb the caller's order. An even count averages the two middle
// values: 4, 1, 3, 2 sorts to 1, 2, 3, 4 and gives (2 + 3) / 2 = 2.5.
double medianOf(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}
} // namespace

void AlternatingPair::run(benchmark::State& state) const
{
    double aSeconds = 0;
    double bSeconds = 0;
    double referenceSeconds = 0;
    std::vector<double> aValues;
    std::vector<double> bValues;
    std::vector<double> aTimes; // per iteration, for the rounds
    std::vector<double> bTimes;
    std::string failure;
    // Runs one side once and returns its seconds, or -1 with the reason in failure; a steady
    // clock's span is not negative, so the two cannot be confused. Preparation ends before the
    // clock starts and the check begins after it is read, which keeps both out of the time.
    auto timeSide = [&failure](const Side& side, const char* name, double& total, std::vector<double>* values) {
        if (side.prepare)
            side.prepare();
        const Clock::time_point start = Clock::now();
        double spent = 0;
        if (side.measure) {
            const double value = side.measure();
            // The elapsed time is still needed for the iteration's manual time; the side's result
            // comes from the value.
            spent = secondsSince(start);
            if (value < 0) {
                failure = std::string(name) + ": the measured operation failed";
                return -1.0;
            }
            // The reference passes a null list, which is fine because it has no measure and does
            // not reach this branch.
            values->push_back(value);
        } else {
            for (int i = 0; i < side.repeat; ++i) {
                if (!side.step()) {
                    failure = std::string(name) + ": the timed operation failed";
                    return -1.0;
                }
            }
            spent = secondsSince(start);
        }
        if (side.check && !side.check()) {
            failure = std::string(name) + ": the check of its work failed";
            return -1.0;
        }
        total += spent;
        return spent;
    };
    // A failure leaves the loop at once, and SkipWithError() below marks the run as ended early.
    // Times are stored only when both sides succeeded, so aTimes and bTimes keep the same length
    // and index.
    for (auto _ : state) {
        const double a = timeSide(mA, "A", aSeconds, &aValues);
        if (a < 0)
            break;
        const double b = timeSide(mB, "B", bSeconds, &bValues);
        if (b < 0)
            break;
        aTimes.push_back(a);
        bTimes.push_back(b);
        state.SetIterationTime(a + b);
        // Not part of the iteration's (manual) time.
        if (mReference && timeSide(Side{mReference, 1, {}, {}, {}}, "reference", referenceSeconds, nullptr) < 0)
            break;
    }
    if (!failure.empty()) {
        std::fprintf(stderr, "FAILED: %s: %s\n", mLabel.c_str(), failure.c_str());
        state.SkipWithError(failure.c_str());
        // The zeros are placeholders: printSummary() skips the ratio of a failed result and so
        // does not divide by this B.
        Result failed{mLabel, 0, 0, mTarget, mUnit, mReferenceName, 0};
        failed.failed = true;
        failed.failure = failure;
        record(failed);
        return;
    }
    // Completed iterations, each holding repeat calls: 0.02 s over 100 iterations of 10 calls is
    // 20000 / 1000 = 20 us per call.
    const double n = double(aTimes.size());
    if (n <= 0 || bSeconds <= 0)
        return;
    // A measured side's result is the median of its iterations' quantities, so
    // that one run preempted by another process does not decide it.
    const double aMicros = mA.measure ? medianOf(aValues) : aSeconds * 1e6 / (n * mA.repeat);
    // Never 0: the ratio divides by it.
    const double bMicros = mB.measure ? std::max(medianOf(bValues), 1e-9) : bSeconds * 1e6 / (n * mB.repeat);
    state.counters["A_" + mUnit] = aMicros;
    state.counters["B_" + mUnit] = bMicros;
    state.counters["A/B"] = aMicros / bMicros;
    const double referenceMicros = mReference ? referenceSeconds * 1e6 / n : 0;
    if (mReference)
        state.counters["ref_us"] = referenceMicros;

    Result result{mLabel, aMicros, bMicros, mTarget, mUnit, mReferenceName, referenceMicros};
    // Rounds need two timed sides and at least one iteration for each round; otherwise
    // result.rounds stays 1 and the summary uses the overall ratio.
    if (mRounds > 1 && !mA.measure && !mB.measure && aTimes.size() >= size_t(mRounds)) {
        // Each round's ratio from its own iterations, in the order they ran.
        std::vector<double> ratios;
        const size_t per = aTimes.size() / size_t(mRounds);
        for (int r = 0; r < mRounds; ++r) {
            double a = 0;
            double b = 0;
            // The last round also takes the remainder: 10 iterations in 3 rounds give per = 3 and
            // the ranges 0 to 2, 3 to 5 and 6 to 9.
            const size_t end = r + 1 == mRounds ? aTimes.size() : (size_t(r) + 1) * per;
            for (size_t i = size_t(r) * per; i < end; ++i) {
                // Dividing by repeat compares single calls, so sides with different repeat counts
                // still give a true ratio.
                a += aTimes[i] / mA.repeat;
                b += bTimes[i] / mB.repeat;
            }
            ratios.push_back(b > 0 ? a / b : 0);
        }
        result.rounds = mRounds;
        result.lowRatio = *std::min_element(ratios.begin(), ratios.end());
        result.highRatio = *std::max_element(ratios.begin(), ratios.end());
        result.medianRatio = medianOf(ratios);
        state.counters["A/B_median"] = result.medianRatio;
    }
    record(result);
}

void AlternatingPair::fail(benchmark::State& state, const std::string& label, const std::string& why)
{
    std::fprintf(stderr, "FAILED: %s: %s\n", label.c_str(), why.c_str());
    state.SkipWithError(why.c_str());
    Result failed{label, 0, 0, noTarget(), "us", std::string(), 0};
    failed.failed = true;
    failed.failure = why;
    // record() is a member but uses only its argument, so a temporary pair is enough to reach it.
    AlternatingPair(label, noTarget()).record(failed);
}

void AlternatingPair::record(const Result& result) const
{
    // Google Benchmark may call the loop several times while it sizes the run;
    // the last (largest) run is the one that counts.
    std::vector<Result>& all = results();
    for (Result& r : all) {
        // The entry is replaced in place and keeps its position in the table. Labels must
        // therefore be unique, or one benchmark overwrites another's result.
        if (r.label == result.label) {
            r = result;
            return;
        }
    }
    all.push_back(result);
}

std::vector<AlternatingPair::Result>& AlternatingPair::results()
{
    // Built on the first call, so it exists whenever a benchmark records into it.
    static std::vector<Result> all;
    return all;
}

// Only failed work makes this false; a missed target is printed but does not change the return
// value.
bool AlternatingPair::printSummary()
{
    if (results().empty())
        return true;
    bool allOk = true;
    std::printf("\nRatios, each side timed alternately in one loop (A, B, A, B, ...):\n");
    for (const Result& r : results()) {
        if (r.failed) {
            allOk = false;
            std::printf("  %-62s    FAILED  (%s)\n", r.label.c_str(), r.failure.c_str());
            continue;
        }
        const bool byRounds = r.rounds > 1;
        // B is above zero here: run() records no ratio when B took no time, and raises a measured
        // B to at least 1e-9.
        const double ratio = byRounds ? r.medianRatio : r.aMicros / r.bMicros;
        std::printf("  %-62s %9.4f  (", r.label.c_str(), ratio);
        if (byRounds)
            std::printf("median of %d rounds, spread %.4f to %.4f; ", r.rounds, r.lowRatio, r.highRatio);
        std::printf("A %.3f %s, B %.3f %s", r.aMicros, r.unit.c_str(), r.bMicros, r.unit.c_str());
        if (!r.referenceName.empty())
            std::printf(", %s %.3f us", r.referenceName.c_str(), r.referenceMicros);
        if (r.target.none) {
            std::printf("; no target)\n");
            continue;
        }
        // With factor 1.5, offset 2000 and B at 400 us, the limit is 1.5 * 400 + 2000 = 2600 us,
        // printed as 2.600 ms.
        const double limit = r.target.factor * r.bMicros + r.target.offsetMicros;
        // With rounds, A is rebuilt from the median ratio so that the same limit applies: a median
        // of 1.2 and B at 400 us judge A as 480 us.
        const double a = byRounds ? ratio * r.bMicros : r.aMicros;
        const bool met = r.target.strict ? a < limit : a <= limit;
        if (r.target.offsetMicros > 0)
            std::printf("; target A <= %.3g x B + %.3g ms = %.3f ms: %s)\n", r.target.factor,
                        r.target.offsetMicros / 1000.0, limit / 1000.0, RunLength::verdict(met));
        else
            std::printf("; target %s %.3g: %s)\n", r.target.strict ? "<" : "<=", r.target.factor,
                        RunLength::verdict(met));
    }
    if (!allOk)
        std::printf("\nFAILED: at least one benchmark's work was not done right (see above).\n");
    return allOk;
}
