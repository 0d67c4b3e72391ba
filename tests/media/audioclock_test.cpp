// The stream clock of drivers whose callbacks come late by a varying amount: the times are
// the stream's earliest start plus the frames counted, and a restarted stream is counted anew.

#include "platform/backend/audio_clock.h"

#include <gtest/gtest.h>

namespace {

constexpr int32 kRate = 44100;
constexpr int32 kFrames = 1024;

// When buffer n of a stream started at start is due (whole µs).
bigtime_t due(bigtime_t start, int64 n) { return start + n * kFrames * 1000000 / kRate; }

} // namespace

TEST(AudioStreamClock, TimesAreTheEarliestStartPlusTheFramesCounted)
{
    struct Case { const char* name; int32 done_frames; };
    for (const Case& c : {Case{"output", 0}, Case{"capture", kFrames}}) {
        SCOPED_TRACE(c.name);
        AudioStreamClock clock;
        // The card reaches buffer n at due(start, n); a capture buffer is complete one buffer
        // later. Calls come up to 3 ms late, the fourth one on time.
        const bigtime_t start = 5000000;
        const bigtime_t late[] = {3000, 1200, 2500, 0, 800, 2900, 1500, 400};
        for (int64 n = 0; n < 8; n++) {
            const bigtime_t now = due(start, n + (c.done_frames > 0 ? 1 : 0)) + late[n];
            const bigtime_t time = clock.Next(now, kFrames, kRate, c.done_frames);
            if (n >= 3)
                EXPECT_NEAR(double(time), double(due(start, n)), 1.0) << n;
            else
                EXPECT_GE(time, due(start, n)) << n;
        }
    }
}

TEST(AudioStreamClock, RestartCountsAStreamPausedBrieflyAnew)
{
    // A stream plays from 0, pauses for 100 ms (too short to tell from the calls alone: the
    // device played silence of its own meanwhile) and starts again.
    const bigtime_t start = 1000000;
    const bigtime_t again = due(start, 10) + 100000;
    for (const bool restarted : {false, true}) {
        SCOPED_TRACE(restarted);
        AudioStreamClock clock;
        for (int64 n = 0; n < 10; n++)
            clock.Next(due(start, n), kFrames, kRate, 0);
        if (restarted)
            clock.Restart();
        const bigtime_t time = clock.Next(again, kFrames, kRate, 0);
        if (restarted)
            EXPECT_EQ(time, again);
        else
            EXPECT_EQ(time, due(start, 10)); // counted on as if it had not paused
    }
}

TEST(AudioStreamClock, AnOutputsRefillAfterAStallDoesNotMoveItsStart)
{
    // Buffers 0-9 on time; buffer 10 comes 2.5 buffers late, and three more within a
    // millisecond after it (the device refills what ran dry while the callback was held up,
    // and more): the last of them seems to come before its time, but the stream's later
    // buffers are not heard earlier for that.
    const bigtime_t start = 2000000;
    AudioStreamClock clock;
    for (int64 n = 0; n < 10; n++)
        EXPECT_EQ(clock.Next(due(start, n), kFrames, kRate, 0), due(start, n));
    const bigtime_t late = due(start, 12) + 11000;
    for (int64 n = 10; n < 14; n++)
        EXPECT_EQ(clock.Next(late + (n - 10) * 400, kFrames, kRate, 0), due(start, n)) << n;
    EXPECT_EQ(clock.Next(due(start, 15), kFrames, kRate, 0), due(start, 14));
}
