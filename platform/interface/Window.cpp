// BWindow: looper, framebuffer, update pass and input routing.

#include "platform/interface/Window.h"

#include "platform/app/Application.h"
#include "platform/app/Messenger.h"
#include "platform/backend/display_driver.h"
#include "platform/interface/Button.h"
#include "platform/interface/DisplayLink.h"
#include "platform/interface/LiveWindows.h"
#include "platform/interface/Painter.h"
#include "platform/interface/Scale.h"
#include "platform/interface/ToolTip.h"
#include "platform/interface/View.h"
#include "platform/kernel/OS.h"
#include "platform/storage/Entry.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstring>

namespace {

constexpr uint32 kWhite = 0xffffff;

// The display window of the document window shown or activated last: the one dialogs belong
// to. Cleared when that window's display window goes.
std::atomic<DisplayWindow*> front_display{nullptr};

window_look look_of(window_type type)
{
    switch (type) {
    case B_MODAL_WINDOW: return B_MODAL_WINDOW_LOOK;
    case B_DOCUMENT_WINDOW: return B_DOCUMENT_WINDOW_LOOK;
    case B_BORDERED_WINDOW: return B_BORDERED_WINDOW_LOOK;
    case B_FLOATING_WINDOW: return B_FLOATING_WINDOW_LOOK;
    default: return B_TITLED_WINDOW_LOOK;
    }
}

// Document and bordered windows get the normal feel, which BecomeFront requires of a window that
// dialogs may belong to.
window_feel feel_of(window_type type)
{
    switch (type) {
    case B_MODAL_WINDOW: return B_MODAL_APP_WINDOW_FEEL;
    case B_FLOATING_WINDOW: return B_FLOATING_APP_WINDOW_FEEL;
    default: return B_NORMAL_WINDOW_FEEL;
    }
}

BRect snapped(BRect r)
{
    return BRect(std::round(r.left), std::round(r.top), std::round(r.right), std::round(r.bottom));
}

} // namespace

BWindow::BWindow(BRect frame_rect, const char* window_title, window_type type, uint32 window_flags)
    : BLooper(window_title)
{
    Init(frame_rect, window_title, look_of(type), feel_of(type), window_flags);
}

BWindow::BWindow(BRect frame_rect, const char* window_title, window_look window_look_,
                 window_feel window_feel_, uint32 window_flags)
    : BLooper(window_title)
{
    Init(frame_rect, window_title, window_look_, window_feel_, window_flags);
}

// Shared by both constructors. The order matters: the scale is needed to size the framebuffer, and
// the display window is created from the resulting device size.
void BWindow::Init(BRect frame_rect, const char* window_title, window_look window_look_,
                   window_feel window_feel_, uint32 window_flags)
{
    title = window_title ? window_title : "";
    look = window_look_;
    feel = window_feel_;
    flags = window_flags;
    scale = interface_scale();
    frame = snapped(frame_rect);
    // A frame turned inside out collapses to one pixel in that direction, since edges are
    // inclusive.
    if (frame.Width() < 0)
        frame.right = frame.left;
    if (frame.Height() < 0)
        frame.bottom = frame.top;
    // A width of 99 spans 100 columns, hence the plus one. Only the size is recorded here; the
    // pixels come with the first drawing.
    ResizeFramebuffer(frame.IntegerWidth() + 1, frame.IntegerHeight() + 1);

    top_view = new BView(Bounds(), "_top_", B_FOLLOW_ALL, 0);
    top_view->AttachTo(this);
    // Ends the handler chain at the window, so a message that no view handles arrives here.
    top_view->SetNextHandler(this);

    DisplayWindowSpec spec;
    spec.title = title;
    spec.x = device_edge(frame.left, scale);
    spec.y = device_edge(frame.top, scale);
    spec.width = fb_width;
    spec.height = fb_height;
    spec.look = look == B_NO_BORDER_WINDOW_LOOK ? DisplayLook::borderless
                : look == B_BORDERED_WINDOW_LOOK ? DisplayLook::bordered
                                                 : DisplayLook::titled;
    // Resizable as long as one direction is free; both single-direction flags together count as
    // not resizable.
    spec.resizable = (flags & B_NOT_RESIZABLE) == 0 &&
                     (flags & (B_NOT_H_RESIZABLE | B_NOT_V_RESIZABLE)) !=
                         (B_NOT_H_RESIZABLE | B_NOT_V_RESIZABLE);
    spec.always_on_top = feel != B_NORMAL_WINDOW_FEEL || look == B_NO_BORDER_WINDOW_LOOK;
    // Made before the display window can deliver events, as the message handlers use the tracker
    // without a null test.
    tool_tips = std::make_unique<ToolTipTracker>(this);
    display = display_driver()->create_window(spec, DisplaySink{window_deliver_event, this});
    install_display_pump();
    if (be_app)
        be_app->RegisterWindow(this);
    LiveWindows::Add(this);
}

