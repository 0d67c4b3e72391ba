// The peaks handed from the sound thread to the meter: measuring and clamping a buffer, and
// the hand-over between a thread that notes and one that takes.

#include "playback/mixpeaks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <random>
#include <thread>
#include <vector>

TEST(MasterPeaks, MeasuresThenClampsABuffer)
{
    struct Case {
        std::vector<float> frames; // interleaved left, right
        StereoPeak peak;
        uint64 over;
    };
    const std::vector<Case> cases = {
        {{}, {0, 0}, 0},
        {{0.5f, -0.25f, -0.75f, 0.125f}, {0.75f, 0.25f}, 0},
        {{1.0f, -1.0f}, {1.0f, 1.0f}, 0}, // full scale is not beyond it
        {{1.5f, 0, -2.0f, 0.5f, 0.25f, -1.25f}, {2.0f, 1.25f}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frames.size());
        std::vector<float> buffer = c.frames;
        uint64 over = 99;
        const StereoPeak peak = clamp_and_measure(buffer.data(), buffer.size() / 2, &over);
        EXPECT_EQ(peak.left, c.peak.left);
        EXPECT_EQ(peak.right, c.peak.right);
        EXPECT_EQ(over, c.over);
        for (size_t i = 0; i < buffer.size(); i++)
            EXPECT_EQ(buffer[i], std::clamp(c.frames[i], -1.0f, 1.0f)) << i;
    }
}

TEST(MasterPeaks, TakeGivesTheHighestSinceTheLastTake)
{
    MasterPeaks peaks;
    peaks.Note({0.25f, 0.5f}, 0);
    peaks.Note({0.75f, 0.125f}, 2);
    peaks.Note({0.5f, 0.25f}, 1);
    const StereoPeak first = peaks.Take();
    EXPECT_EQ(first.left, 0.75f);
    EXPECT_EQ(first.right, 0.5f);
    const StereoPeak second = peaks.Take();
    EXPECT_EQ(second.left, 0.0f);
    EXPECT_EQ(second.right, 0.0f);
    EXPECT_EQ(peaks.Clipped(), 3u);
}

// A sound thread noting while a window takes: no peak is lost and every clipped sample counts.
TEST(MasterPeaks, NothingIsLostBetweenTwoThreads)
{
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> level(0, 2);
    std::vector<StereoPeak> noted(200000);
    for (StereoPeak& p : noted)
        p = {level(random), level(random)};
    // A few buffers hold the highest: they must reach the taker whenever they come.
    noted[noted.size() / 3].left = 3;
    noted[noted.size() / 2].right = 4;

    MasterPeaks peaks;
    std::atomic<bool> done{false};
    std::thread sound([&] {
        for (const StereoPeak& p : noted)
            peaks.Note(p, 1);
        done = true;
    });
    float left = 0, right = 0;
    while (!done) {
        const StereoPeak p = peaks.Take();
        left = std::max(left, p.left);
        right = std::max(right, p.right);
    }
    sound.join();
    const StereoPeak last = peaks.Take();
    left = std::max(left, last.left);
    right = std::max(right, last.right);
    EXPECT_EQ(left, 3.0f);
    EXPECT_EQ(right, 4.0f);
    EXPECT_EQ(peaks.Clipped(), noted.size());
}
