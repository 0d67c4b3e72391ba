// "Play" › "Loop range" heard through the file audio driver: the play commands repeat the
// active track's range until stopped, each repeat's frames where they belong, for clips in
// memory and streamed, at the output's rate and resampled; and the menu item itself.

#include "tests/tracks/tempdir.h"
#include "tests/window/support.h"

#include "app/codes.h"
#include "clip/dolmet.h"
#include "clip/resampler.h"
#include "platform/interface/HeadlessTesting.h"
#include "platform/interface/Menu.h"
#include "platform/interface/MenuItem.h"
#include "platform/storage/Entry.h"
#include "tracks/sampleview.h"
#include "tracks/trackview.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace {

constexpr uint32 kCtrl = B_COMMAND_KEY | B_CONTROL_KEY;
// The range looped: 1/4 s from 1/4 s, 11025 frames at 44100 Hz and 12000 at 48000 Hz.
constexpr float kFrom = 0.25f, kTo = 0.5f;
constexpr size_t kRepeat = 11025;
constexpr int32 kRepeats = 5;

// An impulse train: from the range's first frame on, an impulse every 1000 frames (shifted
// by `shift`), each of its own height; silence between.
int16 impulse(int32 f, int32 shift)
{
    const int32 at = f - 11025 - shift;
    return at >= 0 && at % 1000 == 0 ? int16(1000 + 500 * (at / 1000 % 40)) : 0;
}

// A tone with a click every 1000 frames, on both channels.
int16 tone(int32 f, int32)
{
    return int16(f % 1000 == 0 ? 30000 : std::lround(8000 * std::sin(f * 0.05)));
}

class LoopPlayback : public testing::Test
{
protected:
    void TearDown() override { setenv("DOLMETS_AUDIO_OUT", "null", 1); }

    // A new track holding the file at 0, once the clip has read it: held in memory or
    // streamed, as `streamed` says the file's size makes it.
    TrackView* FileTrack(const WindowRun& run, const std::string& path, bool streamed)
    {
        TrackView* track = nullptr;
        Dolmet* clip = nullptr;
        run.Locked([&] {
            BEntry entry(path.c_str());
            track = run.window->AddTrackView();
            track->AddDolmet(0, &entry);
            clip = track->Lane()->DolmetAt(0);
            run.window->CalcTotalTime();
        });
        EXPECT_TRUE(wait_until([&] {
            return streamed ? clip->peak_count.load() > 0 : clip->samples.load() != nullptr;
        }));
        run.Sync();
        EXPECT_EQ(clip->samples.load() == nullptr, streamed);
        return track;
    }

    // Turns "Loop range" on with the range on the active track, plays with command, stops once
    // more than kRepeats repeats have gone out, and answers what the card heard from the first
    // sound on.
    std::vector<float> LoopHeard(std::unique_ptr<WindowRun>& run, uint32 command)
    {
        run->Locked([&] { run->window->ActiveTrackView()->SetRange(kFrom, kTo); });
        run->Sync();
        EXPECT_EQ(headless_key(run->window, "l", kCtrl), B_OK);
        EXPECT_TRUE(wait_until([&] { return run->window->log.Count(MSG_LOOP_RANGE) == 1; }));
        run->Sync();
        run->Locked([&] { EXPECT_TRUE(run->window->LoopRange()); });
        run->Post(command);
        EXPECT_TRUE(wait_until([&] {
            bool playing = false;
            run->Locked([&] { playing = run->window->ActiveTrackView()->IsPlaying(); });
            return playing;
        }));
        snooze(bigtime_t(1e6 * (kRepeats + 1.5) * (kTo - kFrom)));
        run->Locked([&] {
            EXPECT_TRUE(run->window->ActiveTrackView()->IsPlaying())
                << "a loop plays until stopped";
        });
        run->Post(MSG_STOP);
        run->Sync();
        run->Locked([&] { EXPECT_FALSE(run->window->ActiveTrackView()->IsPlaying()); });
        run.reset();
        std::vector<float> heard = read_float_wav(card);
        size_t first = 0;
        while (first < heard.size() && heard[first] == 0)
            first++;
        first -= first % 2;
        heard.erase(heard.begin(), heard.begin() + ptrdiff_t(first));
        EXPECT_GE(heard.size(), 2 * kRepeats * kRepeat);
        return heard;
    }

    // A window whose output goes to a card file of its own.
    void Open(std::unique_ptr<WindowRun>& run)
    {
        card = dir.Path("card" + std::to_string(++cards) + ".wav");
        setenv("DOLMETS_AUDIO_OUT", ("file:" + card).c_str(), 1);
        run = std::make_unique<WindowRun>();
    }

