#pragma once
// The inner loops of playback: source frames of any playable format (clip/frames.h) added into
// interleaved stereo float frames as decode_stereo converts them (a 16-bit sample s adds
// s / 32768, an 8-bit one s / 128; mono goes to both channels, more channels are folded down),
// with the peak of what was added per channel. 8- and 16-bit mono and stereo have loops of
// their own, written for the vectorizer.

#include "clip/frames.h"
#include "platform/support/SupportDefs.h"

struct MixPeaks {
    float left = 0;  // never below 0; mono raises only left
    float right = 0;
};

// The interpolation state that carries from one request to the next.
struct ResampleState {
    float phase = 0; // 0 ≤ phase < 1, between the previous and the current source frame
    float prev_left = 0;
    float prev_right = 0;
};

// Equal rates: output frame j takes source frame j. Unplayable formats add nothing.
void mix_equal_rate(const int8* data, const FrameFormat& format, float* out, int32 frames,
                    MixPeaks& peaks);

// Linear interpolation by `step` source frames per output frame, for out_frames output frames,
// reading no more than src_frames source frames. Each output frame is prev + phase × (cur −
// prev); the phase then advances by step and every whole frame it passes moves prev to cur.
void mix_resampled(const int8* data, int32 src_frames, const FrameFormat& format, float* out,
                   int32 out_frames, float step, ResampleState& state, MixPeaks& peaks);
