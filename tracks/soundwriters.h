#pragma once
// Writers of the AIFF and WAV headers that the system's sound files start with, and the type
// tags put on those files. They patch private copies of the shared templates, so any number
// of writers may run at once on any threads.

#include "platform/support/SupportDefs.h"

#include <string>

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
// file's current position, in one write; B_OK or why the write failed.
status_t write_aiff_header(BFile* file, uint32 frames, uint8 bytes_per_sample, uint8 channels,
                           uint32 rate);
// Writes the 44-byte WAV header likewise.
status_t write_wav_header(BFile* file, uint32 frames, uint8 bytes_per_sample, uint8 channels,
                          uint32 rate);
// Writes all size bytes at the file's position: B_OK, or why not (a short write is followed by
// one that tells the reason, such as B_DEVICE_FULL).
status_t write_fully(BFile* file, const void* data, size_t size);
// The text of a failed save's alert: sentence, the file's name and the system's reason
// ("Sorry, I'm unable to save your file “song.dmp”: No space left on device.").
std::string save_failure_text(const char* sentence, const char* name, status_t reason);
std::string save_failure_text(const char* sentence, const char* name, const char* reason);
// Tags the node "audio/x-aiff" (1), "audio/x-wav" (2) or "audio/x-raw" (4); other codes, and
// nodes whose type information cannot be reached, are left as they are.
void SetFileType(BNode* node, int32 format);
