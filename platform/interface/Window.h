#pragma once
// A window: a looper with its own thread, a tree of views and a 32-bit framebuffer that the
// display driver shows (a native window with the sdl driver, nothing with headless).
//
// The looper runs from the first Show(). After every message the window runs one update pass
// over the invalidated area (parents before children, each Draw clipped to its dirty part) and
// hands everything drawn since the last pass to the display.
//
// Input: mouse messages go to the view that captured the pointer (SetMouseEventMask), else to
// the view under the pointer; B_MOUSE_WHEEL_CHANGED ("be:wheel_delta_x", "be:wheel_delta_y",
// "where" in window coordinates, "modifiers") always to the view under it; keys go to the focus view. A key pressed with B_COMMAND_KEY
// (Ctrl) is offered first to the key menu bar (BView::HandleShortcut), then to the window's
// shortcuts (AddShortcut). Files dropped on the window arrive as B_SIMPLE_DATA with "refs" and
// "_drop_point_" (screen coordinates), marked as dropped, at the view under the drop point;
// what a view does not handle passes to its parent and then to the window.

#include "platform/app/Looper.h"
#include "platform/interface/InterfaceDefs.h"
#include "platform/interface/Rect.h"
#include "platform/interface/Region.h"

#include <atomic>
#include <memory>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class BButton;
class ToolTipTracker;
class BView;
struct DisplayWindow;
struct DisplayEvent;

class BWindow : public BLooper {
public:
    // frame: the content area in screen coordinates.
    BWindow(BRect frame, const char* title, window_type type, uint32 flags);
    BWindow(BRect frame, const char* title, window_look look, window_feel feel, uint32 flags);
    // Deletes the views. End a running window with Quit(), not delete.
    ~BWindow() override;

    // --- Looper --------------------------------------------------------------------------
    // Closes the display window, then ends the looper (which deletes the window).
    void Quit() override;
    void DispatchMessage(BMessage* message, BHandler* target) override;
    // The hooks of the window itself.
    virtual void FrameMoved(BPoint new_position);
    virtual void FrameResized(float new_width, float new_height);
    virtual void WindowActivated(bool active);

    // --- Showing and placing -------------------------------------------------------------
    void Show(); // the first Show also starts the looper; Show and Hide calls nest
    void Hide();
    bool IsHidden() const;
    void MoveTo(BPoint where); // the content's top left in screen coordinates
    void MoveTo(float x, float y) { MoveTo(BPoint(x, y)); }
    void MoveBy(float dx, float dy);
    void ResizeTo(float width, float height); // clamped to the size limits
    void ResizeBy(float dw, float dh);
    // Limits of the content's width and height, also for the user's own resizing.
    void SetSizeLimits(float min_width, float max_width, float min_height, float max_height);
    void GetSizeLimits(float* min_width, float* max_width, float* min_height,
                       float* max_height) const;
    BRect Frame() const;  // screen coordinates
    BRect Bounds() const; // window coordinates, from 0, 0
    void SetTitle(const char* title);
    const char* Title() const { return title.c_str(); }
    window_look Look() const { return look; }
    window_feel Feel() const { return feel; }
    uint32 Flags() const { return flags; }
    void Activate(bool active = true);
    bool IsActive() const { return active; }

    // --- Views ---------------------------------------------------------------------------
    void AddChild(BView* child, BView* before = nullptr);
    bool RemoveChild(BView* child);
    int32 CountChildren() const;
    BView* ChildAt(int32 index) const;
    BView* FindView(const char* name) const;
    // The deepest shown view under the point (window coordinates), or nullptr.
    BView* FindView(BPoint point) const;
    BView* CurrentFocus() const { return focus; }
    // The view asked first for Ctrl+key (a menu bar registers itself); nullptr for none.
    void SetKeyMenuBar(BView* menu_bar) { key_menu_bar = menu_bar; }
    BView* KeyMenuBar() const { return key_menu_bar; }
    // The button that B_ENTER goes to, whatever has the focus; nullptr for none.
    void SetDefaultButton(BButton* button);
    BButton* DefaultButton() const;
    // Ctrl+key (key a lower-case character; modifiers besides B_COMMAND_KEY must match) posts
    // a copy of message to target (the window when null). Replaces an earlier shortcut.
    void AddShortcut(uint32 key, uint32 modifiers, BMessage* message, BHandler* target = nullptr);
    void RemoveShortcut(uint32 key, uint32 modifiers);

    // Pulse of B_PULSE_NEEDED views every rate µs (default 500 000); 0 stops it.
    void SetPulseRate(bigtime_t rate);
    bigtime_t PulseRate() const { return pulse_rate; }

    // Hands everything drawn so far to the display; Sync waits until it is shown. Within an
    // update pass Sync does nothing: the pass hands over the whole drawing when it ends.
    void Flush();
    void Sync();
    // Runs the update pass now (the window's thread does so after every message).
    void UpdateIfNeeded();

