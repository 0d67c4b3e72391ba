/*
 * Lets plain function pointers, which carry no object, reach a PluginFilter, and runs a plugin in
 * place over 8-bit or 16-bit samples. Make claims a slot and with it the two entry functions
 * compiled for that number. InitRun has to come first for a record: it finds or creates the
 * record's run, prepares the runner and measures the latency. ProcessRun then looks the run up by
 * the same address and passes the buffer through in blocks. The run list is read without a lock,
 * so a busy flag in each run keeps the two from using one runner at once.
 */
#include "plugins/pluginfilter.h"

#include "plugins/pluginrunner.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <thread>
#include <utility>

namespace {

constexpr int32_t kSlots = 256;

std::atomic<PluginFilter*> slot_filters[kSlots];

// An empty slot answers 1 here, a refusal; process_slot answers 0 and leaves the samples as they
// are.
template <int32_t S> long init_slot(_SampleInfo* info)
{
    PluginFilter* filter = slot_filters[S].load(std::memory_order_acquire);
    return filter != nullptr ? filter->InitRun(info) : 1;
}

template <int32_t S> long process_slot(void* data, unsigned long size, _SampleInfo* info)
{
    PluginFilter* filter = slot_filters[S].load(std::memory_order_acquire);
    return filter != nullptr ? filter->ProcessRun(data, size, info) : 0;
}

struct Entries {
    filter_init_func init;
    filter_process_func process;
};

// Instantiates both functions for 0 to kSlots - 1, so that the entry at index 7 looks in slot 7.
template <size_t... S> constexpr std::array<Entries, kSlots> make_entries(std::index_sequence<S...>)
{
    return {Entries{&init_slot<int32_t(S)>, &process_slot<int32_t(S)>}...};
}

constexpr std::array<Entries, kSlots> kEntries = make_entries(std::make_index_sequence<kSlots>());

// A run not heard of for this long belongs to a clip that is gone; its instances are reused.
constexpr int64_t kIdleMs = 10 * 60 * 1000;

int64_t now_ms()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

// A null key marks a run as free for reuse. While the filter lives, runner, rate and channels
// belong to whoever holds busy; key and last_use_ms are atomics because they are read without it.
// next is set before the run is published and stays fixed after.
struct PluginFilter::Run {
    std::atomic<const _SampleInfo*> key{nullptr};
    std::atomic_flag busy = ATOMIC_FLAG_INIT;
    std::atomic<int64_t> last_use_ms{0};
    std::unique_ptr<PluginRunner> runner;
    int32_t rate = 0, channels = 0;
    Run* next = nullptr;
};

std::unique_ptr<PluginFilter> PluginFilter::Make(const PluginInfo& info)
{
    for (int32_t slot = 0; slot < kSlots; slot++) {
        PluginFilter* expected = nullptr;
        // slot_ is constant, so each slot is tried with a new filter; one that finds its slot
        // taken is destroyed.
        auto filter = std::unique_ptr<PluginFilter>(new PluginFilter(info, slot));
        if (slot_filters[slot].compare_exchange_strong(expected, filter.get()))
            return filter;
    }
    return nullptr;
}

PluginFilter::PluginFilter(const PluginInfo& info, int32_t slot)
    : info_(info), slot_(slot), values_(new std::atomic<float>[info.controls.size()])
{
    for (size_t i = 0; i < info_.controls.size(); i++)
        values_[i].store(info_.controls[i].default_value);
}

PluginFilter::~PluginFilter()
{
    // The host frees a filter only when no clip runs it any more.
    PluginFilter* self = this;
    // Clears the slot only if it holds this filter: a candidate dropped by Make must not evict the
    // owner.
    slot_filters[slot_].compare_exchange_strong(self, nullptr);
    Run* run = runs_.exchange(nullptr);
    while (run != nullptr) {
        Run* next = run->next;
        delete run;
        run = next;
    }
}

filter_init_func PluginFilter::InitEntry() const { return kEntries[size_t(slot_)].init; }
filter_process_func PluginFilter::ProcessEntry() const { return kEntries[size_t(slot_)].process; }

void PluginFilter::SetValue(size_t control, float value)
{
    if (control >= info_.controls.size() || !std::isfinite(value))
        return;
    const PluginControl& c = info_.controls[control];
    value = std::clamp(value, c.minimum, c.maximum);
    // A toggle snaps to the nearer end, the middle going up: in 0 to 1, 0.5 gives 1 and 0.4 gives
    // 0.
    if (c.toggled)
        value = value >= 0.5f * (c.minimum + c.maximum) ? c.maximum : c.minimum;
    else if (c.integer)
        value = std::clamp(std::round(value), c.minimum, c.maximum);
    values_[control].store(value);
}

int32_t PluginFilter::ControlNamed(const std::string& name) const
{
    for (size_t i = 0; i < info_.controls.size(); i++) {
        if (info_.controls[i].symbol == name)
            return int32_t(i);
    }
    // Names are tried only after all symbols, so one control's name cannot hide another's symbol.
    for (size_t i = 0; i < info_.controls.size(); i++) {
        if (strcasecmp(info_.controls[i].name.c_str(), name.c_str()) == 0)
            return int32_t(i);
    }
    return -1;
}

PluginFilter::Run* PluginFilter::Find(const _SampleInfo* key) const
{
    for (Run* run = runs_.load(std::memory_order_acquire); run != nullptr; run = run->next) {
        if (run->key.load(std::memory_order_acquire) == key)
            return run;
    }
    return nullptr;
}

long PluginFilter::InitRun(_SampleInfo* info)
{
    if (info == nullptr || (info->bps != 1 && info->bps != 2) ||
        (info->channels != 1 && info->channels != 2) || info->rate <= 0)
        return 1;
    std::lock_guard guard(init_lock_);
    Run* run = Find(info);
    const int64_t now = now_ms();
    // Without a run for this record, one that has no key or has been idle too long is taken over;
    // a new one is made only if there is none.
    for (Run* idle = runs_.load(); run == nullptr && idle != nullptr; idle = idle->next) {
        if (idle->key.load() == nullptr || now - idle->last_use_ms.load() > kIdleMs)
            run = idle;
    }
    const bool fresh = run == nullptr;
    if (fresh)
        run = new Run;
    // The run's own thread may still be in a buffer of the record's earlier run.
    while (run->busy.test_and_set(std::memory_order_acquire))
        std::this_thread::yield();
    // With the key gone, ProcessRun leaves the run alone during the rebuild. If no runner can be
    // made, it stays null and the run can be taken again.
    run->key.store(nullptr);
    if (run->runner == nullptr || run->rate != info->rate || run->channels != info->channels) {
        std::string error;
        run->runner.reset();
        run->runner = PluginRunner::Make(info_, info->rate, info->channels, &error);
        if (run->runner == nullptr)
            std::fprintf(stderr, "dolmets: plugin %s %s\n", info_.name.c_str(), error.c_str());
        run->rate = info->rate;
        run->channels = info->channels;
    }
    long result = 1;
    if (run->runner != nullptr) {
        // Silent blocks tell the latency: plugins report it after a run, some only after the
        // second, once their settings have settled. The plugin is left as new but for that
        // settling (a delay gliding to its setting).
        PluginRunner& runner = *run->runner;
        for (size_t i = 0; i < info_.controls.size(); i++)
            runner.Controls()[i] = values_[i].load();
        for (int32_t c = 0; c < info->channels; c++)
            std::fill_n(runner.In(c), PluginRunner::kBlock, 0.0f);
        runner.Reset();
        // Stops once two blocks in a row report the same: 0, 64, 64 ends after the third with 64.
        // After four blocks the last report stands.
        int32_t latency = -1;
        for (int32_t block = 0; block < 4; block++) {
            runner.Run(PluginRunner::kBlock);
            const int32_t reported = runner.Latency();
            if (reported == latency)
                break;
            latency = reported;
        }
        info->latency = uint16_t(std::clamp<int32_t>(latency, 0, UINT16_MAX));
        run->last_use_ms.store(now);
        run->key.store(info, std::memory_order_release);
        result = 0;
    }
    run->busy.clear(std::memory_order_release);
    if (fresh) {
        // Linked in only when complete, since readers walk the list without a lock. Plain load and
        // store suffice because init_lock_ admits one writer at a time.
        run->next = runs_.load(std::memory_order_relaxed);
        runs_.store(run, std::memory_order_release);
    }
    return result;
}

namespace {

template <typename Sample> constexpr float kScale = sizeof(Sample) == 2 ? 32768.0f : 128.0f;

template <typename Sample>
void to_float(const Sample* samples, int32_t channels, int32_t frames, PluginRunner& runner)
{
    for (int32_t c = 0; c < channels; c++) {
        float* in = runner.In(c);
        for (int32_t i = 0; i < frames; i++)
            in[i] = float(samples[i * channels + c]) / kScale<Sample>;
    }
}

template <typename Sample>
void from_float(const PluginRunner& runner, int32_t channels, int32_t frames, Sample* samples)
{
    // The integer range is not symmetric: in 16 bits, 1.0 scales to 32768 and is held to 32767,
    // while -1.0 gives -32768 exactly.
    constexpr float lo = sizeof(Sample) == 2 ? -32768.0f : -128.0f;
    constexpr float hi = sizeof(Sample) == 2 ? 32767.0f : 127.0f;
    for (int32_t c = 0; c < channels; c++) {
        const float* out = runner.Out(c);
        for (int32_t i = 0; i < frames; i++)
            samples[i * channels + c] = Sample(std::lrint(std::clamp(out[i] * kScale<Sample>, lo, hi)));
    }
}

template <typename Sample>
bool run_blocks(PluginRunner& runner, Sample* samples, int32_t channels, int64_t frames)
{
    bool finite = true;
    for (int64_t done = 0; done < frames;) {
        const int32_t n = int32_t(std::min<int64_t>(frames - done, PluginRunner::kBlock));
        Sample* block = samples + done * channels;
        to_float(block, channels, n, runner);
        // Run stands first so that it is still called for the remaining blocks after one has
        // failed.
        finite = runner.Run(n) && finite;
        from_float(runner, channels, n, block);
        done += n;
    }
    return finite;
}

} // namespace

long PluginFilter::ProcessRun(void* data, unsigned long size, _SampleInfo* info)
{
    Run* run = data != nullptr ? Find(info) : nullptr;
    // Does not wait: while InitRun holds the run, the buffer passes through unchanged.
    if (run == nullptr || run->busy.test_and_set(std::memory_order_acquire))
        return 0;
    // InitRun may have given the run to another record between Find and the flag, so the key is
    // checked again.
    if (run->key.load(std::memory_order_relaxed) == info && run->runner != nullptr) {
        PluginRunner& runner = *run->runner;
        for (size_t i = 0; i < info_.controls.size(); i++)
            runner.Controls()[i] = values_[i].load(std::memory_order_relaxed);
        const int32_t channels = run->channels;
        bool finite = true;
        // size counts bytes: 4096 bytes of 16-bit stereo are 1024 frames.
        if (info->bps == 2)
            finite = run_blocks(runner, static_cast<int16_t*>(data), channels,
                                int64_t(size / 2 / uint32_t(channels)));
        else
            finite = run_blocks(runner, static_cast<int8_t*>(data), channels,
                                int64_t(size / uint32_t(channels)));
        if (!finite) {
            std::memset(data, 0, size); // the whole buffer, not just the block that went wrong
            misbehaved_.store(true, std::memory_order_relaxed);
        }
        run->last_use_ms.store(now_ms(), std::memory_order_relaxed);
    }
    run->busy.clear(std::memory_order_release);
    return 0;
}
