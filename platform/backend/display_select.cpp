// Chooses the display driver once per process.

#include "platform/backend/display_driver.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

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
    static const DisplayDriver* driver = choose_driver();
    return driver;
}