    // The tool tip shown for a view of this window now; "" when none is.
    const char* ShownToolTip() const;

    // Device pixels per pixel of the window's coordinates (interface_scale() when the window
    // was made); fixed for the window's life.
    float Scale() const { return scale; }
    // The framebuffer: 0x00RRGGBB device pixels, FramebufferWidth() x FramebufferHeight() (at
    // scale 1 Bounds() sized), rows of FramebufferStride() pixels. Read it only while holding
    // the window's lock.
    const uint32* Framebuffer() const;
    int32 FramebufferStride() const { return fb_width; }
    int32 FramebufferWidth() const { return fb_width; }
    int32 FramebufferHeight() const { return fb_height; }

protected:
    void DispatchFinished() override;
    // Makes this window (before it is first shown) a dialog of the document window shown or
    // activated last.
    void TieToFrontWindow();

private:
    friend class BView;
    friend void window_deliver_event(void* window, const DisplayEvent& event);

    struct Shortcut {
        uint32 key;
        uint32 modifiers;
        std::unique_ptr<BMessage> message;
        BHandler* target;
    };
    struct PointerState {
        BPoint where; // window coordinates
        uint32 buttons = 0;
    };

    void Init(BRect frame, const char* title, window_look look, window_feel feel, uint32 flags);
    void DestroyDisplayWindow();
    void BecomeFront();
    // width x height pixels of the window's coordinates.
    void ResizeFramebuffer(int32 width, int32 height);
    BRect FramebufferRect() const; // device pixels
    void MakeFramebuffer();
    void ApplyResize(float width, float height, bool from_user);
    void Invalidate(BRect window_rect);
    void MarkChanged(BRect device_pixels);
    void WakeLoopForChange();
    void Present();
    void RunUpdatePass();
    void DrawView(BView* view, const BRegion& region);
    void HandleMouse(BMessage* message);
    void HandleWheel(BMessage* message);
    void HandleKey(BMessage* message);
    void HandleDrop(BMessage* message);
    void HandlePulse();
    void SendMouseMoved(BView* view, BPoint window_where, uint32 transit, BMessage* message);
    void ViewRemoved(BView* view);
    void SetFocus(BView* view);
    void NavigateFocus(BView* from, bool backward);
    void SetCapture(BView* view, uint32 mask, bool permanent);
    void ReleaseCapture(BView* view);
    void StartPulse();
    void StopPulse();
    void PulseLoop();
    void SetPointer(BPoint where, uint32 buttons);
    PointerState Pointer() const;
    bool MatchShortcut(uint32 key, uint32 modifiers);

    std::string title;
    window_look look;
    window_feel feel;
    uint32 flags;
    BRect frame; // content area, screen coordinates
    float min_width = 0, max_width = 32768, min_height = 0, max_height = 32768;
    int32 shown_count = 0; // > 0 shown
    bool started = false;
    bool active = false;
    BView* top_view = nullptr; // root of the tree, covering the whole window, paints nothing
    BView* focus = nullptr;
    BView* key_menu_bar = nullptr;
    BView* default_button = nullptr;
    BView* mouse_capture = nullptr; // until the buttons are released (or for good)
    uint32 capture_mask = 0;
    bool capture_permanent = false;
    BView* mouse_inside = nullptr; // the view the pointer was last in, for transit codes
    std::vector<std::unique_ptr<Shortcut>> shortcuts;

    float scale = 1;
    std::vector<uint32> pixels;
    int32 fb_width = 0;  // device pixels
    int32 fb_height = 0;
    BRegion dirty;  // to be drawn by the update pass (window coordinates)
    BRect changed;  // drawn since the last Present (device pixels)
    // Another thread has woken the loop for what it invalidated or drew; until the loop's next
    // update pass, later changes need no wake of their own (all under the window's lock).
    bool loop_woken = false;
    uint64 geometry_generation = 1; // bumps whenever a view's visible region may change
    BRegion* update_clip = nullptr; // the dirty part during Draw
    DisplayWindow* display = nullptr;
    int32 dispatched_since_sync = 0;  // messages other than sync rounds
    std::vector<int32> pending_syncs; // semaphores to release after the update pass

    mutable std::mutex pointer_mutex; // the pointer is written by the delivering thread
    PointerState pointer;

    bigtime_t pulse_rate = 500000;
    std::mutex pulse_mutex;
    std::condition_variable pulse_changed;
    std::thread pulse_thread;
    bool pulse_stop = false;
    std::atomic<bool> pulse_pending{false};

    std::unique_ptr<ToolTipTracker> tool_tips;
};

// The windows of the application (any thread; a window may be gone by the time it is used:
// lock it first).
int32 count_windows();
BWindow* window_at(int32 index);
