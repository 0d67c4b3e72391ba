// The SDL driver: the desktop's sound server (PipeWire, PulseAudio or ALSA) through SDL2's
// audio subsystem. Only SDL_INIT_AUDIO is initialised here (the display driver initialises
// video itself; SDL counts the initialisations of each subsystem).
//
// Outputs follow the sound system: an output whose device goes away (the server stopped or
// restarted, the card unplugged), or that opened while there was none, plays on in real time
// to nowhere, and a watcher thread connects it again within about a second of a device
// appearing, telling its owner through the notice hook both times. An output stopped for a
// few seconds gives its device back (no stream stays open on the sound server while nothing
// plays) and takes it again when it starts, unless an input is open: a recording process
// keeps its output's stream, because a new stream may reach the speakers a fraction of a buffer
// earlier or later than the one whose round trip was measured.

#include "platform/backend/audio_driver.h"

#include "platform/backend/sdl_library.h"
#include <dlfcn.h>

#include "platform/backend/audio_clock.h"
#include "platform/backend/audio_pacer.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

namespace {

// SDL's audio calls are not safe to make from several threads at once. The lock also guards
// everything in SdlAudio.
std::mutex& sdl_audio_lock()
{
    static std::mutex& lock = *new std::mutex;
    return lock;
}

void alsa_quiet(const char*, int, const char*, int, const char*, ...) {}

// alsa-lib prints every failed lookup of a device to standard error. SDL loads it at run
// time; loading it first lets us install a silent error handler in that same library.
void silence_alsa()
{
    static std::once_flag once;
    std::call_once(once, [] {
        void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_GLOBAL);
        if (alsa == nullptr)
            return;
        using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
        using SetHandler = int (*)(Handler);
        if (auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler")))
            set(alsa_quiet);
        // The library stays loaded so that the handler stays installed.
    });
}

struct SdlDevice
{
    SDL_AudioDeviceID id = 0;
    AudioStreamClock clock; // the capture callback's
};

bigtime_t now_us()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

// An open output. While it has no SDL device (the sound server went away, or was never
// there) the pacer plays its buffers in real time to nowhere, so positions and meters move
// on; the watcher connects it again when a device appears.
struct SdlOutput
{
    AudioOutputDevice* device = nullptr;
    SDL_AudioDeviceID id = 0; // 0: no device, the pacer plays
    bool started = false;
    bool parked = false; // no device because it was idle, not because it went away
    std::chrono::steady_clock::time_point stopped_at = std::chrono::steady_clock::now();
    AudioPacer pacer;
    std::vector<float> buffer; // the pacer's, allocated at open
    AudioStreamClock clock;    // the SDL callback's
};

// The process's use of SDL's audio subsystem (guarded by sdl_audio_lock). SDL keeps one
// connection to the sound server for the whole subsystem: once the server has gone, only a
// new initialisation reaches it again, which is possible while no device is open.
struct SdlAudio
{
    int users = 0; // open devices and listings in progress
    bool initialised = false;
    int open_inputs = 0;
    std::vector<SdlOutput*> outputs;
    // Devices of closed outputs, paused, that the watcher closes: closing a PulseAudio stream
    // waits until the device's thread hears from the server again, up to the sink's latency.
    std::vector<SDL_AudioDeviceID> closing;

    // The watcher thread runs while outputs are open (or devices wait to be closed).
    bool watching = false;
    std::condition_variable wake;
};

// Never destroyed: outputs may still be open, and the watcher running, while the process exits.
SdlAudio& sdl_audio()
{
    static SdlAudio& audio = *new SdlAudio;
    return audio;
}

// Takes one use of the subsystem (sdl_audio_lock held); false when SDL has no working driver.
bool acquire_sdl_audio()
{
    SdlAudio& audio = sdl_audio();
    ++audio.users;
    if (!audio.initialised) {
        if (!sdl_library_open())
            return false;
        silence_alsa();
        sdl().SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1"); // the application turns SIGINT/SIGTERM into a quit
        // Named after the program on the sound server; monitors of the outputs are offered as
        // inputs ("Monitor of NAME"), to record what the desktop plays.
        sdl().SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "Dolmets");
        sdl().SDL_SetHint(SDL_HINT_AUDIO_DEVICE_STREAM_NAME, "Dolmets");
        sdl().SDL_SetHint(SDL_HINT_AUDIO_DEVICE_STREAM_ROLE, "music");
        // SDL's PulseAudio backend leaves the role out; the client library takes it from here
        // (unless the user set client properties of their own).
        setenv("PULSE_PROP", "media.role=music", 0);
        sdl().SDL_SetHint(SDL_HINT_AUDIO_INCLUDE_MONITORS, "1");
        audio.initialised = sdl().SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    }
    return audio.initialised;
}

