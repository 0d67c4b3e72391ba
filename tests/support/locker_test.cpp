/*
 * Tests the recursive lock, the scope guard that takes and releases it, and the thread ids by
 * which holders are told apart. Anything that needs a second thread runs through std::async or
 * std::thread, and its result is collected before the test goes on to depend on it.
 */
#include "platform/support/Autolock.h"
#include "platform/support/Locker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>
#include <vector>

namespace {

// Runs body on another thread and answers its result.
template <class Body> auto on_other_thread(Body body)
{
    // get() waits for the body, so the caller and the other thread never run test steps side by
    // side.
    return std::async(std::launch::async, body).get();
}

} // namespace

TEST(Locker, IsRecursiveForTheHolder)
{
    BLocker locker("recursive");
    EXPECT_STREQ(locker.Name(), "recursive");
    EXPECT_FALSE(locker.IsLocked());
    EXPECT_EQ(locker.LockingThread(), -1);
    ASSERT_TRUE(locker.Lock());
    ASSERT_TRUE(locker.Lock());
    // A zero timeout still succeeds for the holder and counts as a third lock.
    EXPECT_EQ(locker.LockWithTimeout(0), B_OK);
    EXPECT_EQ(locker.CountLocks(), 3);
    EXPECT_TRUE(locker.IsLocked());
    EXPECT_EQ(locker.LockingThread(), current_thread_id());

    locker.Unlock();
    locker.Unlock();
    EXPECT_TRUE(locker.IsLocked());
    // Two of three locks are released, so one remains. With a zero timeout the refusal is
    // B_WOULD_BLOCK, not the B_TIMED_OUT of a wait that ran out.
    EXPECT_EQ(on_other_thread([&] { return locker.LockWithTimeout(0); }), B_WOULD_BLOCK);
    locker.Unlock();
    EXPECT_FALSE(locker.IsLocked());
    EXPECT_EQ(locker.CountLocks(), 0);
    EXPECT_EQ(on_other_thread([&] {
                  bool locked = locker.Lock();
                  locker.Unlock();
                  return locked;
              }),
              true);
}

TEST(Locker, ExcludesOtherThreadsUntilFullyUnlocked)
{
    BLocker locker;
    ASSERT_TRUE(locker.Lock());
    ASSERT_TRUE(locker.Lock());
    // Stored here because current_thread_id() inside the lambda answers for the other thread.
    const thread_id holder = current_thread_id();
    // Another thread sees the holder, is not the holder, and cannot unlock for it.
    on_other_thread([&] {
        EXPECT_FALSE(locker.IsLocked());
        EXPECT_EQ(locker.LockingThread(), holder);
        EXPECT_NE(current_thread_id(), holder);
        // Must have no effect: the count is still 2 when checked below.
        locker.Unlock();
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(locker.LockWithTimeout(3000), B_TIMED_OUT);
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::microseconds(3000));
        return 0;
    });
    EXPECT_EQ(locker.CountLocks(), 2);

    // A waiter blocked in Lock gets the lock only after the last Unlock.
    std::promise<void> waiting;
    std::future<thread_id> taken = std::async(std::launch::async, [&] {
        // Signals only that the thread has started, perhaps before it blocks in Lock. The test
        // holds either way, as the lock stays taken until the second Unlock below.
        waiting.set_value();
        locker.Lock();
        const thread_id owner = locker.LockingThread();
        locker.Unlock();
        return owner;
    });
    waiting.get_future().wait();
    locker.Unlock();
    EXPECT_EQ(locker.LockingThread(), holder);
    locker.Unlock();
    const thread_id new_owner = taken.get();
    EXPECT_NE(new_owner, holder);
    EXPECT_GT(new_owner, 0);
}

TEST(Locker, GuardsSharedStateAcrossThreads)
{
    BLocker locker;
    int64 total = 0; // plain on purpose: only the lock keeps the increments whole
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; t++)
        threads.emplace_back([&] {
            for (int i = 0; i < 5000; i++) {
                // Covers the reference and the pointer constructor. The inner guard is destroyed
                // first, and the outer one still holds the lock until the end of the pass.
                BAutolock outer(locker);
                BAutolock inner(&locker);
                ASSERT_TRUE(outer.IsLocked() && inner.IsLocked());
                total++;
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    // Four threads with 5000 increments each; a lost update would make the sum smaller.
    EXPECT_EQ(total, 20000);
    EXPECT_EQ(locker.LockingThread(), -1);
}

TEST(Autolock, WorksWithAnyLockableObjectAndNull)
{
    // Shares no base class with BLocker: having Lock and Unlock is enough for the guard.
    struct Looper
    {
        bool Lock()
        {
            locks++;
            return accept;
        }
        void Unlock() { unlocks++; }
        bool accept = true;
        int locks = 0;
        int unlocks = 0;
    };
    Looper looper;
    {
        BAutolock lock(&looper);
        EXPECT_TRUE(lock.IsLocked());
    }
    EXPECT_EQ(looper.unlocks, 1);
    looper.accept = false;
    {
        BAutolock lock(looper);
        EXPECT_FALSE(lock.IsLocked());
    }
    EXPECT_EQ(looper.locks, 2);
    EXPECT_EQ(looper.unlocks, 1); // a failed lock is not unlocked

    BLocker* none = nullptr;
    // The guard must also skip the unlock when it is destroyed, as there is no object to call.
    BAutolock lock(none);
    EXPECT_FALSE(lock.IsLocked());
}

TEST(ThreadIdentity, IdsAreDistinctAndStablePerThread)
{
    const thread_id mine = current_thread_id();
    EXPECT_GT(mine, 0);
    EXPECT_EQ(current_thread_id(), mine);
    const thread_id other = on_other_thread([] { return current_thread_id(); });
    const thread_id third = on_other_thread([] { return current_thread_id(); });
    EXPECT_NE(other, mine);
    // The earlier thread has already ended, so its id must not be handed out again.
    EXPECT_NE(third, other);
    EXPECT_GT(allocate_thread_id(), third);
}
