/*
 * Turns test calls into DisplayEvent records for window_deliver_event and reads back what the
 * window drew. Input points pass through device() and modifiers through display_modifiers(), then
 * deliver() hands the event over inside LiveWindows::With, so the window pointer is followed only
 * while the window is found live. Gestures of several events are built from the single-event calls
 * and stop at the first failure. Sync and the framebuffer readers work through a BMessenger
 * instead of the pointer, since the window may go in between; the readers hold its lock while they
 * look at the pixels.
 */
#include "platform/interface/HeadlessTesting.h"

#include "platform/app/AppDefs.h"
#include "platform/app/Message.h"
#include "platform/app/Messenger.h"
#include "platform/backend/display_driver.h"
#include "platform/backend/png_writer.h"
#include "platform/interface/DisplayLink.h"
#include "platform/interface/InterfaceDefs.h"
#include "platform/interface/LiveWindows.h"
#include "platform/interface/Scale.h"
#include "platform/interface/Window.h"
#include "platform/kernel/OS.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr bigtime_t kSyncTimeout = 10000000;
// How often a sync looks whether the window is still there.
constexpr bigtime_t kSyncSlice = 50000;

uint32 display_modifiers(uint32 modifiers)
{
    uint32 m = 0;
    if (modifiers & B_SHIFT_KEY)
        m |= DISPLAY_SHIFT;
    // Command and Control both map to the one Ctrl bit, so either alone or the pair gives the same
    // event.
    if (modifiers & (B_COMMAND_KEY | B_CONTROL_KEY))
        m |= DISPLAY_CTRL;
    if (modifiers & B_OPTION_KEY)
        m |= DISPLAY_ALT;
    return m;
}

// The device pixel of a point in the window's coordinates: its pixel's top left.
int32 device(BWindow* window, float v)
{
    float scale = 1;
    LiveWindows::With(window, [&](BWindow* live) { scale = live->Scale(); });
    // Rounds to the nearest whole coordinate before scaling: 2.4 becomes 2 and 2.5 becomes 3.
    return device_edge(std::floor(v + 0.5f), scale);
}

// Delivers the event unless the window has gone.
status_t deliver(BWindow* window, const DisplayEvent& event)
{
    if (!window)
        return B_BAD_VALUE;
    const bool delivered =
        LiveWindows::With(window, [&](BWindow* live) { window_deliver_event(live, event); });
    return delivered ? B_OK : B_BAD_HANDLER;
}

// A messenger to the window; invalid when it has gone.
BMessenger messenger_of(BWindow* window)
{
    BMessenger messenger;
    LiveWindows::With(window, [&](BWindow* live) { messenger = BMessenger(live); });
    return messenger;
}

status_t mouse(BWindow* window, DisplayEventKind kind, BPoint where, uint32 buttons,
               uint32 modifiers, int32 clicks)
{
    DisplayEvent event{kind};
    event.x = device(window, where.x);
    event.y = device(window, where.y);
    event.buttons = buttons;
    event.modifiers = display_modifiers(modifiers);
    event.clicks = clicks;
    return deliver(window, event);
}

} // namespace

status_t headless_mouse_down(BWindow* window, BPoint where, uint32 buttons, uint32 modifiers,
                             int32 clicks)
{
    return mouse(window, DisplayEventKind::mouse_down, where, buttons, modifiers, clicks);
}

status_t headless_mouse_move(BWindow* window, BPoint where, uint32 buttons, uint32 modifiers)
{
    return mouse(window, DisplayEventKind::mouse_moved, where, buttons, modifiers, 0);
}

status_t headless_mouse_up(BWindow* window, BPoint where, uint32 modifiers)
{
    return mouse(window, DisplayEventKind::mouse_up, where, 0, modifiers, 0);
}

status_t headless_click(BWindow* window, BPoint where, uint32 buttons, uint32 modifiers)
{
    // The pointer is moved there first with no button held, so the press follows a move to the
    // same point, as with a real mouse.
    status_t status = headless_mouse_move(window, where, 0, modifiers);
    if (status == B_OK)
        status = headless_mouse_down(window, where, buttons, modifiers);
    if (status == B_OK)
        status = headless_mouse_up(window, where, modifiers);
    return status;
}

status_t headless_drag(BWindow* window, BPoint from, BPoint to, uint32 buttons, uint32 modifiers)
{
    status_t status = headless_mouse_move(window, from, 0, modifiers);
    if (status == B_OK)
        status = headless_mouse_down(window, from, buttons, modifiers);
    const float distance = std::hypot(to.x - from.x, to.y - from.y);
    // At least one step, so a drag with equal ends still sends a move and nothing divides by zero.
    // A distance of 20 gives ceil(2.5) = 3 steps, at t = 1/3, 2/3 and 1, the last one landing on
    // the end point.
    const int steps = std::max(1, int(std::ceil(distance / 8)));
    for (int i = 1; i <= steps && status == B_OK; i++) {
        const float t = float(i) / float(steps);
        status = headless_mouse_move(
            window, BPoint(from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t), buttons,
            modifiers);
    }
    if (status == B_OK)
        status = headless_mouse_up(window, to, modifiers);
    return status;
}

status_t headless_wheel(BWindow* window, BPoint where, float dx, float dy, uint32 modifiers)
{
    DisplayEvent event(DisplayEventKind::wheel);
    event.x = device(window, where.x);
    event.y = device(window, where.y);
    event.wheel_x = dx;
    event.wheel_y = dy;
    event.modifiers = display_modifiers(modifiers);
    return deliver(window, event);
}

