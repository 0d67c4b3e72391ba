#pragma once
// Reduction of sample frames into a peak picture: per point and channel a minimum and a
// maximum, both starting at 0 (so min ≤ 0 ≤ max).

#include "platform/support/SupportDefs.h"

// Point k covers frames trunc(r × k) to trunc(r × (k + 1)) − 1 with r = frames / points.
// Points are written min, max per channel (mono: min, max; stereo: left min, left max, right
// min, right max); 8-bit samples are scaled by 256. Only 8- and 16-bit mono and stereo data
// are reduced; other formats and empty requests write nothing.
void reduce_peaks(const int8* data, uint32 frames, uint8 bps, uint8 channels, int16* dest,
                  uint32 points);
