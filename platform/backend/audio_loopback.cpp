// The loopback driver, for tests of timing: the input hears what the output played, delayed
// by the number of frames that follows "loopback:" (0 when none), as through a cable from a
// sound card's output to its input whose latency the card does not tell. One thread is the
// card's clock for both: each tick fills the output's buffer (silence while it is stopped)
// and hands the input the buffer heard during the tick before, so that every frame reaches
// the input exactly delay frames after it was heard.

#include "platform/backend/audio_driver.h"
#include "platform/backend/audio_pacer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace {

constexpr int32 kFrames = 1024;
constexpr int32 kRate = 44100;
constexpr int32 kChannels = 2;
constexpr int64 kMostDelay = 10 * kRate;

int64 delay_of(const char* arg)
{
    const long long value = arg != nullptr ? std::atoll(arg) : 0;
    return std::clamp<int64>(value, 0, kMostDelay);
}

// The card: shared by the output and the input of the process.
struct Loopback
{
    std::mutex lock; // held by the tick; start, stop, open and close wait for it
    AudioPacer pacer;
    bool ticking = false;
    AudioOutputDevice* output = nullptr; // started output
    AudioInputDevice* input = nullptr;   // open input
    int64 delay = 0;
    // Every frame heard, as 16-bit samples, in a ring of a power of two frames (more than the
    // longest delay and a buffer); heard = frames written so far.
    std::vector<int16> tape = std::vector<int16>(size_t(1 << 20) * kChannels, 0);
    int64 heard = 0;
    std::vector<float> out_buffer = std::vector<float>(size_t(kFrames) * kChannels, 0.0f);
    std::vector<int16> in_buffer = std::vector<int16>(size_t(kFrames) * kChannels, 0);
};

Loopback& loopback()
{
    static Loopback& card = *new Loopback; // the pacer may tick while the process exits
    return card;
}

void tick(void*)
{
    Loopback& card = loopback();
    std::lock_guard guard(card.lock);
    const bigtime_t now = card.pacer.TickTime();
    const bigtime_t period = bigtime_t(kFrames) * 1000000 / kRate;
    const size_t mask = card.tape.size() / kChannels - 1;
    if (card.input != nullptr) {
        // The frames heard during the last period, delay frames late.
        for (int32 i = 0; i < kFrames; i++) {
            const int64 at = card.heard - kFrames + i - card.delay;
            for (int32 c = 0; c < kChannels; c++)
                card.in_buffer[size_t(i * kChannels + c)] =
                    at >= 0 ? card.tape[(size_t(at) & mask) * kChannels + size_t(c)] : 0;
        }
        card.input->buffer_time = now - period;
        card.input->capture(card.input->cookie, card.in_buffer.data(),
                            card.in_buffer.size() * sizeof(int16));
    }
    std::fill(card.out_buffer.begin(), card.out_buffer.end(), 0.0f);
    if (card.output != nullptr) {
        card.output->buffer_time = now;
        card.output->fill(card.output->cookie, card.out_buffer.data(),
                          card.out_buffer.size() * sizeof(float));
    }
    for (int32 i = 0; i < kFrames; i++)
        for (int32 c = 0; c < kChannels; c++) {
            const float v = std::clamp(card.out_buffer[size_t(i * kChannels + c)], -1.0f, 1.0f);
            card.tape[(size_t(card.heard + i) & mask) * kChannels + size_t(c)] =
                int16(std::lrint(v * 32767.0f));
        }
    card.heard += kFrames;
}

// With the lock held: the clock runs while anything is open.
void keep_ticking(Loopback& card, bool wanted)
{
    if (wanted && !card.ticking) {
        card.ticking = card.pacer.Start(kFrames, kRate, tick, nullptr) == B_OK;
    }
}

status_t loopback_open_output(AudioOutputDevice& device, const AudioOutputSpec& wanted,
                              const char* arg)
{
    device.spec = wanted;
    device.spec.frame_rate = kRate;
    device.spec.channels = kChannels;
    device.spec.buffer_frames = kFrames;
    std::lock_guard guard(loopback().lock);
    loopback().delay = delay_of(arg);
    return B_OK;
}

status_t loopback_start_output(AudioOutputDevice& device)
{
    Loopback& card = loopback();
    std::lock_guard guard(card.lock);
    card.output = &device;
    keep_ticking(card, true);
    return card.ticking ? B_OK : B_NO_MORE_THREADS;
}

void loopback_stop_output(AudioOutputDevice& device)
{
    Loopback& card = loopback();
    std::lock_guard guard(card.lock); // a running tick has returned
    if (card.output == &device)
        card.output = nullptr;
}

void loopback_close_output(AudioOutputDevice& device) { loopback_stop_output(device); }

int32 loopback_list_inputs(AudioInputInfo* out, int32 max, const char*)
{
    if (max >= 1) {
        out[0] = AudioInputInfo{};
        std::snprintf(out[0].name, sizeof out[0].name, "Loopback");
        std::snprintf(out[0].source_names[0], kAudioNameLength, "Output");
        out[0].spec = AudioInputSpec{kRate, kChannels, kFrames * kChannels * 2};
    }
    return 1;
}

status_t loopback_open_input(AudioInputDevice& device, int32 index, int32 source,
                             const char* arg)
{
    if (index != 0 || source != 0)
        return B_BAD_INDEX;
    Loopback& card = loopback();
    std::lock_guard guard(card.lock);
    card.delay = delay_of(arg);
    device.spec = AudioInputSpec{kRate, kChannels, kFrames * kChannels * 2};
    card.input = &device;
    keep_ticking(card, true);
    return card.ticking ? B_OK : B_NO_MORE_THREADS;
}

void loopback_select_source(AudioInputDevice&, int32) {}

void loopback_close_input(AudioInputDevice& device)
{
    Loopback& card = loopback();
    std::lock_guard guard(card.lock);
    if (card.input == &device)
        card.input = nullptr;
}

} // namespace

const AudioDriver loopback_audio_driver = {
    "loopback",           loopback_open_output, loopback_start_output,  loopback_stop_output,
    loopback_close_output, loopback_list_inputs, loopback_open_input,   loopback_select_source,
    loopback_close_input,
};