BWindow::~BWindow()
{
    LiveWindows::Remove(this);
    // Joins the pulse thread, which posts to this window, before anything it uses is destroyed.
    StopPulse();
    tool_tips->Stop(); // the tracker itself goes after the views
    DestroyDisplayWindow();
    // The detach hooks run while the tree is still attached, so they can still reach the window.
    top_view->NotifyDetached();
    top_view->DetachFrom();
    delete top_view;
}

void BWindow::DestroyDisplayWindow()
{
    // A failed compare_exchange overwrites its first argument with the current front window.
    // Passing display itself would then make the lines below destroy some other window's display;
    // with the copy, front_display is cleared only if it was ours. The null left at the end makes
    // a second call harmless, as when the destructor follows Quit.
    DisplayWindow* mine = display;
    front_display.compare_exchange_strong(mine, nullptr);
    if (display)
        display_driver()->destroy_window(display);
    display = nullptr;
}

void BWindow::Quit()
{
    // The pulse thread, tool tips and display window all refer to this window, so they go before
    // BLooper::Quit ends the looper.
    StopPulse();
    tool_tips->Stop();
    tool_tips->Hide();
    DestroyDisplayWindow();
    BLooper::Quit();
}

void BWindow::FrameMoved(BPoint) {}
void BWindow::FrameResized(float, float) {}
void BWindow::WindowActivated(bool) {}

// --- Showing and placing -------------------------------------------------------------------

void BWindow::Show()
{
    // Shows and hides are counted, and only the step to 1 makes the window appear. From a count of
    // 0, two Hide calls and one Show leave -1, and the window stays hidden.
    if (++shown_count == 1) {
        geometry_generation++;
        Invalidate(Bounds());
        if (display) {
            display_driver()->show_window(display, true);
            BecomeFront();
        }
    }
    // The loop starts with the first Show call, even if the count keeps the window hidden.
    if (!started) {
        started = true;
        Run();
        StartPulse();
        // What was invalidated before the loop ran is drawn now, not at the first message
        // (a pop-up may get none until the pulse).
        WakeLoop();
    }
}

void BWindow::Hide()
{
    // Compares the count before the decrement, so only the step from 1 to 0 hides the window.
    if (shown_count-- == 1) {
        geometry_generation++;
        if (display)
            display_driver()->show_window(display, false);
    }
}

bool BWindow::IsHidden() const
{
    return shown_count <= 0;
}

void BWindow::MoveTo(BPoint where)
{
    // The frame changes at once. When the display later reports the same place, kMsgDisplayMoved
    // finds no difference and FrameMoved is not called for the program's own move.
    frame.OffsetTo(std::round(where.x), std::round(where.y));
    if (display)
        display_driver()->move_window(display, device_edge(frame.left, scale),
                                      device_edge(frame.top, scale));
}

void BWindow::MoveBy(float dx, float dy)
{
    MoveTo(frame.left + dx, frame.top + dy);
}

void BWindow::ResizeTo(float width, float height)
{
    ApplyResize(width, height, false);
}

void BWindow::ResizeBy(float dw, float dh)
{
    ApplyResize(frame.Width() + dw, frame.Height() + dh, false);
}

// Handles both the program's resizes and those reported by the display. The hook comes last, so
// FrameResized already sees the new frame, framebuffer size and top view.
void BWindow::ApplyResize(float width, float height, bool from_user)
{
    // std::clamp requires the minimum not to exceed the maximum, which SetSizeLimits takes care
    // of.
    const float w = std::round(std::clamp(width, min_width, max_width));
    const float h = std::round(std::clamp(height, min_height, max_height));
    if (w != frame.Width() || h != frame.Height()) {
        frame.right = frame.left + w;
        frame.bottom = frame.top + h;
        ResizeFramebuffer(int32(w) + 1, int32(h) + 1);
        top_view->SetFrame(Bounds());
        geometry_generation++;
        Invalidate(Bounds());
        FrameResized(w, h);
    }
    // The user's size is checked against the framebuffer's by the caller.
    if (display && !from_user)
        display_driver()->resize_window(display, fb_width, fb_height);
}

