#pragma once
// Writing one clip to a sound file: 16-bit samples in the clip's own rate and channels, as
// AIFF, WAV or headerless little-endian data. A clip whose samples are in memory (a small
// file, a recording) is written from memory; a streamed one is copied from its file.

#include "platform/support/SupportDefs.h"

class BDirectory;
class BFile;
class Dolmet;

enum class ClipFormat { kAiff, kWav, kRaw };

// Writes the clip at the file's current position; false when nothing could be read or a
// write failed. The header always tells the frames that were written.
bool write_clip(const Dolmet& clip, BFile* file, ClipFormat format);
// Creates (or empties) directory/name, writes the clip and types the file; false on failure.
bool save_clip_file(const Dolmet& clip, const BDirectory& directory, const char* name,
               ClipFormat format);
