#pragma once
// A stereo gain applied to mixed frames that moves to a new value along a straight line over a
// ramp instead of jumping, so that a change while playing makes no click. Used only by the
// thread that mixes; once a ramp is over the gain is exactly its target.

#include "tracks/trackmix.h"

#include <cstddef>
#include "platform/support/SupportDefs.h"

// The longest a change of a gain takes to be heard in full.
inline constexpr double kGainRampSeconds = 0.01;
// The frames of a ramp at a frame rate (at least 1).
uint32 gain_ramp_frames(uint32 rate);

class GainRamp {
public:
    // At gain at once.
    void Set(StereoGain gain);
    // Towards gain from the present value over frames frames; nothing when gain is the target
    // already.
    void MoveTo(StereoGain gain, uint32 frames);
    StereoGain Target() const { return to; }
    // The gain is target and stays there.
    bool IsSteadyAt(StereoGain target) const { return left == 0 && to == target; }

    // Adds in × gain into out, frames stereo frames, and moves the ramp on.
    void AddScaled(const float* in, float* out, size_t frames);
    // buffer × gain in place.
    void Scale(float* buffer, size_t frames);

private:
    // The gain of the next frame, and the ramp moved on by one frame.
    StereoGain Next();

    StereoGain from;
    StereoGain to;
    uint32 length = 0;
    uint32 left = 0; // frames of the ramp still to come
    float per_frame = 1; // 1 / length
};
