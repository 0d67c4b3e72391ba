// The SDL driver: the desktop's sound server (PipeWire, PulseAudio or ALSA) through SDL2's
// audio subsystem. Only SDL_INIT_AUDIO is initialised here (the display driver initialises
// video itself; SDL counts the initialisations of each subsystem).

#include "platform/backend/audio_driver.h"

#include <SDL.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

// SDL's audio calls are not safe to make from several threads at once.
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

// Takes one reference on SDL's audio subsystem; false when it has no working driver.
bool init_sdl_audio()
{
    silence_alsa();
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1"); // the application turns SIGINT/SIGTERM into a quit
    return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
}

struct SdlDevice
{
    SDL_AudioDeviceID id = 0;
};

void sdl_output_callback(void* cookie, Uint8* stream, int length)
{
    auto& device = *static_cast<AudioOutputDevice*>(cookie);
    device.fill(device.cookie, reinterpret_cast<float*>(stream), size_t(length));
}

status_t sdl_open_output(AudioOutputDevice& device, const AudioOutputSpec& wanted, const char*)
{
    std::lock_guard guard(sdl_audio_lock());
    if (!init_sdl_audio())
        return B_ERROR;
    SDL_AudioSpec want{};
    want.freq = wanted.frame_rate;
    want.format = AUDIO_F32SYS;
    want.channels = Uint8(wanted.channels);
    want.samples = Uint16(wanted.buffer_frames);
    want.callback = sdl_output_callback;
    want.userdata = &device;
    // No changes allowed: SDL converts to the device's format, so every buffer is exactly the
    // requested rate, channel count and size.
    const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    if (id == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return B_ERROR;
    }
    device.spec = wanted;
    device.state = new SdlDevice{id};
    return B_OK;
}

status_t sdl_start_output(AudioOutputDevice& device)
{
    SDL_PauseAudioDevice(static_cast<SdlDevice*>(device.state)->id, 0);
    return B_OK;
}

// SDL runs the callback with the device locked and pauses under the same lock, so once this
// returns the callback has returned and will not be called until the device is unpaused.
void sdl_stop_output(AudioOutputDevice& device)
{
    SDL_PauseAudioDevice(static_cast<SdlDevice*>(device.state)->id, 1);
}

void sdl_close_output(AudioOutputDevice& device)
{
    auto* state = static_cast<SdlDevice*>(device.state);
    std::lock_guard guard(sdl_audio_lock());
    SDL_CloseAudioDevice(state->id);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    delete state;
    device.state = nullptr;
}

constexpr int32 kCaptureFrames = 1024;

// Input 0 is the desktop's default input (SDL's default device: the sound server's default
// source, or PULSE_SOURCE); the capture devices SDL lists follow. With none listed there is
// no input at all.
int32 sdl_list_inputs(AudioInputInfo* out, int32 max, const char*)
{
    std::lock_guard guard(sdl_audio_lock());
    if (!init_sdl_audio())
        return 0;
    const int count = SDL_GetNumAudioDevices(1);
    for (int i = 0; i <= count && i < max && count > 0; ++i) {
        AudioInputInfo& info = out[i];
        info = AudioInputInfo{};
        const char* name = i == 0 ? "Default audio input" : SDL_GetAudioDeviceName(i - 1, 1);
        std::snprintf(info.name, sizeof info.name, "%s", name ? name : "Audio input");
        info.source_count = 1;
        std::snprintf(info.source_names[0], kAudioNameLength, "Input");
        info.spec = AudioInputSpec{44100, 2, kCaptureFrames * 2 * 2};
    }
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return count > 0 ? count + 1 : 0;
}

void sdl_capture_callback(void* cookie, Uint8* stream, int length)
{
    auto& device = *static_cast<AudioInputDevice*>(cookie);
    device.capture(device.cookie, reinterpret_cast<const int16*>(stream), size_t(length));
}

status_t sdl_open_input(AudioInputDevice& device, int32 index, int32 source, const char*)
{
    if (source != 0)
        return B_BAD_INDEX;
    std::lock_guard guard(sdl_audio_lock());
    if (!init_sdl_audio())
        return B_ERROR;
    const char* name = index == 0 ? nullptr : SDL_GetAudioDeviceName(index - 1, 1);
    SDL_AudioSpec want{};
    want.freq = 44100;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = kCaptureFrames;
    want.callback = sdl_capture_callback;
    want.userdata = &device;
    const SDL_AudioDeviceID id =
        index == 0 || name != nullptr ? SDL_OpenAudioDevice(name, 1, &want, nullptr, 0) : 0;
    if (id == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return B_ERROR;
    }
    device.spec = AudioInputSpec{44100, 2, kCaptureFrames * 2 * 2};
    device.state = new SdlDevice{id};
    SDL_PauseAudioDevice(id, 0);
    return B_OK;
}

void sdl_select_source(AudioInputDevice&, int32) {}

void sdl_close_input(AudioInputDevice& device)
{
    auto* state = static_cast<SdlDevice*>(device.state);
    if (state == nullptr)
        return;
    std::lock_guard guard(sdl_audio_lock());
    SDL_CloseAudioDevice(state->id); // waits for the device's thread
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    delete state;
    device.state = nullptr;
}

} // namespace

const AudioDriver sdl_audio_driver = {
    "sdl",           sdl_open_output, sdl_start_output,  sdl_stop_output, sdl_close_output,
    sdl_list_inputs, sdl_open_input,  sdl_select_source, sdl_close_input,
};
