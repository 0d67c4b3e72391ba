#pragma once
// A document window opened and timed for a benchmark: to its first drawn frame and to every
// peak picture ready; closed again as the user would close it (no question asked).

#include "bench/window/benchsupport.h"
#include "clip/loaderpool.h"
#include "platform/interface/HeadlessTesting.h"
#include "window/window.h"

#include <functional>

struct OpenedWindow {
    DolmetsWindow* window = nullptr;
    double drawn = -1; // seconds to the drawn window
    double peaks = -1; // seconds to every peak picture
};

// open makes the window and gives it its content.
inline OpenedWindow open_timed(const std::function<DolmetsWindow*()>& open)
{
    OpenedWindow o;
    const auto start = BenchClock::now();
    o.window = open();
    headless_sync(o.window);
    o.drawn = since(start);
    LoaderPool::Shared().WaitIdle();
    o.peaks = since(start);
    headless_sync(o.window);
    return o;
}

inline void close_window(DolmetsWindow* window)
{
    window->Lock();
    window->ConfirmQuit();
    window->Quit();
}
