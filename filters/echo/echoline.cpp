#include "filters/echo/echoline.h"

#include "filters/echo/echosettings.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int32_t kLines = 8;
EchoLine lines[kLines];

} // namespace

EchoLine& EchoLine::For(const void* key)
{
    const auto bits = reinterpret_cast<uintptr_t>(key);
    return lines[(bits >> 4) % kLines];
}

bool EchoLine::TryProcess(const void* key, void* data, unsigned long size, const _SampleInfo& info)
{
    if (busy_.test_and_set(std::memory_order_acquire))
        return false;
    const int32_t channels = std::max<int32_t>(info.channels, 1);
    const int64_t wanted = int64_t(info.rate) * echo_settings.delay_ms.load() / 1000 * channels;
    const int32_t delay = int32_t(std::clamp<int64_t>(wanted, channels, kSamples));
    if (key != key_ || delay != delay_)
        TakeOver(key, delay);
    if (info.bps == 2)
        Run(static_cast<int16_t*>(data), size / 2);
    else
        Run(static_cast<int8_t*>(data), size);
    busy_.clear(std::memory_order_release);
    return true;
}

void EchoLine::Reset(const void* key)
{
    if (busy_.test_and_set(std::memory_order_acquire))
        return;
    TakeOver(key, delay_);
    busy_.clear(std::memory_order_release);
}

void EchoLine::TakeOver(const void* key, int32_t delay)
{
    key_ = key;
    delay_ = delay;
    pos_ = 0;
    std::memset(line_, 0, sizeof(int16_t) * size_t(delay));
}

template <typename Sample> void EchoLine::Run(Sample* samples, unsigned long count)
{
    constexpr int32_t lo = sizeof(Sample) == 2 ? -32768 : -128;
    constexpr int32_t hi = sizeof(Sample) == 2 ? 32767 : 127;
    const int32_t feedback = std::clamp(echo_settings.feedback_percent.load(), 0,
                                        int32_t(EchoSettings::kMaxFeedbackPercent));
    for (unsigned long i = 0; i < count; i++) {
        // The line is a ring of `delay_` samples: the value at pos_ is y[n - delay].
        const int32_t y = std::clamp(int32_t(samples[i]) + line_[pos_] * feedback / 100, lo, hi);
        samples[i] = Sample(y);
        line_[pos_] = int16_t(y);
        if (++pos_ == delay_)
            pos_ = 0;
    }
}
