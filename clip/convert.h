#pragma once
// Sample conversion right after reading: files' encodings into the system's own form (signed;
// 16-bit samples little-endian).

#include "platform/support/SupportDefs.h"

// 8-bit WAV is unsigned (128 is silence): 128 is subtracted from every byte. 16-bit AIFF is
// big-endian: the bytes of every sample are swapped. Everything else is used as read. Each
// conversion is its own inverse, so it also turns processed samples back into the file's form.
void convert_read(uint8 file_type, uint8 bps, int8* data, int32 bytes);
