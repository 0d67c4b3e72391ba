// The playback engine over real tracks and clips: the mix of one callback, tracks leaving the
// playing set, the stop report, and the sound that reaches the file audio driver.

#include "tests/tracks/tempdir.h"
#include "tests/window/support.h"

#include "app/codes.h"
#include "clip/dolmet.h"
#include "platform/interface/HeadlessTesting.h"
#include "platform/interface/Window.h"
#include "platform/support/Autolock.h"
#include "playback/player.h"
#include "tracks/trackview.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

namespace {

// Holds the tracks and counts the stop reports of the player.
class HostWindow : public BWindow {
public:
    HostWindow() : BWindow(BRect(100, 100, 700, 400), "player test", B_TITLED_WINDOW, 0) {}
    void MessageReceived(BMessage* message) override
    {
        log.Add(message);
        BWindow::MessageReceived(message);
    }
    MessageLog log;
};

class PlayerTest : public testing::Test {
protected:
    void SetUp() override
    {
        host = new HostWindow;
        host->Show();
        player = std::make_unique<DolmetsPlayer>(host);
    }
    void TearDown() override
    {
        player.reset();
        host->Lock();
        host->Quit();
    }

    // A track with one clip in memory, frames long, left(f) and right(f) its samples.
    TrackView* Track(int32 frames, const std::function<int16(int32, int32)>& sample)
    {
        BAutolock lock(host);
        auto* track = new TrackView(BRect(0, 60 * count, 599, 60 * count + 59), count);
        count++;
        host->AddChild(track);
        add_memory_clip(track, make_samples(frames, 2, sample), 2);
        return track;
    }

    std::vector<float> Callback(size_t bytes, uint32 format = B_AUDIO_FLOAT, float rate = 44100)
    {
        std::vector<float> buffer(bytes / 4, 99.0f);
        media_raw_audio_format f{};
        f.format = format;
        f.frame_rate = rate;
        f.channel_count = 2;
        DolmetsPlayer::BufferProc(player.get(), buffer.data(), bytes, f);
        return buffer;
    }

    int32 Stops()
    {
        headless_sync(host);
        return host->log.Count(MSG_STOP);
    }

    HostWindow* host = nullptr;
    std::unique_ptr<DolmetsPlayer> player;
    int32 count = 0;
};

int16 constant(float value) { return int16(value * 32768); }

} // namespace

TEST_F(PlayerTest, SumsTracksAndClamps)
{
    struct Case {
        float a, b, expected;
    };
    for (const Case& c : {Case{0.8f, 0.8f, 1.0f}, Case{-0.7f, -0.6f, -1.0f},
                          Case{0.25f, -0.5f, -0.25f}}) {
        SCOPED_TRACE(c.expected);
        player->StopPlayingAll();
        TrackView* a = Track(4096, [&](int32, int32 ch) { return ch == 0 ? constant(c.a) : 0; });
        TrackView* b = Track(4096, [&](int32, int32 ch) { return ch == 0 ? constant(c.b) : 0; });
        player->PlayAll(a);
        player->PlayAll(b);
        const std::vector<float> out = Callback(4096);
        for (size_t f = 0; f < 512; f++) {
            ASSERT_FLOAT_EQ(out[2 * f], c.expected) << f;
            ASSERT_EQ(out[2 * f + 1], 0.0f) << f;
        }
    }
}

