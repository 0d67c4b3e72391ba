#pragma once
// Writers of the AIFF and WAV headers that the system's sound files start with, and the type
// tags put on those files. They patch private copies of the shared templates, so any number
// of writers may run at once on any threads.

#include "platform/support/SupportDefs.h"

class BFile;
class BNode;

// Format codes of SetFileType.
enum : int32
{
    kFileTypeAiff = 1,
    kFileTypeWav = 2,
    kFileTypeRaw = 4,
};

// Writes the 54-byte AIFF header for frames × channels × bytes_per_sample bytes of data at the
// file's current position, in one write. A failed write is not reported.
void write_aiff_header(BFile* file, uint32 frames, uint8 bytes_per_sample, uint8 channels,
                       uint32 rate);
// Writes the 44-byte WAV header likewise.
void write_wav_header(BFile* file, uint32 frames, uint8 bytes_per_sample, uint8 channels,
                      uint32 rate);
// Tags the node "audio/x-aiff" (1), "audio/x-wav" (2) or "audio/x-raw" (4); other codes, and
// nodes whose type information cannot be reached, are left as they are.
void SetFileType(BNode* node, int32 format);
