// Playback at other rates than the output's: the band-limited resampler on its own, and clips
// of any rate placed, timed and ended exactly, whatever the request sizes.

#include "clip/dolmet.h"
#include "clip/resampler.h"
#include "tests/clip/testlane.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

// All output of a resampler fed with `source` (stereo frames), asked for in requests of the
// given sizes in turn, until `frames` output frames are out.
std::vector<float> resample(const std::vector<float>& source, uint32 from, uint32 to,
                            size_t frames, const std::vector<size_t>& requests)
{
    Resampler resampler;
    EXPECT_TRUE(resampler.Prepare(from, to));
    std::vector<float> out(2 * frames, 0.0f);
    size_t fed = 0, made = 0, turn = 0;
    MixPeaks peaks;
    while (made < frames) {
        const size_t want = std::min(requests[turn++ % requests.size()], frames - made);
        size_t got = 0;
        while (got < want) {
            got += resampler.Add(out.data() + 2 * (made + got), want - got, true, peaks);
            if (got == want)
                break;
            if (fed < source.size() / 2) {
                size_t room = 0;
                float* at = resampler.StageSpace(&room);
                const size_t n = std::min(room, source.size() / 2 - fed);
                std::copy_n(source.data() + 2 * fed, 2 * n, at);
                resampler.Staged(n);
                fed += n;
            } else {
                resampler.StageSilence();
            }
        }
        made += want;
    }
    return out;
}

size_t loudest(const std::vector<float>& stereo)
{
    size_t best = 0;
    for (size_t i = 0; i < stereo.size() / 2; i++) {
        if (std::abs(stereo[2 * i]) > std::abs(stereo[2 * best]))
            best = i;
    }
    return best;
}

// A memory clip of 8-bit mono silence with full-scale clicks at the given frames.
std::unique_ptr<Dolmet> clicks_clip(TestLane& lane, float start, int32 frames, int32 rate,
                                    const std::vector<int32>& clicks)
{
    auto clip = std::make_unique<Dolmet>(start, nullptr, &lane);
    auto* data = new int8[size_t(frames)]();
    for (int32 at : clicks)
        data[at] = 127;
    clip->SetBuffer(data, frames, frames);
    clip->SetSampleInfo(1, 1, rate);
    clip->SetStartAndVisible(0, 10, 100);
    return clip;
}

} // namespace

// An impulse comes out where its time says (soxr's delay taken off, the warm-up silence
// dropped), for rates above and below the output's.
TEST(Resampler, AnImpulseLandsAtItsTime)
{
    for (uint32 from : {8000u, 22050u, 32000u, 48000u, 96000u, 7999u}) {
        SCOPED_TRACE(from);
        std::vector<float> source(2 * (size_t(from) / 4), 0.0f);
        const size_t at = from / 10;
        source[2 * at] = source[2 * at + 1] = 1;
        const std::vector<float> out = resample(source, from, 44100, 44100 / 4, {1024});
        const double expected = double(at) * 44100 / from;
        EXPECT_LE(std::abs(double(loudest(out)) - expected), 0.5 + 1e-9);
    }
}

// Live playback asks in small pieces, the mix-down in large ones: the frames are identical.
TEST(Resampler, TheFramesDoNotDependOnTheRequestSizes)
{
    std::mt19937 random(14);
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    for (uint32 from : {48000u, 22050u, 11u}) {
        SCOPED_TRACE(from);
        std::vector<float> source(2 * std::max<size_t>(from / 2, 40));
        for (float& v : source)
            v = noise(random);
        const size_t frames = size_t(source.size() / 2 * 44100ull / from) + 100;
        const std::vector<float> large = resample(source, from, 44100, frames, {8192});
        EXPECT_EQ(resample(source, from, 44100, frames, {1024}), large);
        EXPECT_EQ(resample(source, from, 44100, frames, {4096}), large);
        EXPECT_EQ(resample(source, from, 44100, frames, {1, 513, 7, 3000}), large);
    }
}

TEST(Resampler, RefusesRatesOfZero)
{
    Resampler resampler;
    EXPECT_FALSE(resampler.Prepare(0, 44100));
    EXPECT_FALSE(resampler.Prepare(44100, 0));
    MixPeaks peaks;
    float out[2] = {};
    EXPECT_EQ(resampler.Add(out, 1, true, peaks), 0u);
}

// Clips of any positive rate play for frames × 44100 / rate output frames (to the nearest
// frame) after their silence, and end.
TEST(ResampledPlayback, EveryRateAdvancesAndEndsWithItsLength)
{
    for (int32 rate : {1, 2, 3, 5, 10, 11, 1000, 7999, 8000, 22050, 48000, 96000, 384000}) {
        SCOPED_TRACE(rate);
        TestLane lane;
        auto clip = clicks_clip(lane, 0.5f, 100, rate, {});
        clip->InitPlayAll();
        ASSERT_EQ(clip->InitPlayBuffers(44100), 0);
        const int64 length = int64((100ull * 44100 + uint64(rate) / 2) / uint64(rate));
        EXPECT_EQ(clip->PlayEndFrame(44100), 22050 + length);
        std::vector<float> out(2 * 8192);
        int64 covered = 0;
        int32 r = 0;
        for (int requests = 0; (r = clip->FillDACBuffer(out.data(), 8192, 44100, false)) != -1;
             requests++) {
            ASSERT_EQ(r, 8192);
            covered += r;
            ASSERT_LT(requests, 1000);
        }
        // The request that ends the clip holds its last frames.
        EXPECT_GE(covered + 8192, 22050 + length);
        EXPECT_LT(covered, 22050 + length);
        EXPECT_EQ(clip->play_left, 0);
        EXPECT_EQ(clip->FillDACBuffer(out.data(), 8192, 44100, false), -1);
    }
}

