// The 80-bit extended conversions and the header templates.

#include "clip/misc.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

namespace {

using Ext = std::array<uint8, 10>;

// The first two bytes hold the sign and an exponent biased by 16383, the other eight a mantissa
// whose top bit is an explicit 1. 44100 is 0xAC44 with its highest bit at 2^15, so the exponent is
// 16383 + 15 = 0x400E; halving the rate lowers only the exponent.
TEST(IffExtended, KnownRatesBothWays)
{
    struct Case { double rate; Ext ext; };
    for (const Case& c : {Case{44100.0, {0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}},
                          Case{22050.0, {0x40, 0x0D, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}},
                          Case{8000.0, {0x40, 0x0B, 0xFA, 0x00, 0, 0, 0, 0, 0, 0}},
                          Case{1.0, {0x3F, 0xFF, 0x80, 0, 0, 0, 0, 0, 0, 0}},
                          Case{-2.0, {0xC0, 0x00, 0x80, 0, 0, 0, 0, 0, 0, 0}}}) {
        SCOPED_TRACE(c.rate);
        Ext written{};
        iff_double_to_ext(&c.rate, written.data());
        EXPECT_EQ(written, c.ext);
        Ext input = c.ext;
        double read = 0;
        iff_ext_to_double(input.data(), &read);
        EXPECT_EQ(read, c.rate);
    }
}

// These rates must come back bit for bit, 0.1 included: the 64-bit mantissa has room for all 53
// bits of a double.
TEST(IffExtended, RoundTripsFractionsAndDropsLowBitsWithoutRounding)
{
    for (double rate : {22050.5, 11025.25, 96000.0, 0.1, 123456.789}) {
        Ext ext{};
        iff_double_to_ext(&rate, ext.data());
        double back = 0;
        iff_ext_to_double(ext.data(), &back);
        EXPECT_EQ(back, rate);
    }
    // All 11 mantissa bits below the double's fraction set: truncated, not rounded up.
    Ext ext = {0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0x07, 0xFF};
    // Rounding to nearest would carry into bit 53 and give 44100 + 2^-37, which the exact
    // comparison below would catch.
    double value = 0;
    iff_ext_to_double(ext.data(), &value);
    EXPECT_EQ(value, 44100.0);
}

TEST(HeaderTemplates, HoldTheFixedBytes)
{
    const uint8 aiff_start[] = {'F', 'O', 'R', 'M', 0, 0, 0, 0, 'A', 'I', 'F', 'F',
                                'C', 'O', 'M', 'M', 0, 0, 0, 18, 0, 2, 0, 0, 0, 0, 0, 16};
    EXPECT_EQ(memcmp(aiff_header, aiff_start, sizeof aiff_start), 0);
    EXPECT_EQ(memcmp(aiff_header + 38, "SSND", 4), 0);
    // First and last byte of each zero field: the ten-byte sample rate (28-37), the SSND size
    // (42-45), and its offset and block size (46-53).
    for (size_t i : {28u, 37u, 42u, 45u, 46u, 53u})
        EXPECT_EQ(aiff_header[i], 0) << i;

    const uint8 wav_bytes[] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                               16, 0, 0, 0, 1, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 16, 0,
                               'd', 'a', 't', 'a', 0, 0, 0, 0};
    // The sizes must agree first, or the comparison below could read past wav_bytes.
    ASSERT_EQ(sizeof wav_bytes, kWavHeaderSize);
    EXPECT_EQ(memcmp(wav_header, wav_bytes, kWavHeaderSize), 0);
}

} // namespace
