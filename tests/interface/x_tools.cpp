/*
 * Lets tests drive windows on a real X display and look at the outcome from outside the program.
 * An SdlTestDisplay comes first: it points the environment at the test display and holds that
 * display's lock. The pump functions then run the driver's events on the calling thread while the
 * window works on its own, and shell tools supply the screenshot or window id. Failure shows in
 * the returned value: an empty string, false or a transparent colour.
 */
#include "tests/interface/x_tools.h"

#include "platform/backend/display_driver.h"
#include "platform/interface/HeadlessTesting.h"
#include "platform/interface/Window.h"
#include "platform/kernel/OS.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <future>
#include <sstream>

std::string run_command(const std::string& command)
{
    std::string out;
    if (std::FILE* p = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        // Read as blocks with a byte count, not as lines, because the output may be an image with
        // zero bytes in it.
        while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0)
            out.append(buffer, n);
        pclose(p);
    }
    return out;
}

rgb_color Screenshot::At(int32 x, int32 y) const
{
    if (x < 0 || y < 0 || x >= width || y >= height)
        return B_TRANSPARENT_COLOR;
    // Three bytes per pixel, row by row: in an image 100 wide, pixel (2, 1) starts at (100 + 2) *
    // 3 = 306. The factors are widened first so that the product is not computed in 32 bits.
    const size_t i = (size_t(y) * size_t(width) + size_t(x)) * 3;
    return rgb_color{rgb[i], rgb[i + 1], rgb[i + 2], 255};
}

bool take_screenshot(Screenshot* shot)
{
    const std::string ppm = run_command("import -window root -depth 8 ppm:- 2>/dev/null");
    std::istringstream in(ppm);
    std::string magic;
    int max = 0;
    in >> magic >> shot->width >> shot->height >> max;
    // Exactly one whitespace byte separates the header from the pixels. Skipping blanks in general
    // would also swallow pixel bytes that happen to have the value of a space or newline.
    in.get();
    // A maximum of 255 means one byte per colour value, which the size computed below relies on.
    if (magic != "P6" || max != 255 || shot->width <= 0 || shot->height <= 0)
        return false;
    const size_t size = size_t(shot->width) * size_t(shot->height) * 3;
    const size_t at = size_t(in.tellg());
    // Refuses output that was cut short. The width and height are already stored by then, so the
    // shot is usable only after true.
    if (ppm.size() < at + size)
        return false;
    shot->rgb.assign(ppm.begin() + ptrdiff_t(at), ppm.begin() + ptrdiff_t(at + size));
    return true;
}

bool pump_until(BWindow* window, const std::function<bool()>& done)
{
    const bigtime_t deadline = system_time() + 10000000;
    while (system_time() < deadline) {
        // Pumping is done without the window's lock, so that the window's thread can take it and
        // make progress.
        display_driver()->pump(10000);
        if (!window->Lock())
            return false;
        const bool ok = done();
        window->Unlock();
        if (ok)
            return true;
    }
    return false;
}

bool pump_sync(BWindow* window)
{
    // headless_sync blocks until the window answers, and the window may need the driver pumped
    // before it can, so the two must not share a thread.
    auto synced = std::async(std::launch::async, [window] { return headless_sync(window); });
    const bigtime_t deadline = system_time() + 10000000;
    while (synced.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
        if (system_time() > deadline)
            return false;
        display_driver()->pump(5000);
    }
    // One more round so that what the window handed over is on the screen.
    display_driver()->pump(0);
    return synced.get() == B_OK;
}

std::string x_window_id(const std::string& title)
{
    // The pattern is anchored at both ends, so a longer title that merely contains this one does
    // not match. If several windows match, the first id is taken.
    std::string id = run_command("xdotool search --name '^" + title + "$' 2>/dev/null | head -1");
    while (!id.empty() && (id.back() == '\n' || id.back() == ' '))
        id.pop_back();
    return id;
}

// SDL probes the session bus for an input method when video starts; libdbus keeps a buffer
// from that probe for the life of the process. It is not ours to free.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libdbus-1.so\n";
}

SdlTestDisplay::SdlTestDisplay()
{
    const char* display = std::getenv("DOLMETS_TEST_DISPLAY");
    // Leaves the environment untouched and the lock at -1, so Held() is false and the test can
    // skip itself.
    if (display == nullptr || *display == '\0')
        return;
    // Commands started by run_command inherit this, so the screenshot and search tools look at the
    // same display.
    setenv("DISPLAY", display, 1);
    setenv("DOLMETS_VIDEO", "sdl", 1);
    unsetenv("WAYLAND_DISPLAY");
    const std::string lock_path = std::string("/tmp/dolmets-test-display") + display + ".lock";
    lock = open(lock_path.c_str(), O_CREAT | O_RDWR, 0600);
    // Waits as long as another process holds the lock. The display's name is part of the file
    // name, so tests on different displays do not wait for each other.
    if (lock >= 0 && flock(lock, LOCK_EX) != 0) {
        close(lock);
        lock = -1;
    }
    if (lock < 0)
        ADD_FAILURE() << "the test display's lock " << lock_path << " could not be taken";
}

SdlTestDisplay::~SdlTestDisplay()
{
    if (lock >= 0)
        close(lock); // releases the display for the next test
}
