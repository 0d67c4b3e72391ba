/*
 * Works out a dots-per-inch figure by asking the X server through function pointers looked up at
 * run time, so a missing libX11 yields 0 rather than an error. x11_dpi opens a connection of its
 * own, tries the resource text through xft_dpi_in, falls back on the screen's measurements and
 * closes the connection again. In both functions 0 means that no value was found.
 */
#include "platform/backend/x11_dpi.h"

#include <dlfcn.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <type_traits>

namespace {

// The few Xlib calls used, declared with the display as an opaque pointer.
struct Xlib
{
    void* (*XOpenDisplay)(const char*);
    int (*XCloseDisplay)(void*);
    char* (*XResourceManagerString)(void*);
    int (*XDefaultScreen)(void*);
    int (*XDisplayWidth)(void*, int);
    int (*XDisplayWidthMM)(void*, int);
};

// The lookup runs once, on the first call, and a failure is remembered too. The answer is null
// unless all six functions were found, so callers test this one pointer. The library stays loaded
// because the pointers lead into it.
const Xlib* xlib()
{
    static const Xlib* loaded = []() -> const Xlib* {
        void* library = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
            return nullptr;
        static Xlib x;
        const auto find = [&](auto& function, const char* name) {
            function =
                reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(library, name));
            return function != nullptr;
        };
        const bool complete =
            find(x.XOpenDisplay, "XOpenDisplay") && find(x.XCloseDisplay, "XCloseDisplay") &&
            find(x.XResourceManagerString, "XResourceManagerString") &&
            find(x.XDefaultScreen, "XDefaultScreen") && find(x.XDisplayWidth, "XDisplayWidth") &&
            find(x.XDisplayWidthMM, "XDisplayWidthMM");
        return complete ? &x : nullptr;
    }();
    return loaded;
}

} // namespace

float xft_dpi_in(const std::string& resources)
{
    std::istringstream lines(resources);
    for (std::string line; std::getline(lines, line);) {
        const std::string name = "Xft.dpi";
        if (line.compare(0, name.size(), name) != 0)
            continue;
        size_t at = name.size();
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t'))
            at++;
        // The name must end here: "Xft.dpiScale: 2" has the prefix but no colon next and is passed
        // over.
        if (at >= line.size() || line[at] != ':')
            continue;
        char* end = nullptr;
        const double dpi = std::strtod(line.c_str() + at + 1, &end);
        // Text that is no number, an infinite value or one not above 0 does not end the search; a
        // later line may still supply one.
        if (end != line.c_str() + at + 1 && std::isfinite(dpi) && dpi > 0)
            return float(dpi);
    }
    return 0;
}

float x11_dpi()
{
    const Xlib* x = xlib();
    const char* name = std::getenv("DISPLAY");
    if (x == nullptr || name == nullptr || *name == '\0')
        return 0;
    void* display = x->XOpenDisplay(name);
    if (display == nullptr)
        return 0;
    float dpi = 0;
    // The string belongs to the connection, so it is parsed before XCloseDisplay and not freed
    // here.
    if (const char* resources = x->XResourceManagerString(display))
        dpi = xft_dpi_in(resources);
    if (dpi == 0) {
        const int screen = x->XDefaultScreen(display);
        const int pixels = x->XDisplayWidth(display, screen);
        const int millimetres = x->XDisplayWidthMM(display, screen);
        // 1920 pixels over 508 mm give 1920 * 25.4 / 508 = 96; a screen that reports no size
        // leaves 0.
        if (pixels > 0 && millimetres > 0)
            dpi = float(pixels) * 25.4f / float(millimetres);
    }
    x->XCloseDisplay(display);
    return dpi;
}
