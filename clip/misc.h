#pragma once
// The 80-bit extended sample rate of AIFF headers, and the AIFF and WAV header templates that
// every writer copies and fills in.

#include "platform/support/SupportDefs.h"

// Extended (10 bytes, big-endian) to a double in the machine's order. Bits below the double's
// 52-bit fraction are dropped, not rounded. The input bytes may be changed.
void iff_ext_to_double(uint8* ext, double* value);
// A normal double to its exact 10-byte big-endian extended form.
void iff_double_to_ext(const double* value, uint8* ext);

constexpr size_t kAiffHeaderSize = 54;
constexpr size_t kWavHeaderSize = 44;

// FORM/AIFF with COMM (2 channels, 16 bits) and an empty SSND chunk; the sizes at 4, 22 and 42,
// the channel count, sample size and rate are the writer's to fill in.
extern const uint8 aiff_header[kAiffHeaderSize];
// RIFF/WAVE with a PCM "fmt " chunk (2 channels, 16 bits) and an empty "data" chunk.
extern const uint8 wav_header[kWavHeaderSize];
