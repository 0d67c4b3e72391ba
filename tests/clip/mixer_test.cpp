// The inner loops: conversion to float, mono to both channels, peaks, interpolation, and the
// peak reduction.

#include "clip/mixer.h"
#include "clip/peaks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <tuple>
#include <vector>

namespace {

// Samples are scaled by their full range, so 16384 / 32768 and 64 / 128 both give 0.5. A mono
// sample goes to both channels but raises only the left peak, which is why the mono cases expect 0
// on the right.
TEST(MixEqualRate, EveryFormatAddsItsValues)
{
    const int16 s16[] = {16384, -32768, 8192, 32767};
    const int8 s8[] = {-128, 64, 127, -1};
    // out holds what the mix should add as left/right pairs, not the final buffer; left and right
    // are the expected peaks.
    struct Case { const void* data; uint8 bps, channels; std::vector<float> out; float left, right; };
    const Case cases[] = {
        {s16, 2, 1, {0.5f, 0.5f, -1, -1, 0.25f, 0.25f, 32767 / 32768.f, 32767 / 32768.f}, 32767 / 32768.f, 0},
        {s16, 2, 2, {0.5f, -1, 0.25f, 32767 / 32768.f}, 0.5f, 32767 / 32768.f},
        {s8, 1, 1, {-1, -1, 0.5f, 0.5f, 127 / 128.f, 127 / 128.f, -1 / 128.f, -1 / 128.f}, 127 / 128.f, 0},
        {s8, 1, 2, {-1, 0.5f, 127 / 128.f, -1 / 128.f}, 127 / 128.f, 0.5f},
        {s16, 5, 1, {0, 0, 0, 0, 0, 0, 0, 0}, 0, 0}, // no such sample width: nothing added
        {s16, 2, 0, {0, 0, 0, 0, 0, 0, 0, 0}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.bps) << " bytes, " << int(c.channels) << " channels");
        // Two floats make one output frame whatever the source has: eight expected values are four
        // mono samples, four are two stereo frames.
        const int32 frames = int32(c.out.size() / 2);
        std::vector<float> out(c.out.size(), 0.125f); // adds to what is there
        MixPeaks peaks;
        mix_equal_rate(static_cast<const int8*>(c.data), FrameFormat{c.bps, c.channels}, out.data(), frames, peaks);
        for (size_t i = 0; i < out.size(); i++)
            EXPECT_FLOAT_EQ(out[i], c.out[i] + 0.125f) << i;
        // Peaks measure the clip's own samples, not the sum in the buffer: a sample of 0.5 leaves
        // 0.625 in out but a peak of 0.5.
        EXPECT_FLOAT_EQ(peaks.left, c.left);
        EXPECT_FLOAT_EQ(peaks.right, c.right);
    }
}

// The 24-bit samples are little-endian, so the bytes 0, 0, 0x40 read as 0x400000, and full scale
// is 8388608.
TEST(MixEqualRate, DecodedFormatsAddTheirStereoValuesAndPeaks)
{
    // 24-bit stereo: 0x400000 = 0.5, −0x800000 = −1; 0x200000 = 0.25, 0x7fffff.
    const uint8 s24[] = {0, 0, 0x40, 0, 0, 0x80, 0, 0, 0x20, 0xff, 0xff, 0x7f};
    float out[4] = {0.125f, 0.125f, 0.125f, 0.125f};
    MixPeaks peaks;
    mix_equal_rate(reinterpret_cast<const int8*>(s24), FrameFormat{3, 2}, out, 2, peaks);
    EXPECT_FLOAT_EQ(out[0], 0.625f);
    EXPECT_FLOAT_EQ(out[1], -0.875f);
    EXPECT_FLOAT_EQ(out[2], 0.375f);
    EXPECT_FLOAT_EQ(out[3], 0.125f + 8388607 / 8388608.f);
    // The highest signed value on each side: left has 0.5 and 0.25, right has -1 and 8388607 /
    // 8388608, so the -1 doesn't count.
    EXPECT_FLOAT_EQ(peaks.left, 0.5f);
    EXPECT_FLOAT_EQ(peaks.right, 8388607 / 8388608.f);

    // Three channels (no positions named): first and third left, second right, by 2/3; a
    // fold-down raises both peaks.
    const float s3[] = {0.3f, 0.6f, 0.15f};
    float out3[2] = {};
    MixPeaks peaks3;
    mix_equal_rate(reinterpret_cast<const int8*>(s3), FrameFormat{4, 3, kSampleFloat}, out3, 1, peaks3);
    // Left is (0.3 + 0.15) × 2/3 = 0.3 and right is 0.6 × 2/3 = 0.4. The peaks below are those of
    // the folded values, not of the source channels.
    EXPECT_FLOAT_EQ(out3[0], 0.3f);
    EXPECT_FLOAT_EQ(out3[1], 0.4f);
    EXPECT_FLOAT_EQ(peaks3.left, 0.3f);
    EXPECT_FLOAT_EQ(peaks3.right, 0.4f);
}