void BWindow::SetSizeLimits(float min_w, float max_w, float min_h, float max_h)
{
    // A maximum below its minimum is raised to it: limits of 200 and 100 become 200 and 200.
    min_width = std::max(0.0f, min_w);
    max_width = std::max(min_width, max_w);
    min_height = std::max(0.0f, min_h);
    max_height = std::max(min_height, max_h);
    if (display) {
        // Turns an inclusive extent into a count of device pixels: 99 covers 100 coordinates,
        // which is 200 device pixels at scale 2. The caps keep a huge "no limit" value from
        // overflowing the integer.
        const auto device = [this](float size) {
            return std::min(device_edge(std::floor(std::min(size, 32767.0f)) + 1, scale), 32768);
        };
        display_driver()->set_size_limits(display, device(min_width), device(min_height),
                                          device(max_width), device(max_height));
    }
    // Passing the current size is enough, because ApplyResize clamps it to the new limits.
    if (frame.Width() < min_width || frame.Width() > max_width || frame.Height() < min_height ||
        frame.Height() > max_height)
        ApplyResize(frame.Width(), frame.Height(), false);
}

void BWindow::GetSizeLimits(float* min_w, float* max_w, float* min_h, float* max_h) const
{
    if (min_w)
        *min_w = min_width;
    if (max_w)
        *max_w = max_width;
    if (min_h)
        *min_h = min_height;
    if (max_h)
        *max_h = max_height;
}

BRect BWindow::Frame() const
{
    return frame;
}

BRect BWindow::Bounds() const
{
    return BRect(0, 0, frame.Width(), frame.Height());
}

void BWindow::SetTitle(const char* new_title)
{
    title = new_title ? new_title : "";
    SetName(title.c_str());
    if (display)
        display_driver()->set_title(display, title.c_str());
}

void BWindow::BecomeFront()
{
    // Keeps modal, floating and borderless windows from becoming the parent of later dialogs.
    if (feel == B_NORMAL_WINDOW_FEEL && look != B_NO_BORDER_WINDOW_LOOK && display)
        front_display.store(display);
}

void BWindow::TieToFrontWindow()
{
    // Loaded once, so the pointer that is tested is also the one used, even if another window's
    // thread changes the front window in between.
    DisplayWindow* parent = front_display.load();
    if (display && parent && parent != display)
        display_driver()->set_transient_for(display, parent);
}

void BWindow::Activate(bool activate)
{
    // Passing false does nothing; a window is not lowered.
    if (activate && display)
        display_driver()->raise_window(display);
}

// --- Views ---------------------------------------------------------------------------------

void BWindow::AddChild(BView* child, BView* before)
{
    top_view->AddChild(child, before);
}

bool BWindow::RemoveChild(BView* child)
{
    return top_view->RemoveChild(child);
}

int32 BWindow::CountChildren() const
{
    return top_view->CountChildren();
}

BView* BWindow::ChildAt(int32 index) const
{
    return top_view->ChildAt(index);
}

BView* BWindow::FindView(const char* view_name) const
{
    // Starts at the children, so the internal top view cannot be found by name. The first match in
    // depth-first order wins.
    for (int32 i = 0; i < top_view->CountChildren(); i++)
        if (BView* found = top_view->ChildAt(i)->FindView(view_name))
            return found;
    return nullptr;
}

BView* BWindow::FindView(BPoint point) const
{
    BView* view = top_view->ViewAt(point);
    // A point over no added view hits the top view, which is reported as null.
    return view == top_view ? nullptr : view;
}

// Clears the raw pointers to a view that is leaving, so later input cannot reach a deleted view. A
// new member that points to a view needs its line here too. Shortcuts aimed at the view are
// removed with it.
void BWindow::ViewRemoved(BView* view)
{
    if (focus == view)
        focus = nullptr;
    if (key_menu_bar == view)
        key_menu_bar = nullptr;
    if (default_button == view)
        default_button = nullptr;
    if (mouse_capture == view)
        mouse_capture = nullptr;
    if (mouse_inside == view)
        mouse_inside = nullptr;
    tool_tips->Forget(view);
    std::erase_if(shortcuts, [view](const auto& s) { return s->target == view; });
}

void BWindow::SetFocus(BView* view)
{
    if (focus == view)
        return;
    BView* old = focus;
    // Set before the old view is told, so anything that view asks of the window already sees the
    // new focus.
    focus = view;
    if (old)
        old->MakeFocus(false);
}

// The order is depth-first with parents before their children, and a hidden view takes its whole
// subtree out. If from is null or not in the list, the search begins at the first view, or at the
// last when going backward.
void BWindow::NavigateFocus(BView* from, bool backward)
{
    std::vector<BView*> navigable;
    const auto collect = [&](auto&& self, BView* v) -> void {
        if (v->hidden > 0)
            return;
        if (v != top_view && (v->Flags() & B_NAVIGABLE))
            navigable.push_back(v);
        for (BView* child : v->children)
            self(self, child);
    };
    collect(collect, top_view);
    if (navigable.empty())
        return;
    auto it = std::find(navigable.begin(), navigable.end(), from);
    size_t next = 0;
    if (it != navigable.end()) {
        const size_t at = size_t(it - navigable.begin());
        // Adding the size first keeps the unsigned index from dropping below zero: backward from 0
        // among 3 views gives (0 + 3 - 1) % 3 = 2.
        next = backward ? (at + navigable.size() - 1) % navigable.size()
                        : (at + 1) % navigable.size();
    } else if (backward) {
        next = navigable.size() - 1;
    }
    navigable[next]->MakeFocus(true);
}

