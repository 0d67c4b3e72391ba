#pragma once
// Shared by the window, playback and tool tests: sound files written by sox from exact
// sample data, clips held in memory, headless document windows with message logs, and the
// file audio driver's output read back.

#include "platform/app/Looper.h"
#include "platform/app/Messenger.h"
#include "platform/app/Message.h"
#include "platform/support/SupportDefs.h"
#include "window/window.h"

#include <functional>
#include <mutex>
#include <string>
#include <vector>

class Dolmet;
class FilterHost;
class TrackView;

// frames × channels samples, sample(frame, channel) for each.
std::vector<int16> make_samples(int32 frames, int32 channels,
                                const std::function<int16(int32, int32)>& sample);
// Writes the samples with sox (type "wav", "aiff", "8svx" …, 16-bit unless bits says else).
bool write_sound_file(const std::string& path, const std::vector<int16>& samples, int32 channels,
                      int32 rate = 44100, int32 bits = 16);
// A clip of the samples in memory at the end of track (window locked by the caller).
Dolmet* add_memory_clip(TrackView* track, const std::vector<int16>& samples, int32 channels,
                        int32 rate = 44100);
// The float frames that the file audio driver wrote (after its header).
std::vector<float> read_float_wav(const std::string& path);
// Polls the condition (up to 10 s).
bool wait_until(const std::function<bool()>& condition);

// What an alert showed.
struct AlertSeen {
    std::string text;
    std::vector<std::string> buttons;
};
// Waits for an alert of the running application whose text begins with text_start and clicks
// its button at index; false when none came or it has no such button.
bool answer_alert(const std::string& text_start, int32 index, AlertSeen* seen = nullptr);

// Copies of messages as they arrive, readable from any thread.
class MessageLog {
public:
    void Add(const BMessage* message);
    int32 Count(uint32 what) const;
    std::vector<BMessage> All(uint32 what) const;
    void Clear();

private:
    mutable std::mutex lock;
    std::vector<BMessage> messages;
};

// Stands in for the application: logs what the window sends it.
class AppProbe : public BLooper {
public:
    AppProbe();
    void MessageReceived(BMessage* message) override;
    MessageLog log;
};

// A document window that logs every message before handling it.
class ProbeWindow : public DolmetsWindow {
public:
    ProbeWindow(int32 id, BEntry* entry, AppProbe* app, FilterHost* filters = nullptr);
    void MessageReceived(BMessage* message) override;
    MessageLog log;
};

// A running probe window and its application stand-in; closes both at the end.
class WindowRun {
public:
    explicit WindowRun(int32 id = 0, BEntry* entry = nullptr, FilterHost* filters = nullptr);
    ~WindowRun();
    WindowRun(const WindowRun&) = delete;
    WindowRun& operator=(const WindowRun&) = delete;

    // Waits until the window has handled everything posted to it.
    void Sync() const;
    // Runs fn with the window locked.
    void Locked(const std::function<void()>& fn) const;
    void Post(uint32 what) const;
    void Post(BMessage* message) const;
    BPoint Screen(BPoint window_point) const;
    // Window coordinates of the control panel's button with that left edge.
    BPoint Button(float left) const;

    AppProbe* app;
    ProbeWindow* window;
    BMessenger messenger; // the window's, valid while it exists
};