// A peak is the highest signed value, not the largest magnitude, and starts at 0, so even -100
// leaves it there.
TEST(MixEqualRate, NegativeSamplesNeverRaiseAPeak)
{
    const int16 s[] = {-5, -7, -1, -100};
    float out[4] = {};
    MixPeaks peaks;
    mix_equal_rate(reinterpret_cast<const int8*>(s), FrameFormat{2, 2}, out, 2, peaks);
    EXPECT_EQ(peaks.left, 0);
    EXPECT_EQ(peaks.right, 0);
}

TEST(ReducePeaks, PointsCoverTheirFramesWithMinAndMaxFromZero)
{
    // 10 frames into 4 points: r = 2.5, points cover 0-1, 2-4, 5-6, 7-9.
    const int16 mono[] = {5, 9, -3, 4, 2, 7, 8, 1, 1, -9};
    // Each point takes a minimum and a maximum per channel: 4 points × 2 for mono.
    int16 dest[8];
    reduce_peaks(reinterpret_cast<const int8*>(mono), 10, FrameFormat{2, 1}, dest, 4);
    // Point i starts at frame i × 2.5 rounded down: 0, 2, 5, 7. Both extremes start from 0, so the
    // first point (5, 9) has minimum 0 rather than 5.
    const int16 want[] = {0, 9, -3, 4, 0, 8, -9, 1};
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(dest[i], want[i]) << i;

    const int8 stereo8[] = {-128, 10, 5, -20, 127, 0};
    int16 dest8[8] = {};
    reduce_peaks(stereo8, 3, FrameFormat{1, 2}, dest8, 2);
    // The order within a point is left minimum, left maximum, right minimum, right maximum, and
    // 8-bit values are scaled by 256. With 3 frames in 2 points, the first covers frame 0 (-128,
    // 10) and gives -32768, 0, 0, 2560; the second covers frames 1 and 2.
    const int16 want8[] = {-32768, 0, 0, 2560, 0, 32512, -5120, 0};
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(dest8[i], want8[i]) << i;
}

TEST(ReducePeaks, DecodedFormatsGiveSixteenBitPointsAndMoreChannelsAStereoPicture)
{
    // 24-bit mono: 0x400000 (0.5), −0x800000 (−1), 0x7fffff, 0x000100 into 2 points.
    const uint8 s24[] = {0, 0, 0x40, 0, 0, 0x80, 0xff, 0xff, 0x7f, 0, 1, 0};
    int16 dest[4] = {};
    reduce_peaks(reinterpret_cast<const int8*>(s24), 4, FrameFormat{3, 1}, dest, 2);
    // 24-bit values lose their low eight bits: 0x7fffff becomes 32767 and 0x400000 becomes 16384.
    const int16 want[] = {-32768, 16384, 0, 32767};
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(dest[i], want[i]) << i;

    // Four float channels, none named: left = (c0 + c2) / 2, right = (c1 + c3) / 2.
    const float s4[] = {0.5f, -0.5f, 0.25f, 0.25f, -1.0f, 0.5f, 0.0f, 0.5f};
    int16 dest4[4] = {};
    reduce_peaks(reinterpret_cast<const int8*>(s4), 2, FrameFormat{4, 4, kSampleFloat}, dest4, 1);
    // Frame 0 folds to 0.375 and -0.125, frame 1 to -0.5 and 0.5. The channels are folded before
    // the extremes are taken, so the -1.0 in c0 shows only as -0.5, which is -16384.
    const int16 want4[] = {-16384, 12288, -4096, 16384};
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(dest4[i], want4[i]) << i;
}

TEST(ReducePeaks, UnplayableFormatsAndEmptyRequestsWriteNothing)
{
    const int16 data[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    int16 dest[12];
    // One reason to write nothing per case: an unknown sample width, no channels, no frames, no
    // points.
    for (auto [bps, channels, frames, points] : {std::tuple{5, 1, 4, 2}, std::tuple{2, 0, 2, 1}, std::tuple{2, 1, 0, 3},
                                                  std::tuple{2, 1, 5, 0}}) {
        // 77 is a value that none of these calls should produce, so even a stray zero written to
        // dest would show.
        std::fill(std::begin(dest), std::end(dest), int16(77));
        reduce_peaks(reinterpret_cast<const int8*>(data), uint32(frames), FrameFormat{uint8(bps), uint8(channels)}, dest, uint32(points));
        for (int16 v : dest)
            EXPECT_EQ(v, 77);
    }
}

} // namespace
