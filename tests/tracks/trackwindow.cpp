/*
 * Drives a track view in a live window from the test thread and records what reaches both.
 * Messages are copied into mutex-guarded logs that the test thread polls, while closures travel
 * the other way as pointers inside kMsgRun messages, which the window unpacks and calls on its own
 * thread. The constructor attaches and sets up the track under the window lock, then shows the
 * window and syncs before a test goes on.
 */
#include "tests/tracks/trackwindow.h"

#include "platform/kernel/OS.h"
#include "platform/support/Autolock.h"
#include "tracks/sampleview.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

constexpr uint32 kMsgRun = DOLMETS_FOURCC('t', 'R', 'u', 'n');

} // namespace

void MessageLog::Add(const BMessage* message)
{
    std::lock_guard<std::mutex> guard(lock);
    messages.push_back(*message);
}

std::vector<BMessage> MessageLog::All(uint32 what) const
{
    std::lock_guard<std::mutex> guard(lock);
    std::vector<BMessage> found;
    for (const BMessage& m : messages) {
        if (m.what == what)
            found.push_back(m);
    }
    return found;
}

int32 MessageLog::Count(uint32 what) const
{
    return int32(All(what).size());
}

void MessageLog::Clear()
{
    std::lock_guard<std::mutex> guard(lock);
    messages.clear();
}

// Polls 5000 times with 2000 µs between rounds. A round scans from the oldest entry, so a message
// logged before the call also counts; call Clear first to wait for a new one. On a timeout found
// is left as it was.
bool MessageLog::WaitFor(uint32 what, const std::function<bool(const BMessage&)>& wanted,
                         BMessage* found) const
{
    for (int i = 0; i < 5000; ++i) {
        for (const BMessage& m : All(what)) {
            if (wanted(m)) {
                if (found != nullptr)
                    *found = m;
                return true;
            }
        }
        snooze(2000);
    }
    return false;
}

RecordingWindow::RecordingWindow(BRect frame)
    : BWindow(frame, "tracks test", B_TITLED_WINDOW, B_NOT_RESIZABLE)
{
}

void RecordingWindow::MessageReceived(BMessage* message)
{
    if (message->what == kMsgRun) {
        void* fn = nullptr;
        if (message->FindPointer("fn", &fn) != B_OK)
            return;
        sem_id done = -1;
        // The done field tells the two senders apart: with it the function still belongs to the
        // waiting Run, without it Start has handed over a heap copy to delete here.
        if (message->FindInt32("done", &done) == B_OK) {
            (*static_cast<const std::function<void()>*>(fn))();
            // Comes after the call, since Run may then return at once and its caller's function
            // may be gone.
            release_sem(done);
        } else {
            auto* owned = static_cast<std::function<void()>*>(fn);
            (*owned)();
            delete owned;
        }
        return;
    }
    log.Add(message);
}

void RecordingWindow::ScrollBarMoved(float value)
{
    scrolled.push_back(value);
}

void ProbeTrack::MessageReceived(BMessage* message)
{
    log.Add(message);
    TrackView::MessageReceived(message);
}

TrackWindow::TrackWindow(float width, float height, float start_time, float visible_time)
    : window(new RecordingWindow(BRect(200, 100, 200 + width + 20, 100 + height + 20))),
      track(new ProbeTrack(BRect(0, 0, width, height), 0))
{
    window->Lock();
    window->AddChild(track);
    // Read before the rate is zeroed below, which would overwrite it.
    attached_pulse_rate = window->PulseRate();
    track->SetStartAndVisible(start_time, visible_time);
    window->SetPulseRate(0);
    window->Unlock();
    window->Show();
    Sync();
}

TrackWindow::~TrackWindow()
{
    window->Lock();
    // Quit needs the lock and disposes of the window with its child track, so neither is deleted
    // here.
    window->Quit();
}

BPoint TrackWindow::Screen(BPoint window_point) const
{
    BAutolock lock(window);
    const BRect frame = window->Frame();
    return BPoint(window_point.x + frame.left, window_point.y + frame.top);
}

rgb_color TrackWindow::LanePixel(int32 x, int32 y) const
{
    return headless_pixel(window, 89 + x, 28 + y);
}

void TrackWindow::Sync() const
{
    ASSERT_EQ(headless_sync(window), B_OK);
}

// Must not be called from the window's own thread: it would wait for a message which that same
// thread has to handle.
void TrackWindow::Run(const std::function<void()>& fn) const
{
    const sem_id done = create_sem(0, "run");
    BMessage message(kMsgRun);
    message.AddPointer("fn", &fn);
    message.AddInt32("done", done);
    window->PostMessage(&message);
    acquire_sem(done);
    delete_sem(done);
}

// Returns at once, so whatever fn captures by reference must outlive the window's handling of the
// message.
void TrackWindow::Start(std::function<void()> fn) const
{
    BMessage message(kMsgRun);
    message.AddPointer("fn", new std::function<void()>(std::move(fn)));
    window->PostMessage(&message);
}

bool same_color(rgb_color a, rgb_color b)
{
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

std::string color_text(rgb_color c)
{
    char text[32];
    std::snprintf(text, sizeof text, "(%d, %d, %d)", c.red, c.green, c.blue);
    return text;
}

float field_float(const BMessage& message, const char* name, float fallback)
{
    float value;
    return message.FindFloat(name, &value) == B_OK ? value : fallback;
}

bool field_bool(const BMessage& message, const char* name, bool fallback)
{
    bool value;
    return message.FindBool(name, &value) == B_OK ? value : fallback;
}

int32 field_int32(const BMessage& message, const char* name, int32 fallback)
{
    int32 value;
    return message.FindInt32(name, &value) == B_OK ? value : fallback;
}
