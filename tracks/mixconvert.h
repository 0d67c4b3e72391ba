#pragma once
// Mixed float samples (nominally −1 … 1) as the integers written to sound files: x × 2^(bits−1)
// rounded to the nearest integer (halves away from zero) and limited to ±(2^(bits−1) − 1), so
// a 16-bit or 24-bit source mixed alone comes out as it went in, and the most negative value
// is never written. NaN becomes 0.

#include "platform/support/SupportDefs.h"

#include <cstddef>

int32 mix_sample16(float x);
int32 mix_sample24(float x);
// How many of the samples the limit changes: those past full scale once rounded (a sample
// at −1, which becomes −(2^(bits−1) − 1), is not counted). bits: 16 or 24.
uint64 count_clipped(const float* mix, size_t samples, int32 bits);

// samples floats into big-endian 16-bit (2 bytes each) or 24-bit (3 bytes each) samples.
void mix_to_int16_be(const float* mix, size_t samples, uint8* out);
void mix_to_int24_be(const float* mix, size_t samples, uint8* out);
