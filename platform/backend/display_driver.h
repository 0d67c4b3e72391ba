#pragma once
// The display driver table. A driver shows the framebuffers of the interface kit's windows
// and turns the OS's input into DisplayEvents. Types here are the backend's own: the
// interface kit translates them into its messages.
//
// Threads: create / destroy / configure / present are called from any window thread; a driver
// that must touch the OS on one thread (sdl) queues the work for pump(). pump() and wake() are
// the main thread's event loop (the application's event pump). Events are delivered on the
// thread that produced them through the window's sink; no event reaches a sink after
// destroy_window has returned.

#include "platform/support/SupportDefs.h"

#include <string>
#include <vector>

struct DisplayWindow; // a driver's own window record

enum class DisplayLook { titled, bordered, borderless };

struct DisplayWindowSpec {
    std::string title;
    int32 x = 0, y = 0, width = 1, height = 1; // content area on the screen
    DisplayLook look = DisplayLook::titled;
    bool resizable = true;
    bool always_on_top = false;
    int32 min_width = 1, min_height = 1, max_width = 32768, max_height = 32768;
};

enum class DisplayEventKind {
    mouse_down,
    mouse_up,
    mouse_moved,
    wheel, // x, y the pointer; wheel_x, wheel_y the turn
    key_down,
    key_up,
    files_dropped, // paths; x, y the pointer at the drop
    close_requested,
    moved,   // x, y: the content's new top left on the screen
    resized, // width, height: the content's new size
    activated,
    deactivated,
};

// Modifier bits of DisplayEvent (the kit maps them onto its own).
enum : uint32 {
    DISPLAY_SHIFT = 0x1,
    DISPLAY_CTRL = 0x2,
    DISPLAY_ALT = 0x4,
};

struct DisplayEvent {
    explicit DisplayEvent(DisplayEventKind event_kind) : kind(event_kind) {}

    DisplayEventKind kind;
    int32 x = 0, y = 0;         // window coordinates (moved: screen)
    int32 width = 0, height = 0; // resized
    uint32 buttons = 0;         // held after the event: 1 left, 2 right, 4 middle
    uint32 modifiers = 0;       // DISPLAY_...
    int32 clicks = 1;
    int32 key = 0;              // raw key number
    // wheel: notches turned, fractions from a touchpad's smooth scrolling; positive y turns
    // towards the user (content moves up), positive x to the right.
    float wheel_x = 0, wheel_y = 0;
    std::string bytes;          // key_down / key_up: UTF-8 text or a one-byte key code
    std::vector<std::string> paths;
};

// Where a window's events go: deliver(cookie, event).
struct DisplaySink {
    void (*deliver)(void* cookie, const DisplayEvent& event) = nullptr;
    void* cookie = nullptr;
};

// A region of 0x00RRGGBB pixels to show: the whole framebuffer is width x height with rows of
// stride pixels; left..right, top..bottom (inclusive) changed.
struct DisplayFrame {
    const uint32* pixels;
    int32 width, height, stride;
    int32 left, top, right, bottom;
};

struct DisplayDriver {
    const char* name; // "sdl", "headless"
    // Once, before anything else; B_OK or an error when the display cannot be used.
    status_t (*init)();
    DisplayWindow* (*create_window)(const DisplayWindowSpec& spec, DisplaySink sink);
    void (*destroy_window)(DisplayWindow* window);
    void (*show_window)(DisplayWindow* window, bool shown);
    void (*move_window)(DisplayWindow* window, int32 x, int32 y);
    void (*resize_window)(DisplayWindow* window, int32 width, int32 height);
    void (*set_size_limits)(DisplayWindow* window, int32 min_width, int32 min_height,
                            int32 max_width, int32 max_height);
    void (*set_title)(DisplayWindow* window, const char* title);
    void (*raise_window)(DisplayWindow* window);
    // Copies the changed part; the pixels may be reused once it returns.
    void (*present)(DisplayWindow* window, const DisplayFrame& frame);
    // Waits until what was presented is on the screen (or at most a moment).
    void (*sync)(DisplayWindow* window);
    // Main thread: waits up to timeout µs for OS events (or wake) and delivers them. Null
    // for drivers without an event loop.
    void (*pump)(bigtime_t timeout);
    void (*wake)();
    // The screen's size. Sizes and positions here are the display's own pixels, whatever the
    // interface's scale.
    void (*screen_size)(int32* width, int32* height);
    // The area of the screen windows may use (without panels and docks), screen coordinates.
    void (*work_area)(int32* x, int32* y, int32* width, int32* height);
    // Makes window a dialog of parent (kept above it by the window manager). Either may
    // have gone meanwhile; then nothing happens.
    void (*set_transient_for)(DisplayWindow* window, DisplayWindow* parent);
    // The resolution the desktop asks of its programs, dots per inch; 0 when unknown.
    float (*dpi)();
};

extern const DisplayDriver headless_display_driver;
extern const DisplayDriver sdl_display_driver;

// The driver named by DOLMETS_VIDEO ("sdl" / "headless"); without it sdl where DISPLAY or
// WAYLAND_DISPLAY is set, else headless. A driver whose init fails falls back to headless with
// one line on standard error. Initialised on first use; never null.
const DisplayDriver* display_driver();
// Chooses and opens the driver now, before any window: B_ERROR (printing nothing, the headless
// driver standing in) when the driver wanted cannot open its display.
status_t display_open();
