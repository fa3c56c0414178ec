#ifndef UPLOADPACING_H
#define UPLOADPACING_H

#include <atomic>

// The pause of the upload pass after each event it hands over. Its floor is
// "timeout/intersSyncDelay". The attendance server's answer times set it
// (uploads, polls and lists alike, kept from one pass to the next): each
// answer time is smoothed (half the last smoothed value, half the
// new one); while half the smoothed time lies above the floor the pause is
// that half, at most MAX_STRETCH times the floor, plus a random 0-25 % so
// that terminals waiting on the same server do not send in step. Quick
// answers bring it back to the floor, where it has no jitter.
// Thread: the GUI thread notes answers, the upload thread asks for pauses.
class UploadPacing
{
public:
    static constexpr unsigned MAX_STRETCH = 8;

    void setFloor(unsigned ms) { mFloor = ms; }
    unsigned floor() const { return mFloor; }
    // One request's time from sending to its answer (or its time-out).
    void noteAnswer(long long ms);
    unsigned smoothedAnswerMs() const { return mSmoothed; }
    // The pause before the next event, jitter included.
    unsigned nextPause() const;
    // The longest pause there can be with this floor.
    static unsigned longestPause(unsigned floor) { return floor * MAX_STRETCH + floor * MAX_STRETCH / 4; }
    // The pause without jitter for a smoothed answer time.
    static unsigned stretched(unsigned floor, unsigned smoothedMs);

private:
    std::atomic<unsigned> mFloor{500};
    std::atomic<unsigned> mSmoothed{0};
};

#endif // UPLOADPACING_H
