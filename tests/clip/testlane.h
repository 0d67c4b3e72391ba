#pragma once
// A lane for clip tests: a running window looper with a "window" and a "track" handler that
// keep what they receive, and a record of FileLoaded calls and load-progress reports.

#include "clip/dolmetlane.h"
#include "platform/app/Handler.h"
#include "platform/app/Looper.h"
#include "platform/app/Message.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

class MessageLog : public BHandler {
public:
    explicit MessageLog(const char* name) : BHandler(name) {}
    void MessageReceived(BMessage* message) override;
    std::vector<BMessage> Messages() const;
    // Messages of one code, in arrival order.
    std::vector<BMessage> Messages(uint32 what) const;

private:
    mutable std::mutex lock;
    std::vector<BMessage> messages;
};

class TestLane : public DolmetLane {
public:
    TestLane();
    ~TestLane();

    BLooper* LaneLooper() const override { return looper; }
    BHandler* LaneTarget() const override { return track.get(); }
    BRect LaneBounds() const override { return BRect(0, 0, 999, 99); }
    float LaneRangeStart() const override { return range_start; }
    void InvalidateStrip(int32, int32) override {}
    void LoadProgressed(Dolmet* clip) override;
    void FileLoaded(Dolmet* clip, BMessage* info) override;

    // Waits until everything posted to the window looper so far has been handled.
    void Flush();
    // Waits (up to a minute) until FileLoaded has been called count times; false if not.
    bool WaitFileLoaded(int count);
    int FileLoadedCount() const;
    // The clips FileLoaded reported, in order.
    std::vector<const Dolmet*> LoadedClips() const;
    // The clip's load_progress at every LoadProgressed, in order.
    std::vector<float> Progress() const;
    bool progress_unlocked = true; // no LoadProgressed came with the looper locked

    float range_start = -1;
    std::unique_ptr<MessageLog> window;
    std::unique_ptr<MessageLog> track;

private:
    BLooper* looper;
    mutable std::mutex lock;
    std::condition_variable changed;
    int loaded = 0;
    std::vector<const Dolmet*> loaded_clips;
    std::vector<float> progress;
};
