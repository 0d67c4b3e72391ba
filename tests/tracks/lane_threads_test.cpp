// The lane's clip list shared with the playback thread: clips are added and removed (also
// while they play) on the window thread while a player thread keeps pulling audio.

#include "clip/dolmet.h"
#include "platform/kernel/OS.h"
#include "platform/support/Autolock.h"
#include "tests/tracks/clips.h"
#include "tests/tracks/trackwindow.h"
#include "tracks/sampleview.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace {

struct Player
{
    SampleView* lane;
    std::atomic<bool> stop{false};
    std::atomic<int32> delivered{0};
    std::atomic<int32> silent{0};
    std::atomic<int32> invalid{0};
};

int32 player_thread(void* data)
{
    auto* player = static_cast<Player*>(data);
    std::vector<float> buffer(2 * 256);
    while (!player->stop.load()) {
        // Paced like a sound card (a 256-frame buffer lasts 5.8 ms; this pulls faster): a
        // thread that pulls without pause floods the window with level and position
        // reports, and at real-time priority it can starve the window it waits for.
        snooze(1000);
        std::fill(buffer.begin(), buffer.end(), 0.0f);
        const int32 r = player->lane->FillDACBuffer(buffer.data(), 256, 44100, true);
        if (r == 256)
            player->delivered++;
        else if (r == 0)
            player->silent++;
        else if (r != -1)
            player->invalid++;
        for (float v : buffer)
            if (!(v >= -2 && v <= 2))
                player->invalid++;
    }
    return 0;
}

} // namespace

TEST(LaneThreads, ClipsComeAndGoWhileThePlayerPulls)
{
    TrackWindow tw(497, 131, 0, 40);
    SampleView* lane = tw.track->Lane();
    const auto ten_seconds =
        make_samples(441000, 1, [](int32 f, int32) { return int16(f % 2000); });
    tw.Run([&] {
        for (int i = 0; i < 4; ++i)
            add_memory_clip(tw.track, float(10 * i), ten_seconds, 1);
        lane->InitPlayAll();
        lane->InitPlayBuffers();
    });

    Player player{lane};
    const thread_id thread =
        spawn_thread(player_thread, "test player", B_REAL_TIME_PRIORITY, &player);
    ASSERT_GE(thread, 0);
    ASSERT_EQ(resume_thread(thread), B_OK);

    const auto short_clip = make_samples(4410, 1, [](int32, int32) { return int16(100); });
    for (int round = 0; round < 200; ++round) {
        tw.Run([&] {
            add_memory_clip(tw.track, float(round % 300), short_clip, 1);
            // Take out the oldest clip, which may be the one being mixed right now.
            lane->RemoveDolmet(long(0));
            lane->Invalidate();
        });
    }
    player.stop.store(true);
    status_t result;
    ASSERT_EQ(wait_for_thread(thread, &result), B_OK);
    tw.Run([&] { lane->StopPlaying(); });

    EXPECT_EQ(player.invalid.load(), 0);
    EXPECT_GT(player.delivered.load(), 0);
    BAutolock lock(tw.window);
    EXPECT_EQ(lane->CountDolmets(), 4);
}
