/*
 * Connects a buffer callback to an output device opened through the audio driver. The constructor
 * gives the driver fill and notice with this as their cookie, opens the device and takes the
 * format from the spec as it stands afterwards. Start, Stop and the destructor take turns through
 * state_lock, while the flags that driver threads touch are atomics.
 */
#include "platform/media/SoundPlayer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr int32 kDefaultFrameRate = 44100;
constexpr int32 kDefaultBufferFrames = 1024;
constexpr int32 kMaxBufferFrames = 16384;

} // namespace

BSoundPlayer::BSoundPlayer(const media_raw_audio_format* wanted, const char* player_name,
                           BufferPlayerFunc buffer_player, EventNotifierFunc event_notifier,
                           void* player_cookie)
    : player(buffer_player), notifier(event_notifier), cookie(player_cookie)
{
    std::snprintf(name, sizeof name, "%s", player_name ? player_name : "Sound Player");
    const media_raw_audio_format ask = wanted ? *wanted : media_raw_audio_format::wildcard;

    AudioOutputSpec spec;
    // A rate below 1 counts as left open; a fraction is dropped, so 22050.5 asks for 22050.
    spec.frame_rate = ask.frame_rate >= 1.0f ? int32(ask.frame_rate) : kDefaultFrameRate;
    spec.channels = ask.channel_count == 1 ? 1 : 2;
    const size_t frame_bytes = size_t(spec.channels) * sizeof(float);
    spec.buffer_frames = kDefaultBufferFrames;
    // The size is divided by float frames whatever sample format was asked for. With 2 channels a
    // frame is 8 bytes, so 4096 bytes give 512 frames and 200000 bytes give 25000, cut to 16384. A
    // size below one frame keeps the default of 1024.
    if (ask.buffer_size >= frame_bytes)
        spec.buffer_frames =
            int32(std::min<size_t>(ask.buffer_size / frame_bytes, kMaxBufferFrames));

    device.fill = fill;
    device.notice = notice;
    device.cookie = this;
    init_status = open_audio_output(device, spec);
    if (init_status != B_OK)
        return;
    connected = device.connected;
    format.frame_rate = float(device.spec.frame_rate);
    format.channel_count = uint32(device.spec.channels);
    format.format = B_AUDIO_FLOAT;
    format.byte_order = B_MEDIA_HOST_ENDIAN;
    format.buffer_size =
        size_t(device.spec.buffer_frames) * size_t(device.spec.channels) * sizeof(float);
}

BSoundPlayer::~BSoundPlayer()
{
    // Stop takes state_lock itself, so it must return before the guard below locks this
    // non-recursive mutex.
    Stop();
    std::lock_guard guard(state_lock);
    if (init_status == B_OK)
        device.driver->close_output(device);
}

status_t BSoundPlayer::Start()
{
    std::lock_guard guard(state_lock);
    if (init_status != B_OK)
        return init_status;
    if (playing.load())
        return B_OK;
    const status_t status = device.driver->start_output(device);
    if (status != B_OK)
        return status;
    // Set only once the driver has started, so a failed Start can be tried again.
    playing = true;
    // The notifier runs with state_lock held here and in Stop, so it must not call Start or Stop
    // on this player.
    if (notifier != nullptr)
        notifier(cookie, B_STARTED, this);
    return B_OK;
}

void BSoundPlayer::Stop(bool, bool)
{
    std::lock_guard guard(state_lock);
    if (!playing.load())
        return;
    device.driver->stop_output(device);
    playing = false;
    if (notifier != nullptr)
        notifier(cookie, B_STOPPED, this);
}

void BSoundPlayer::PlayBuffer(void* buffer, size_t size,
                              const media_raw_audio_format& buffer_format)
{
    if (player != nullptr)
        player(cookie, buffer, size, buffer_format);
    else
        std::memset(buffer, 0, size);
}

// The driver's real-time thread, once per buffer.
void BSoundPlayer::fill(void* self_cookie, float* buffer, size_t bytes)
{
    auto* self = static_cast<BSoundPlayer*>(self_cookie);
    // The acquire pairs with the store in SetHasData: what a thread wrote before setting the flag
    // is visible to the callback.
    if (self->has_data.load(std::memory_order_acquire))
        self->PlayBuffer(buffer, bytes, self->format);
    else
        std::memset(buffer, 0, bytes);
}

// A driver thread, when the device goes away or comes back.
void BSoundPlayer::notice(void* self_cookie, bool now_connected)
{
    auto* self = static_cast<BSoundPlayer*>(self_cookie);
    self->connected.store(now_connected);
    if (self->notifier != nullptr)
        self->notifier(self->cookie, now_connected ? B_OUTPUT_RESTORED : B_OUTPUT_LOST, self);
}
