/*
 * Shows a tip once the pointer has rested, with a helper thread that only measures time. PointerAt
 * sets the deadline through Arm, TimerLoop waits for it and posts a message to the owner, and
 * TimerFired opens the tip if the rest still holds. deadline, generation and stopping are shared
 * with that thread and need the mutex; over, where, shown and tip are used without it and belong
 * to the window's thread. An empty shown means that no tip is up.
 */
#include "platform/interface/ToolTip.h"

#include "platform/app/Message.h"
#include "platform/interface/Screen.h"
#include "platform/interface/View.h"
#include "platform/interface/Window.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

constexpr rgb_color kTipBack = {255, 255, 225, 255};
constexpr rgb_color kTipFrame = {112, 112, 112, 255};
constexpr float kPadding = 4;
constexpr float kBelowPointer = 20;

class ToolTipView : public BView
{
public:
    ToolTipView(BRect frame, const std::string& text)
        : BView(frame, "tool_tip", B_FOLLOW_ALL, B_WILL_DRAW), text(text)
    {
        SetViewColor(kTipBack);
        SetLowColor(kTipBack);
    }
    void Draw(BRect) override
    {
        SetHighColor(kTipFrame);
        StrokeRect(Bounds());
        font_height fh;
        GetFontHeight(&fh);
        SetHighColor(0, 0, 0);
        DrawString(text.c_str(), BPoint(kPadding, kPadding + std::ceil(fh.ascent)));
    }

private:
    std::string text;
};

// The tip window's size for the text: measured with a view's own font before it is shown.
BRect tip_frame(const std::string& text, BPoint screen_where)
{
    BView measure(BRect(0, 0, 0, 0), "", B_FOLLOW_NONE, 0);
    font_height fh;
    measure.GetFontHeight(&fh);
    const float width = std::ceil(measure.StringWidth(text.c_str())) + 2 * kPadding;
    const float height = std::ceil(fh.ascent) + std::ceil(fh.descent) + 2 * kPadding;
    BRect frame(0, 0, width - 1, height - 1);
    frame.OffsetTo(screen_where.x, screen_where.y + kBelowPointer);
    // On the screen: left where it would pass the right edge, above the pointer at the bottom.
    const BRect screen = BScreen().Frame();
    // The shift is negative: a right edge at 1300 on a screen ending at 1279 moves by -21. The max
    // stops a tip wider than the screen at the left edge.
    if (frame.right > screen.right)
        frame.OffsetBy(std::max(screen.left - frame.left, screen.right - frame.right), 0);
    if (frame.bottom > screen.bottom)
        frame.OffsetTo(frame.left, screen_where.y - kBelowPointer / 2 - height);
    return frame;
}

} // namespace

ToolTipTracker::ToolTipTracker(BWindow* owner_window) : owner(owner_window) {}

ToolTipTracker::~ToolTipTracker()
{
    Stop();
    CloseTip();
}

// The lock must be released before join, since TimerLoop needs the mutex to see stopping. A second
// call finds nothing to join.
void ToolTipTracker::Stop()
{
    {
        std::lock_guard lock(mutex);
        stopping = true;
    }
    changed.notify_all();
    if (timer.joinable())
        timer.join();
}

void ToolTipTracker::PointerAt(BView* view, BPoint window_where)
{
    // A view without a tip uses its nearest ancestor's, so moving among such children leaves the
    // tip up.
    while (view != nullptr && view->ToolTip()[0] == '\0')
        view = view->Parent();
    if (view != over) {
        Hide();
        over = view;
    }
    where = window_where;
    // The rest starts again at every move until the tip is up.
    if (over != nullptr && shown.empty())
        Arm();
}

// Raising generation makes a message that is already posted stale. The timer needs no wake-up:
// when its wait ends it finds deadline 0 and waits on.
void ToolTipTracker::Hide()
{
    over = nullptr;
    CloseTip();
    std::lock_guard lock(mutex);
    deadline = 0;
    generation++;
}

// Must run before the view is deleted, as over is a plain pointer that Show follows.
void ToolTipTracker::Forget(BView* view)
{
    if (view == over)
        Hide();
}

void ToolTipTracker::Arm()
{
    {
        std::lock_guard lock(mutex);
        if (stopping)
            return;
        deadline = system_time() + kToolTipDelay;
        generation++;
        if (!timer.joinable())
            timer = std::thread([this] { TimerLoop(); });
    }
    changed.notify_all();
}

// Each wake-up, even a spurious one, leads back to the checks at the top, so a deadline moved on
// by Arm is simply waited for again. Clearing deadline before posting gives one message per rest.
void ToolTipTracker::TimerLoop()
{
    std::unique_lock lock(mutex);
    while (!stopping) {
        if (deadline == 0) {
            changed.wait(lock);
            continue;
        }
        const bigtime_t now = system_time();
        if (now < deadline) {
            changed.wait_for(lock, std::chrono::microseconds(deadline - now));
            continue;
        }
        deadline = 0;
        BMessage fire(kMsgShowToolTip);
        fire.AddInt64("generation", generation);
        owner->PostMessage(&fire);
    }
}

void ToolTipTracker::TimerFired(int64 fired)
{
    {
        std::lock_guard lock(mutex);
        // If message 5 is still queued when the pointer moves, Arm has made the generation 6 and
        // the message is dropped.
        if (fired != generation)
            return; // the pointer moved on since
    }
    if (over != nullptr && shown.empty())
        Show();
}

void ToolTipTracker::Show()
{
    shown = over->ToolTip();
    const BRect frame = tip_frame(shown, where + owner->Frame().LeftTop());
    tip = new BWindow(frame, shown.c_str(), B_NO_BORDER_WINDOW_LOOK, B_FLOATING_ALL_WINDOW_FEEL,
                      B_NOT_MOVABLE | B_NOT_CLOSABLE | B_NOT_ZOOMABLE | B_NOT_MINIMIZABLE |
                          B_NOT_RESIZABLE | B_AVOID_FOCUS);
    tip->AddChild(new ToolTipView(tip->Bounds(), shown));
    tip->Show();
}

void ToolTipTracker::CloseTip()
{
    shown.clear();
    if (tip != nullptr && tip->Lock())
        tip->Quit();
    tip = nullptr;
}
