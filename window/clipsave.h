#pragma once
// Writing one clip to a sound file: 16- or 24-bit samples in the clip's own rate and channels,
// as AIFF, WAV, FLAC or headerless little-endian data. A clip whose samples are in memory (a
// small file, a recording) is written from memory; a streamed one is read from its file.
// Samples of 8 or 16 bits are widened exactly; deeper ones and floats are rounded as the
// mix-down rounds (halves away from zero, limited to ±(2^(bits−1) − 1)).

#include "platform/support/SupportDefs.h"

class BDirectory;
class BFile;
class Dolmet;

enum class ClipFormat { kAiff, kWav, kFlac, kRaw };

// Writes the clip at the file's current position; B_OK, or why nothing could be read or a
// write failed. The header always tells the frames that were written (frames_written, may be
// null).
status_t write_clip(const Dolmet& clip, BFile* file, ClipFormat format, uint8 bits = 16,
                    int32* frames_written = nullptr);
// Whether path names the file the clip plays from (links followed).
bool is_clip_file(const Dolmet& clip, const char* path);
// Writes the clip whole to directory/name or leaves that file as it was, and types it; B_OK or
// why not. A clip saved over the file it plays from goes on playing from the new file (its
// playback must be stopped by the caller).
status_t save_clip_file(Dolmet& clip, const BDirectory& directory, const char* name,
                        ClipFormat format, uint8 bits = 16);
