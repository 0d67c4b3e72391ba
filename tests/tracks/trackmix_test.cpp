// The mixer law: dB to linear gain, the pan law, mute and solo, and the settings a file or the
// volume control may give.

#include "tracks/trackmix.h"

#include <gtest/gtest.h>

#include <cmath>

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
