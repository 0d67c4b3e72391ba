// The loader pool: at most its thread count of clips load at once, the clips marked as shown
// first, the rest in the order they came; a clip destroyed while it waits or loads is never
// reported, and its destruction under the window's lock never waits for the others.

#include "clip/dolmet.h"
#include "clip/loaderpool.h"
#include "tests/clip/soundfiles.h"
#include "tests/clip/testlane.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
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

// Clips of small and large files on one test lane, loaded through a pool of their own.
class PoolFixture : public testing::Test {
protected:
    void SetUp() override
    {
        write_file(small, wav(2, 44100, 16, staircase16_le(2000)));
        write_file(large, wav(2, 44100, 16, staircase16_le(400000)));
    }
    std::unique_ptr<Dolmet> Clip(const std::string& path, bool shown)
    {
        BEntry entry(path.c_str());
        auto clip = std::make_unique<Dolmet>(0, &entry, &lane);
        lane.LaneLooper()->Lock();
        clip->SetStartAndVisible(0, 10, 100);
        lane.LaneLooper()->Unlock();
        EXPECT_TRUE(clip->ReadFileHeader());
        clip->load_first = shown;
        return clip;
    }
    // A clip whose loader stays in the pool's one thread while the test holds the window lock
    // (its report waits for the lock).
    std::unique_ptr<Dolmet> Holder()
    {
        auto clip = Clip(small, true);
        clip->StartLoadFile(pool);
        return clip;
    }

    TempDir dir;
    const std::string small = dir.File("small.wav");
    const std::string large = dir.File("large.wav");
    TestLane lane;
    LoaderPool pool{1};
};

TEST_F(PoolFixture, ShownClipsFirstThenTheOrderOfArrival)
{
    // Whether each waiting clip is shown when queued and when the holder's load ends.
    struct Case { std::vector<bool> queued, turn; std::vector<int> order; };
    const std::vector<Case> cases = {
        {{false, true, false, true, false}, {false, true, false, true, false}, {1, 3, 0, 2, 4}},
        {{false, false, false}, {false, false, false}, {0, 1, 2}},
        // Marks change while the clips wait (the window scrolled): the mark at a clip's turn counts.
        {{false, true, false, true}, {true, false, false, true}, {0, 3, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases.data()));
        const int before = lane.FileLoadedCount();
        lane.LaneLooper()->Lock();
        auto holder = Holder();
        std::vector<std::unique_ptr<Dolmet>> clips;
        for (size_t i = 0; i < c.queued.size(); i++) {
            clips.push_back(Clip(i % 2 == 0 ? small : large, c.queued[i]));
            clips.back()->StartLoadFile(pool);
        }
        for (size_t i = 0; i < c.turn.size(); i++)
            clips[i]->load_first = c.turn[i];
        lane.LaneLooper()->Unlock();
        pool.WaitIdle();
        const std::vector<const Dolmet*> loaded = lane.LoadedClips();
        ASSERT_EQ(loaded.size(), size_t(before) + 1 + clips.size());
        EXPECT_EQ(loaded[size_t(before)], holder.get());
        for (size_t i = 0; i < c.order.size(); i++)
            EXPECT_EQ(loaded[size_t(before) + 1 + i], clips[size_t(c.order[i])].get()) << "place " << i;
        for (const auto& clip : clips)
            EXPECT_FALSE(clip->Loading());
    }
}

