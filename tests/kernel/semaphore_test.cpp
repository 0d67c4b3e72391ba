/*
 * Checks the counting, the time-outs and the refused arguments of semaphores, and then the clock
 * and sleep calls that the timed tests also rely on. Each semaphore test follows the count through
 * acquires and releases, or checks the error for a count or id that is not allowed. Waits are
 * measured with system_time() and only from below, since a busy machine may make them longer.
 */
#include "platform/kernel/OS.h"

#include <gtest/gtest.h>

TEST(Semaphore, CountsUnitsTakenAndGiven)
{
    const sem_id sem = create_sem(2, "counting");
    ASSERT_GT(sem, 0);
    // A value no step here could produce, so the check below shows that the call wrote the count.
    int32 count = -99;
    ASSERT_EQ(get_sem_count(sem, &count), B_OK);
    EXPECT_EQ(count, 2);

    EXPECT_EQ(acquire_sem(sem), B_OK);
    EXPECT_EQ(acquire_sem_etc(sem, 1, B_RELATIVE_TIMEOUT, 0), B_OK);
    EXPECT_EQ(acquire_sem_etc(sem, 1, B_RELATIVE_TIMEOUT, 0), B_WOULD_BLOCK);
    EXPECT_EQ(get_sem_count(sem, &count), B_OK);
    EXPECT_EQ(count, 0);

    // Releasing 3 units and then 1 brings the count from 0 to 4, one short of the 5 asked for
    // next.
    EXPECT_EQ(release_sem_etc(sem, 3, B_DO_NOT_RESCHEDULE), B_OK);
    EXPECT_EQ(release_sem(sem), B_OK);
    // Several units at once: all or nothing.
    EXPECT_EQ(acquire_sem_etc(sem, 5, B_TIMEOUT, 0), B_WOULD_BLOCK);
    // Still 4: the refused acquire took none of the units that were there.
    EXPECT_EQ(get_sem_count(sem, &count), B_OK);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(acquire_sem_etc(sem, 4, B_TIMEOUT, 0), B_OK);
    EXPECT_EQ(get_sem_count(sem, &count), B_OK);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(delete_sem(sem), B_OK);
}

TEST(Semaphore, FiniteTimeOutsExpireAfterWaiting)
{
    const sem_id sem = create_sem(0, "empty");
    ASSERT_GT(sem, 0);
    for (uint32 flags : {uint32(B_RELATIVE_TIMEOUT), uint32(B_TIMEOUT)}) {
        const bigtime_t start = system_time();
        EXPECT_EQ(acquire_sem_etc(sem, 1, flags, 3000), B_TIMED_OUT);
        EXPECT_GE(system_time() - start, 3000);
    }
    // An absolute time-out is a point on system_time()'s clock, not a length of time.
    bigtime_t deadline = system_time() + 3000;
    EXPECT_EQ(acquire_sem_etc(sem, 1, B_ABSOLUTE_TIMEOUT, deadline), B_TIMED_OUT);
    EXPECT_GE(system_time(), deadline);
    // A deadline in the past, or a negative relative time-out, answers at once.
    EXPECT_EQ(acquire_sem_etc(sem, 1, B_ABSOLUTE_TIMEOUT, 0), B_TIMED_OUT);
    // A negative relative time counts like 0 and gives B_WOULD_BLOCK, while the past deadline
    // above gives B_TIMED_OUT.
    EXPECT_EQ(acquire_sem_etc(sem, 1, B_RELATIVE_TIMEOUT, -5), B_WOULD_BLOCK);
    // The units are there: a time-out does not matter.
    ASSERT_EQ(release_sem(sem), B_OK);
    EXPECT_EQ(acquire_sem_etc(sem, 1, B_RELATIVE_TIMEOUT, 3000), B_OK);
    EXPECT_EQ(delete_sem(sem), B_OK);
}

TEST(Semaphore, DeletedIdAnswersBadSemIdAndIsNeverReused)
{
    const sem_id first = create_sem(1, "first");
    ASSERT_GT(first, 0);
    ASSERT_EQ(delete_sem(first), B_OK);
    int32 count;
    EXPECT_EQ(acquire_sem(first), B_BAD_SEM_ID);
    EXPECT_EQ(acquire_sem_etc(first, 1, B_RELATIVE_TIMEOUT, 0), B_BAD_SEM_ID);
    EXPECT_EQ(release_sem(first), B_BAD_SEM_ID);
    EXPECT_EQ(get_sem_count(first, &count), B_BAD_SEM_ID);
    EXPECT_EQ(delete_sem(first), B_BAD_SEM_ID);

    const sem_id second = create_sem(0, nullptr);
    // The next id is higher, so a stale id cannot reach a newer semaphore.
    EXPECT_GT(second, first);
    EXPECT_EQ(delete_sem(second), B_OK);
}

TEST(Semaphore, RejectsBadCounts)
{
    EXPECT_EQ(create_sem(-1, "negative"), B_BAD_VALUE);
    // The highest count is itself allowed. With so many units there, the acquires below could not
    // block, so they fail only for their counts of 0 and -3.
    const sem_id sem = create_sem(INT32_MAX, "full");
    ASSERT_GT(sem, 0);
    EXPECT_EQ(acquire_sem_etc(sem, 0, 0, 0), B_BAD_VALUE);
    EXPECT_EQ(acquire_sem_etc(sem, -3, 0, 0), B_BAD_VALUE);
    EXPECT_EQ(release_sem_etc(sem, 0, 0), B_BAD_VALUE);
    EXPECT_EQ(release_sem(sem), B_BAD_VALUE); // would overflow the count
    int32 count;
    EXPECT_EQ(get_sem_count(sem, &count), B_OK);
    // The refused releases and acquires changed nothing.
    EXPECT_EQ(count, INT32_MAX);
    EXPECT_EQ(delete_sem(sem), B_OK);
}

TEST(Time, SystemTimeIsMonotonicAndSnoozeWaitsAtLeastItsTime)
{
    const bigtime_t start = system_time();
    EXPECT_GT(start, 0);
    EXPECT_EQ(snooze(2000), B_OK);
    const bigtime_t after = system_time();
    EXPECT_GE(after - start, 2000);
    // Zero and negative times are not errors.
    EXPECT_EQ(snooze(0), B_OK);
    EXPECT_EQ(snooze(-10), B_OK);
    // Takes a time on system_time()'s clock, and gives B_OK even if that time has passed by then.
    EXPECT_EQ(snooze_until(after + 1000), B_OK);
    EXPECT_GE(system_time(), after + 1000);
}
