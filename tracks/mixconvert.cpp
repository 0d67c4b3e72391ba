/*
 * Turns blocks of float samples into big-endian signed integers and counts the ones the limit
 * changes. The template mix_sample sets the rule for one sample; the 16-bit writer repeats it in
 * vectors and calls the scalar form for the tail, so both must change together. No state is kept,
 * and out must have room for all the samples.
 */
#include "tracks/mixconvert.h"

#include <cstring>

namespace {

template <int Bits>
constexpr float kFullScale = float(1 << (Bits - 1));
template <int Bits>
constexpr float kLimit = float((1 << (Bits - 1)) - 1);

// The scaled value is within ±2^23, where every float's fraction is exact, so the rounding
// below sees the true remainder.
template <int Bits>
int32 mix_sample(float x)
{
    float v = x * kFullScale<Bits>;
    // NaN has to go first: both comparisons of the limit below are false for it, and converting it
    // to an integer is undefined.
    if (!(v == v))
        return 0;
    v = v < -kLimit<Bits> ? -kLimit<Bits> : v > kLimit<Bits> ? kLimit<Bits> : v;
    // The conversion drops the fraction towards zero, so rest has the sign of v: 2.5 gives 2 and
    // 0.5, then 3; −2.5 gives −2 and −0.5, then −3.
    int32 whole = int32(v);
    const float rest = v - float(whole);
    whole += rest >= 0.5f ? 1 : rest <= -0.5f ? -1 : 0;
    return whole;
}

} // namespace

int32 mix_sample16(float x) { return mix_sample<16>(x); }

uint64 count_clipped(const float* mix, size_t samples, int32 bits)
{
    const float full = bits == 24 ? kFullScale<24> : kFullScale<16>;
    const float high = full - 0.5f, low = -full - 0.5f;
    uint64 clipped = 0;
    for (size_t i = 0; i < samples; i++) {
        const float v = mix[i] * full;
        clipped += v >= high || v <= low;
    }
    return clipped;
}
int32 mix_sample24(float x) { return mix_sample<24>(x); }

// Eight samples at a time in vectors: the same steps as mix_sample, with comparisons as masks
// (a mask is −1 where true).
void mix_to_int16_be(const float* mix, size_t samples, uint8* out)
{
    typedef float Floats __attribute__((vector_size(16)));
    typedef int32 Ints __attribute__((vector_size(16)));
    typedef int16 Halves __attribute__((vector_size(16)));
    typedef uint16 Words __attribute__((vector_size(16)));
    const Floats zero = {};
    const Floats low = zero - kLimit<16>;
    const Floats high = zero + kLimit<16>;
    const Floats half = zero + 0.5f;
    const auto rounded = [&](const float* at) {
        Floats v;
        std::memcpy(&v, at, sizeof v);
        v *= kFullScale<16>;
        v = v == v ? v : zero;
        v = v < low ? low : v;
        v = v > high ? high : v;
        Ints whole = __builtin_convertvector(v, Ints);
        const Floats rest = v - __builtin_convertvector(whole, Floats);
        // Subtracting a mask adds one to the true lanes, adding it takes one off.
        whole -= rest >= half;
        whole += rest <= -half;
        return whole;
    };
    size_t i = 0;
    for (; i + 8 <= samples; i += 8) {
        const Ints first = rounded(mix + i), second = rounded(mix + i + 4);
        Halves a, b;
        std::memcpy(&a, &first, sizeof a);
        std::memcpy(&b, &second, sizeof b);
        // The low half of each 32-bit lane (little-endian hosts) holds the 16-bit value.
        Words value = Words(__builtin_shufflevector(a, b, 0, 2, 4, 6, 8, 10, 12, 14));
        // Swaps the bytes of each lane, so 0x1234 is stored as 12 34; the lanes are unsigned, so
        // the right shift brings in no sign bits.
        value = value << 8 | value >> 8;
        std::memcpy(out + 2 * i, &value, sizeof value);
    }
    for (; i < samples; i++) {
        const uint16 value = uint16(mix_sample16(mix[i]));
        out[2 * i] = uint8(value >> 8);
        out[2 * i + 1] = uint8(value);
    }
}

void mix_to_int24_be(const float* mix, size_t samples, uint8* out)
{
    for (size_t i = 0; i < samples; i++) {
        // The unsigned conversion keeps two's complement: −2 is written as FF FF FE.
        const uint32 value = uint32(mix_sample24(mix[i]));
        out[3 * i] = uint8(value >> 16);
        out[3 * i + 1] = uint8(value >> 8);
        out[3 * i + 2] = uint8(value);
    }
}
