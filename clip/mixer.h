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

// Equal rates: output frame j takes source frame j. Unplayable formats add nothing.
void mix_equal_rate(const int8* data, const FrameFormat& format, float* out, int32 frames,
                    MixPeaks& peaks);
