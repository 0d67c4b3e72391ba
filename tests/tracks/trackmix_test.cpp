// The mixer law: dB to linear gain, the pan law, mute and solo, and the settings a file or the
// volume control may give.

#include "tracks/gainramp.h"
#include "tracks/trackmix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

TEST(TrackMixLaw, GainsOfSettings)
{
    const float inf = kMinusInfinityDb;
    struct Case { TrackMix mix; bool any_solo; float left, right; };
    const Case cases[] = {
        {{}, false, 1, 1}, // the defaults change nothing
        {{}, true, 0, 0},  // another track is soloed
        {{0, 0, false, true}, true, 1, 1},
        {{0, 0, true, true}, true, 0, 0}, // mute wins over solo
        {{0, 0, true, false}, false, 0, 0},
        {{inf, 0, false, false}, false, 0, 0},
        {{-6, 0, false, false}, false, 0.5011872f, 0.5011872f},
        {{6, 0, false, false}, false, 1.9952623f, 1.9952623f},
        {{-20, 0, false, false}, false, 0.1f, 0.1f},
        {{0, -1, false, false}, false, 1, 0},
        {{0, -0.5f, false, false}, false, 1, 0.5f},
        {{0, 0.5f, false, false}, false, 0.5f, 1},
        {{0, 1, false, false}, false, 0, 1},
        {{-6, 0.5f, false, false}, false, 0.5011872f * 0.5f, 0.5011872f},
        {{6, -1, false, true}, true, 1.9952623f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mix.gain_db << " dB, pan " << c.mix.pan << ", mute "
                                        << c.mix.mute << ", solo " << c.mix.solo << ", any solo "
                                        << c.any_solo);
        const StereoGain gain = track_gain(c.mix, c.any_solo);
        EXPECT_FLOAT_EQ(gain.left, c.left);
        EXPECT_FLOAT_EQ(gain.right, c.right);
    }
    // Exactly 1, not merely close: a track at the defaults must add its samples unchanged.
    EXPECT_EQ(gain_from_db(0), 1.0f);
    EXPECT_EQ(track_gain({}, false), (StereoGain{1, 1}));
    EXPECT_EQ(gain_from_db(NAN), 0.0f);
}

TEST(TrackMixLaw, AnySolo)
{
    EXPECT_FALSE(any_solo({}));
    EXPECT_FALSE(any_solo({TrackMix{}, TrackMix{-6, 0, true, false}}));
    EXPECT_TRUE(any_solo({TrackMix{}, TrackMix{0, 0, false, true}}));
}

TEST(TrackMixLaw, ValidSettings)
{
    EXPECT_TRUE(valid_gain_db(kMinusInfinityDb));
    EXPECT_TRUE(valid_gain_db(-200));
    EXPECT_TRUE(valid_gain_db(6));
    EXPECT_FALSE(valid_gain_db(6.01f));
    EXPECT_FALSE(valid_gain_db(INFINITY));
    EXPECT_FALSE(valid_gain_db(NAN));
    EXPECT_TRUE(valid_pan(-1));
    EXPECT_TRUE(valid_pan(1));
    EXPECT_TRUE(valid_pan(0.25f));
    EXPECT_FALSE(valid_pan(1.001f));
    EXPECT_FALSE(valid_pan(-1.001f));
    EXPECT_FALSE(valid_pan(NAN));
}

TEST(TrackMixLaw, SnapToTheControlsGrid)
{
    struct Case { float in, out; };
    const Case cases[] = {{0.04f, 0}, {-0.04f, 0}, {-6.06f, -6.1f}, {7, 6}, {-59.97f, -60},
                          {-60.2f, kMinusInfinityDb}, {kMinusInfinityDb, kMinusInfinityDb},
                          {NAN, kMinusInfinityDb}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(snap_gain_db(c.in), c.out);
    }
    EXPECT_FALSE(std::signbit(snap_gain_db(-0.04f)));
}

} // namespace

namespace {

// A ramp reaches its target on its last frame, moves by equal steps, and a new target taken
// in the middle starts from where the ramp had got to, never from a jump.
TEST(GainRamp, MovesInEqualStepsAndRestartsFromWhereItIs)
{
    GainRamp ramp;
    ramp.Set({1, 1});
    EXPECT_TRUE(ramp.IsSteadyAt({1, 1}));
    ramp.MoveTo({0, 0.5f}, 4);
    EXPECT_FALSE(ramp.IsSteadyAt({0, 0.5f}));
    std::vector<float> ones(2 * 6, 1.0f), out(2 * 6, 0.0f);
    ramp.AddScaled(ones.data(), out.data(), 6);
    EXPECT_EQ(out, (std::vector<float>{0.75f, 0.875f, 0.5f, 0.75f, 0.25f, 0.625f, 0, 0.5f, 0, 0.5f, 0, 0.5f}));
    EXPECT_TRUE(ramp.IsSteadyAt({0, 0.5f}));

    ramp.MoveTo({1, 1}, 4);
    std::vector<float> buffer(2 * 2, 1.0f);
    ramp.Scale(buffer.data(), 2); // halfway: 0.5, 0.75
    ramp.MoveTo({0, 0}, 2);
    std::vector<float> rest(2 * 3, 1.0f);
    ramp.Scale(rest.data(), 3);
    EXPECT_EQ(buffer, (std::vector<float>{0.25f, 0.625f, 0.5f, 0.75f}));
    EXPECT_EQ(rest, (std::vector<float>{0.25f, 0.375f, 0, 0, 0, 0}));
    EXPECT_EQ(gain_ramp_frames(44100), 441u);
    EXPECT_EQ(gain_ramp_frames(48000), 480u);
}

} // namespace
