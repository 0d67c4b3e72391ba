// Playing from a real document window through the file audio driver: what reached the
// "sound card" is compared with the clips, sample for sample.

#include "tests/tracks/tempdir.h"
#include "tests/window/support.h"

#include "app/codes.h"
#include "platform/interface/HeadlessTesting.h"
#include "platform/interface/PictureButton.h"
#include "platform/support/Autolock.h"
#include "playback/player.h"
#include "tracks/trackview.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

constexpr int32 kFramesA = 3000;
constexpr int32 kFramesB = 5000;

// The left sample is f + 1, so each frame has its own value and frame 0 is already nonzero; over
// 5000 frames the right one reaches 10000, well inside int16.
int16 sample_a(int32 f, int32 c) { return int16(c == 0 ? f + 1 : 2 * (f + 1)); }
// The left sample is a constant 7, so no frame passes for silence; the right one runs from -1 to
// -3000 and repeats every 3000 frames.
int16 sample_b(int32 f, int32 c) { return int16(c == 0 ? 7 : -(f % 3000) - 1); }

class WindowPlayback : public testing::Test {
protected:
    void SetUp() override
    {
        card = dir.Path("card.wav");
        setenv("DOLMETS_AUDIO_OUT", ("file:" + card).c_str(), 1);
        run = std::make_unique<WindowRun>();
        run->Locked([&] {
            a = run->window->AddTrackView();
            add_memory_clip(a, make_samples(kFramesA, 2, sample_a), 2);
            b = run->window->AddTrackView();
            add_memory_clip(b, make_samples(kFramesB, 2, sample_b), 2);
            run->window->CalcTotalTime();
        });
        run->Sync();
    }
    // The environment belongs to the whole process: without this, a later test would inherit the
    // path of this card file.
    void TearDown() override { setenv("DOLMETS_AUDIO_OUT", "null", 1); }

    // Waits for the end of playback and answers what the card heard from the first sound on.
    std::vector<float> Heard()
    {
        EXPECT_TRUE(wait_until([&] { return run->window->log.Count(MSG_STOP) >= 1; }));
        run->Sync();
        // The stop message alone is not taken as the end: the player is polled under the window's
        // lock, and playing starts out true so that only its own answer ends the wait.
        EXPECT_TRUE(wait_until([&] {
            bool playing = true;
            run->Locked([&] { playing = run->window->Player()->IsPlaying(); });
            return !playing;
        }));
        EXPECT_EQ(run->window->log.Count(MSG_STOP), 1);
        // The window goes before the card file is read. run is null from here on, so a test can
        // call Heard only once, after its last use of the window.
        run.reset();
        std::vector<float> heard = read_float_wav(card);
        size_t first = 0;
        while (first < heard.size() && heard[first] == 0)
            first++;
        // Samples are interleaved left, right, and both clips have a nonzero left sample in every
        // frame, so the first sound must sit at an even index. A silent card gives an empty
        // vector, which the callers' size checks catch.
        EXPECT_EQ(first % 2, 0u);
        heard.erase(heard.begin(), heard.begin() + ptrdiff_t(first));
        return heard;
    }

    // Members are destroyed in reverse order, so a run still alive after a test that ended early
    // goes before the directory holding its card file.
    TempDir dir;
    std::string card;
    std::unique_ptr<WindowRun> run;
    TrackView* a = nullptr;
    TrackView* b = nullptr;
};

} // namespace

TEST_F(WindowPlayback, TrackButtonPlaysThatTrackAlone)
{
    BPoint centre;
    run->Locked([&] {
        BPictureButton* button = a->PlayAllButton();
        const BRect bounds = button->Bounds();
        centre = button->ConvertToScreen(BPoint(bounds.Width() / 2, bounds.Height() / 2));
        // Screen coordinates become window coordinates: with the window at (100, 50), a centre at
        // (130, 90) turns into (30, 40).
        centre -= run->window->Frame().LeftTop();
    });
    headless_click(run->window, centre);
    const std::vector<float> heard = Heard();
    ASSERT_GE(heard.size(), size_t(2 * kFramesA));
    for (int32 f = 0; f < kFramesA; f++) {
        ASSERT_FLOAT_EQ(heard[2 * f], float(sample_a(f, 0)) / 32768) << f;
        ASSERT_FLOAT_EQ(heard[2 * f + 1], float(sample_a(f, 1)) / 32768) << f;
    }
    for (size_t i = 2 * kFramesA; i < heard.size(); i++)
        ASSERT_EQ(heard[i], 0.0f) << i;
}

