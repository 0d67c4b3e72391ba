// Chooses the display driver once per process.

#include "platform/backend/display_driver.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

std::atomic<bool> quiet_fallback{false}; // the caller of display_open says why itself
std::atomic<bool> fell_back{false};

// A non-empty DOLMETS_VIDEO decides alone, so an unknown name means headless even on a desktop; an
// empty value counts as unset.
const DisplayDriver* choose_driver()
{
    const char* wanted = std::getenv("DOLMETS_VIDEO");
    const DisplayDriver* driver = &headless_display_driver;
    if (wanted && *wanted) {
        if (std::strcmp(wanted, "sdl") == 0)
            driver = &sdl_display_driver;
        else if (std::strcmp(wanted, "headless") != 0)
            std::fprintf(stderr, "DOLMETS_VIDEO: unknown driver \"%s\", using headless\n", wanted);
    } else if (std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY")) {
        driver = &sdl_display_driver;
    }
    if (driver->init() != B_OK) {
        // Set only when the chosen driver's init fails, so an unknown name is no failure to
        // display_open.
        fell_back = true;
        if (!quiet_fallback)
            std::fprintf(stderr, "display: the %s driver cannot open the display, using headless\n",
                         driver->name);
        driver = &headless_display_driver;
        driver->init();
    }
    return driver;
}

} // namespace

const DisplayDriver* display_driver()
{
    // The static runs the choice once; later changes to the environment have no effect.
    static const DisplayDriver* driver = choose_driver();
    return driver;
}

status_t display_open()
{
    // Must precede display_driver(), because choose_driver reads the flag while it runs; if the
    // driver is already chosen, this changes nothing.
    quiet_fallback = true;
    display_driver();
    return fell_back ? B_ERROR : B_OK;
}
