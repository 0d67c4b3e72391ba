#pragma once
// The times of a sound card's buffers on the system clock, for drivers whose callbacks run
// when the card's own thread gets to them. Every call comes at or after the moment the card
// reached the buffer, never before, so the earliest call seen (less the frames before it) is
// the best estimate of the stream's start; the times are that start plus the frames counted,
// free of the calls' jitter. An output's calls in quick succession refill a stream that ran
// dry, so they do not move the start. A gap of several buffers (a stream paused and started
// again) starts a new count, and so does Restart, for a driver that knows the stream restarts.
//
// One thread at a time: the device's callback, or its owner while no callback runs.

#include "platform/support/SupportDefs.h"

#include <algorithm>

class AudioStreamClock
{
public:
    // now: the system time of this call; frames: the buffer's; answers the system time at
    // which the card reached the buffer's first frame (a capture callback passes done_frames
    // = frames, as its buffer is complete when it is called; an output callback 0).
    bigtime_t Next(bigtime_t now, int32 frames, int32 rate, int32 done_frames)
    {
        if (rate <= 0)
            return now;
        const bigtime_t duration = bigtime_t(frames) * 1000000 / rate;
        if (count > 0 && now - last > kGapBuffers * duration + 100000)
            count = 0;
        // An output's call within half a buffer of the one before fills what ran dry (after a
        // stall, or a new stream's first request): its buffer is not heard one buffer after
        // the previous one, so it tells nothing of the start.
        const bool refill = done_frames == 0 && count > 0 && now - last < duration / 2;
        last = now;
        const bigtime_t before = (count + done_frames) * 1000000 / rate;
        if (count == 0)
            anchor = now - before;
        else if (!refill)
            anchor = std::min(anchor, now - before);
        const bigtime_t time = anchor + count * 1000000 / rate;
        count += frames;
        return time;
    }

    // The next call starts a new count: the frames since the last call were not counted (a
    // paused device plays silence of its own without calling back).
    void Restart() { count = 0; }

private:
    static constexpr int32 kGapBuffers = 4;

    bigtime_t anchor = 0;
    bigtime_t last = 0;
    int64 count = 0; // frames of this stream before the current buffer
};
