#pragma once
// What a clip needs of the lane that owns it. The track's lane implements this; the clip never
// knows more of it.

#include "platform/interface/Rect.h"
#include "platform/support/SupportDefs.h"

class BHandler;
class BLooper;
class BMessage;
class Dolmet;

// The output rate that playback is prepared for unless it is told another.
inline constexpr uint32 kDefaultOutRate = 44100;

class DolmetLane {
public:
    // The window the lane lives in: locked around redraws, and the looper reports go through.
    virtual BLooper* LaneLooper() const = 0;
    // The track view: the handler of play-position and level reports.
    virtual BHandler* LaneTarget() const = 0;
    // The lane's bounds in its own coordinates (a clip's rectangle spans its full height).
    virtual BRect LaneBounds() const = 0;
    // The track's range start in timeline seconds as the lane holds it; -1 for none.
    virtual float LaneRangeStart() const = 0;
    // Redraws columns left to right (inclusive) over the lane's full height. The caller holds
    // the lane looper's lock.
    virtual void InvalidateStrip(int32 left, int32 right) = 0;
    // More of the clip's peak picture is in (its load_progress has grown). Called on the
    // loader thread, at most once per display frame; it must not block or take the looper's
    // lock: the lane redraws the loaded part later on its own thread.
    virtual void LoadProgressed(Dolmet* clip) = 0;
    // A clip's header or data is in. Called on the clip's loader thread too; info (may be null)
    // stays the caller's, the lane forwards a copy of it to the track view. From the loader,
    // take the looper lock with clip->LockLane() (never a plain Lock()): the window may be
    // destroying the clip under its lock.
    virtual void FileLoaded(Dolmet* clip, BMessage* info) = 0;

protected:
    ~DolmetLane() = default;
};
