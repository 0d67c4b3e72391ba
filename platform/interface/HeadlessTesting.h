#pragma once
// Driving windows from tests: input injected here takes the same path as the display
// driver's events (so it works with either driver), pixels are read from the framebuffer.
// Points are window coordinates. Every call returns at once except headless_sync, which waits
// until the window has handled everything posted to it, including what handling it posted
// to the window in turn, and has run its update pass. Pixels are the framebuffer's device
// pixels: window coordinates at scale 1, Scale() times them otherwise. Do not hold the
// window's lock when calling headless_sync.
//
// The window may delete itself in response to input (an alert choosing a button, a pop-up
// closing): a call on a window that has gone touches nothing and answers B_BAD_HANDLER
// (headless_pixel: B_TRANSPARENT_COLOR); a null window answers B_BAD_VALUE. The input calls
// answer B_OK once their events are queued; a sequence (click, drag, typing) stops at the
// first event the window is gone for.

#include "platform/interface/GraphicsDefs.h"
#include "platform/interface/Point.h"
#include "platform/support/SupportDefs.h"

#include <string>
#include <vector>

class BWindow;

status_t headless_mouse_down(BWindow* window, BPoint where, uint32 buttons = 1,
                             uint32 modifiers = 0, int32 clicks = 1);
// buttons: those held while moving (0 for a plain move).
status_t headless_mouse_move(BWindow* window, BPoint where, uint32 buttons = 0,
                             uint32 modifiers = 0);
status_t headless_mouse_up(BWindow* window, BPoint where, uint32 modifiers = 0);
// Down and up at one point.
status_t headless_click(BWindow* window, BPoint where, uint32 buttons = 1, uint32 modifiers = 0);
// Down, moves in steps of at most 8 pixels, up.
status_t headless_drag(BWindow* window, BPoint from, BPoint to, uint32 buttons = 1,
                       uint32 modifiers = 0);
// The wheel turned at a point: dy notches towards the user (positive scrolls down), dx to the
// right; fractions as a touchpad sends them.
status_t headless_wheel(BWindow* window, BPoint where, float dx, float dy, uint32 modifiers = 0);
// One key press and release: bytes is the UTF-8 character or a key code (B_ESCAPE ...); key
// the raw key number ("key"), 0 when it does not matter. Ctrl is B_COMMAND_KEY | B_CONTROL_KEY.
status_t headless_key(BWindow* window, const char* bytes, uint32 modifiers = 0, int32 key = 0);
// Each character of text as a key press.
status_t headless_type(BWindow* window, const char* text);
// Files dropped from the file manager at a point.
status_t headless_drop_files(BWindow* window, BPoint where, const std::vector<std::string>& paths);
// The close box.
status_t headless_close(BWindow* window);
// The user resizing the window's content (bounded by its size limits).
status_t headless_resize(BWindow* window, float width, float height);

// Waits until the window is idle as described above; B_OK, B_TIMED_OUT after 10 s, or
// B_BAD_HANDLER when the window goes before it answers.
status_t headless_sync(BWindow* window);
// A framebuffer (device) pixel (alpha 255); B_TRANSPARENT_COLOR outside the framebuffer.
rgb_color headless_pixel(BWindow* window, int32 x, int32 y);
// Writes the framebuffer, device pixels, as an RGB PNG file.
status_t headless_save_png(BWindow* window, const char* path);
