#pragma once
// Tool tips: a view's short text (BView::SetToolTip) shown in a small borderless window below
// the pointer once the pointer has rested kToolTipDelay over the view. A press, a key, or the
// pointer moving off the view takes it away.
//
// Threads: everything runs on the owning window's thread except the timer, which posts
// kMsgShowToolTip to the window when a rest has lasted long enough.

#include "platform/interface/Point.h"
#include "platform/kernel/OS.h"
#include "platform/support/SupportDefs.h"

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

class BView;
class BWindow;

inline constexpr bigtime_t kToolTipDelay = 700000;
// Posted by the timer to the owning window: "generation" (int64).
inline constexpr uint32 kMsgShowToolTip = DOLMETS_FOURCC('_', 't', 'i', 'p');

class ToolTipTracker
{
public:
    explicit ToolTipTracker(BWindow* owner);
    ~ToolTipTracker();
    ToolTipTracker(const ToolTipTracker&) = delete;
    ToolTipTracker& operator=(const ToolTipTracker&) = delete;

    // The pointer moved to window_where, over view (null: over none).
    void PointerAt(BView* view, BPoint window_where);
    // Takes the tip away and forgets the view it was for.
    void Hide();
    // The view leaves the window: its tip goes.
    void Forget(BView* view);
    // The timer's message (its "generation") arrived.
    void TimerFired(int64 generation);
    // Ends the timer thread; nothing is posted afterwards.
    void Stop();
    // The text shown now; empty when no tip is shown.
    const std::string& ShownText() const { return shown; }

private:
    void Arm();
    void TimerLoop();
    void Show();
    void CloseTip();

    BWindow* const owner;
    BView* over = nullptr; // the view whose tip is pending or shown
    BPoint where;          // window coordinates of the last rest
    std::string shown;
    BWindow* tip = nullptr;

    std::mutex mutex; // guards what the timer thread reads
    std::condition_variable changed;
    std::thread timer;
    bigtime_t deadline = 0; // 0: not armed
    int64 generation = 0;
    bool stopping = false;
};
