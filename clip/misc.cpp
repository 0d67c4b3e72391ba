#include "clip/misc.h"

#include <bit>

namespace {
constexpr int kExtBias = 16383;
constexpr int kDoubleBias = 1023;
} // namespace

void iff_ext_to_double(uint8* ext, double* value)
{
    const uint64 sign = ext[0] >> 7;
    const uint32 ext_exponent = (uint32(ext[0] & 0x7f) << 8) | ext[1];
    uint64 mantissa = 0;
    for (int i = 0; i < 8; i++)
        mantissa = (mantissa << 8) | ext[2 + i];
    // The extended exponent's top bit and its ten low bits form the 11-bit double exponent.
    const uint64 exponent = ((ext_exponent >> 4) & 0x400) | (ext_exponent & 0x3ff);
    const uint64 fraction = (mantissa >> 11) & ((uint64(1) << 52) - 1);
    *value = std::bit_cast<double>((sign << 63) | (exponent << 52) | fraction);
}

void iff_double_to_ext(const double* value, uint8* ext)
{
    const uint64 bits = std::bit_cast<uint64>(*value);
    const uint32 sign = uint32(bits >> 63);
    const int exponent = int((bits >> 52) & 0x7ff) - kDoubleBias + kExtBias;
    const uint64 mantissa = (uint64(1) << 63) | ((bits & ((uint64(1) << 52) - 1)) << 11);
    ext[0] = uint8((sign << 7) | ((exponent >> 8) & 0x7f));
    ext[1] = uint8(exponent);
    for (int i = 0; i < 8; i++)
        ext[2 + i] = uint8(mantissa >> (56 - 8 * i));
}

const uint8 aiff_header[kAiffHeaderSize] = {
    'F', 'O', 'R', 'M', 0, 0, 0, 0,    'A', 'I', 'F', 'F',                  // FORM, size, type
    'C', 'O', 'M', 'M', 0, 0, 0, 18,                                        // COMM, size 18
    0,   2,                                                                 // channels
    0,   0,   0,   0,                                                       // sample frames
    0,   16,                                                                // bits per sample
    0,   0,   0,   0, 0, 0, 0, 0,  0,   0,                                  // rate (extended)
    'S', 'S', 'N', 'D', 0, 0, 0, 0,                                         // SSND, size
    0,   0,   0,   0, 0, 0, 0, 0,                                           // offset, block size
};

const uint8 wav_header[kWavHeaderSize] = {
    'R', 'I', 'F', 'F', 0,  0, 0, 0, 'W', 'A', 'V', 'E', // RIFF, size, type
    'f', 'm', 't', ' ', 16, 0, 0, 0,                     // "fmt ", size 16
    1,   0,                                              // PCM
    2,   0,                                              // channels
    0,   0,   0,   0,                                    // rate
    0,   0,   0,   0,                                    // bytes per second
    1,   0,                                              // block alignment
    16,  0,                                              // bits per sample
    'd', 'a', 't', 'a', 0,  0, 0, 0,                     // "data", size
};
