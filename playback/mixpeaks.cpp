/*
 * Measures and limits one buffer at a time, and gathers the peaks in atomics that can be raised
 * and reset from different threads.
 */
#include "playback/mixpeaks.h"

#include <algorithm>
#include <cmath>

void MasterPeaks::Raise(std::atomic<float>& peak, float value)
{
    float seen = peak.load(std::memory_order_relaxed);
    // A failed exchange reloads seen, so the loop ends once a peak at least as high is there, and
    // goes on if a Take has just put 0.
    while (value > seen && !peak.compare_exchange_weak(seen, value, std::memory_order_relaxed)) {
    }
}

void MasterPeaks::Note(StereoPeak peak, uint64 over)
{
    Raise(left, peak.left);
    Raise(right, peak.right);
    if (over > 0)
        clipped.fetch_add(over, std::memory_order_relaxed);
}

StereoPeak MasterPeaks::Take()
{
    // The channels are taken one after the other, so a Note in between can have its right peak in
    // this Take and its left in the next.
    return {left.exchange(0, std::memory_order_relaxed),
            right.exchange(0, std::memory_order_relaxed)};
}

StereoPeak clamp_and_measure(float* frames, size_t count, uint64* over)
{
    float peak_left = 0, peak_right = 0;
    uint64 beyond = 0;
    for (size_t i = 0; i < count; i++) {
        // Read before the clamp: 1.5 gives a peak of 1.5, counts once and is stored as 1; exactly
        // 1 does not count.
        const float l = std::fabs(frames[2 * i]);
        const float r = std::fabs(frames[2 * i + 1]);
        peak_left = std::max(peak_left, l);
        peak_right = std::max(peak_right, r);
        beyond += uint64(l > 1) + uint64(r > 1);
        frames[2 * i] = std::clamp(frames[2 * i], -1.0f, 1.0f);
        frames[2 * i + 1] = std::clamp(frames[2 * i + 1], -1.0f, 1.0f);
    }
    if (over != nullptr)
        *over = beyond;
    return {peak_left, peak_right};
}