TEST_F(WindowPlayback, PlayAllMixesEveryTrackAndStopsOnce)
{
    headless_click(run->window, run->Button(4)); // the control panel's play-all button
    const std::vector<float> heard = Heard();
    ASSERT_GE(heard.size(), size_t(2 * kFramesB));
    // Frame 0 expects 1 + 7 = 8 on the left and 2 - 1 = 1 on the right, over 32768; at frame 3000
    // the first clip has ended and only 7 and -1 remain.
    for (int32 f = 0; f < kFramesB; f++) {
        for (int32 c = 0; c < 2; c++) {
            const float expected = (f < kFramesA ? float(sample_a(f, c)) / 32768 : 0.0f) +
                                   float(sample_b(f, c)) / 32768;
            ASSERT_FLOAT_EQ(heard[2 * f + c], expected) << f << " " << c;
        }
    }
    for (size_t i = 2 * kFramesB; i < heard.size(); i++)
        ASSERT_EQ(heard[i], 0.0f) << i;
}

// "Play" › "Range" plays the active track's range, "Play" › "Visible" the stretch of a track in
// view (its "id" naming the track): the frames of the clip there, in order, and nothing else.
TEST(WindowPlaybackCommands, RangeAndVisiblePlayTheirPartOfTheTrack)
{
    struct Case {
        const char* name;
        uint32 command;
        bool with_id;      // the second track by "id"; else the active track, the first
        float from, until; // seconds: the range, or the view
    };
    for (const Case& c : {Case{"range", MSG_PLAY_RANGE, false, 0.01f, 0.05f},
                          Case{"visible", MSG_PLAY_VISIBLE, true, 0.02f, 0.06f},
                          Case{"visible, active track", MSG_PLAY_VISIBLE, false, 0.03f, 0.05f}}) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string card = dir.Path("card.wav");
        setenv("DOLMETS_AUDIO_OUT", ("file:" + card).c_str(), 1);
        const auto sample = c.with_id ? sample_b : sample_a;
        {
            WindowRun run;
            run.Locked([&] {
                TrackView* a = run.window->AddTrackView();
                add_memory_clip(a, make_samples(kFramesB, 2, sample_a), 2);
                TrackView* b = run.window->AddTrackView();
                add_memory_clip(b, make_samples(kFramesB, 2, sample_b), 2);
                run.window->CalcTotalTime();
                // The first track is active in every case, so the case with an id shows that the
                // id wins over the active track.
                run.window->ActivateTrackView(a);
                if (c.command == MSG_PLAY_RANGE) {
                    a->SetRange(c.from, c.until);
                } else {
                    run.window->SetVisibleTime(c.until - c.from);
                    run.window->ScrollBarMoved(c.from * 1000);
                }
            });
            run.Sync();
            BMessage play(c.command);
            if (c.with_id)
                play.AddInt32(kFieldId, 1);
            run.Post(&play);
            ASSERT_TRUE(wait_until([&] { return run.window->log.Count(MSG_STOP) >= 1; }));
            run.Sync();
        }
        setenv("DOLMETS_AUDIO_OUT", "null", 1);
        std::vector<float> heard = read_float_wav(card);
        size_t at = 0;
        while (at < heard.size() && heard[at] == 0)
            at++;
        // Which frame of the clip came first: sample(f, 0) tells f apart for either clip.
        int32 first = -1;
        // Either clip's first 3000 frames are all different and the latest stretch ends near frame
        // 2646 (0.06 s), so only one frame there can match. n / 32768 is exact in a float, hence
        // the plain ==.
        for (int32 f = 0; f < kFramesB && first < 0; f++) {
            if (at < heard.size() && heard[at] == float(sample(f, 0)) / 32768 &&
                heard[at + 1] == float(sample(f, 1)) / 32768)
                first = f;
        }
        // From 0.02 s to 0.06 s means frame 882 and 1764 frames; truncating inexact float products
        // can lose one, hence the tolerance of 1. With no match first stays -1 and fails, the
        // earliest start being 441.
        const int32 from = int32(c.from * 44100);
        const int32 frames = int32((c.until - c.from) * 44100);
        ASSERT_NEAR(first, from, 1);
        size_t played = 0;
        // Goes on while the clip's frames follow one another. A skipped or repeated frame ends the
        // run, and then the count is short or the silence check after it fails.
        while (at + 2 * played + 1 < heard.size() &&
               heard[at + 2 * played] == float(sample(first + int32(played), 0)) / 32768 &&
               heard[at + 2 * played + 1] == float(sample(first + int32(played), 1)) / 32768)
            played++;
        EXPECT_NEAR(double(played), frames, 1);
        for (size_t i = at + 2 * played; i < heard.size(); i++)
            ASSERT_EQ(heard[i], 0.0f) << i;
    }
}