void BWindow::SetDefaultButton(BButton* button)
{
    BView* old = default_button;
    default_button = button;
    if (old && old != button)
        old->Invalidate();
}

BButton* BWindow::DefaultButton() const
{
    return static_cast<BButton*>(default_button);
}

// Copies the message, so the caller keeps its own. A shortcut with the same key and modifiers is
// replaced, so at most one can match.
void BWindow::AddShortcut(uint32 key, uint32 modifiers, BMessage* message, BHandler* target)
{
    if (!message)
        return;
    key = uint32(std::tolower(int(key)));
    RemoveShortcut(key, modifiers);
    auto s = std::make_unique<Shortcut>();
    s->key = key;
    // Only Shift and Option tell shortcuts apart; Command is left out because HandleKey requires
    // it before looking for a match.
    s->modifiers = modifiers & (B_SHIFT_KEY | B_OPTION_KEY);
    s->message = std::make_unique<BMessage>(*message);
    s->target = target;
    shortcuts.push_back(std::move(s));
}

void BWindow::RemoveShortcut(uint32 key, uint32 modifiers)
{
    // Normalizes as AddShortcut does; otherwise removing 'S' would miss the entry stored as 's'.
    key = uint32(std::tolower(int(key)));
    modifiers &= B_SHIFT_KEY | B_OPTION_KEY;
    std::erase_if(shortcuts, [&](const auto& s) { return s->key == key && s->modifiers == modifiers; });
}

// Expects a lower-case key, which HandleKey supplies. True means the key press is used up and must
// not reach a view.
bool BWindow::MatchShortcut(uint32 key, uint32 modifiers)
{
    modifiers &= B_SHIFT_KEY | B_OPTION_KEY;
    for (const auto& s : shortcuts) {
        if (s->key != key || s->modifiers != modifiers)
            continue;
        if (!s->target || s->target == this)
            PostMessage(s->message.get());
        else
            BMessenger(s->target).SendMessage(s->message.get());
        return true;
    }
    return false;
}

// --- Drawing -------------------------------------------------------------------------------

void BWindow::ResizeFramebuffer(int32 width, int32 height)
{
    // Takes a size in window coordinates and turns it into device pixels. Each side is at least 1,
    // so a framebuffer that has been made is never empty and MakeFramebuffer can tell from an
    // empty vector that none exists yet.
    width = std::max<int32>(1, device_edge(float(width), scale));
    height = std::max<int32>(1, device_edge(float(height), scale));
    if (pixels.empty() || width == fb_width) {
        // Rows come and go at the bottom; the vector's growth keeps a window that grows a
        // track at a time from copying its whole picture each time. A window never drawn
        // has no pixels yet.
        if (!pixels.empty())
            pixels.resize(size_t(width) * size_t(height), kWhite);
        fb_width = width;
        fb_height = height;
        changed = FramebufferRect();
        return;
    }
    // A new width moves the start of every row: going from 100 to 120 columns, row 2 moves from
    // index 200 to 240. So the rows are copied one by one, the shared part is kept and the rest is
    // white.
    std::vector<uint32> fresh(size_t(width) * size_t(height), kWhite);
    for (int32 y = 0; y < std::min(height, fb_height); y++)
        std::copy_n(pixels.begin() + ptrdiff_t(y) * fb_width, std::min(width, fb_width),
                    fresh.begin() + ptrdiff_t(y) * width);
    pixels.swap(fresh);
    // Updated only after the copy, which still needs the old width and height.
    fb_width = width;
    fb_height = height;
    changed = FramebufferRect();
}

BRect BWindow::FramebufferRect() const
{
    return BRect(0, 0, float(fb_width - 1), float(fb_height - 1));
}

// Draws nothing itself: the area joins dirty, in window coordinates, and waits for the next update
// pass.
void BWindow::Invalidate(BRect window_rect)
{
    const BRect r = window_rect & Bounds();
    if (!r.IsValid())
        return;
    dirty.Include(r);
    // Adding to a region costs its rectangles: past a few, the next pass draws their
    // bounding rectangle (a window adding thousands of tracks at once stays linear).
    constexpr int32 kMaxDirtyRects = 128;
    if (dirty.CountRects() > kMaxDirtyRects)
        dirty.Set(dirty.Frame());
    WakeLoopForChange();
}

