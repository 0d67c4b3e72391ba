#pragma once
// Sample conversion right after reading: files' encodings into the system's own form (signed
// integers or floats, little-endian).

#include "platform/support/SupportDefs.h"

// 8-bit WAV is unsigned (128 is silence): 128 is subtracted from every byte. Samples stored
// big-endian (AIFF, most AIFC) have the bytes of every bps-byte sample reversed. Everything
// else is used as read. Each conversion is its own inverse, so it also turns processed samples
// back into the file's form.
void convert_read(uint8 file_type, uint8 bps, bool big_endian, int8* data, int64 bytes);
