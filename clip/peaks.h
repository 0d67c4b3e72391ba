#pragma once
// Reduction of sample frames into a peak picture: per point and channel a minimum and a
// maximum, both starting at 0 (so min ≤ 0 ≤ max).

#include "clip/frames.h"
#include "platform/support/SupportDefs.h"

// Point k covers frames trunc(r × k) to trunc(r × (k + 1)) − 1 with r = frames / points.
// Points are written min, max per channel (mono: min, max; stereo: left min, left max, right
// min, right max) as 16-bit values: 8-bit samples are scaled by 256, other formats are taken as
// decode_stereo gives them, × 32768 and limited to the 16-bit range. More than two channels
// give stereo points of their fold-down (peak_channels). Unplayable formats and empty requests
// write nothing.
void reduce_peaks(const int8* data, uint32 frames, const FrameFormat& format, int16* dest,
                  uint32 points);

// Channels of the picture of a format: 1 for mono, 2 for everything else.
inline int32 peak_channels(const FrameFormat& format) { return format.channels == 1 ? 1 : 2; }

// True when frames in memory are drawn from the samples themselves (8/16-bit mono or stereo);
// every other format is drawn from its peak picture.
inline bool drawn_from_samples(const FrameFormat& format)
{
    return format.sample_type == kSampleInt && (format.bps == 1 || format.bps == 2) &&
           (format.channels == 1 || format.channels == 2);
}
