// Chooses the audio drivers from the environment and falls back to null output.

#include "platform/backend/audio_driver.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// warned: whether this variable's unknown name was reported already (once per process).
AudioDriverChoice choose(const char* variable, std::atomic<bool>& warned)
{
    const char* value = std::getenv(variable);
    if (value == nullptr || *value == '\0')
        return {&sdl_audio_driver, ""};
    const char* colon = std::strchr(value, ':');
    const size_t name_length = colon ? size_t(colon - value) : std::strlen(value);
    for (const AudioDriver* driver :
         {&sdl_audio_driver, &null_audio_driver, &file_audio_driver, &loopback_audio_driver}) {
        if (std::strlen(driver->name) == name_length &&
            std::strncmp(driver->name, value, name_length) == 0)
            return {driver, colon ? colon + 1 : ""};
    }
    if (!warned.exchange(true))
        std::fprintf(stderr, "dolmets: %s: unknown audio driver \"%s\", using null\n", variable,
                     value);
    return {&null_audio_driver, ""};
}

} // namespace

AudioDriverChoice audio_output_choice()
{
    static std::atomic<bool> warned{false};
    return choose("DOLMETS_AUDIO_OUT", warned);
}

AudioDriverChoice audio_input_choice()
{
    static std::atomic<bool> warned{false};
    return choose("DOLMETS_AUDIO_IN", warned);
}

status_t open_audio_output(AudioOutputDevice& device, const AudioOutputSpec& wanted)
{
    // Once a driver has failed to open, later players go straight to null. A driver that
    // opened without a device (sdl with no sound server yet) plays in real time to nowhere and
    // connects by itself later. Either is said once per process.
    static std::atomic<const AudioDriver*> failed{nullptr};
    static std::atomic<bool> said{false};
    const auto say = [](const AudioDriverChoice& choice, const char* until) {
        if (!said.exchange(true))
            std::fprintf(stderr,
                         "dolmets: no audio output device could be opened with the %s driver%s%s; "
                         "playing silently through the null driver%s\n",
                         choice.driver->name, choice.arg.empty() ? "" : " for ",
                         choice.arg.c_str(), until);
    };
    const AudioDriverChoice choice = audio_output_choice();
    if (failed.load() != choice.driver) {
        device.driver = choice.driver;
        device.connected = true;
        if (choice.driver->open_output(device, wanted, choice.arg.c_str()) == B_OK) {
            if (!device.connected)
                say(choice, " until one appears");
            return B_OK;
        }
        failed.store(choice.driver);
        say(choice, "");
    }
    device.driver = &null_audio_driver;
    return null_audio_driver.open_output(device, wanted, "");
}