void BWindow::MarkChanged(BRect device_pixels)
{
    if (!device_pixels.IsValid())
        return;
    // One bounding rectangle in device pixels, so two small changes in opposite corners cause the
    // whole area between them to be presented.
    changed = changed | device_pixels;
    WakeLoopForChange();
}

// The loop draws and presents after every message; a change made on another thread wakes it
// once, and the many primitives of one update pass drawn there cost no wake each.
void BWindow::WakeLoopForChange()
{
    // No wake is needed before the loop runs, when one is already on its way, or on the loop's own
    // thread, which draws after its current message.
    if (!started || loop_woken || IsLoopThread())
        return;
    // Set before the wake. The loop may answer at once and clear the flag; setting it afterwards
    // would leave it true with no wake pending, and later changes would go unnoticed until some
    // other message came.
    loop_woken = true;
    WakeLoop();
}

// The pixels are made at the first drawing: a window that is never drawn (a headless tool's)
// holds none, however large it grows. Everything is drawn then.
void BWindow::MakeFramebuffer()
{
    if (!pixels.empty())
        return;
    pixels.assign(size_t(fb_width) * size_t(fb_height), kWhite);
    // The new pixels are plain white, so every view has to draw, whatever was dirty before.
    dirty.Include(Bounds());
    changed = FramebufferRect();
}

const char* BWindow::ShownToolTip() const
{
    return tool_tips->ShownText().c_str();
}

const uint32* BWindow::Framebuffer() const
{
    // Reading may be what first creates the pixels, hence the cast. The returned pointer holds
    // until a resize replaces them.
    const_cast<BWindow*>(this)->MakeFramebuffer();
    return pixels.data();
}

void BWindow::RunUpdatePass()
{
    if (dirty.CountRects() == 0)
        return;
    // Comes before the swap because it may add the whole window to dirty, which then belongs to
    // this pass.
    MakeFramebuffer();
    BRegion region;
    // Emptied before drawing, so that an Invalidate made inside a Draw hook is kept for the next
    // pass.
    std::swap(region, dirty);
    DrawView(top_view, region);
}

// Paints the background, calls Draw, then does the same for the children, which therefore end up
// on top of their parent. A hidden view hides its whole subtree.
void BWindow::DrawView(BView* view, const BRegion& region)
{
    if (view->hidden > 0)
        return;
    BRegion shown = view->VisibleRegion();
    shown.IntersectWith(region);
    if (shown.CountRects() > 0) {
        if (!(view->view_color == B_TRANSPARENT_COLOR)) {
            PaintContext ctx;
            ctx.pixels = pixels.data();
            ctx.stride = fb_width;
            ctx.clip = &shown;
            ctx.scale = scale;
            ctx.high = view->view_color;
            // Fills the bounding rectangle but clips to the exact region, so the gaps between
            // dirty parts keep their pixels.
            MarkChanged(paint_rect(ctx, device_rect(shown.Frame(), scale)));
        }
        if (view->Flags() & B_WILL_DRAW) {
            // Limits the hook's drawing, through MakeContext, to the region being updated, and
            // makes Sync return early. It points to a local and must be cleared before the
            // children are visited.
            update_clip = &shown;
            const BPoint o = view->WindowOrigin();
            // Draw expects the view's own coordinates: a region starting at (30, 40) in a view
            // whose origin is (20, 30) is passed as starting at (10, 10).
            view->Draw(shown.Frame().OffsetByCopy(-o.x, -o.y));
            update_clip = nullptr;
        }
    }
    // Draw may add or remove views: walk by index.
    for (size_t i = 0; i < view->children.size(); i++)
        DrawView(view->children[i], region);
}

void BWindow::Present()
{
    const BRect r = changed & FramebufferRect();
    // Cleared before the early return, so a window without a display does not pile up changes.
    changed = BRect();
    if (!r.IsValid() || !display)
        return;
    MakeFramebuffer();
    // The last four values are inclusive edges: a full frame 100 pixels wide passes 0 and 99.
    display_driver()->present(display, DisplayFrame{pixels.data(), fb_width, fb_height, fb_width,
                                                    int32(r.left), int32(r.top), int32(r.right),
                                                    int32(r.bottom)});
}

void BWindow::Flush()
{
    // Hands over what is already painted; invalidated areas still wait for an update pass.
    Present();
}

void BWindow::Sync()
{
    // Within an update pass the drawing is already done, and the pass hands all of it to the
    // display when it ends: a view syncing after every batch of lines would otherwise have the
    // display copy (and wait to show) a half-drawn window once per batch.
    if (update_clip != nullptr)
        return;
    Present();
    if (display)
        display_driver()->sync(display);
}

void BWindow::UpdateIfNeeded()
{
    // Draws and presents on the calling thread, without waiting for the loop.
    RunUpdatePass();
    Present();
}

// --- Pulse ---------------------------------------------------------------------------------

