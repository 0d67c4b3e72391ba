/*
 * Moves a stereo gain linearly to a target while frames are mixed. MoveTo lays out the line, and
 * AddScaled and Scale step along it with Next until left is 0, then finish at the constant target.
 * The state survives between calls, so a ramp may span several buffers.
 */
#include "tracks/gainramp.h"

#include <algorithm>
#include <cmath>

uint32 gain_ramp_frames(uint32 rate)
{
    // 44100 gives 441 frames; a rate of 50 gives 0, raised to 1.
    return std::max<uint32>(1, uint32(std::floor(double(rate) * kGainRampSeconds)));
}

void GainRamp::Set(StereoGain gain)
{
    from = to = gain;
    length = left = 0;
}

void GainRamp::MoveTo(StereoGain gain, uint32 frames)
{
    if (gain == to)
        return;
    // From wherever the ramp under way has got to.
    const float t = length > 0 ? float(length - left) / float(length) : 1;
    // Interrupting a 0 to 1 ramp of 4 frames with 1 left starts the new line at 0.75.
    from = {from.left + (to.left - from.left) * t, from.right + (to.right - from.right) * t};
    to = gain;
    length = left = std::max<uint32>(frames, 1);
    per_frame = 1.0f / float(length);
}

StereoGain GainRamp::Next()
{
    if (left == 0)
        return to;
    left--;
    // The last step returns the target itself, free of rounding.
    if (left == 0)
        return to;
    const float t = float(length - left) * per_frame;
    return {from.left + (to.left - from.left) * t, from.right + (to.right - from.right) * t};
}

void GainRamp::AddScaled(const float* in, float* out, size_t frames)
{
    size_t i = 0;
    for (; i < frames && left > 0; i++) {
        const StereoGain g = Next();
        out[2 * i] += in[2 * i] * g.left;
        out[2 * i + 1] += in[2 * i + 1] * g.right;
    }
    const float l = to.left, r = to.right;
    for (; i < frames; i++) {
        out[2 * i] += in[2 * i] * l;
        out[2 * i + 1] += in[2 * i + 1] * r;
    }
}

void GainRamp::Scale(float* buffer, size_t frames)
{
    size_t i = 0;
    for (; i < frames && left > 0; i++) {
        const StereoGain g = Next();
        buffer[2 * i] *= g.left;
        buffer[2 * i + 1] *= g.right;
    }
    const float l = to.left, r = to.right;
    for (; i < frames; i++) {
        buffer[2 * i] *= l;
        buffer[2 * i + 1] *= r;
    }
}