void release_sdl_audio()
{
    SdlAudio& audio = sdl_audio();
    if (--audio.users == 0 && audio.initialised) {
        sdl().SDL_QuitSubSystem(SDL_INIT_AUDIO);
        audio.initialised = false;
    }
}

void sdl_output_callback(void* cookie, Uint8* stream, int length)
{
    auto& device = *static_cast<AudioOutputDevice*>(cookie);
    // The buffer is played once the one queued before it has been: one buffer of latency.
    const int32 frames = device.spec.buffer_frames;
    device.buffer_time =
        static_cast<SdlOutput*>(device.state)->clock.Next(now_us(), frames, device.spec.frame_rate, 0) +
        bigtime_t(frames) * 1000000 / std::max(device.spec.frame_rate, int32(1));
    device.fill(device.cookie, reinterpret_cast<float*>(stream), size_t(length));
}

void pacer_tick(void* cookie)
{
    auto& output = *static_cast<SdlOutput*>(cookie);
    output.device->buffer_time = output.pacer.TickTime();
    output.device->fill(output.device->cookie, output.buffer.data(),
                        output.buffer.size() * sizeof(float));
}

// Opens the SDL device of output (sdl_audio_lock held, subsystem initialised), paused.
bool connect_output(SdlOutput& output)
{
    const AudioOutputSpec& spec = output.device->spec;
    SDL_AudioSpec want{};
    want.freq = spec.frame_rate;
    want.format = AUDIO_F32SYS;
    want.channels = Uint8(spec.channels);
    want.samples = Uint16(spec.buffer_frames);
    want.callback = sdl_output_callback;
    want.userdata = output.device;
    // No changes allowed: SDL converts to the device's format, so every buffer is exactly the
    // requested rate, channel count and size.
    output.id = sdl().SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    return output.id != 0;
}

void start_pacer(SdlOutput& output)
{
    const AudioOutputSpec& spec = output.device->spec;
    output.pacer.Start(spec.buffer_frames, spec.frame_rate, pacer_tick, &output);
}

constexpr auto kWatchPeriod = std::chrono::milliseconds(250);
constexpr auto kIdleClose = std::chrono::seconds(3);
constexpr auto kReconnectPeriod = std::chrono::milliseconds(1000);

// Closes the devices of closed outputs, finds outputs whose device went away and hands them to
// their pacer, and about once a second tries to connect the outputs that have no device.
void watch_outputs()
{
    SdlAudio& audio = sdl_audio();
    auto last_try = std::chrono::steady_clock::now();
    std::unique_lock guard(sdl_audio_lock());
    while (audio.watching) {
        audio.wake.wait_for(guard, kWatchPeriod);
        if (!audio.watching)
            break;
        for (SDL_AudioDeviceID id : audio.closing) {
            sdl().SDL_CloseAudioDevice(id);
            release_sdl_audio();
        }
        audio.closing.clear();
        if (audio.outputs.empty()) {
            audio.watching = false; // the next open starts another watcher
            break;
        }
        bool waiting = false;
        const auto now = std::chrono::steady_clock::now();
        for (SdlOutput* output : audio.outputs) {
            if (output->id != 0 && !output->started && audio.open_inputs == 0 &&
                now - output->stopped_at >= kIdleClose) {
                sdl().SDL_CloseAudioDevice(output->id);
                output->id = 0;
                output->parked = true;
                continue;
            }
            if (output->id != 0 && sdl().SDL_GetAudioDeviceStatus(output->id) == SDL_AUDIO_STOPPED) {
                sdl().SDL_CloseAudioDevice(output->id);
                output->id = 0;
                if (output->started)
                    start_pacer(*output);
                if (output->device->notice != nullptr)
                    output->device->notice(output->device->cookie, false);
            }
            waiting = waiting || (output->id == 0 && !output->parked);
        }
        if (!waiting || now - last_try < kReconnectPeriod)
            continue;
        last_try = now;
        const bool any_open =
            audio.open_inputs > 0 ||
            std::any_of(audio.outputs.begin(), audio.outputs.end(),
                        [](const SdlOutput* output) { return output->id != 0; });
        if (!any_open) {
            // A fresh connection to the sound server (the old one may be dead).
            if (audio.initialised)
                sdl().SDL_QuitSubSystem(SDL_INIT_AUDIO);
            audio.initialised =
                sdl_library_open() && sdl().SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
        }
        if (!audio.initialised)
            continue;
        for (SdlOutput* output : audio.outputs) {
            if (output->id != 0 || output->parked || !connect_output(*output))
                continue;
            output->pacer.Stop();
            output->clock.Restart(); // a new stream; its callback runs from the unpause on
            if (output->started)
                sdl().SDL_PauseAudioDevice(output->id, 0);
            if (output->device->notice != nullptr)
                output->device->notice(output->device->cookie, true);
        }
    }
}

