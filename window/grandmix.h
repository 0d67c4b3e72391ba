#pragma once
// The grandmix: every track played from time 0 of the arrangement and summed into one stereo
// sound file at 44100 frames per second (16-bit AIFF unless told another format), in chunks of 8192 frames, as fast as the
// sound files can be read. The file ends exactly where the longest track ends.

#include "platform/support/SupportDefs.h"
#include "tracks/soundexport.h"

#include <functional>
#include <vector>

class BFile;
class TrackView;

inline constexpr int32 kGrandmixChunkFrames = 8192;
inline constexpr uint32 kGrandmixRate = 44100;

struct GrandmixResult {
    bool ok = false;   // every write succeeded
    status_t status = B_ERROR; // B_OK, or why a write failed
    uint32 frames = 0; // frames of sound in the file
};

// Prepares every track (InitPlayAll, InitPlayBuffers), writes the header and the mix at the
// file's current position and fills in the header's sizes; the tracks are left stopped.
// progress (may be empty) gets the fraction done, 0 … 1, after every chunk.
GrandmixResult write_grandmix(BFile* file, const std::vector<TrackView*>& tracks,
                              const std::function<void(float)>& progress,
                              ExportFormat format = {});
