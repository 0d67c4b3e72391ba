#pragma once
// A running headless window holding one track view, with logs of what reaches the window and
// the track view, for driving the track with real input events.

#include "platform/app/Message.h"
#include "platform/interface/HeadlessTesting.h"
#include "platform/interface/Window.h"
#include "tracks/samplescrollbar.h"
#include "tracks/trackview.h"

#include <functional>
#include <mutex>
#include <string>
#include <vector>

// Copies of messages as they arrive, readable from the test thread.
class MessageLog
{
public:
    void Add(const BMessage* message);
    std::vector<BMessage> All(uint32 what) const;
    int32 Count(uint32 what) const;
    void Clear();
    // Waits (up to 10 s) until a message of that code satisfies the predicate; its copy.
    bool WaitFor(uint32 what, const std::function<bool(const BMessage&)>& wanted,
                 BMessage* found = nullptr) const;

private:
    mutable std::mutex lock;
    std::vector<BMessage> messages;
};

class RecordingWindow : public BWindow, public TimelineScroller
{
public:
    explicit RecordingWindow(BRect frame);
    void MessageReceived(BMessage* message) override;
    void ScrollBarMoved(float value) override;

    MessageLog log;
    std::vector<float> scrolled; // guarded by the window lock
};

// A track view that logs every message it gets before handling it.
class ProbeTrack : public TrackView
{
public:
    using TrackView::TrackView;
    void MessageReceived(BMessage* message) override;

    MessageLog log;
};

inline constexpr rgb_color kLaneBack = {180, 180, 180, 255};
inline constexpr rgb_color kLaneInverted = {75, 75, 75, 255};

class TrackWindow
{
public:
    // A track of width × height pixels at the window's top left (frame right − left = width);
    // the window's pulse is stopped so that tests call Pulse themselves.
    TrackWindow(float width, float height, float start_time, float visible_time);
    ~TrackWindow();
    TrackWindow(const TrackWindow&) = delete;
    TrackWindow& operator=(const TrackWindow&) = delete;

    // Window coordinates of a lane column and row, and of a ruler column.
    BPoint Lane(float x, float y = 20) const { return BPoint(89 + x, 28 + y); }
    BPoint Ruler(float x, float y = 15) const { return BPoint(84 + x, 6 + y); }
    BPoint Screen(BPoint window_point) const;
    rgb_color LanePixel(int32 x, int32 y) const;
    rgb_color Pixel(int32 x, int32 y) const { return headless_pixel(window, x, y); }
    void Sync() const;
    // Runs fn on the window's thread and waits for it.
    void Run(const std::function<void()>& fn) const;
    // Runs fn on the window's thread without waiting for it.
    void Start(std::function<void()> fn) const;

    RecordingWindow* window;
    ProbeTrack* track;
    bigtime_t attached_pulse_rate = 0; // what attaching the track set
};

bool same_color(rgb_color a, rgb_color b);
std::string color_text(rgb_color c);

// A field's value, or fallback when the message lacks it.
float field_float(const BMessage& message, const char* name, float fallback);
bool field_bool(const BMessage& message, const char* name, bool fallback);
int32 field_int32(const BMessage& message, const char* name, int32 fallback);