// The meter's peaks are those of the mix after the master gain and before the clamp; every
// sample the clamp limits is counted.
TEST_F(PlayerTest, PeaksAndClippedSamplesOfTheMix)
{
    struct Case {
        float a, b;     // the tracks' left samples; their right ones are a / 4
        float master;   // linear master gain
        float left;     // the peaks noted
        uint64 clipped; // in the 512 frames of the buffer
    };
    for (const Case& c : {Case{0.5f, 0, 1, 0.5f, 0}, Case{0.875f, 0.875f, 1, 1.75f, 512},
                          Case{-0.25f, 0, 4, 1.0f, 0}, Case{0.25f, 0.25f, 0.5f, 0.25f, 0},
                          Case{-0.75f, 0.25f, 2, 1.0f, 0}, Case{0.75f, 0, 2, 1.5f, 512}}) {
        SCOPED_TRACE(testing::Message() << c.a << " + " << c.b << " at " << c.master);
        player->StopPlayingAll();
        player->SetMasterGain(c.master);
        const uint64 before = player->Peaks().Clipped();
        const auto sample = [](float v) {
            return [v](int32, int32 ch) { return constant(ch == 0 ? v : v / 4); };
        };
        // A silent buffer first: the master gain has moved to its value (a ramp of 441
        // frames) before the tracks sound.
        player->PlayAll(Track(4096, [](int32, int32) { return int16(0); }));
        Callback(4096);
        player->Peaks().Take();
        player->PlayAll(Track(4096, sample(c.a)));
        if (c.b != 0)
            player->PlayAll(Track(4096, sample(c.b)));
        const std::vector<float> out = Callback(4096);
        const StereoPeak peak = player->Peaks().Take();
        EXPECT_FLOAT_EQ(peak.left, c.left);
        EXPECT_FLOAT_EQ(peak.right, (std::fabs(c.a + c.b) / 4) * c.master);
        EXPECT_EQ(player->Peaks().Clipped() - before, c.clipped);
        EXPECT_FLOAT_EQ(out[0], std::clamp((c.a + c.b) * c.master, -1.0f, 1.0f));
        // Taken: the next look starts from nothing.
        EXPECT_EQ(player->Peaks().Take().left, 0.0f);
    }
    player->SetMasterGain(1);
}

TEST_F(PlayerTest, AsksEachTrackForTheFramesOfTheBuffer)
{
    TrackView* track = Track(2000, [](int32 f, int32 ch) { return int16(ch == 0 ? f : -f); });
    player->PlayAll(track);
    // 4096 bytes hold 512 stereo frames; the next callback goes on at frame 512.
    const std::vector<float> first = Callback(4096);
    const std::vector<float> second = Callback(4096);
    for (int32 f = 0; f < 512; f++) {
        ASSERT_FLOAT_EQ(first[2 * f], float(f) / 32768) << f;
        ASSERT_FLOAT_EQ(first[2 * f + 1], -float(f) / 32768) << f;
        ASSERT_FLOAT_EQ(second[2 * f], float(512 + f) / 32768) << f;
    }
    EXPECT_EQ(player->OutRate(), 44100);
}

TEST_F(PlayerTest, FinishedTracksLeaveAndTheLastReportsStopOnce)
{
    TrackView* short_track = Track(512, [](int32, int32) { return int16(100); });
    TrackView* long_track = Track(2048, [](int32, int32) { return int16(200); });
    player->PlayAll(short_track);
    player->PlayAll(long_track);
    ASSERT_EQ(player->CountViews(), 2);
    Callback(4096);
    const std::vector<float> second = Callback(4096);
    EXPECT_FALSE(player->HasView(short_track));
    EXPECT_TRUE(player->HasView(long_track));
    EXPECT_FALSE(short_track->IsPlaying());
    EXPECT_FLOAT_EQ(second[0], 200.0f / 32768);
    EXPECT_EQ(Stops(), 0);
    for (int i = 0; i < 3; i++)
        Callback(4096);
    EXPECT_EQ(player->CountViews(), 0);
    EXPECT_EQ(Stops(), 1);
    // With nothing left to play the callback writes silence and reports nothing more.
    const std::vector<float> after = Callback(4096);
    for (float v : after)
        ASSERT_EQ(v, 0.0f);
    EXPECT_EQ(Stops(), 1);
}

