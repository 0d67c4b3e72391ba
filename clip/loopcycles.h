#pragma once
// The repeats of a loop counted in one clip's frames. A loop lasts a whole number of output
// frames; at the clip's own rate the same time is seldom a whole number of frames. Repeat k
// covers the clip's frames from floor(k × loop_frames × clip_rate / out_rate) to the next
// repeat's first, so a clip at any rate stays in step with the output however long it loops:
// repeats differ in length by one frame at most, and at the output's rate they all last
// loop_frames.

#include "platform/support/SupportDefs.h"

#include <algorithm>
#include <cmath>

// The output frames that one pass of the timeline from `from` to `to` (seconds) lasts at rate,
// truncated as a range's frames are; 0 when there is no such stretch.
inline int64 loop_output_frames(float from, float to, uint32 rate)
{
    const double frames = std::trunc((double(to) - double(from)) * rate);
    return frames >= 1 ? int64(std::min(frames, double(INT32_MAX))) : 0;
}

class LoopCycles
{
public:
    LoopCycles() = default;
    // A loop of loop_frames (0 … INT32_MAX) at out_rate, for a clip at clip_rate (both above 0).
    LoopCycles(int64 loop_frames, uint32 out_rate, uint32 clip_rate)
        : per_repeat(uint64(loop_frames) * clip_rate), out_rate(std::max<uint32>(out_rate, 1))
    {
    }
    // The length of the next repeat in the clip's frames.
    int64 Next()
    {
        const uint64 total = carried + per_repeat;
        carried = total % out_rate;
        return int64(total / out_rate);
    }
    // The length of the longest repeat.
    int64 Longest() const { return int64((per_repeat + out_rate - 1) / out_rate); }

private:
    uint64 per_repeat = 0; // loop_frames × clip_rate: a repeat's length times out_rate
    uint64 out_rate = 1;
    uint64 carried = 0; // the fraction of a frame the repeats so far are behind, times out_rate
};
