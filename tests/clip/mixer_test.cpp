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

TEST(MixEqualRate, EveryFormatAddsItsValues)
{
    const int16 s16[] = {16384, -32768, 8192, 32767};
    const int8 s8[] = {-128, 64, 127, -1};
    struct Case { const void* data; uint8 bps, channels; std::vector<float> out; float left, right; };
    const Case cases[] = {
        {s16, 2, 1, {0.5f, 0.5f, -1, -1, 0.25f, 0.25f, 32767 / 32768.f, 32767 / 32768.f}, 32767 / 32768.f, 0},
        {s16, 2, 2, {0.5f, -1, 0.25f, 32767 / 32768.f}, 0.5f, 32767 / 32768.f},
        {s8, 1, 1, {-1, -1, 0.5f, 0.5f, 127 / 128.f, 127 / 128.f, -1 / 128.f, -1 / 128.f}, 127 / 128.f, 0},
        {s8, 1, 2, {-1, 0.5f, 127 / 128.f, -1 / 128.f}, 127 / 128.f, 0.5f},
        {s16, 3, 1, {0, 0, 0, 0, 0, 0, 0, 0}, 0, 0},
        {s16, 2, 3, {0, 0, 0, 0, 0, 0, 0, 0}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.bps) << " bytes, " << int(c.channels) << " channels");
        const int32 frames = int32(c.out.size() / 2);
        std::vector<float> out(c.out.size(), 0.125f); // adds to what is there
        MixPeaks peaks;
        mix_equal_rate(static_cast<const int8*>(c.data), c.bps, c.channels, out.data(), frames, peaks);
        for (size_t i = 0; i < out.size(); i++)
            EXPECT_FLOAT_EQ(out[i], c.out[i] + 0.125f) << i;
        EXPECT_FLOAT_EQ(peaks.left, c.left);
        EXPECT_FLOAT_EQ(peaks.right, c.right);
    }
}

TEST(MixEqualRate, NegativeSamplesNeverRaiseAPeak)
{
    const int16 s[] = {-5, -7, -1, -100};
    float out[4] = {};
    MixPeaks peaks;
    mix_equal_rate(reinterpret_cast<const int8*>(s), 2, 2, out, 2, peaks);
    EXPECT_EQ(peaks.left, 0);
    EXPECT_EQ(peaks.right, 0);
}

TEST(MixResampled, UpsamplingByTwoInterpolatesFromSilence)
{
    const int16 s[] = {1000, 3000, -2000, 500};
    float out[16] = {};
    ResampleState state;
    MixPeaks peaks;
    mix_resampled(reinterpret_cast<const int8*>(s), 4, 2, 1, out, 8, 0.5f, state, peaks);
    const float k = 1 / 32768.f;
    const float want[] = {0, 500 * k, 1000 * k, 2000 * k, 3000 * k, 500 * k, -2000 * k, -750 * k};
    for (int j = 0; j < 8; j++) {
        EXPECT_FLOAT_EQ(out[2 * j], want[j]) << j;
        EXPECT_FLOAT_EQ(out[2 * j + 1], want[j]) << j;
    }
    EXPECT_FLOAT_EQ(state.prev_left, 500 * k);
    EXPECT_FLOAT_EQ(state.phase, 0);
    EXPECT_FLOAT_EQ(peaks.left, 3000 * k);
}

TEST(MixResampled, StereoKeepsItsChannelsAndDownsamplingReadsNoFurther)
{
    // Step 2: every second source frame; only the frames given may be read.
    std::vector<int16> s = {100, -100, 200, -200, 300, -300, 400, -400};
    float out[4] = {};
    ResampleState state{0, 0.5f, -0.5f};
    MixPeaks peaks;
    mix_resampled(reinterpret_cast<const int8*>(s.data()), 4, 2, 2, out, 2, 2.0f, state, peaks);
    const float k = 1 / 32768.f;
    EXPECT_FLOAT_EQ(out[0], 0.5f); // prev itself at phase 0
    EXPECT_FLOAT_EQ(out[1], -0.5f);
    EXPECT_FLOAT_EQ(out[2], 200 * k);
    EXPECT_FLOAT_EQ(out[3], -200 * k);
    EXPECT_FLOAT_EQ(state.prev_left, 400 * k);
    EXPECT_FLOAT_EQ(state.prev_right, -400 * k);
    EXPECT_FLOAT_EQ(peaks.left, 0.5f);
    EXPECT_FLOAT_EQ(peaks.right, 0);
}

TEST(ReducePeaks, PointsCoverTheirFramesWithMinAndMaxFromZero)
{
    // 10 frames into 4 points: r = 2.5, points cover 0-1, 2-4, 5-6, 7-9.
    const int16 mono[] = {5, 9, -3, 4, 2, 7, 8, 1, 1, -9};
    int16 dest[8];
    reduce_peaks(reinterpret_cast<const int8*>(mono), 10, 2, 1, dest, 4);
    const int16 want[] = {0, 9, -3, 4, 0, 8, -9, 1};
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(dest[i], want[i]) << i;

    const int8 stereo8[] = {-128, 10, 5, -20, 127, 0};
    int16 dest8[8] = {};
    reduce_peaks(stereo8, 3, 1, 2, dest8, 2);
    const int16 want8[] = {-32768, 0, 0, 2560, 0, 32512, -5120, 0};
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(dest8[i], want8[i]) << i;
}

TEST(ReducePeaks, OtherFormatsAndEmptyRequestsWriteNothing)
{
    const int16 data[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    int16 dest[12];
    for (auto [bps, channels, frames, points] : {std::tuple{3, 1, 4, 2}, std::tuple{2, 3, 2, 1}, std::tuple{2, 1, 0, 3},
                                                  std::tuple{2, 1, 5, 0}}) {
        std::fill(std::begin(dest), std::end(dest), int16(77));
        reduce_peaks(reinterpret_cast<const int8*>(data), uint32(frames), uint8(bps), uint8(channels), dest, uint32(points));
        for (int16 v : dest)
            EXPECT_EQ(v, 77);
    }
}

} // namespace
