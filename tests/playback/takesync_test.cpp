// Where a take meets the playback: the input's frames kept from the moment the output's
// start is heard, and the take placed by the output's best estimate of that moment.

#include "playback/takesync.h"

#include <gtest/gtest.h>

namespace {

constexpr float kRate = 44100;
constexpr bigtime_t kStart = 10000000; // when the output first tells its start is heard

// One buffer of 1024 input frames whose first frame was heard at time: the frames kept.
std::pair<int32, int32> keep(TakeSync& sync, bigtime_t time)
{
    int32 first = -1, count = -1;
    sync.Keep(time, 1024, kRate, &first, &count);
    return {first, count};
}

struct Disarmed {
    ~Disarmed() { TakeSync::Shared().Disarm(); }
};

} // namespace

TEST(TakeSync, KeepsFromTheStartAndPlacesTheTakeByTheEarliestEstimate)
{
    TakeSync& sync = TakeSync::Shared();
    const Disarmed disarmed;
    ASSERT_TRUE(sync.Arm(0, 0));
    EXPECT_FALSE(sync.OutputStarted());
    EXPECT_EQ(keep(sync, kStart - 50000), std::make_pair(0, 0)) << "nothing before the output";

    sync.OutputHeard(kStart);
    EXPECT_TRUE(sync.OutputStarted());
    EXPECT_EQ(keep(sync, kStart - 50000), std::make_pair(0, 0)) << "all before the start";
    // The buffer holding the start: kept from its frame 22 (500 µs in) on.
    EXPECT_EQ(keep(sync, kStart - 500), std::make_pair(22, 1002));
    EXPECT_EQ(keep(sync, kStart - 500 + 23220), std::make_pair(0, 1024));
    EXPECT_EQ(sync.StartLag(), 0);

    // The output's estimate improves: the start was heard 100 µs (4 frames) earlier, so the
    // first frame kept lies 4 frames after it. A later estimate (a stream taken for a new one
    // after a stall) changes nothing.
    sync.OutputHeard(kStart - 100);
    EXPECT_EQ(sync.StartLag(), 4);
    sync.OutputHeard(kStart + 30000);
    EXPECT_EQ(sync.StartLag(), 4);
}

TEST(TakeSync, AnInputThatMissedTheStartPlacesTheTakeLater)
{
    TakeSync& sync = TakeSync::Shared();
    const Disarmed disarmed;
    ASSERT_TRUE(sync.Arm(0, 0));
    sync.OutputHeard(kStart);
    // The first buffer that comes began 1000 µs after the start: 44 frames late.
    EXPECT_EQ(keep(sync, kStart + 1000), std::make_pair(0, 1024));
    EXPECT_EQ(sync.StartLag(), 44);
    // Another take cannot be armed meanwhile; after the disarm, nothing is kept.
    EXPECT_FALSE(sync.Arm(0, 0));
    sync.Disarm();
    EXPECT_EQ(keep(sync, kStart + 30000), std::make_pair(0, 0));
    EXPECT_FALSE(sync.OutputStarted());
}
