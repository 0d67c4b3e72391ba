#pragma once
// The echo itself: y[n] = x[n] + feedback * y[n - delay], per channel.
//
// One delay line per clip. The host hands every clip's run its own _SampleInfo record, the
// same one to InitEffect and to each ProcessData of that run, and runs of several clips go on
// at once (one thread per clip), so the record's address keys the line that carries the echo
// from one piece to the next. InitEffect takes a line for its record (made, or reused from a
// run that has long ended); ProcessData only looks its line up and never allocates or waits.
// Lines are never freed while the add-on is loaded, so a line found stays valid.

#include "filters/SoundFilter.h"

#include <atomic>
#include <cstdint>
#include <memory>

class EchoLine {
public:
    static constexpr int32_t kMaxSamples = 1 << 18; // 1 s of stereo at up to 131 kHz

    // The line of key, reset for a new run with the delay set now; null without memory.
    static EchoLine* Begin(const void* key, const _SampleInfo& info);
    // The line that Begin gave key, or null.
    static EchoLine* Find(const void* key);
    // Frees every line; only once nothing processes any more.
    static void FreeAll();

    // Processes one piece of key's run in place; false (the piece unchanged) when the line
    // belongs to another run by now or is being reset at this moment.
    bool TryProcess(const void* key, void* data, unsigned long size, const _SampleInfo& info);

private:
    bool Take(const void* key, int32_t delay);
    template <typename Sample> void Run(Sample* samples, unsigned long count);

    EchoLine* next_ = nullptr; // set once, before the line is published
    std::atomic_flag busy_ = ATOMIC_FLAG_INIT;
    std::atomic<const void*> key_{nullptr};
    std::atomic<int64_t> last_use_ms_{0}; // steady clock; a line idle long enough is reused
    // Guarded by busy_:
    std::unique_ptr<int16_t[]> line_; // y values, clamped to the sample range
    int32_t capacity_ = 0;
    int32_t delay_ = 0; // in samples (frames × channels)
    int32_t pos_ = 0;

    static std::atomic<EchoLine*> first_;
};
