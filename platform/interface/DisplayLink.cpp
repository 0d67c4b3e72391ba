/*
 * Connects the display driver to the kit: the application's loop can wait in the driver's pump,
 * and the driver's events become messages in a window's queue. window_deliver_event records the
 * modifiers and the pointer at once, then posts the rest for the window's own thread to handle.
 */
#include "platform/interface/DisplayLink.h"

#include "platform/app/Application.h"
#include "platform/backend/display_driver.h"
#include "platform/interface/InterfaceDefs.h"
#include "platform/interface/Scale.h"
#include "platform/interface/Window.h"
#include "platform/kernel/OS.h"

#include <cctype>

namespace {

class DisplayPump : public BApplicationEventPump {
public:
    void WaitAndPump(bigtime_t timeout) override { display_driver()->pump(timeout); }
    void Wake() override { display_driver()->wake(); }
};

uint32 kit_modifiers(uint32 display_modifiers)
{
    uint32 m = 0;
    if (display_modifiers & DISPLAY_SHIFT)
        m |= B_SHIFT_KEY;
    // Ctrl also counts as the command key, so a shortcut that tests B_COMMAND_KEY answers to Ctrl;
    // Ctrl and Shift together give B_SHIFT_KEY, B_COMMAND_KEY and B_CONTROL_KEY.
    if (display_modifiers & DISPLAY_CTRL)
        m |= B_COMMAND_KEY | B_CONTROL_KEY;
    if (display_modifiers & DISPLAY_ALT)
        m |= B_OPTION_KEY;
    return m;
}

} // namespace

void install_display_pump()
{
    // Static because the application is given a pointer to it, which has to stay valid after this
    // call.
    static DisplayPump pump;
    if (display_driver()->pump)
        BApplication::SetEventPump(&pump);
}

void window_deliver_event(void* cookie, const DisplayEvent& event)
{
    auto* window = static_cast<BWindow*>(cookie);
    const uint32 mods = kit_modifiers(event.modifiers);
    // Set for every kind of event, even a key event that is dropped below.
    set_current_modifiers(mods);
    // The display's pixels to the window's coordinates: the pixel that holds the point.
    const float scale = window->Scale();
    const BPoint where(float(logical_pixel(event.x, scale)), float(logical_pixel(event.y, scale)));
    BMessage message;
    switch (event.kind) {
    case DisplayEventKind::mouse_down:
    case DisplayEventKind::mouse_up:
    case DisplayEventKind::mouse_moved:
        window->SetPointer(where, event.buttons);
        message.what = event.kind == DisplayEventKind::mouse_down ? B_MOUSE_DOWN
                       : event.kind == DisplayEventKind::mouse_up ? B_MOUSE_UP
                                                                  : B_MOUSE_MOVED;
        message.AddInt64("when", system_time());
        message.AddPoint("where", where);
        message.AddInt32("buttons", int32(event.buttons));
        message.AddInt32("modifiers", int32(mods));
        // FileListView reads this to tell a double click from a single one.
        if (event.kind == DisplayEventKind::mouse_down)
            message.AddInt32("clicks", event.clicks);
        break;
    case DisplayEventKind::wheel:
        message.what = B_MOUSE_WHEEL_CHANGED;
        message.AddInt64("when", system_time());
        message.AddPoint("where", where);
        message.AddInt32("modifiers", int32(mods));
        message.AddFloat("be:wheel_delta_x", event.wheel_x);
        message.AddFloat("be:wheel_delta_y", event.wheel_y);
        break;
    case DisplayEventKind::key_down:
    case DisplayEventKind::key_up:
        // A key without text sends nothing; returning here also guards the bytes[0] reads below.
        if (event.bytes.empty())
            return;
        message.what = event.kind == DisplayEventKind::key_down ? B_KEY_DOWN : B_KEY_UP;
        message.AddInt64("when", system_time());
        message.AddString("bytes", event.bytes);
        // Only the first byte goes here; text of several bytes is whole only in "bytes".
        message.AddInt8("byte", int8(event.bytes[0]));
        message.AddInt32("key", event.key);
        message.AddInt32("modifiers", int32(mods));
        // The uint8 cast matters, as std::tolower is undefined for a negative char. Typing 'A'
        // (65) gives 97.
        message.AddInt32("raw_char", int32(std::tolower(uint8(event.bytes[0]))));
        break;
    case DisplayEventKind::files_dropped:
        message.what = kMsgDisplayDrop;
        message.AddPoint("where", where);
        message.AddInt32("modifiers", int32(mods));
        // Each path is added under the same name, so the receiver reads them by index.
        for (const std::string& path : event.paths)
            message.AddString("path", path);
        break;
    case DisplayEventKind::close_requested: message.what = B_QUIT_REQUESTED; break;
    case DisplayEventKind::moved:
        message.what = kMsgDisplayMoved;
        message.AddPoint("where", where);
        break;
    case DisplayEventKind::resized: // the window converts the display's pixels itself
        message.what = kMsgDisplayResized;
        message.AddInt32("width", event.width);
        message.AddInt32("height", event.height);
        break;
    case DisplayEventKind::activated:
    case DisplayEventKind::deactivated:
        message.what = kMsgDisplayActivated;
        message.AddBool("active", event.kind == DisplayEventKind::activated);
        break;
    }
    window->PostMessage(&message);
}
