#ifndef ALTERNATINGPAIR_H
#define ALTERNATINGPAIR_H

#include <benchmark/benchmark.h>

#include <functional>
#include <string>
#include <vector>

// Times an operation and its baseline in one loop, one after the other
// (A, B, A, B, ...), so that both sides see the same machine. On a shared disk
// an fsync takes anywhere from 0.2 ms to 4 ms within one run; timing the two
// sides in separate blocks lets such a swing land on one side only.
//
// Each benchmark iteration runs the untimed preparation of A, A itself
// (repeated aRepeat times), the untimed preparation of B and B (bRepeat
// times). The iteration's manual time is the sum of both sides; the counters
// give each side's time per call, and the ratio A/B is kept for the summary
// that printSummary() writes at the end of the program.
//
// Each side checks its work: a step or a measure reports a failure itself,
// and a check given with aCheck()/bCheck() runs after the side, untimed. A
// run in which any of them failed is reported as FAILED in the summary, with
// no ratio, and printSummary() returns false.
class AlternatingPair
{
public:
    // A step returns false when the operation failed; the benchmark then stops
    // with an error instead of timing a failure.
    using Step = std::function<bool()>;
    using Prepare = std::function<void()>;
    // A side that yields a quantity of its own instead of being timed (such as
    // resident memory, or the longest stall of a thread): the quantity, or a
    // negative number when the operation failed. The median of the
    // iterations' quantities is the side's result.
    using Measure = std::function<double()>;

    struct Target
    {
        // Met when A <= factor * B + offsetMicros (or < with strict).
        double factor = 0;
        double offsetMicros = 0;
        bool strict = false;
        bool none = false;  // only informative: no target
    };

    static Target atMost(double factor, double offsetMicros = 0) { return Target{factor, offsetMicros, false, false}; }
    static Target below(double factor) { return Target{factor, 0, true, false}; }
    static Target noTarget() { return Target{0, 0, false, true}; }

    AlternatingPair(std::string label, Target target);

    AlternatingPair& a(Step step, int repeat = 1, Prepare prepare = {});
    AlternatingPair& b(Step step, int repeat = 1, Prepare prepare = {});
    // Measured sides; the summary prints their median in the given unit.
    AlternatingPair& aMeasure(Measure measure, Prepare prepare = {});
    AlternatingPair& bMeasure(Measure measure, Prepare prepare = {});
    // Untimed checks of each side's work, run after every timed side.
    AlternatingPair& aCheck(Step check);
    AlternatingPair& bCheck(Step check);
    AlternatingPair& unit(std::string unit);
    // The iterations split into this many rounds in a row: the summary gives
    // the median of the rounds' ratios and their spread, and judges the
    // target on the median.
    AlternatingPair& rounds(int count);
    // A figure of the machine timed in the same loop after B (outside the
    // iteration's time) and printed beside the ratio, e.g. the disk's fsync.
    AlternatingPair& reference(std::string name, Step step);

    // The benchmark's loop; register the benchmark with UseManualTime().
    void run(benchmark::State& state) const;

    // A benchmark that could not run its pair (its setting up failed): skipped
    // with the reason and reported as FAILED under the label.
    static void fail(benchmark::State& state, const std::string& label, const std::string& why);

    // Every pair measured in this program, with its ratio and target; false
    // when any of them failed (the program should then end with an error).
    static bool printSummary();

private:
    struct Side
    {
        Step step;
        int repeat = 1;
        Prepare prepare;
        Measure measure;
        Step check;
    };
    struct Result
    {
        std::string label;
        double aMicros;
        double bMicros;
        Target target;
        std::string unit;
        std::string referenceName;
        double referenceMicros;
        bool failed = false;
        std::string failure;
        int rounds = 1;
        double lowRatio = 0;
        double highRatio = 0;
        double medianRatio = 0;
    };
    void record(const Result& result) const;
    static std::vector<Result>& results();

    std::string mLabel;
    Target mTarget;
    std::string mUnit = "us";
    Side mA;
    Side mB;
    int mRounds = 1;
    std::string mReferenceName;
    Step mReference;
};

#endif // ALTERNATINGPAIR_H
