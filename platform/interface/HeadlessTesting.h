#pragma once
// Driving windows from tests: input injected here takes the same path as the display
// driver's events (so it works with either driver), pixels are read from the framebuffer.
// Points are window coordinates. Every call returns at once except headless_sync, which waits
// until the window has handled everything posted to it, including what handling it posted
// to the window in turn, and has run its update pass. Do not hold the window's lock when
// calling headless_sync.

#include "platform/interface/GraphicsDefs.h"
#include "platform/interface/Point.h"

#include <string>
#include <vector>

class BWindow;

void headless_mouse_down(BWindow* window, BPoint where, uint32 buttons = 1, uint32 modifiers = 0,
                         int32 clicks = 1);
// buttons: those held while moving (0 for a plain move).
void headless_mouse_move(BWindow* window, BPoint where, uint32 buttons = 0, uint32 modifiers = 0);
void headless_mouse_up(BWindow* window, BPoint where, uint32 modifiers = 0);
// Down and up at one point.
void headless_click(BWindow* window, BPoint where, uint32 buttons = 1, uint32 modifiers = 0);
// Down, moves in steps of at most 8 pixels, up.
void headless_drag(BWindow* window, BPoint from, BPoint to, uint32 buttons = 1,
                   uint32 modifiers = 0);
// One key press and release: bytes is the UTF-8 character or a key code (B_ESCAPE ...); key
// the raw key number ("key"), 0 when it does not matter. Ctrl is B_COMMAND_KEY | B_CONTROL_KEY.
void headless_key(BWindow* window, const char* bytes, uint32 modifiers = 0, int32 key = 0);
// Each character of text as a key press.
void headless_type(BWindow* window, const char* text);
// Files dropped from the file manager at a point.
void headless_drop_files(BWindow* window, BPoint where, const std::vector<std::string>& paths);
// The close box.
void headless_close(BWindow* window);
// The user resizing the window's content (bounded by its size limits).
void headless_resize(BWindow* window, float width, float height);

// Waits until the window is idle as described above; B_OK, or B_TIMED_OUT after 10 s.
status_t headless_sync(BWindow* window);
// A framebuffer pixel (alpha 255); B_TRANSPARENT_COLOR outside the window.
rgb_color headless_pixel(BWindow* window, int32 x, int32 y);
// Writes the framebuffer as an RGB PNG file.
status_t headless_save_png(BWindow* window, const char* path);
