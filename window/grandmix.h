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

// Why a grandmix is refused: its file is one that a clip of the arrangement plays from, or the
// mix would pass the 32-bit size fields of AIFF and WAV (4 GiB).
enum : status_t
{
    kGrandmixOverItsSource = B_GENERAL_ERROR_BASE + 0x7000,
    kGrandmixTooLong,
};

// The reason for a failed grandmix, for messages ("No space left on device").
const char* grandmix_error(status_t status);
// Whether frames of stereo in that format fit one file (AIFF and WAV: 4 GiB with the header's
// chunk; FLAC has no such limit).
bool grandmix_fits(uint64 frames, ExportFormat format = {});

struct GrandmixResult {
    bool ok = false;   // every write succeeded
    status_t status = B_ERROR; // B_OK, or why a write failed
    uint32 frames = 0; // frames of sound in the file
    uint64 clipped = 0; // samples past full scale, limited as they were written
};

// Prepares every track (InitPlayAll, InitPlayBuffers), writes the header and the mix at the
// file's current position and fills in the header's sizes; the tracks are left stopped. A mix
// longer than the file can hold is refused (kGrandmixTooLong) before anything is written;
// after a failed write the mix stops.
// progress (may be empty) gets the fraction done, 0 … 1, after every chunk. Each track is
// mixed at its sounding gain, and the sum scaled by master_gain before it is written (and
// clamped), as live playback does.
GrandmixResult write_grandmix(BFile* file, const std::vector<TrackView*>& tracks,
                              const std::function<void(float)>& progress,
                              ExportFormat format = {}, float master_gain = 1);