void BWindow::SetPulseRate(bigtime_t rate)
{
    // Every track view asks for the same rate: the pulse thread is not restarted for that.
    if (std::max<bigtime_t>(0, rate) == pulse_rate && (pulse_thread.joinable() || !started))
        return;
    // The old thread has to be gone before the rate changes, because it reads the rate without a
    // lock shared with this method. Before the first Show the rate is only stored.
    StopPulse();
    pulse_rate = std::max<bigtime_t>(0, rate);
    if (started)
        StartPulse();
}

void BWindow::StartPulse()
{
    if (pulse_rate <= 0 || pulse_thread.joinable())
        return;
    // Can be written without the mutex, since no pulse thread exists at this point.
    pulse_stop = false;
    pulse_thread = std::thread([this] { PulseLoop(); });
}

void BWindow::StopPulse()
{
    {
        // Setting the flag under the mutex means the thread cannot miss it between testing the
        // condition and going to sleep.
        std::lock_guard lock(pulse_mutex);
        pulse_stop = true;
    }
    pulse_changed.notify_all();
    // A thread that joins itself would never return, so a call from the pulse thread skips the
    // join.
    if (pulse_thread.joinable() && pulse_thread.get_id() != std::this_thread::get_id())
        pulse_thread.join();
}

void BWindow::PulseLoop()
{
    std::unique_lock lock(pulse_mutex);
    // Read once per thread, which is why a new rate needs a restart.
    const auto period = std::chrono::microseconds(pulse_rate);
    // A timeout returns false and sends a pulse; a stop returns true and ends the loop at once,
    // without waiting out the period.
    while (!pulse_changed.wait_for(lock, period, [this] { return pulse_stop; })) {
        // One pulse at a time in the queue, however slow the window is.
        if (!pulse_pending.exchange(true))
            PostMessage(B_PULSE);
    }
}

void BWindow::HandlePulse()
{
    // Cleared before the hooks run, so the next pulse can be queued while they are working.
    pulse_pending = false;
    // Collected first, because a Pulse hook may change the tree that is being walked.
    std::vector<BView*> pulsing;
    const auto collect = [&](auto&& self, BView* v) -> void {
        if (v->hidden > 0)
            return;
        if (v->Flags() & B_PULSE_NEEDED)
            pulsing.push_back(v);
        for (BView* child : v->children)
            self(self, child);
    };
    collect(collect, top_view);
    for (BView* view : pulsing) {
        // An earlier Pulse may have taken a view away.
        bool attached = false;
        // Compares addresses only and never looks inside the listed view, which may already have
        // been deleted.
        const auto find = [&](auto&& self, BView* v) -> void {
            attached = attached || v == view;
            for (BView* child : v->children)
                if (!attached)
                    self(self, child);
        };
        find(find, top_view);
        if (attached)
            view->Pulse();
    }
}

// --- Messages ------------------------------------------------------------------------------

void BWindow::DispatchMessage(BMessage* message, BHandler* target)
{
    // Input addressed to the window is routed by the handlers below; a message aimed at another
    // handler goes on to BLooper.
    const bool to_window = !target || target == this;
    if (message->what != kMsgDisplaySync)
        dispatched_since_sync++;
    switch (message->what) {
    case B_MOUSE_DOWN:
    case B_MOUSE_UP:
    case B_MOUSE_MOVED:
        if (to_window) {
            HandleMouse(message);
            return;
        }
        break;
    case B_MOUSE_WHEEL_CHANGED:
        if (to_window) {
            HandleWheel(message);
            return;
        }
        break;
    case B_KEY_DOWN:
    case B_KEY_UP:
        if (to_window) {
            HandleKey(message);
            return;
        }
        break;
    case B_PULSE:
        if (to_window) {
            HandlePulse();
            return;
        }
        break;
    case B_QUIT_REQUESTED:
        if (to_window) {
            if (QuitRequested()) {
                // The application is told before Quit, after which this object must not be used.
                if ((flags & B_QUIT_ON_WINDOW_CLOSE) && be_app)
                    be_app->PostMessage(B_QUIT_REQUESTED);
                Quit();
            }
            return;
        }
        break;
    case kMsgDisplaySync: {
        int32 sem = -1;
        message->FindInt32("sem", &sem);
        // The reposted message queues behind whatever is waiting. After one ordinary message the
        // count is 1, so it is reset and the sync goes round; if nothing else ran meanwhile, the
        // second round finds 0 and accepts it.
        if (dispatched_since_sync > 0) {
            // Something ran since the last round; it may have posted more: go round again.
            dispatched_since_sync = 0;
            PostMessage(message);
        } else {
            // Not released here: DispatchFinished does that once the drawing has been presented.
            pending_syncs.push_back(sem);
        }
        return;
    }
    case kMsgDisplayMoved: {
        BPoint where;
        message->FindPoint("where", &where);
        if (where != frame.LeftTop()) {
            frame.OffsetTo(where);
            FrameMoved(where);
        }
        return;
    }
    case kMsgDisplayResized: {
        // The display's pixels: the window takes the whole pixels of its coordinates they hold.
        int32 width = 0, height = 0;
        message->FindInt32("width", &width);
        message->FindInt32("height", &height);
        // From a pixel count to an inclusive extent: 200 device pixels at scale 2 hold 100
        // coordinates, so the width is 99.
        ApplyResize(float(logical_pixel(width, scale) - 1), float(logical_pixel(height, scale) - 1),
                    true);
        // What the limits or the scale do not allow is taken back.
        if (display && (width != fb_width || height != fb_height))
            display_driver()->resize_window(display, fb_width, fb_height);
        return;
    }
    case kMsgDisplayActivated: {
        message->FindBool("active", &active);
        if (!active)
            tool_tips->Hide();
        if (active)
            BecomeFront();
        // The window's hook runs before the views', and by then the active flag and the front
        // window are up to date.
        WindowActivated(active);
        const auto tell = [&](auto&& self, BView* v) -> void {
            v->WindowActivated(active);
            for (size_t i = 0; i < v->children.size(); i++)
                self(self, v->children[i]);
        };
        tell(tell, top_view);
        return;
    }
    case kMsgDisplayDrop:
        HandleDrop(message);
        return;
    case kMsgShowToolTip: {
        int64 generation = 0;
        if (message->FindInt64("generation", &generation) == B_OK)
            tool_tips->TimerFired(generation);
        return;
    }
    default: break;
    }
    BLooper::DispatchMessage(message, target);
}

