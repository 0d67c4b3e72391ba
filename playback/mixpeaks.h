#pragma once
// The level of the mix as it is played, handed from the sound thread to the window without
// locks: the sound thread raises each channel's peak once a buffer and counts the samples
// beyond full scale; the window takes the peaks that came since its last look.
//
// The peaks are measured after the master gain and before the clamp, so a mix that clips
// reads above 1 (and the samples the clamp limits are exactly those counted).

#include "platform/support/SupportDefs.h"

#include <atomic>
#include <cstddef>

struct StereoPeak {
    float left = 0;  // absolute, linear: 1 is full scale
    float right = 0;
};

class MasterPeaks {
public:
    // The sound thread: the peaks of one buffer and its samples beyond ±1.
    void Note(StereoPeak peak, uint64 over);
    // Any thread: the highest peaks noted since the last Take, which start again from 0.
    StereoPeak Take();
    // Samples beyond ±1 since the player was made; only ever grows.
    uint64 Clipped() const { return clipped.load(std::memory_order_relaxed); }

private:
    // Lock-free: one reader takes the value with an exchange, one writer raises it.
    static void Raise(std::atomic<float>& peak, float value);

    std::atomic<float> left{0};
    std::atomic<float> right{0};
    std::atomic<uint64> clipped{0};
    static_assert(std::atomic<float>::is_always_lock_free);
    static_assert(std::atomic<uint64>::is_always_lock_free);
};

// The peaks of interleaved stereo frames and their samples beyond ±1, each limited to ±1 in
// place.
StereoPeak clamp_and_measure(float* frames, size_t count, uint64* over);
