#pragma once
// Helpers for tests on a real X display: commands, screenshots and pumping the sdl driver.

#include "platform/interface/GraphicsDefs.h"

#include <functional>
#include <string>
#include <vector>

class BWindow;

// Runs a shell command; its standard output.
std::string run_command(const std::string& command);

struct Screenshot {
    int32 width = 0, height = 0;
    std::vector<uint8> rgb; // width x height x 3
    rgb_color At(int32 x, int32 y) const;
};
// The whole X screen through ImageMagick's `import -window root`.
bool take_screenshot(Screenshot* shot);

// Runs the display's event pump on this (the main) thread until done() (checked with the
// window locked) or 10 s have passed; whether done() came true.
bool pump_until(BWindow* window, const std::function<bool()>& done);
// headless_sync on a helper thread while this thread pumps.
bool pump_sync(BWindow* window);
// The X window id of the window with this exact title, or "".
std::string x_window_id(const std::string& title);

// The test display (DOLMETS_TEST_DISPLAY) through the sdl driver, held for this test alone
// until the end of its scope: tests on a display share its keyboard and pointer.
class SdlTestDisplay {
public:
    SdlTestDisplay();
    ~SdlTestDisplay();
    SdlTestDisplay(const SdlTestDisplay&) = delete;
    SdlTestDisplay& operator=(const SdlTestDisplay&) = delete;
    // False without a test display, or when its lock could not be taken.
    bool Held() const { return lock >= 0; }

private:
    int lock = -1;
};

#define NEED_SDL_DISPLAY(display)                                                             \
    if (!display.Held())                                                                      \
    GTEST_SKIP() << "DOLMETS_TEST_DISPLAY is not set (run under scripts/with-test-services.sh)"