// Clips at rates that do not divide the output rate, played for ten minutes of timeline in
// requests of 1024 and 4096 frames: the clicks at the start, in the middle and at the very
// end land where the timeline puts them, within one output frame.
TEST(ResampledPlayback, TenMinutesWithoutDrift)
{
    constexpr int32 kSeconds = 600;
    for (int32 rate : {8000, 32000, 48000, 96000}) {
        for (uint32 request : {1024u, 4096u}) {
            SCOPED_TRACE(testing::Message() << rate << " Hz, requests of " << request);
            TestLane lane;
            const int32 frames = rate * (kSeconds - 1);
            const std::vector<int32> clicks = {rate / 2, frames / 2 + 3, frames - 1};
            auto clip = clicks_clip(lane, 0.75f, frames, rate, clicks);
            clip->InitPlayAll();
            ASSERT_EQ(clip->InitPlayBuffers(44100), 0);
            const int64 end = 33075 + int64((uint64(frames) * 44100 + uint64(rate) / 2) / uint64(rate));
            EXPECT_EQ(clip->PlayEndFrame(44100), end);
            std::vector<double> expected;
            for (int32 c : clicks)
                expected.push_back(0.75 * 44100 + double(c) * 44100 / rate);
            std::vector<int64> loudest_at(clicks.size(), -1);
            std::vector<float> loudest_value(clicks.size(), 0);
            std::vector<float> out(2 * request);
            int64 position = 0;
            for (;;) {
                std::fill(out.begin(), out.end(), 0.0f);
                const int32 r = clip->FillDACBuffer(out.data(), request, 44100, true);
                ASSERT_NE(r, 0);
                for (size_t k = 0; k < clicks.size(); k++) {
                    for (uint32 j = 0; j < request; j++) {
                        const int64 at = position + j;
                        if (std::abs(double(at) - expected[k]) < 200 && out[2 * j] > loudest_value[k]) {
                            loudest_value[k] = out[2 * j];
                            loudest_at[k] = at;
                        }
                    }
                }
                if (r == -1)
                    break;
                ASSERT_EQ(r, int32(request));
                position += r;
            }
            for (size_t k = 0; k < clicks.size(); k++) {
                SCOPED_TRACE(k);
                EXPECT_GT(loudest_value[k], 0.2f);
                EXPECT_LE(std::abs(double(loudest_at[k]) - expected[k]), 1.0);
            }
            // The request that ended the clip held its last frame.
            EXPECT_LT(position, end);
            EXPECT_GE(position + int64(request), end);
        }
    }
}

// A 15 kHz tone at 48 kHz played at 44100 Hz: what the conversion folds back into the band
// (the image at 48 − 15 = 33 kHz lands at 44.1 − 33 = 11.1 kHz) stays below −90 dB of the tone.
TEST(ResampledPlayback, AToneAt48kHzDoesNotAlias)
{
    constexpr int32 kFrames = 48000;
    std::vector<int16> s(kFrames);
    for (int32 i = 0; i < kFrames; i++)
        s[size_t(i)] = int16(std::lround(30000 * std::sin(2 * M_PI * 15000 * i / 48000.0)));
    TestLane lane;
    auto clip = std::make_unique<Dolmet>(0, nullptr, &lane);
    auto* data = new int8[s.size() * 2];
    std::memcpy(data, s.data(), s.size() * 2);
    clip->SetBuffer(data, long(s.size() * 2), kFrames);
    clip->SetSampleInfo(2, 1, 48000);
    clip->SetStartAndVisible(0, 10, 100);
    clip->InitPlayAll();
    ASSERT_EQ(clip->InitPlayBuffers(44100), 0);
    std::vector<float> out(2 * 44100 + 2 * 1024);
    for (size_t at = 0; clip->FillDACBuffer(out.data() + 2 * at, 1024, 44100, false) != -1; at += 1024)
        ASSERT_LT(at, 44100u);
    // The level of one frequency over 32768 frames from the middle, Hann-windowed.
    const auto level = [&](double hz) {
        constexpr int32 kN = 32768;
        double re = 0, im = 0;
        for (int32 j = 0; j < kN; j++) {
            const double w = 0.5 - 0.5 * std::cos(2 * M_PI * j / kN);
            const double v = out[2 * size_t(j + 6000)] * w;
            re += v * std::cos(2 * M_PI * hz * j / 44100);
            im -= v * std::sin(2 * M_PI * hz * j / 44100);
        }
        return std::hypot(re, im);
    };
    const double tone = level(15000);
    EXPECT_GT(tone, 1000); // 0.9 × 32768 / 2 × 0.5 for a clean tone
    for (double alias : {11100.0, 11000.0, 11200.0}) {
        SCOPED_TRACE(alias);
        EXPECT_LT(20 * std::log10(level(alias) / tone), -90);
    }
}
