// The headless display: windows exist only as the interface kit's framebuffers. Tests drive
// them through the kit's test interface; nothing here talks to an OS.

#include "platform/backend/display_driver.h"

// Fills the driver table with functions that accept window requests and mostly ignore them, so a
// window is only a heap record made by create and freed by destroy. The record keeps its sink, but
// no function here calls it.
struct DisplayWindow {
    DisplaySink sink;
};

namespace {

// Cannot fail, so this driver can stand in for one whose init did.
status_t headless_init()
{
    return B_OK;
}

DisplayWindow* headless_create(const DisplayWindowSpec&, DisplaySink sink)
{
    return new DisplayWindow{sink};
}

// Frees the record at once, with no queue in between: the pointer is invalid on return.
void headless_destroy(DisplayWindow* window)
{
    delete window;
}

void headless_show(DisplayWindow*, bool) {}
void headless_move(DisplayWindow*, int32, int32) {}
void headless_resize(DisplayWindow*, int32, int32) {}
void headless_limits(DisplayWindow*, int32, int32, int32, int32) {}
void headless_title(DisplayWindow*, const char*) {}
void headless_raise(DisplayWindow*) {}
void headless_transient(DisplayWindow*, DisplayWindow*) {}
void headless_present(DisplayWindow*, const DisplayFrame&) {}
// Returns immediately, since present keeps no frame to wait for.
void headless_sync(DisplayWindow*) {}

void headless_screen_size(int32* width, int32* height)
{
    *width = 1920;
    *height = 1080;
}

void headless_work_area(int32* x, int32* y, int32* width, int32* height)
{
    *x = 0;
    *y = 0;
    // No panels to subtract: the area is the whole screen, 1920 x 1080 from 0, 0.
    headless_screen_size(width, height);
}

float headless_dpi()
{
    // 0 means the resolution is unknown.
    return 0;
}

} // namespace

// Entries are matched by position, so they must follow DisplayDriver's member order. The two nulls
// are pump and wake; check them before calling.
const DisplayDriver headless_display_driver = {
    "headless",      headless_init,   headless_create,  headless_destroy,
    headless_show,   headless_move,   headless_resize,  headless_limits,
    headless_title,  headless_raise,  headless_present, headless_sync,
    nullptr,         nullptr,         headless_screen_size, headless_work_area,
    headless_transient, headless_dpi,
};
