#pragma once
// Between the interface kit and the display driver (kit-internal).

#include "platform/support/SupportDefs.h"

struct DisplayEvent;

// Messages the display link posts to a window for its own thread to handle.
enum : uint32 {
    kMsgDisplaySync = DOLMETS_FOURCC('_', 'd', 's', 'y'),      // "sem": released when idle
    kMsgDisplayMoved = DOLMETS_FOURCC('_', 'd', 'm', 'v'),     // "where": screen point
    kMsgDisplayResized = DOLMETS_FOURCC('_', 'd', 'r', 's'),   // "width", "height": device pixels
    kMsgDisplayActivated = DOLMETS_FOURCC('_', 'd', 'a', 'c'), // "active"
    kMsgDisplayDrop = DOLMETS_FOURCC('_', 'd', 'd', 'r'),      // "where", "path"...
};

void set_current_modifiers(uint32 modifiers);
// Turns a driver event for a window (a BWindow*) into the window's messages, its positions
// from the display's pixels into the window's (and the screen's) coordinates. Any thread;
// never takes the window's lock.
void window_deliver_event(void* window, const DisplayEvent& event);
// Lets the application's main loop pump the display, when the driver has an event loop.
void install_display_pump();
