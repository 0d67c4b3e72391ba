#pragma once
// The echo itself: y[n] = x[n] + feedback * y[n - delay], per channel.
//
// One delay line per caller: the host processes every clip of a track on its own thread, each
// with its own _SampleInfo record, so the record's address keys the line that carries the echo
// from one piece to the next. Lines are fixed in size and never allocated while processing;
// a line in use by another thread at that moment is not waited for (the piece passes dry).

#include "filters/SoundFilter.h"

#include <atomic>
#include <cstdint>

class EchoLine {
public:
    static constexpr int32_t kSamples = 1 << 18; // 1 s of stereo at up to 131 kHz

    // Processes one piece if the line can be had at once; false when it was busy.
    bool TryProcess(const void* key, void* data, unsigned long size, const _SampleInfo& info);
    // Forgets the echo of key (a new clip or a new run starts).
    void Reset(const void* key);

    static EchoLine& For(const void* key);

private:
    template <typename Sample> void Run(Sample* samples, unsigned long count);
    void TakeOver(const void* key, int32_t delay);

    std::atomic_flag busy_ = ATOMIC_FLAG_INIT;
    const void* key_ = nullptr; // guarded by busy_
    int32_t delay_ = 0;         // in samples (frames × channels)
    int32_t pos_ = 0;
    int16_t line_[kSamples] = {}; // y values, clamped to the sample range
};
