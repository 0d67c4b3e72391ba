// Dropouts: output buffers the player could not fill in time are counted and shown when
// playing stops; the mix-down, which waits instead, never drops.

#include "tests/tracks/tempdir.h"
#include "tests/tracks/tools.h"
#include "tests/window/support.h"

#include "app/codes.h"
#include "clip/dolmet.h"
#include "platform/interface/HeadlessTesting.h"
#include "platform/storage/Entry.h"
#include "playback/player.h"
#include "tracks/sampleview.h"
#include "tracks/trackview.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>

namespace {

// Long enough to stream from its file (more than the four buffers of the ring).
constexpr int32 kStreamedFrames = 88200;

int16 staircase(int32 f, int32 c) { return int16(c == 0 ? f % 20000 + 1 : -(f % 20000) - 1); }

// Holds every stream thread at its fifth buffer, the first refill of its ring, until opened.
class StreamGate {
public:
    StreamGate()
    {
        fills = 0;
        open = false;
        Dolmet::stream_fill_hook = Hook;
    }
    ~StreamGate()
    {
        open = true;
        Dolmet::stream_fill_hook = nullptr;
    }
    static void Open() { open = true; }

private:
    static void Hook()
    {
        if (fills.fetch_add(1) + 1 == 5)
            wait_until([] { return open.load(); });
    }
    static inline std::atomic<int32> fills{0};
    static inline std::atomic<bool> open{false};
};

// Each stream fill waits a while: the reader is slower than real time.
void slow_fill() { snooze(20000); }

// A filter preview that takes longer than any output buffer lasts.
long slow_filter(void*, unsigned long, _SampleInfo*)
{
    snooze(200000);
    return 0;
}

std::string dropout_text(uint32 count)
{
    return "Played with " + std::to_string(count) + (count == 1 ? " dropout" : " dropouts");
}

// The frames the card heard, with the silent ones left out (the clips here are never 0).
std::vector<float> sounding(const std::vector<float>& heard)
{
    std::vector<float> sound;
    for (size_t i = 0; i + 1 < heard.size(); i += 2) {
        if (heard[i] != 0 || heard[i + 1] != 0) {
            sound.push_back(heard[i]);
            sound.push_back(heard[i + 1]);
        }
    }
    return sound;
}

class WindowDropouts : public testing::Test {
protected:
    void SetUp() override
    {
        card = dir.Path("card.wav");
        setenv("DOLMETS_AUDIO_OUT", ("file:" + card).c_str(), 1);
        samples = make_samples(kStreamedFrames, 2, staircase);
        ASSERT_TRUE(write_sound_file(dir.Path("long.wav"), samples, 2));
    }
    void TearDown() override { setenv("DOLMETS_AUDIO_OUT", "null", 1); }

    // A track holding the long file, once the clip has read it (it streams).
    TrackView* StreamedTrack(const WindowRun& run)
    {
        TrackView* track = nullptr;
        Dolmet* clip = nullptr;
        run.Locked([&] {
            BEntry entry(dir.Path("long.wav").c_str());
            track = run.window->AddTrackView();
            track->AddDolmet(0, &entry);
            clip = track->Lane()->DolmetAt(0);
            run.window->CalcTotalTime();
        });
        EXPECT_TRUE(wait_until([&] { return clip->peak_count.load() > 0; }));
        run.Sync();
        return track;
    }

    // Waits for the end of playback; the count of dropouts and the status line then.
    std::pair<uint32, std::string> Stopped(const WindowRun& run)
    {
        EXPECT_TRUE(wait_until([&] { return run.window->log.Count(MSG_STOP) >= 1; }));
        run.Sync();
        std::pair<uint32, std::string> result;
        run.Locked([&] {
            EXPECT_FALSE(run.window->Player()->IsPlaying());
            result = {run.window->Player()->Dropouts(), run.window->StatusText()};
        });
        return result;
    }

    TempDir dir;
    std::string card;
    std::vector<int16> samples;
};

} // namespace

TEST_F(WindowDropouts, LateStreamBuffersAreCountedAndShown)
{
    StreamGate gate;
    std::pair<uint32, std::string> stopped;
    {
        WindowRun run;
        StreamedTrack(run);
        headless_click(run.window, run.Button(4)); // play all
        ASSERT_TRUE(wait_until([&] { return run.window->Player()->Dropouts() > 0; }));
        StreamGate::Open();
        stopped = Stopped(run);
    }
    EXPECT_GE(stopped.first, 1u);
    EXPECT_EQ(stopped.second, dropout_text(stopped.first));
    // A late buffer costs silence, never sound: the card heard every frame, in order.
    const std::vector<float> sound = sounding(read_float_wav(card));
    ASSERT_EQ(sound.size(), samples.size());
    for (size_t i = 0; i < sound.size(); i++)
        ASSERT_EQ(sound[i], float(samples[i]) / 32768) << i;
}

TEST_F(WindowDropouts, CallbacksThatTakeTooLongAreCounted)
{
    std::pair<uint32, std::string> stopped;
    {
        WindowRun run;
        run.Locked([&] {
            TrackView* track = run.window->AddTrackView();
            add_memory_clip(track, make_samples(3000, 2, staircase), 2);
            run.window->CalcTotalTime();
            track->SetFilter(nullptr, slow_filter);
            run.window->PlayAll(track);
        });
        stopped = Stopped(run);
    }
    EXPECT_GE(stopped.first, 1u);
    EXPECT_EQ(stopped.second, dropout_text(stopped.first));
}

TEST_F(WindowDropouts, PlayingInTimeShowsNothing)
{
    std::pair<uint32, std::string> stopped;
    {
        WindowRun run;
        run.Locked([&] { run.window->SetMessage("before"); });
        StreamedTrack(run);
        headless_click(run.window, run.Button(4));
        stopped = Stopped(run);
    }
    EXPECT_EQ(stopped.first, 0u);
    EXPECT_EQ(stopped.second, "before");
}

// The mix-down waits for a slow stream: every frame is there, with no gap.
TEST_F(WindowDropouts, TheGrandmixNeverDrops)
{
    Dolmet::stream_fill_hook = slow_fill;
    WindowRun run;
    StreamedTrack(run);
    entry_ref ref;
    BEntry(dir.Dir().c_str()).GetRef(&ref);
    bool saved = false;
    const uint32 late_before = late_deliveries();
    run.Locked([&] { saved = run.window->SaveGrandMix(&ref, "mix.aiff"); });
    Dolmet::stream_fill_hook = nullptr;
    ASSERT_TRUE(saved);
    EXPECT_EQ(late_deliveries(), late_before);
    const std::vector<uint8> mix = read_file_bytes(dir.Path("mix.aiff"));
    ASSERT_EQ(mix.size(), 54 + 4 * size_t(kStreamedFrames));
    for (size_t i = 0; i < samples.size(); i++) {
        const int16 written = int16(uint16(mix[54 + 2 * i] << 8 | mix[55 + 2 * i]));
        // A 16-bit sample mixed alone is written back as it was; −32768 is never written.
        ASSERT_EQ(written, std::max<int16>(samples[i], -32767)) << i;
    }
}
