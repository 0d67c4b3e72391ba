#pragma once
// Where a take recorded while the arrangement plays meets the playback: the player tells when
// the first frame of its playback is heard, and the record hook keeps the input from that
// moment on (later by an offset: a pre-roll, the latency correction) for at most a given
// number of frames. The input's buffers carry the time their first frame was heard at the
// input, so a kept frame lies on the timeline where the output was heard when it came in.
//
// One take at a time in the process. Arm, Disarm and the readings after the take run on a
// window thread; OutputHeard on the sound thread; Keep in the record hook; all lock-free.

#include "platform/support/SupportDefs.h"

#include <atomic>

class TakeSync
{
public:
    static TakeSync& Shared();

    // A take begins: nothing is kept until the playback is heard; then keep µs of input are
    // kept (0: no end), to the nearest frame. False when another take is armed.
    bool Arm(bigtime_t offset, bigtime_t keep);
    void Disarm();
    bool Armed() const { return armed.load(std::memory_order_acquire); }

    // The sound thread: the playback's first frame will be (or was) heard at time. Told again
    // with every buffer (the estimate may improve), first before it is heard, so that the
    // input's frames of that moment come in after it. The earliest time told holds: a sound
    // driver's estimate only comes earlier, but when it takes its stream for a new one after
    // a long stall, which tells nothing of the frames heard before.
    void OutputHeard(bigtime_t time);

    // The record hook: of a buffer of frames whose first frame was heard at time, at rate
    // frames per second, the frames to keep are [*first, *first + *count).
    void Keep(bigtime_t time, int32 frames, float rate, int32* first, int32* count);

    // Whether everything to keep has been kept (a take with an end).
    bool Complete() const { return keep_left.load(std::memory_order_relaxed) == 0; }

    // After the take: how far the first kept frame lies after the moment the playback's
    // start was heard, in frames at the input's rate (negative: before it); 0 when nothing
    // was kept. The first frames are kept by the output's estimate of that moment when they
    // come in; the estimate told last (after every buffer of the lead-in) is the better one,
    // and places the take.
    int64 StartLag() const;
    // Whether the sound output began to play the take before it was disarmed (a sound server
    // may hold a new stream back for a while).
    bool OutputStarted() const { return heard.load(std::memory_order_acquire) != kUnknown; }

private:
    static constexpr bigtime_t kUnknown = INT64_MIN;

    std::atomic<bool> armed{false};
    std::atomic<bigtime_t> offset{0};
    std::atomic<bigtime_t> heard{kUnknown};
    std::atomic<bigtime_t> keep_time{0};
    std::atomic<int64> keep_left{0}; // frames still to keep once the first is kept; -1 no end
    std::atomic<int64> start_lag{-1};
    std::atomic<bigtime_t> kept_from{0}; // the estimate of the start the first frames were kept by
    std::atomic<float> kept_rate{0};
};
