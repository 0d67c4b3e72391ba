#include "filters/echo/echoline.h"

#include "filters/echo/echosettings.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>

namespace {

// A line whose run has not been heard of for this long belongs to a run that has ended.
constexpr int64_t kIdleMs = 10 * 60 * 1000;

std::mutex begin_lock; // one Begin at a time; ProcessData never takes it

int64_t now_ms()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

int32_t delay_samples(const _SampleInfo& info)
{
    const int32_t channels = std::max<int32_t>(info.channels, 1);
    const int64_t wanted =
        int64_t(std::max<int32_t>(info.rate, 0)) * echo_settings.delay_ms.load() / 1000 * channels;
    return int32_t(std::clamp<int64_t>(wanted, channels, EchoLine::kMaxSamples));
}

} // namespace

std::atomic<EchoLine*> EchoLine::first_{nullptr};

// The host unloads the add-on only when nothing of it runs any more.
void EchoLine::FreeAll()
{
    EchoLine* line = first_.exchange(nullptr);
    while (line != nullptr) {
        EchoLine* next = line->next_;
        delete line;
        line = next;
    }
}

namespace {

struct FreeLinesAtUnload {
    ~FreeLinesAtUnload() { EchoLine::FreeAll(); }
} free_lines_at_unload;

} // namespace

EchoLine* EchoLine::Find(const void* key)
{
    if (key == nullptr)
        return nullptr;
    for (EchoLine* line = first_.load(std::memory_order_acquire); line != nullptr;
         line = line->next_) {
        if (line->key_.load(std::memory_order_acquire) == key)
            return line;
    }
    return nullptr;
}

EchoLine* EchoLine::Begin(const void* key, const _SampleInfo& info)
{
    const int32_t delay = delay_samples(info);
    std::lock_guard lock(begin_lock);
    if (EchoLine* line = Find(key)) {
        // The run's own thread may be in a piece of an earlier run of this record.
        while (!line->Take(key, delay))
            std::this_thread::yield();
        return line->capacity_ >= delay ? line : nullptr;
    }
    const int64_t now = now_ms();
    for (EchoLine* line = first_.load(std::memory_order_acquire); line != nullptr;
         line = line->next_) {
        const bool idle = line->key_.load() == nullptr || now - line->last_use_ms_ > kIdleMs;
        if (idle && line->Take(key, delay))
            return line->capacity_ >= delay ? line : nullptr;
    }
    auto* line = new (std::nothrow) EchoLine;
    if (line == nullptr || !line->Take(key, delay) || line->capacity_ < delay) {
        delete line;
        return nullptr;
    }
    line->next_ = first_.load(std::memory_order_relaxed);
    first_.store(line, std::memory_order_release);
    return line;
}

// Gives the line to key's new run; false when it is busy. On return the line is idle again.
bool EchoLine::Take(const void* key, int32_t delay)
{
    if (busy_.test_and_set(std::memory_order_acquire))
        return false;
    if (capacity_ < delay) {
        line_.reset(new (std::nothrow) int16_t[size_t(delay)]);
        capacity_ = line_ != nullptr ? delay : 0;
    }
    if (capacity_ >= delay) {
        delay_ = delay;
        pos_ = 0;
        std::memset(line_.get(), 0, sizeof(int16_t) * size_t(delay));
        key_.store(key, std::memory_order_release);
    } else {
        key_.store(nullptr, std::memory_order_release);
    }
    last_use_ms_ = now_ms();
    busy_.clear(std::memory_order_release);
    return true;
}

bool EchoLine::TryProcess(const void* key, void* data, unsigned long size, const _SampleInfo& info)
{
    if (busy_.test_and_set(std::memory_order_acquire))
        return false;
    const bool ours = key_.load(std::memory_order_relaxed) == key && delay_ > 0;
    if (ours) {
        if (info.bps == 2)
            Run(static_cast<int16_t*>(data), size / 2);
        else
            Run(static_cast<int8_t*>(data), size);
        last_use_ms_.store(now_ms(), std::memory_order_relaxed);
    }
    busy_.clear(std::memory_order_release);
    return ours;
}

template <typename Sample> void EchoLine::Run(Sample* samples, unsigned long count)
{
    constexpr int32_t lo = sizeof(Sample) == 2 ? -32768 : -128;
    constexpr int32_t hi = sizeof(Sample) == 2 ? 32767 : 127;
    const int32_t feedback = std::clamp(echo_settings.feedback_percent.load(), 0,
                                        int32_t(EchoSettings::kMaxFeedbackPercent));
    int16_t* line = line_.get();
    for (unsigned long i = 0; i < count; i++) {
        // The line is a ring of `delay_` samples: the value at pos_ is y[n - delay].
        const int32_t y = std::clamp(int32_t(samples[i]) + line[pos_] * feedback / 100, lo, hi);
        samples[i] = Sample(y);
        line[pos_] = int16_t(y);
        if (++pos_ == delay_)
            pos_ = 0;
    }
}