// The watcher runs detached: it ends by itself, under the lock, once no output is left, and
// touches nothing after that, so a new one may start at once.
void ensure_watcher()
{
    SdlAudio& audio = sdl_audio();
    std::lock_guard guard(sdl_audio_lock());
    if (audio.watching)
        return;
    audio.watching = true;
    std::thread(watch_outputs).detach();
}

status_t sdl_open_output(AudioOutputDevice& device, const AudioOutputSpec& wanted, const char*)
{
    auto* output = new (std::nothrow) SdlOutput;
    if (output == nullptr)
        return B_NO_MEMORY;
    output->device = &device;
    output->buffer.assign(size_t(wanted.buffer_frames) * size_t(wanted.channels), 0.0f);
    device.spec = wanted;
    device.state = output;
    {
        std::lock_guard guard(sdl_audio_lock());
        if (acquire_sdl_audio())
            connect_output(*output);
        device.connected = output->id != 0;
        sdl_audio().outputs.push_back(output);
    }
    ensure_watcher();
    return B_OK;
}

status_t sdl_start_output(AudioOutputDevice& device)
{
    auto& output = *static_cast<SdlOutput*>(device.state);
    std::lock_guard guard(sdl_audio_lock());
    output.started = true;
    if (output.parked) {
        // Idle until now: take the device again (the watcher connects it later if it is gone).
        output.parked = false;
        if (!sdl_audio().initialised || !connect_output(output)) {
            if (output.device->notice != nullptr)
                output.device->notice(output.device->cookie, false);
        }
    }
    // While paused, SDL played silence without calling back: those frames were not counted.
    // The callback is not running (the device is paused) until the unpause below.
    output.clock.Restart();
    if (output.id != 0)
        sdl().SDL_PauseAudioDevice(output.id, 0);
    else
        start_pacer(output);
    return B_OK;
}

// SDL runs the callback with the device locked and pauses under the same lock, so once this
// returns the callback has returned and will not be called until the device is unpaused.
void sdl_stop_output(AudioOutputDevice& device)
{
    auto& output = *static_cast<SdlOutput*>(device.state);
    std::lock_guard guard(sdl_audio_lock());
    output.started = false;
    output.stopped_at = std::chrono::steady_clock::now();
    if (output.id != 0)
        sdl().SDL_PauseAudioDevice(output.id, 1);
    output.pacer.Stop();
}

// Returns at once: the device is paused here, so its callback is never called again, and the
// watcher closes it (and ends once no output is left). A process that quits meanwhile leaves
// the closing to the sound server.
void sdl_close_output(AudioOutputDevice& device)
{
    auto* output = static_cast<SdlOutput*>(device.state);
    SdlAudio& audio = sdl_audio();
    {
        std::lock_guard guard(sdl_audio_lock());
        auto& outputs = audio.outputs;
        outputs.erase(std::remove(outputs.begin(), outputs.end(), output), outputs.end());
        if (output->id != 0 && audio.watching) {
            sdl().SDL_PauseAudioDevice(output->id, 1);
            audio.closing.push_back(output->id);
        } else {
            if (output->id != 0)
                sdl().SDL_CloseAudioDevice(output->id);
            release_sdl_audio();
        }
        output->pacer.Stop();
    }
    audio.wake.notify_all();
    delete output;
    device.state = nullptr;
}