status_t headless_key(BWindow* window, const char* bytes, uint32 modifiers, int32 key)
{
    if (!bytes || !*bytes)
        return B_BAD_VALUE;
    DisplayEvent event(DisplayEventKind::key_down);
    event.bytes = bytes;
    event.modifiers = display_modifiers(modifiers);
    event.key = key;
    const status_t status = deliver(window, event);
    if (status != B_OK)
        return status;
    // The same event is sent again as the release, so bytes, modifiers and key match the press. A
    // window that went in between makes the whole call answer B_BAD_HANDLER.
    event.kind = DisplayEventKind::key_up;
    return deliver(window, event);
}

status_t headless_type(BWindow* window, const char* text)
{
    if (!text)
        return B_BAD_VALUE;
    for (const char* p = text; *p;) {
        // One UTF-8 character at a time.
        size_t n = 1;
        // Continuation bytes have the form 10xxxxxx, so the character runs on while they follow:
        // C3 A9 gives n = 2. Testing p[n] first stops at the terminating zero.
        while (p[n] && (uint8(p[n]) & 0xc0) == 0x80)
            n++;
        const status_t status = headless_key(window, std::string(p, n).c_str());
        if (status != B_OK)
            return status;
        p += n;
    }
    return B_OK;
}

status_t headless_drop_files(BWindow* window, BPoint where, const std::vector<std::string>& paths)
{
    DisplayEvent event(DisplayEventKind::files_dropped);
    event.x = device(window, where.x);
    event.y = device(window, where.y);
    event.paths = paths;
    return deliver(window, event);
}

status_t headless_close(BWindow* window)
{
    return deliver(window, DisplayEvent(DisplayEventKind::close_requested));
}

status_t headless_resize(BWindow* window, float width, float height)
{
    DisplayEvent event(DisplayEventKind::resized);
    // A width counts from the first pixel to the last, so 99 means 100 columns; the edge after the
    // last one is what gets converted.
    event.width = device(window, width + 1);
    event.height = device(window, height + 1);
    return deliver(window, event);
}

status_t headless_sync(BWindow* window)
{
    if (!window)
        return B_BAD_VALUE;
    bool running = false;
    BMessenger messenger;
    if (!LiveWindows::With(window, [&](BWindow* live) {
            running = live->Thread() >= 0;
            messenger = BMessenger(live);
        }))
        return B_BAD_HANDLER;
    // Without a running thread nobody would answer the message, and the wait would last until the
    // timeout.
    if (!running)
        return B_BAD_VALUE;
    const sem_id sem = create_sem(0, "headless_sync");
    if (sem < 0)
        return sem;
    BMessage message(kMsgDisplaySync);
    message.AddInt32("sem", sem);
    status_t status = messenger.SendMessage(&message);
    // A window that goes before it answers never releases the semaphore: look for it now and
    // then while waiting.
    const bigtime_t deadline = system_time() + kSyncTimeout;
    while (status == B_OK) {
        status = acquire_sem_etc(sem, 1, B_ABSOLUTE_TIMEOUT,
                                 std::min(deadline, system_time() + kSyncSlice));
        // A slice that ran out before the deadline, or an interrupted wait, goes round again as
        // long as the window exists. Success, a timeout at the deadline and other errors leave the
        // loop with their status.
        const bool slice_over =
            status == B_INTERRUPTED || (status == B_TIMED_OUT && system_time() < deadline);
        if (!slice_over)
            break;
        status = messenger.IsValid() ? B_OK : B_BAD_HANDLER;
    }
    delete_sem(sem);
    return status;
}

rgb_color headless_pixel(BWindow* window, int32 x, int32 y)
{
    const BMessenger messenger = messenger_of(window);
    BLooper* looper = nullptr;
    if (!messenger.LockTarget())
        return B_TRANSPARENT_COLOR;
    // The lock is held from here, so the looper cannot go away until Unlock. The cast holds
    // because messenger_of made the messenger from a BWindow.
    messenger.Target(&looper);
    auto* locked = static_cast<BWindow*>(looper);
    rgb_color color = B_TRANSPARENT_COLOR;
    if (x >= 0 && y >= 0 && x < locked->FramebufferWidth() && y < locked->FramebufferHeight()) {
        // The stride counts pixels, not bytes: at stride 640, pixel (3, 2) is element 2 * 640 + 3
        // = 1283.
        const uint32 p =
            locked->Framebuffer()[size_t(y) * size_t(locked->FramebufferStride()) + size_t(x)];
        // Pixels are 0x00RRGGBB, so 0x00FFCB00 gives red 255, green 203 and blue 0; the top byte
        // is ignored and alpha is set to 255.
        color = rgb_color{uint8(p >> 16), uint8(p >> 8), uint8(p), 255};
    }
    locked->Unlock();
    return color;
}

status_t headless_save_png(BWindow* window, const char* path)
{
    if (!window)
        return B_BAD_VALUE;
    const BMessenger messenger = messenger_of(window);
    BLooper* looper = nullptr;
    if (!messenger.LockTarget())
        return B_BAD_HANDLER;
    messenger.Target(&looper);
    auto* locked = static_cast<BWindow*>(looper);
    const uint32* pixels = locked->Framebuffer(); // made first: it sets the size
    const status_t status =
        write_png_file(path, pixels, locked->FramebufferWidth(), locked->FramebufferHeight(),
                       locked->FramebufferStride());
    // Unlocked only after writing, since pixels points into the window's own framebuffer.
    locked->Unlock();
    return status;
}