TEST_F(PoolFixture, DestroyedWhileWaitingOrLoadingUnderTheWindowLock)
{
    lane.LaneLooper()->Lock();
    auto holder = Holder();
    std::vector<std::unique_ptr<Dolmet>> clips;
    for (int i = 0; i < 12; i++) {
        clips.push_back(Clip(i % 3 == 0 ? large : small, i % 2 == 0));
        clips.back()->StartLoadFile(pool);
        EXPECT_TRUE(clips.back()->Loading());
    }
    // As a lane destroys its clips: with the window locked, the loader of the holder waiting
    // for that lock.
    holder.reset();
    std::vector<const Dolmet*> kept;
    for (size_t i = 0; i < clips.size(); i++) {
        if (i % 4 == 1)
            kept.push_back(clips[i].get());
        else
            clips[i].reset();
    }
    lane.LaneLooper()->Unlock();
    pool.WaitIdle();
    std::vector<const Dolmet*> loaded = lane.LoadedClips();
    std::sort(loaded.begin(), loaded.end());
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(loaded, kept);
    for (const auto& clip : clips) {
        if (clip != nullptr) {
            EXPECT_TRUE(clip->samples.load() != nullptr || clip->peak_count > 0);
        }
    }
}

TEST_F(PoolFixture, NoMoreLoadersThanThreads)
{
    // Every load reports progress (large files) from its thread; the pool's threads are the
    // only ones named for loading, so at most one is alive while the clips load.
    std::vector<std::unique_ptr<Dolmet>> clips;
    for (int i = 0; i < 8; i++)
        clips.push_back(Clip(large, false));
    lane.LaneLooper()->Lock();
    for (auto& clip : clips)
        clip->StartLoadFile(pool);
    lane.LaneLooper()->Unlock();
    int most = 0;
    while (std::any_of(clips.begin(), clips.end(), [](const auto& clip) { return clip->Loading(); })) {
        int busy = 0;
        for (const auto& clip : clips)
            busy += clip->load_progress.load() >= 0 ? 1 : 0;
        most = std::max(most, busy);
        std::this_thread::yield();
    }
    EXPECT_LE(most, 1);
    EXPECT_EQ(lane.FileLoadedCount(), 8);
}

// Several windows queue, mark and destroy clips in one small pool while it loads them.
TEST(LoaderPoolStress, WindowsShareAPool)
{
    TempDir dir;
    const std::vector<std::string> files = {dir.File("small.wav"), dir.File("large.wav"), dir.File("bad.wav")};
    write_file(files[0], wav(2, 44100, 16, staircase16_le(20000)));
    write_file(files[1], wav(2, 44100, 16, staircase16_le(300000)));
    write_file(files[2], riff("WAVE", {le_chunk("fmt ", fmt_body(1, 0, 0, 16)), le_chunk("data", Bytes(1000))}));
    LoaderPool pool(2);
    const uint32 seed = std::random_device{}();
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    auto window = [&](uint32 thread_seed) {
        std::mt19937 random(thread_seed);
        TestLane lane;
        std::vector<std::unique_ptr<Dolmet>> clips;
        for (int step = 0; step < 300; step++) {
            const uint32 what = random() % 8;
            if (what < 4 || clips.empty()) {
                BEntry entry(files[random() % files.size()].c_str());
                auto clip = std::make_unique<Dolmet>(0, &entry, &lane);
                lane.LaneLooper()->Lock();
                clip->SetStartAndVisible(0, 10, 100);
                clip->ReadFileHeader();
                clip->load_first = random() % 2 == 0;
                clip->StartLoadFile(pool);
                lane.LaneLooper()->Unlock();
                clips.push_back(std::move(clip));
            } else if (what < 6) {
                clips[random() % clips.size()]->load_first = random() % 2 == 0;
            } else {
                const size_t i = random() % clips.size();
                lane.LaneLooper()->Lock();
                clips.erase(clips.begin() + long(i));
                lane.LaneLooper()->Unlock();
            }
        }
        pool.WaitIdle();
        for (const auto& clip : clips)
            EXPECT_FALSE(clip->Loading());
        lane.LaneLooper()->Lock();
        clips.clear();
        lane.LaneLooper()->Unlock();
    };
    std::vector<std::thread> threads;
    for (uint32 t = 0; t < 3; t++)
        threads.emplace_back(window, seed + t);
    for (std::thread& thread : threads)
        thread.join();
}

} // namespace
