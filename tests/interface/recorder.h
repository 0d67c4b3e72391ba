/*
 * RecorderView and RecorderWindow override hooks so that each call adds to a public vector or
 * counter, which a test compares with the events it sent. The logs have no lock, so a test must
 * not read them while events are still being handled. The public flags decide what the hooks
 * accept.
 */
#pragma once
// Views and windows that log what reaches them, for tests of running windows. Hooks run on the
// window's thread; tests read the logs after headless_sync, which orders the two.

#include "platform/app/AppDefs.h"
#include "platform/app/Message.h"
#include "platform/interface/View.h"
#include "platform/interface/Window.h"

#include <atomic>
#include <string>
#include <vector>

// Values a hook does not supply are 0: transit is filled only for "moved", clicks only for "down",
// and "up" has no buttons.
struct MouseEvent {
    std::string what; // "down", "moved", "up"
    BPoint where;
    uint32 buttons;
    uint32 transit;
    int32 clicks;
};

class RecorderView : public BView {
public:
    RecorderView(BRect frame, const char* name, uint32 flags = B_WILL_DRAW)
        : BView(frame, name, B_FOLLOW_NONE, flags)
    {
    }
    void MouseDown(BPoint where) override
    {
        // The lookups' results are not checked, so these start at 0 to give the log a defined
        // value.
        int32 buttons = 0, clicks = 0;
        Window()->CurrentMessage()->FindInt32("buttons", &buttons);
        Window()->CurrentMessage()->FindInt32("clicks", &clicks);
        mouse.push_back({"down", where, uint32(buttons), 0, clicks});
        // The mask lasts until the button is released, so a drag that leaves the view is still
        // logged.
        if (capture_on_down)
            SetMouseEventMask(B_POINTER_EVENTS);
    }
    void MouseMoved(BPoint where, uint32 transit, const BMessage*) override
    {
        int32 buttons = 0;
        Window()->CurrentMessage()->FindInt32("buttons", &buttons);
        mouse.push_back({"moved", where, uint32(buttons), transit, 0});
    }
    void MouseUp(BPoint where) override { mouse.push_back({"up", where, 0, 0, 0}); }
    void KeyDown(const char* bytes, int32 n) override
    {
        // The length is passed on, so a zero byte inside the key's bytes is kept.
        keys.push_back(std::string(bytes, size_t(n)));
        BView::KeyDown(bytes, n);
    }
    void MessageReceived(BMessage* message) override
    {
        // With the flag off, a drop goes to BView like a message this view does not know.
        if (message->what == B_SIMPLE_DATA && handles_drops) {
            messages.push_back(*message);
            return;
        }
        if (message->what == B_MOUSE_WHEEL_CHANGED && handles_wheel) {
            wheels.push_back(*message);
            return;
        }
        BView::MessageReceived(message);
    }
    void Pulse() override { pulses++; }
    void Draw(BRect update) override { draws++; }

    bool capture_on_down = false;
    bool handles_drops = true;
    bool handles_wheel = true;
    std::vector<BMessage> wheels;
    std::vector<MouseEvent> mouse;
    std::vector<std::string> keys;
    std::vector<BMessage> messages;
    int pulses = 0;
    int draws = 0;
};

class RecorderWindow : public BWindow {
public:
    explicit RecorderWindow(BRect frame, std::atomic<bool>* deleted = nullptr,
                            const char* title = "recorder")
        : BWindow(frame, title, B_TITLED_WINDOW, 0), deleted_(deleted)
    {
    }
    // Quit deletes the window, so a test cannot ask the object itself whether it is gone. The flag
    // belongs to the test and must outlive the window.
    ~RecorderWindow() override
    {
        if (deleted_)
            *deleted_ = true;
    }
    // BWindow's own handler is not called, so messages that get here are logged and go no further.
    void MessageReceived(BMessage* message) override { messages.push_back(*message); }
    bool QuitRequested() override
    {
        quit_asks++;
        return allow_quit;
    }
    // Width and height are stored as x and y, each one less than the pixel count: 200 x 100 pixels
    // gives (199, 99).
    void FrameResized(float w, float h) override { resizes.push_back(BPoint(w, h)); }

    std::vector<BMessage> messages;
    std::vector<BPoint> resizes;
    int quit_asks = 0;
    bool allow_quit = false;

private:
    std::atomic<bool>* deleted_;
};
