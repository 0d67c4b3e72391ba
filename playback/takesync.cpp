/*
 * Decides which frames of each recorded input buffer belong to a take, measured from the moment
 * the playback's start is heard. Arm resets the state, OutputHeard moves the estimate of that
 * moment earlier, Keep fixes the first kept frame once and then counts down what is left, and
 * StartLag corrects that choice by how far the estimate has moved since. The threads share nothing
 * but atomics, where a release store publishes the relaxed stores made before it.
 */
#include "playback/takesync.h"

#include <algorithm>
#include <cmath>

TakeSync& TakeSync::Shared()
{
    static TakeSync sync;
    return sync;
}

bool TakeSync::Arm(bigtime_t from_offset, bigtime_t keep)
{
    if (armed.load(std::memory_order_acquire))
        return false;
    // All of this is written while armed is still false; the release store at the end makes it
    // visible to a thread that sees armed as true.
    offset.store(from_offset, std::memory_order_relaxed);
    heard.store(kUnknown, std::memory_order_relaxed);
    keep_time.store(keep, std::memory_order_relaxed);
    keep_left.store(-1, std::memory_order_relaxed);
    start_lag.store(-1, std::memory_order_relaxed);
    armed.store(true, std::memory_order_release);
    return true;
}

// Forgets the heard time, so StartLag answers 0 and OutputStarted false from here on: read both
// before disarming.
void TakeSync::Disarm()
{
    armed.store(false, std::memory_order_release);
    heard.store(kUnknown, std::memory_order_release);
}

void TakeSync::OutputHeard(bigtime_t time)
{
    if (!armed.load(std::memory_order_acquire))
        return;
    // The sound thread is the only writer.
    const bigtime_t before = heard.load(std::memory_order_relaxed);
    if (before == kUnknown || time < before)
        heard.store(time, std::memory_order_release);
}

void TakeSync::Keep(bigtime_t time, int32 frames, float rate, int32* first, int32* count)
{
    *first = 0;
    *count = 0;
    const bigtime_t start = heard.load(std::memory_order_acquire);
    if (!armed.load(std::memory_order_acquire) || start == kUnknown || frames <= 0 || rate <= 0)
        return;
    int64 left = keep_left.load(std::memory_order_relaxed);
    if (left == 0)
        return;
    int32 skip = 0;
    // A negative start_lag means that no frame has been kept yet.
    if (start_lag.load(std::memory_order_relaxed) < 0) {
        const bigtime_t keep = keep_time.load(std::memory_order_relaxed);
        left = keep > 0 ? std::llround(double(keep) * double(rate) / 1e6) : -1;
        // The frame heard nearest to the start (the times are whole microseconds, a frame
        // lasts about 23).
        const double from = double(start) + double(offset.load(std::memory_order_relaxed));
        // At 44100, a start 10000 µs after time gives 441, so a 256-frame buffer is passed over
        // and a 1024-frame one is kept from frame 441. A start 1000 µs before time gives -44: the
        // whole buffer is kept, with a lag of 44.
        const double whole = std::round((from - double(time)) * double(rate) / 1e6);
        if (whole >= double(frames))
            return;
        skip = whole > 0 ? int32(whole) : 0;
        kept_from.store(std::llround(from), std::memory_order_relaxed);
        kept_rate.store(rate, std::memory_order_relaxed);
        // Stored last, so that StartLag, once it reads a lag of 0 or more, also sees the matching
        // kept_from and kept_rate.
        start_lag.store(whole < 0 ? int64(-whole) : 0, std::memory_order_release);
    }
    int64 keep = frames - skip;
    if (left > 0) {
        keep = std::min(keep, left);
        keep_left.store(left - keep, std::memory_order_relaxed);
    }
    *first = skip;
    *count = int32(keep);
}

int64 TakeSync::StartLag() const
{
    const int64 lag = start_lag.load(std::memory_order_acquire);
    const bigtime_t start = heard.load(std::memory_order_acquire);
    if (lag < 0 || start == kUnknown)
        return 0;
    // The start as the output tells it now, against the one the first frames were kept by.
    const double later = double(start + offset.load(std::memory_order_relaxed)) -
                         double(kept_from.load(std::memory_order_relaxed));
    // An estimate that has since come 1000 µs earlier makes later -1000, which at 44100 adds 44
    // frames to the lag.
    return lag - std::llround(later * double(kept_rate.load(std::memory_order_relaxed)) / 1e6);
}
