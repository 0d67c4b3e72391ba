#include "platform/interface/HeadlessTesting.h"

#include "platform/app/AppDefs.h"
#include "platform/app/Message.h"
#include "platform/backend/display_driver.h"
#include "platform/backend/png_writer.h"
#include "platform/interface/DisplayLink.h"
#include "platform/interface/InterfaceDefs.h"
#include "platform/interface/Window.h"
#include "platform/kernel/OS.h"

#include <cmath>
#include <cstring>

namespace {

uint32 display_modifiers(uint32 modifiers)
{
    uint32 m = 0;
    if (modifiers & B_SHIFT_KEY)
        m |= DISPLAY_SHIFT;
    if (modifiers & (B_COMMAND_KEY | B_CONTROL_KEY))
        m |= DISPLAY_CTRL;
    if (modifiers & B_OPTION_KEY)
        m |= DISPLAY_ALT;
    return m;
}

void mouse(BWindow* window, DisplayEventKind kind, BPoint where, uint32 buttons, uint32 modifiers,
           int32 clicks)
{
    DisplayEvent event{kind};
    event.x = int32(std::floor(where.x + 0.5f));
    event.y = int32(std::floor(where.y + 0.5f));
    event.buttons = buttons;
    event.modifiers = display_modifiers(modifiers);
    event.clicks = clicks;
    window_deliver_event(window, event);
}

} // namespace

void headless_mouse_down(BWindow* window, BPoint where, uint32 buttons, uint32 modifiers,
                         int32 clicks)
{
    mouse(window, DisplayEventKind::mouse_down, where, buttons, modifiers, clicks);
}

void headless_mouse_move(BWindow* window, BPoint where, uint32 buttons, uint32 modifiers)
{
    mouse(window, DisplayEventKind::mouse_moved, where, buttons, modifiers, 0);
}

void headless_mouse_up(BWindow* window, BPoint where, uint32 modifiers)
{
    mouse(window, DisplayEventKind::mouse_up, where, 0, modifiers, 0);
}

void headless_click(BWindow* window, BPoint where, uint32 buttons, uint32 modifiers)
{
    headless_mouse_move(window, where, 0, modifiers);
    headless_mouse_down(window, where, buttons, modifiers);
    headless_mouse_up(window, where, modifiers);
}

void headless_drag(BWindow* window, BPoint from, BPoint to, uint32 buttons, uint32 modifiers)
{
    headless_mouse_move(window, from, 0, modifiers);
    headless_mouse_down(window, from, buttons, modifiers);
    const float distance = std::hypot(to.x - from.x, to.y - from.y);
    const int steps = std::max(1, int(std::ceil(distance / 8)));
    for (int i = 1; i <= steps; i++) {
        const float t = float(i) / float(steps);
        headless_mouse_move(window, BPoint(from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t),
                            buttons, modifiers);
    }
    headless_mouse_up(window, to, modifiers);
}

void headless_key(BWindow* window, const char* bytes, uint32 modifiers, int32 key)
{
    if (!bytes || !*bytes)
        return;
    DisplayEvent event(DisplayEventKind::key_down);
    event.bytes = bytes;
    event.modifiers = display_modifiers(modifiers);
    event.key = key;
    window_deliver_event(window, event);
    event.kind = DisplayEventKind::key_up;
    window_deliver_event(window, event);
}

void headless_type(BWindow* window, const char* text)
{
    if (!text)
        return;
    for (const char* p = text; *p;) {
        // One UTF-8 character at a time.
        size_t n = 1;
        while (p[n] && (uint8(p[n]) & 0xc0) == 0x80)
            n++;
        headless_key(window, std::string(p, n).c_str());
        p += n;
    }
}

void headless_drop_files(BWindow* window, BPoint where, const std::vector<std::string>& paths)
{
    DisplayEvent event(DisplayEventKind::files_dropped);
    event.x = int32(std::floor(where.x + 0.5f));
    event.y = int32(std::floor(where.y + 0.5f));
    event.paths = paths;
    window_deliver_event(window, event);
}

void headless_close(BWindow* window)
{
    window_deliver_event(window, DisplayEvent(DisplayEventKind::close_requested));
}

void headless_resize(BWindow* window, float width, float height)
{
    DisplayEvent event(DisplayEventKind::resized);
    event.width = int32(std::lround(width)) + 1;
    event.height = int32(std::lround(height)) + 1;
    window_deliver_event(window, event);
}

status_t headless_sync(BWindow* window)
{
    if (!window || window->Thread() < 0)
        return B_BAD_VALUE;
    const sem_id sem = create_sem(0, "headless_sync");
    BMessage message(kMsgDisplaySync);
    message.AddInt32("sem", sem);
    status_t status = window->PostMessage(&message);
    if (status == B_OK)
        status = acquire_sem_etc(sem, 1, B_RELATIVE_TIMEOUT, 10000000);
    delete_sem(sem);
    return status;
}

rgb_color headless_pixel(BWindow* window, int32 x, int32 y)
{
    if (!window || !window->Lock())
        return B_TRANSPARENT_COLOR;
    rgb_color color = B_TRANSPARENT_COLOR;
    const BRect bounds = window->Bounds();
    if (x >= 0 && y >= 0 && x <= bounds.IntegerWidth() && y <= bounds.IntegerHeight()) {
        const uint32 p = window->Framebuffer()[size_t(y) * size_t(window->FramebufferStride()) +
                                               size_t(x)];
        color = rgb_color{uint8(p >> 16), uint8(p >> 8), uint8(p), 255};
    }
    window->Unlock();
    return color;
}

status_t headless_save_png(BWindow* window, const char* path)
{
    if (!window || !window->Lock())
        return B_BAD_VALUE;
    const BRect bounds = window->Bounds();
    const status_t status =
        write_png_file(path, window->Framebuffer(), bounds.IntegerWidth() + 1,
                       bounds.IntegerHeight() + 1, window->FramebufferStride());
    window->Unlock();
    return status;
}
