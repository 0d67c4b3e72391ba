#pragma once
// The audio driver table. A driver plays interleaved 32-bit float frames and records
// interleaved 16-bit signed frames (both in host byte order). Types here are the backend's
// own: the media kit translates them into its formats and nodes.
//
// Threads: open/start/stop/close and the input calls come from any thread, one at a time per
// device. The fill and capture hooks run on the device's own thread, never after stop_output
// or close_input has returned.

#include "platform/support/SupportDefs.h"

#include <string>

struct AudioOutputSpec
{
    int32 frame_rate = 44100;
    int32 channels = 2;         // 1 or 2
    int32 buffer_frames = 1024; // frames per fill
};

// Fills all `bytes` of buffer (spec.channels floats per frame). Runs on the device's thread.
using audio_fill_hook = void (*)(void* cookie, float* buffer, size_t bytes);
// Tells that the device behind an open output went away (connected false: buffers go on in
// real time to nowhere) or came back. Runs on a driver thread; must not wait.
using audio_notice_hook = void (*)(void* cookie, bool connected);

struct AudioDriver;

struct AudioOutputDevice
{
    const AudioDriver* driver = nullptr;
    AudioOutputSpec spec;           // what the device plays; set by open_output
    audio_fill_hook fill = nullptr; // set before open_output
    audio_notice_hook notice = nullptr; // may be set before open_output
    void* cookie = nullptr;
    // Set by open_output: false when the driver opened without a device (it plays in real
    // time to nowhere and connects by itself when one appears).
    bool connected = true;
    // Set by the driver before each fill: the system time (system_time) at which the buffer's
    // first frame will be heard, the device's latency included as far as the driver knows it.
    bigtime_t buffer_time = 0;
    void* state = nullptr; // the driver's own
};

struct AudioInputSpec
{
    int32 frame_rate = 44100;
    int32 channels = 2;
    int32 buffer_bytes = 4096; // bytes per capture call
};

// Hands over one buffer of recorded frames; data is valid only during the call.
using audio_capture_hook = void (*)(void* cookie, const int16* data, size_t bytes);

constexpr int32 kAudioNameLength = 64;
constexpr int32 kAudioMaxSources = 4;

// One input device as the driver lists it. A device records from one of its sources at a
// time (a sound card's line-in or microphone; the file driver's file or test tone).
struct AudioInputInfo
{
    char name[kAudioNameLength] = {};
    int32 source_count = 1;
    char source_names[kAudioMaxSources][kAudioNameLength] = {};
    AudioInputSpec spec;
};

struct AudioInputDevice
{
    const AudioDriver* driver = nullptr;
    char name[kAudioNameLength] = {}; // the device's listed name, set before open_input
    AudioInputSpec spec;                  // set by open_input
    audio_capture_hook capture = nullptr; // set before open_input
    void* cookie = nullptr;
    // Set by the driver before each capture: the system time at which the buffer's first
    // frame was heard at the input, the device's latency taken off as far as the driver knows.
    bigtime_t buffer_time = 0;
    void* state = nullptr;
};

struct AudioDriver
{
    const char* name; // "sdl", "null", "file"
    // arg is what follows "name:" in the environment variable (the file driver's path) or "".
    // Opens the device for the wanted spec; B_OK, or an error when there is no device.
    status_t (*open_output)(AudioOutputDevice& device, const AudioOutputSpec& wanted,
                            const char* arg);
    status_t (*start_output)(AudioOutputDevice& device);
    // Returns once a running fill has returned; no fill follows until the next start_output.
    void (*stop_output)(AudioOutputDevice& device);
    void (*close_output)(AudioOutputDevice& device);

    // Stores up to max devices in out; answers how many there are (0: none).
    int32 (*list_inputs)(AudioInputInfo* out, int32 max, const char* arg);
    // Opens input device index, recording from source, and starts calling capture.
    status_t (*open_input)(AudioInputDevice& device, int32 index, int32 source, const char* arg);
    // Switches the source of an open device; takes effect at the next buffer.
    void (*select_source)(AudioInputDevice& device, int32 source);
    // Stops capturing; returns once a running capture has returned.
    void (*close_input)(AudioInputDevice& device);
};

extern const AudioDriver sdl_audio_driver, null_audio_driver, file_audio_driver,
    loopback_audio_driver;

// A driver named by an environment variable ("sdl", "null", "file:PATH").
struct AudioDriverChoice
{
    const AudioDriver* driver;
    std::string arg;
};

// The drivers DOLMETS_AUDIO_OUT and DOLMETS_AUDIO_IN name; sdl when unset. An unknown name
// gives the null driver, and one line on standard error the first time.
AudioDriverChoice audio_output_choice();
AudioDriverChoice audio_input_choice();

// Opens the chosen output driver. When it has no device, opens the null driver instead and
// says so in one line on standard error (once per process).
status_t open_audio_output(AudioOutputDevice& device, const AudioOutputSpec& wanted);

// Sample n (from 0) of the file driver's "Test tone" source: a 440 Hz sine, the same on every
// channel, at a quarter of full scale.
int16 audio_test_tone_sample(int64 n, int32 frame_rate);