void BWindow::DispatchFinished()
{
    loop_woken = false; // what was changed before this pass is drawn and presented now
    RunUpdatePass();
    Present();
    // Waiters are let go only after the pass has been presented and the display has caught up.
    // Without a display they are released all the same, so none is left blocked.
    if (!pending_syncs.empty()) {
        if (display)
            display_driver()->sync(display);
        for (int32 sem : pending_syncs)
            release_sem(sem);
        pending_syncs.clear();
    }
}

void BWindow::SetPointer(BPoint where, uint32 buttons)
{
    // Position and buttons are copied under one lock, so a reader on another thread cannot see a
    // new place with old buttons.
    std::lock_guard lock(pointer_mutex);
    pointer.where = where;
    pointer.buttons = buttons;
}

BWindow::PointerState BWindow::Pointer() const
{
    std::lock_guard lock(pointer_mutex);
    return pointer;
}

// Replaces any earlier capture. A permanent one outlasts the release of the buttons and stays
// until ReleaseCapture, another capture or the view's removal.
void BWindow::SetCapture(BView* view, uint32 mask, bool permanent)
{
    mouse_capture = view;
    capture_mask = mask;
    capture_permanent = permanent;
}

void BWindow::ReleaseCapture(BView* view)
{
    // Only the view that holds the capture can end it.
    if (mouse_capture == view)
        mouse_capture = nullptr;
}

void BWindow::SendMouseMoved(BView* view, BPoint window_where, uint32 transit, BMessage* message)
{
    const BPoint where = window_where - view->WindowOrigin();
    // The message is changed to match the hook's argument. An exit followed by an entry reuses the
    // message, so each call converts from the window point rather than from the message.
    message->ReplacePoint("where", where);
    view->MouseMoved(where, transit, nullptr);
}