constexpr int32 kCaptureFrames = 1024;

// Input 0 is the desktop's default input (SDL's default device: the sound server's default
// source, or PULSE_SOURCE); the capture devices SDL lists follow, monitors of the outputs
// among them. With none listed there is no input at all. The list is SDL's current one, so a
// device plugged in or removed since the last call shows here.
int32 sdl_list_inputs(AudioInputInfo* out, int32 max, const char*)
{
    std::lock_guard guard(sdl_audio_lock());
    if (!acquire_sdl_audio()) {
        release_sdl_audio();
        return 0;
    }
    const int count = sdl().SDL_GetNumAudioDevices(1);
    for (int i = 0; i <= count && i < max && count > 0; ++i) {
        AudioInputInfo& info = out[i];
        info = AudioInputInfo{};
        const char* name = i == 0 ? "Default audio input" : sdl().SDL_GetAudioDeviceName(i - 1, 1);
        std::snprintf(info.name, sizeof info.name, "%s", name ? name : "Audio input");
        info.source_count = 1;
        std::snprintf(info.source_names[0], kAudioNameLength, "Input");
        info.spec = AudioInputSpec{44100, 2, kCaptureFrames * 2 * 2};
    }
    release_sdl_audio();
    return count > 0 ? count + 1 : 0;
}

void sdl_capture_callback(void* cookie, Uint8* stream, int length)
{
    auto& device = *static_cast<AudioInputDevice*>(cookie);
    // A device that went away (or its sound server) is fed silence by SDL: pass nothing on, so
    // that a recording can tell the input is gone.
    auto* state = static_cast<SdlDevice*>(device.state);
    if (state != nullptr && sdl().SDL_GetAudioDeviceStatus(state->id) == SDL_AUDIO_STOPPED)
        return;
    const int32 frames = length / int(sizeof(int16) * size_t(std::max(device.spec.channels, int32(1))));
    if (state != nullptr)
        device.buffer_time = state->clock.Next(now_us(), frames, device.spec.frame_rate, frames);
    device.capture(device.cookie, reinterpret_cast<const int16*>(stream), size_t(length));
}

status_t sdl_open_input(AudioInputDevice& device, int32 index, int32 source, const char*)
{
    if (source != 0)
        return B_BAD_INDEX;
    std::lock_guard guard(sdl_audio_lock());
    if (!acquire_sdl_audio()) {
        release_sdl_audio();
        return B_ERROR;
    }
    // By name: the list may have changed since the device was listed.
    const char* name = index == 0 ? nullptr : device.name;
    SDL_AudioSpec want{};
    want.freq = 44100;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = kCaptureFrames;
    want.callback = sdl_capture_callback;
    want.userdata = &device;
    const SDL_AudioDeviceID id =
        index == 0 || *name != '\0' ? sdl().SDL_OpenAudioDevice(name, 1, &want, nullptr, 0) : 0;
    if (id == 0) {
        release_sdl_audio();
        return B_ERROR;
    }
    ++sdl_audio().open_inputs;
    device.spec = AudioInputSpec{44100, 2, kCaptureFrames * 2 * 2};
    device.state = new SdlDevice{id, {}};
    sdl().SDL_PauseAudioDevice(id, 0);
    return B_OK;
}

void sdl_select_source(AudioInputDevice&, int32) {}

void sdl_close_input(AudioInputDevice& device)
{
    auto* state = static_cast<SdlDevice*>(device.state);
    if (state == nullptr)
        return;
    std::lock_guard guard(sdl_audio_lock());
    sdl().SDL_CloseAudioDevice(state->id); // waits for the device's thread
    --sdl_audio().open_inputs;
    release_sdl_audio();
    delete state;
    device.state = nullptr;
}

} // namespace

const AudioDriver sdl_audio_driver = {
    "sdl",           sdl_open_output, sdl_start_output,  sdl_stop_output, sdl_close_output,
    sdl_list_inputs, sdl_open_input,  sdl_select_source, sdl_close_input,
};
