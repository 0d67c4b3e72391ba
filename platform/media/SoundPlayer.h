#pragma once
// BSoundPlayer: plays what its buffer callback produces through the output driver. The
// callback runs on the driver's real-time thread with (cookie, buffer, size in bytes,
// format) and must fill the whole buffer every time; it is called only while the player is
// started and has data (SetHasData(true)), and the player plays silence otherwise.
//
// The device always plays 32-bit float frames in host order: the frame rate and channel
// count (1 or 2) come from the requested format, 44100 Hz and 2 channels where it leaves
// them open, and the buffer size is the driver's choice unless the format fixes it.

#include "platform/backend/audio_driver.h"
#include "platform/media/MediaDefs.h"

#include <atomic>
#include <mutex>

class BSoundPlayer
{
public:
    enum sound_player_notification
    {
        B_STARTED = 1,
        B_STOPPED,
        B_SOUND_DONE,
        // The output device went away (buffers go on in real time to nowhere) / came back.
        // Sent from a driver thread; the notifier must not wait.
        B_OUTPUT_LOST,
        B_OUTPUT_RESTORED,
    };

    using BufferPlayerFunc = void (*)(void* cookie, void* buffer, size_t size,
                                      const media_raw_audio_format& format);
    using EventNotifierFunc = void (*)(void* cookie, sound_player_notification what, ...);

    BSoundPlayer(const media_raw_audio_format* format, const char* name = nullptr,
                 BufferPlayerFunc player = nullptr, EventNotifierFunc notifier = nullptr,
                 void* cookie = nullptr);
    virtual ~BSoundPlayer();

    BSoundPlayer(const BSoundPlayer&) = delete;
    BSoundPlayer& operator=(const BSoundPlayer&) = delete;

    status_t InitCheck() const { return init_status; }
    media_raw_audio_format Format() const { return format; }
    const char* Name() const { return name; }

    // B_OK once buffers flow (also when already started); an error without a device.
    status_t Start();
    // Returns only after a running callback has returned; no callback follows until the
    // next Start. (block and flush are accepted; Stop always waits.)
    void Stop(bool block = true, bool flush = true);
    bool IsPlaying() const { return playing.load(); }
    // False while the output has no device (it plays to nowhere until one appears).
    bool IsConnected() const { return connected.load(); }

    // In the buffer callback: the system time at which the buffer's first frame is heard (as
    // far as the driver knows its latency).
    bigtime_t BufferTime() const { return device.buffer_time; }

    void SetHasData(bool has_data) { this->has_data.store(has_data); }
    bool HasData() const { return has_data.load(); }

protected:
    // Called for every buffer while started and with data; calls the buffer callback.
    virtual void PlayBuffer(void* buffer, size_t size, const media_raw_audio_format& format);

private:
    static void fill(void* cookie, float* buffer, size_t bytes);
    static void notice(void* cookie, bool connected);

    char name[B_MEDIA_NAME_LENGTH] = {};
    media_raw_audio_format format{};
    BufferPlayerFunc const player;
    EventNotifierFunc const notifier;
    void* const cookie;
    status_t init_status = B_NO_INIT;

    AudioOutputDevice device;
    std::mutex state_lock; // Start / Stop / destruction, one at a time
    std::atomic<bool> playing{false};
    std::atomic<bool> has_data{false};
    std::atomic<bool> connected{true};
};