void BWindow::HandleMouse(BMessage* message)
{
    BPoint where;
    message->FindPoint("where", &where);
    int32 buttons = 0;
    message->FindInt32("buttons", &buttons);
    BView* under = FindView(where);
    // Tool tips follow only a free pointer; a press, a release, a drag or a capture hides them.
    if (message->what == B_MOUSE_MOVED && buttons == 0 && !mouse_capture)
        tool_tips->PointerAt(under, where);
    else
        tool_tips->Hide();

    if (message->what == B_MOUSE_MOVED) {
        // While captured, moves go to the holder alone. Leaving it gives B_EXITED_VIEW once and
        // then B_OUTSIDE_VIEW; coming back gives B_ENTERED_VIEW once and then B_INSIDE_VIEW.
        if (BView* c = mouse_capture) {
            const bool inside = under == c;
            const uint32 transit = inside ? (mouse_inside == c ? B_INSIDE_VIEW : B_ENTERED_VIEW)
                                          : (mouse_inside == c ? B_EXITED_VIEW : B_OUTSIDE_VIEW);
            mouse_inside = inside ? c : nullptr;
            SendMouseMoved(c, where, transit, message);
            return;
        }
        if (under != mouse_inside) {
            BView* old = mouse_inside;
            // Stored before the exit hook runs, so that ViewRemoved can clear it if the hook
            // removes the view being entered.
            mouse_inside = under;
            if (old)
                SendMouseMoved(old, where, B_EXITED_VIEW, message);
            // The exited view's hook may have removed the new one.
            if (under && mouse_inside == under)
                SendMouseMoved(under, where, B_ENTERED_VIEW, message);
        } else if (under) {
            SendMouseMoved(under, where, B_INSIDE_VIEW, message);
        }
        return;
    }

    BView* target = mouse_capture ? mouse_capture : under;
    if (!target)
        return;
    const BPoint view_where = where - target->WindowOrigin();
    message->ReplacePoint("where", view_where);
    if (message->what == B_MOUSE_DOWN) {
        if (!mouse_capture)
            mouse_inside = under;
        target->MouseDown(view_where);
        return;
    }
    target->MouseUp(view_where);
    // Checked after the hook: if MouseUp removed the view, ViewRemoved has cleared the capture and
    // nothing is done. With two buttons held, releasing one keeps the capture.
    if (mouse_capture == target && !capture_permanent && buttons == 0) {
        mouse_capture = nullptr;
        // If the button was released elsewhere, the next move counts as entering the view found
        // there.
        mouse_inside = under == target ? target : nullptr;
    }
}

// The wheel turns what is under the pointer, whoever holds the pointer: a view that does not
// use it passes it to its parent and at last to the window. "where" is left in window
// coordinates.
void BWindow::HandleWheel(BMessage* message)
{
    BPoint where;
    message->FindPoint("where", &where);
    BView* under = FindView(where);
    BLooper::DispatchMessage(message, under ? static_cast<BHandler*>(under) : this);
}

// Tries the menu bar, then the window's shortcuts, then a view. A Command key that nothing claims
// still reaches the view as an ordinary key.
void BWindow::HandleKey(BMessage* message)
{
    tool_tips->Hide();
    const char* bytes = nullptr;
    if (message->FindString("bytes", &bytes) != B_OK || !bytes || !*bytes)
        return;
    int32 mods = 0;
    message->FindInt32("modifiers", &mods);
    const int32 length = int32(std::strlen(bytes));
    if (message->what == B_KEY_DOWN && (uint32(mods) & B_COMMAND_KEY) && length == 1) {
        // The cast to uint8 matters, because tolower is undefined for the negative values a plain
        // char can hold.
        const uint32 key = uint32(std::tolower(uint8(bytes[0])));
        if (key_menu_bar && key_menu_bar->HandleShortcut(key, uint32(mods)))
            return;
        if (MatchShortcut(key, uint32(mods)))
            return;
    }
    BView* target = (mouse_capture && (capture_mask & B_KEYBOARD_EVENTS)) ? mouse_capture : focus;
    // Enter goes to the default button ahead of both the focus and a keyboard capture, for the
    // press as well as the release.
    if (default_button && length == 1 && bytes[0] == B_ENTER)
        target = default_button;
    if (message->what == B_KEY_DOWN) {
        if (target)
            target->KeyDown(bytes, length);
        else if (length == 1 && bytes[0] == B_TAB)
            NavigateFocus(nullptr, (uint32(mods) & B_SHIFT_KEY) != 0);
    } else if (target) {
        target->KeyUp(bytes, length);
    }
}

void BWindow::HandleDrop(BMessage* message)
{
    BPoint where;
    message->FindPoint("where", &where);
    BMessage drop(B_SIMPLE_DATA);
    const char* path = nullptr;
    // Runs until no path is left at the index; a path that yields no entry_ref is left out and the
    // others still go through.
    for (int32 i = 0; message->FindString("path", i, &path) == B_OK; i++) {
        entry_ref ref;
        if (BEntry(path).GetRef(&ref) == B_OK)
            drop.AddRef("refs", &ref);
    }
    int32 mods = 0;
    message->FindInt32("modifiers", &mods);
    drop.AddInt32("modifiers", mods);
    // Adding the frame's corner turns the drop point from window into screen coordinates.
    drop.MarkDropped(where + frame.LeftTop());
    BView* target = top_view->ViewAt(where);
    // Posted rather than handled here, so the drop reaches its target through the queue like any
    // other message.
    PostMessage(&drop, target ? static_cast<BHandler*>(target) : this);
}

// --- The application's windows -------------------------------------------------------------

int32 count_windows()
{
    return be_app ? be_app->CountWindowLoopers() : 0;
}

BWindow* window_at(int32 index)
{
    // Gives null without an application, for an index with no looper, and for a looper that is not
    // a BWindow.
    return be_app ? dynamic_cast<BWindow*>(be_app->WindowLooperAt(index)) : nullptr;
}
