// Many clips made, loaded, played and destroyed while their loader and stream threads run,
// from several window threads at once sharing the process-wide peak levels.

#include "clip/dolmet.h"
#include "tests/clip/soundfiles.h"
#include "tests/clip/testlane.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

Bytes wav(uint16 channels, uint32 rate, uint16 bits, const Bytes& data)
{
    return riff("WAVE", {le_chunk("fmt ", fmt_body(1, channels, rate, bits)), le_chunk("data", data)});
}

TEST(ClipStress, ClipsLivePlayAndDieWhileTheirThreadsRun)
{
    TempDir dir;
    const std::vector<std::string> files = {dir.File("small.wav"), dir.File("large.wav"), dir.File("short.wav"),
                                            dir.File("slow.wav"), dir.File("bad.wav")};
    write_file(files[0], wav(2, 44100, 16, staircase16_le(20000)));
    write_file(files[1], wav(2, 44100, 16, staircase16_le(600000)));
    write_file(files[2], riff("WAVE", {le_chunk("fmt ", fmt_body(1, 1, 22050, 8)), le_chunk_sized("data", 900000, Bytes(300000, 7))}));
    write_file(files[3], wav(1, 22050, 16, staircase16_le(200000)));
    write_file(files[4], riff("WAVE", {le_chunk("fmt ", fmt_body(1, 0, 0, 16)), le_chunk("data", Bytes(1000))}));

    const uint32 seed = std::random_device{}();
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    auto window = [&](uint32 thread_seed) {
        std::mt19937 random(thread_seed);
        TestLane lane;
        std::vector<float> out(2 * 512);
        for (int round = 0; round < 24; round++) {
            std::vector<std::unique_ptr<Dolmet>> clips;
            for (int i = 0; i < 4; i++) {
                BEntry entry(files[random() % files.size()].c_str());
                auto clip = std::make_unique<Dolmet>(float(random() % 3), &entry, &lane);
                lane.LaneLooper()->Lock();
                clip->SetStartAndVisible(0, 10, 100);
                lane.LaneLooper()->Unlock();
                clip->ReadFileHeader();
                clip->StartLoadFile();
                clips.push_back(std::move(clip));
            }
            // Play while the loaders may still run; some clips are destroyed early.
            for (auto& clip : clips) {
                if (random() % 4 == 0) {
                    lane.LaneLooper()->Lock();
                    clip.reset();
                    lane.LaneLooper()->Unlock();
                    continue;
                }
                clip->InitPlayAll();
                clip->InitPlayBuffers();
            }
            const int requests = int(random() % 200);
            for (int r = 0; r < requests; r++)
                for (auto& clip : clips)
                    if (clip != nullptr) {
                        const int32 result = clip->FillDACBuffer(out.data(), 512, 44100, r % 2 == 0);
                        EXPECT_TRUE(result >= -1 && result <= 512) << result;
                    }
            for (auto& clip : clips) {
                if (clip == nullptr)
                    continue;
                if (random() % 2 == 0)
                    clip->StopPlaying();
                lane.LaneLooper()->Lock(); // destroyed under the window's lock, as a lane does
                clip.reset();
                lane.LaneLooper()->Unlock();
            }
        }
    };
    std::vector<std::thread> windows;
    for (uint32 i = 0; i < 4; i++)
        windows.emplace_back(window, seed + i);
    for (std::thread& t : windows)
        t.join();
    // Finite and near full scale: band-limited resampling of the 22050 Hz staircase rings past
    // full scale at its jumps (the player limits the sum to ±1 afterwards).
    EXPECT_GE(leftmax.load(), 0.f);
    EXPECT_LE(leftmax.load(), 2.f);
}

} // namespace

// A streamed loop stopped and started again and again, delivered in real-time mode while its
// stream thread (and the one told to stop before it) run: whatever is delivered in time is
// each repeat's frames in order, never a stale buffer or a frame of the stopped playback.
TEST(ClipStress, AStreamedLoopRestartsCleanly)
{
    TempDir dir;
    const std::string path = dir.File("loop.wav");
    Bytes data(size_t(60000) * 4);
    for (int32 i = 0; i < 60000; i++) {
        const int16 v = int16(i % 30000 + 1), r = int16(-v);
        memcpy(&data[4 * size_t(i)], &v, 2);
        memcpy(&data[4 * size_t(i) + 2], &r, 2);
    }
    write_file(path, wav(2, 44100, 16, data));
    TestLane lane;
    BEntry entry(path.c_str());
    Dolmet clip(0, &entry, &lane);
    lane.LaneLooper()->Lock();
    clip.SetStartAndVisible(0, 10, 100);
    lane.LaneLooper()->Unlock();
    ASSERT_TRUE(clip.ReadFileHeader());
    clip.StartLoadFile();
    ASSERT_TRUE(lane.WaitFileLoaded(1));
    ASSERT_EQ(clip.samples.load(), nullptr);

    // 1/64 s from 1/4 s: 689 frames from frame 11025, several repeats in every stream buffer.
    constexpr int32 kFirst = 11025, kLength = 689;
    std::vector<float> out(2 * 512);
    for (int round = 0; round < 40; round++) {
        SCOPED_TRACE(round);
        clip.InitPlayLoop(0.25f, 0.265625f);
        ASSERT_EQ(clip.InitPlayBuffers(44100), 0);
        int64 heard = 0;
        for (int request = 0; request < 20; request++) {
            std::fill(out.begin(), out.end(), 0.0f);
            const int32 r = clip.FillDACBuffer(out.data(), 512, 44100, true);
            ASSERT_GE(r, 0);
            for (int32 t = 0; t < r; t++, heard++) {
                const float want = float((kFirst + heard % kLength) % 30000 + 1) / 32768;
                ASSERT_EQ(out[2 * size_t(t)], want) << "frame " << heard;
            }
        }
        clip.StopPlaying();
    }
}