    TempDir dir;
    std::string card;
    int32 cards = 0;
};

} // namespace

// Impulse trains looped five times: every impulse of every repeat lands on its frame, with
// its height, and nothing sounds between them; the range's last frame is followed by its first.
TEST_F(LoopPlayback, ImpulseTrainsLandOnEveryExpectedFrame)
{
    const std::string memory = dir.Path("memory.wav"), streamed = dir.Path("streamed.wav");
    ASSERT_TRUE(write_sound_file(
        memory, make_samples(44100, 1, [](int32 f, int32) { return impulse(f, 0); }), 1));
    ASSERT_TRUE(write_sound_file(
        streamed, make_samples(2 * 44100, 1, [](int32 f, int32) { return impulse(f, 500); }), 1));
    struct Case
    {
        const char* name;
        uint32 command;
        bool memory_track, streamed_track; // the last one made is active
    };
    for (const Case& c : {Case{"Play range, in memory", MSG_PLAY_RANGE, true, false},
                          Case{"Play visible, streamed", MSG_PLAY_VISIBLE, false, true},
                          Case{"Play all, both tracks", MSG_PLAY_ALL, true, true}}) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<WindowRun> run;
        Open(run);
        if (c.memory_track)
            FileTrack(*run, memory, false);
        if (c.streamed_track)
            FileTrack(*run, streamed, true);
        const std::vector<float> sounding = LoopHeard(run, c.command);

        // The heard frames begin with the first sound: the streamed track's impulses come
        // 500 frames into every repeat.
        std::vector<float> heard(c.memory_track ? 0 : 2 * 500, 0.0f);
        heard.insert(heard.end(), sounding.begin(), sounding.end());
        std::vector<size_t> want, landed;
        for (size_t t = 0; t < kRepeats * kRepeat; t++) {
            const int32 f = int32(11025 + t % kRepeat);
            const int32 v =
                (c.memory_track ? impulse(f, 0) : 0) + (c.streamed_track ? impulse(f, 500) : 0);
            if (v != 0)
                want.push_back(t);
            if (heard[2 * t] != 0)
                landed.push_back(t);
            ASSERT_EQ(heard[2 * t], float(v) / 32768) << "frame " << t;
            ASSERT_EQ(heard[2 * t + 1], float(v) / 32768) << "frame " << t;
        }
        EXPECT_EQ(landed, want);
        EXPECT_EQ(want.size(), size_t(kRepeats) * (c.memory_track && c.streamed_track ? 23
                                                   : c.memory_track                   ? 12
                                                                                      : 11));
    }
}

// A 48000 Hz clip looped into the 44100 Hz output, from memory and streamed: its range's 12000
// frames resampled as one stream over and over, the same as resampling the range repeated
// straight; no frame comes twice, none is left out.
TEST_F(LoopPlayback, AResampledClipLoopsWithoutASeam)
{
    struct Case
    {
        const char* name;
        int32 frames, channels;
        bool streamed;
    };
    for (const Case& c :
         {Case{"in memory", 30000, 1, false}, Case{"streamed", 2 * 48000, 2, true}}) {
        SCOPED_TRACE(c.name);
        const std::vector<int16> samples = make_samples(c.frames, c.channels, tone);
        const std::string path = dir.Path(std::string(c.name) + ".wav");
        ASSERT_TRUE(write_sound_file(path, samples, c.channels, 48000));

        std::vector<float> straight;
        for (int repeat = 0; repeat <= kRepeats; repeat++) {
            for (int32 f = 12000; f < 24000; f++) {
                const float v = float(tone(f, 0)) / 32768;
                straight.insert(straight.end(), {v, v});
            }
        }
        Resampler resampler;
        ASSERT_TRUE(resampler.Prepare(48000, 44100));
        std::vector<float> want(2 * kRepeats * kRepeat, 0.0f);
        size_t fed = 0, made = 0;
        MixPeaks peaks;
        while (made < want.size() / 2) {
            made += resampler.Add(want.data() + 2 * made, want.size() / 2 - made, true, peaks);
            size_t room = 0;
            float* at = resampler.StageSpace(&room);
            const size_t n = std::min(room, straight.size() / 2 - fed);
            std::copy_n(straight.data() + 2 * fed, 2 * n, at);
            resampler.Staged(n);
            fed += n;
        }

        std::unique_ptr<WindowRun> run;
        Open(run);
        FileTrack(*run, path, c.streamed);
        const std::vector<float> heard = LoopHeard(run, MSG_PLAY_RANGE);
        ASSERT_GE(heard.size(), want.size());
        for (size_t i = 0; i < want.size(); i++)
            ASSERT_NEAR(heard[i], want[i], 1e-6f) << "frame " << i / 2;
    }
}