TEST_F(PlayerTest, PlayPreparesButListsOnce)
{
    player->PlayAll(nullptr);
    EXPECT_EQ(player->CountViews(), 0);
    TrackView* track = Track(4096, [](int32 f, int32) { return int16(f); });
    player->PlayAll(track);
    Callback(4096);
    // Preparing again starts the track from its beginning, still listed once.
    player->PlayAll(track);
    EXPECT_EQ(player->CountViews(), 1);
    const std::vector<float> out = Callback(4096);
    EXPECT_FLOAT_EQ(out[2 * 10], 10.0f / 32768);
}

TEST_F(PlayerTest, OtherSampleFormatsGetSilenceAndTracksWait)
{
    TrackView* track = Track(4096, [](int32 f, int32) { return int16(f + 1); });
    player->PlayAll(track);
    const std::vector<float> ints = Callback(4096, media_raw_audio_format::B_AUDIO_SHORT);
    for (float v : ints)
        ASSERT_EQ(v, 0.0f);
    const std::vector<float> floats = Callback(4096);
    EXPECT_FLOAT_EQ(floats[0], 1.0f / 32768);
}

TEST_F(PlayerTest, RemovedTrackIsNotMixedAgain)
{
    TrackView* a = Track(4096, [](int32, int32) { return int16(1000); });
    TrackView* b = Track(4096, [](int32, int32) { return int16(10); });
    player->PlayAll(a);
    player->PlayAll(b);
    player->RemoveView(a);
    const std::vector<float> out = Callback(4096);
    EXPECT_FLOAT_EQ(out[0], 10.0f / 32768);
    EXPECT_EQ(player->CountViews(), 1);
}

TEST_F(PlayerTest, StartAndStop)
{
    TrackView* track = Track(44100 * 30, [](int32, int32) { return int16(1); });
    player->PlayAll(track);
    player->StartPlaying();
    player->StartPlaying();
    EXPECT_TRUE(player->IsPlaying());
    player->StopPlayingAll();
    EXPECT_FALSE(player->IsPlaying());
    EXPECT_EQ(player->CountViews(), 0);
    // The engine starts again after a stop.
    player->PlayAll(track);
    player->StartPlaying();
    EXPECT_TRUE(player->IsPlaying());
    player->StopPlayingAll();
}

// Through the file audio driver: what the "sound card" got is the clip, sample for sample.
TEST(PlayerOutput, TheFileDriverHearsTheClip)
{
    TempDir dir;
    const std::string out_path = dir.Path("card.wav");
    setenv("DOLMETS_AUDIO_OUT", ("file:" + out_path).c_str(), 1);
    auto* host = new HostWindow;
    host->Show();
    {
        DolmetsPlayer player(host);
        TrackView* track = nullptr;
        {
            BAutolock lock(host);
            track = new TrackView(BRect(0, 0, 599, 59), 0);
            host->AddChild(track);
            add_memory_clip(track, make_samples(6000, 2, [](int32 f, int32 ch) {
                                return int16(ch == 0 ? f + 1 : -(f + 1));
                            }), 2);
        }
        player.PlayAll(track);
        player.StartPlaying();
        ASSERT_TRUE(wait_until([&] { return host->log.Count(MSG_STOP) == 1; }));
        player.StopPlayingAll();
    }
    host->Lock();
    host->Quit();
    setenv("DOLMETS_AUDIO_OUT", "null", 1);

    const std::vector<float> heard = read_float_wav(out_path);
    size_t first = 0;
    while (first < heard.size() && heard[first] == 0)
        first++;
    ASSERT_LT(first + 12000, heard.size());
    EXPECT_EQ(first % 2, 0u);
    for (int32 f = 0; f < 6000; f++) {
        ASSERT_FLOAT_EQ(heard[first + 2 * f], float(f + 1) / 32768) << f;
        ASSERT_FLOAT_EQ(heard[first + 2 * f + 1], -float(f + 1) / 32768) << f;
    }
    for (size_t i = first + 12000; i < heard.size(); i++)
        ASSERT_EQ(heard[i], 0.0f) << i;
}
