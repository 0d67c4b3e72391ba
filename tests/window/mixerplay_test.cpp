// The mixer heard live through the file audio driver: "Play all" gives the samples of the
// grandmix, and a change while playing ramps instead of stepping.

#include "tests/tracks/tempdir.h"
#include "tests/tracks/tools.h"
#include "tests/window/support.h"

#include "app/codes.h"
#include "platform/storage/Entry.h"
#include "playback/player.h"
#include "tracks/gainramp.h"
#include "tracks/mixconvert.h"
#include "tracks/trackview.h"
#include "window/projectfile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>

namespace {

class MixerPlayback : public testing::Test {
protected:
    void SetUp() override
    {
        card = dir.Path("card.wav");
        setenv("DOLMETS_AUDIO_OUT", ("file:" + card).c_str(), 1);
    }
    void TearDown() override { setenv("DOLMETS_AUDIO_OUT", "null", 1); }

    // Waits for the end of playback, closes the window and answers what the card heard from
    // the first sound on.
    std::vector<float> Heard(std::unique_ptr<WindowRun>& run)
    {
        EXPECT_TRUE(wait_until([&] { return run->window->log.Count(MSG_STOP) >= 1; }));
        run->Sync();
        run.reset();
        std::vector<float> heard = read_float_wav(card);
        size_t first = 0;
        while (first < heard.size() && heard[first] == 0)
            first++;
        first -= first % 2;
        heard.erase(heard.begin(), heard.begin() + ptrdiff_t(first));
        return heard;
    }

    TempDir dir;
    std::string card;
};

} // namespace

TEST_F(MixerPlayback, PlayAllGivesTheSamplesOfTheGrandmix)
{
    // A mono clip from memory, a stereo one streamed from its file, a third muted.
    const std::string mono = dir.Path("mono.wav"), stereo = dir.Path("stereo.wav");
    ASSERT_TRUE(write_sound_file(mono, make_samples(9000, 1, [](int32 f, int32) {
                                     return int16((f * 37) % 16000 - 7999);
                                 }), 1));
    ASSERT_TRUE(write_sound_file(stereo, make_samples(40000, 2, [](int32 f, int32 c) {
                                     return int16(c == 0 ? (f * 11) % 20000 - 9999 : 9000 - (f * 7) % 18000);
                                 }), 2));
    std::ofstream(dir.Path("song.dmp"))
        << proj_header << header << "#track 0 gain -6.5 pan 0.3\n#track 1 gain 4 pan -0.7\n"
        << "#track 2 gain 0 pan 0 mute\n#master gain -1.5\n"
        << "0 0 " << mono << "\n1 0.05 " << stereo << "\n2 0 " << stereo << "\n";

    auto run = std::make_unique<WindowRun>();
    BEntry project(dir.Path("song.dmp").c_str());
    run->Locked([&] { ASSERT_EQ(run->window->LoadProject(&project), 0); });
    ASSERT_TRUE(wait_until([&] {
        bool loaded = false;
        run->Locked([&] { loaded = run->window->TotalTime() > 0.9f; });
        return loaded;
    }));
    run->Sync();
    uint32 frames = 0;
    run->Locked([&] {
        ASSERT_EQ(run->window->WriteGrandMix(dir.Path("mix.aiff").c_str(), {}, &frames), B_OK);
    });
    const std::vector<int32> mix = sox_samples(dir.Path("mix.aiff"), 2);
    ASSERT_EQ(mix.size(), 2 * size_t(frames));

    run->Post(MSG_PLAY_ALL); // without an id: every track
    const std::vector<float> heard = Heard(run);
    ASSERT_GE(heard.size(), mix.size());
    for (size_t i = 0; i < mix.size(); i++)
        ASSERT_EQ(mix_sample16(heard[i]), mix[i]) << "sample " << i;
    for (size_t i = mix.size(); i < heard.size(); i++)
        ASSERT_EQ(heard[i], 0.0f) << i;
}

// A full-scale half on the left, changed while it plays: the track down to −∞ and back to
// 0 dB, then the master down to −∞. No sample moves by more than a ramp's share of the change,
// and every change is over within the ramp.
TEST_F(MixerPlayback, ChangesWhilePlayingRamp)
{
    constexpr int32 kFrames = 2 * 44100;
    auto run = std::make_unique<WindowRun>();
    TrackView* track = nullptr;
    run->Locked([&] {
        track = run->window->AddTrackView();
        add_memory_clip(track, make_samples(kFrames, 2, [](int32, int32 c) {
                            return int16(c == 0 ? 16384 : 0);
                        }), 2);
        run->window->CalcTotalTime();
    });
    run->Sync();
    run->Post(MSG_PLAY_ALL);
    snooze(400000);
    run->Locked([&] { track->ChangeMix({kMinusInfinityDb, 0, false, false}); });
    snooze(400000);
    run->Locked([&] { track->ChangeMix({}); });
    snooze(400000);
    BMessage master(MSG_MASTER_GAIN);
    master.AddFloat(kFieldGain, kMinusInfinityDb);
    run->Post(&master);
    const std::vector<float> heard = Heard(run);
    ASSERT_GE(heard.size(), 2 * size_t(kFrames));

    const uint32 ramp = gain_ramp_frames(44100);
    const float largest_step = 0.5f / float(ramp) * 1.001f;
    int32 transitions = 0;
    int32 between = 0; // frames of the transition under way, neither 0 nor 0.5
    for (int32 f = 1; f < kFrames; f++) {
        const float now = heard[2 * size_t(f)], before = heard[2 * size_t(f) - 2];
        ASSERT_LE(std::fabs(now - before), largest_step) << "frame " << f;
        ASSERT_EQ(heard[2 * size_t(f) + 1], 0.0f);
        if (now != 0 && now != 0.5f) {
            if (between++ == 0)
                transitions++;
            ASSERT_LT(between, int32(ramp)) << "frame " << f;
        } else {
            between = 0;
        }
    }
    EXPECT_EQ(transitions, 3);
    EXPECT_EQ(heard[2 * size_t(kFrames) - 2], 0.0f); // the master's change held to the end
}