// While a loop plays, the track's play cursor stays within the range and wraps; the track's
// own stop (its button, or the space bar) ends the loop as it ends any playback: the track
// leaves the player, which reports the end to the window.
TEST_F(LoopPlayback, TheCursorWrapsAndTheTracksStopEndsALoop)
{
    std::unique_ptr<WindowRun> run;
    Open(run);
    TrackView* track = nullptr;
    run->Locked([&] {
        track = run->window->AddTrackView();
        add_memory_clip(track, make_samples(44100, 1, [](int32 f, int32) { return impulse(f, 0); }),
                        1);
        run->window->CalcTotalTime();
        track->SetRange(kFrom, kTo);
    });
    run->Sync();
    run->Post(MSG_LOOP_RANGE);
    run->Post(MSG_PLAY_RANGE);
    ASSERT_TRUE(wait_until([&] { return track->IsPlaying(); }));
    // The play cursor runs through the range and goes back to its start at every seam.
    float low = 0, high = 0;
    run->Locked([&] {
        low = track->Lane()->TimeToCoord(kFrom);
        high = track->Lane()->TimeToCoord(kTo);
    });
    int32 wraps = 0;
    float last = -1;
    for (int look = 0; look < 60; look++) { // 0.6 s: more than two repeats
        snooze(10000);
        float x = -1;
        run->Locked([&] { x = track->Lane()->PlayX(); });
        if (x < 0)
            continue;
        EXPECT_GE(x, low);
        EXPECT_LE(x, high);
        if (x < last)
            wraps++;
        last = x;
    }
    EXPECT_GE(wraps, 1);
    EXPECT_EQ(run->window->log.Count(MSG_STOP), 0);
    ASSERT_EQ(headless_key(run->window, " "), B_OK);
    EXPECT_TRUE(wait_until([&] { return run->window->log.Count(MSG_STOP) == 1; }));
    EXPECT_FALSE(track->IsPlaying());
}

// The item is enabled exactly while the active track has a range, is a check item, and
// Ctrl+L toggles it; disabled, its shortcut does nothing.
TEST(LoopRangeItem, FollowsTheActiveTracksRange)
{
    WindowRun run;
    TrackView* first = nullptr;
    TrackView* second = nullptr;
    run.Locked([&] {
        first = run.window->AddTrackView();
        add_memory_clip(first, make_samples(44100, 2, [](int32, int32) { return int16(100); }), 2);
        second = run.window->AddTrackView();
        add_memory_clip(second, make_samples(44100, 2, [](int32, int32) { return int16(100); }), 2);
        run.window->CalcTotalTime();
    });
    run.Sync();
    BMenuItem* item = nullptr;
    run.Locked([&] {
        item = run.window->MenuNamed("Play")->FindItem(MSG_LOOP_RANGE);
        ASSERT_NE(item, nullptr);
        EXPECT_STREQ(item->Label(), "Loop range");
        EXPECT_EQ(item->Shortcut(), 'L');
    });
    ASSERT_NE(item, nullptr);
    const auto state = [&](bool enabled, bool marked) {
        run.Sync();
        run.Locked([&] {
            EXPECT_EQ(item->IsEnabled(), enabled);
            EXPECT_EQ(item->IsMarked(), marked);
            EXPECT_EQ(run.window->LoopRange(), marked);
        });
    };
    // Ctrl+L, and whether it reached the window as the item's command.
    const auto ctrl_l = [&](bool chosen) {
        const int32 before = run.window->log.Count(MSG_LOOP_RANGE);
        ASSERT_EQ(headless_key(run.window, "l", kCtrl), B_OK);
        if (chosen) {
            EXPECT_TRUE(wait_until([&] { return run.window->log.Count(MSG_LOOP_RANGE) > before; }));
        }
        run.Sync();
        run.Sync();
        EXPECT_EQ(run.window->log.Count(MSG_LOOP_RANGE), before + (chosen ? 1 : 0));
    };

    state(false, false);
    ctrl_l(false); // no range: the shortcut does nothing
    state(false, false);
    run.Locked([&] { second->SetRange(0.1f, 0.2f); });
    state(true, false);
    ctrl_l(true);
    state(true, true);
    ctrl_l(true);
    state(true, false);
    ctrl_l(true);
    run.Locked([&] { run.window->ActivateTrackView(first); }); // no range there
    state(false, true);
    run.Locked([&] { run.window->ActivateTrackView(second); });
    state(true, true);
    run.Locked([&] { second->SetRange(0.3f, 0.3f); }); // an insert point instead
    state(false, true);
}
