/*
 * Checks that send_signal() ends a blocking kernel call with B_INTERRUPTED, and that one wait uses
 * the signal up. The main test runs each kind of wait twice in a thread of its own through
 * run_wait(), and a semaphore tells the test when the first wait was interrupted. The other tests
 * signal the calling thread itself and a std::thread that the kernel did not spawn.
 */
#include "platform/kernel/OS.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>

namespace {

// Handed to run_wait() by pointer, so it must live until that thread has ended; the test waits for
// the thread before the object goes out of scope.
struct Blocked
{
    std::function<status_t()> wait;
    sem_id sem = -1;
    port_id port = -1;
};

// The release between the two waits tells the test that the first signal was used up, so that the
// next one is meant for the second wait. The status of the last wait made becomes the thread's
// exit value.
int32 run_wait(void* data)
{
    Blocked* blocked = static_cast<Blocked*>(data);
    // An interrupted wait can be repeated, and is interrupted again by the next signal.
    status_t first = blocked->wait();
    if (first != B_INTERRUPTED)
        return first;
    release_sem(blocked->sem);
    return blocked->wait();
}

// The status of the acquire becomes the exit value, which shows later what ended the wait.
int32 block_forever(void* data)
{
    return acquire_sem(*static_cast<sem_id*>(data));
}

} // namespace

// Every kind of wait ends with B_INTERRUPTED when send_signal reaches its thread, whether
// the signal comes while it waits or just before.
TEST(Signal, InterruptsEveryKindOfWait)
{
    const sem_id never = create_sem(0, "never released");
    const port_id empty = create_port(1, "empty");
    const port_id full = create_port(1, "full");
    // Fills the port's only place, so that the write_port case has to block.
    ASSERT_EQ(write_port(full, 0, nullptr, 0), B_OK);
    // A thread that does not end by itself, for the wait_for_thread case to wait on. It reads its
    // semaphore id through the pointer.
    const thread_id sleeper =
        spawn_thread(block_forever, "blocked", B_NORMAL_PRIORITY, const_cast<sem_id*>(&never));
    ASSERT_EQ(resume_thread(sleeper), B_OK);

    struct Case
    {
        const char* name;
        std::function<status_t()> wait;
    };
    const Case cases[] = {
        {"acquire_sem", [&] { return acquire_sem(never); }},
        {"acquire_sem_etc",
         [&] { return acquire_sem_etc(never, 1, B_RELATIVE_TIMEOUT, 60000000); }},
        {"read_port",
         [&] {
             int32 code;
             char byte;
             return status_t(read_port(empty, &code, &byte, 1));
         }},
        {"read_port_etc",
         [&] {
             int32 code;
             // B_CAN_INTERRUPT sets no time-out, so the 0 is not used as one and the read blocks
             // until the signal comes.
             return status_t(read_port_etc(empty, &code, nullptr, 0, B_CAN_INTERRUPT, 0));
         }},
        {"port_buffer_size", [&] { return status_t(port_buffer_size(empty)); }},
        {"write_port", [&] { return write_port(full, 1, "x", 1); }},
        {"wait_for_thread", [&] { return wait_for_thread(sleeper, nullptr); }},
        {"snooze", [] { return snooze(60000000); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Blocked blocked{c.wait, create_sem(0, "interrupted once"), -1};
        const thread_id thread = spawn_thread(run_wait, c.name, B_NORMAL_PRIORITY, &blocked);
        ASSERT_GT(thread, 0);
        ASSERT_EQ(resume_thread(thread), B_OK);
        // The thread may not have reached its wait yet; the signal then stays pending and
        // interrupts the wait as it begins.
        ASSERT_EQ(send_signal(thread, 12), B_OK);
        // Without this, the second signal could arrive while the first is still pending, and the
        // two would count as one.
        ASSERT_EQ(acquire_sem(blocked.sem), B_OK);
        // Give the repeated wait time to block, then interrupt it in the middle.
        snooze(2000);
        ASSERT_EQ(send_signal(thread, 12), B_OK);
        status_t result = B_OK;
        ASSERT_EQ(wait_for_thread(thread, &result), B_OK);
        // This is the result of the second wait, since run_wait() makes it only after a first
        // B_INTERRUPTED.
        EXPECT_EQ(result, B_INTERRUPTED);
        delete_sem(blocked.sem);
    }
    // Deleting the semaphore releases the sleeper; the objects were untouched by the signals.
    EXPECT_EQ(port_count(full), 1);
    EXPECT_EQ(port_count(empty), 0);
    // Comes after the loop, because the cases wait on this semaphore and on the sleeper it holds.
    ASSERT_EQ(delete_sem(never), B_OK);
    status_t result = B_OK;
    ASSERT_EQ(wait_for_thread(sleeper, &result), B_OK);
    EXPECT_EQ(result, B_BAD_SEM_ID);
    delete_port(empty);
    delete_port(full);
}

TEST(Signal, ASignalIsUsedUpByOneWait)
{
    const thread_id self = find_thread(nullptr);
    const sem_id sem = create_sem(0, "self");
    // No wait is under way, so the signal is kept for this thread's next wait that blocks.
    ASSERT_EQ(send_signal(self, 12), B_OK);
    ASSERT_EQ(send_signal(self, 30), B_OK); // signals do not add up
    // A wait that never blocks leaves the signal pending.
    EXPECT_EQ(acquire_sem_etc(sem, 1, B_RELATIVE_TIMEOUT, 0), B_WOULD_BLOCK);
    EXPECT_EQ(acquire_sem_etc(sem, 1, B_RELATIVE_TIMEOUT, 1000), B_INTERRUPTED);
    // Two signals were sent, but the wait above used up both, so this one runs its full time.
    EXPECT_EQ(acquire_sem_etc(sem, 1, B_RELATIVE_TIMEOUT, 1000), B_TIMED_OUT);
    delete_sem(sem);
}

TEST(Signal, ReachesThreadsTheKernelDidNotStart)
{
    const sem_id never = create_sem(0, "never");
    status_t result = B_OK;
    std::thread outsider([&] {
        // Asking for its own id gives the std::thread one that send_signal() can use.
        const thread_id me = find_thread(nullptr);
        EXPECT_GT(me, 0);
        const thread_id spawned = spawn_thread(
            [](void* data) -> int32 {
                return send_signal(thread_id(reinterpret_cast<intptr_t>(data)), 12);
            },
            "signaller", B_NORMAL_PRIORITY, reinterpret_cast<void*>(intptr_t(me)));
        // The signal may come before or during the acquire below; either way the acquire is
        // interrupted.
        resume_thread(spawned);
        result = acquire_sem(never);
        wait_for_thread(spawned, nullptr);
    });
    // After the join, result can be read here without a lock.
    outsider.join();
    EXPECT_EQ(result, B_INTERRUPTED);
    delete_sem(never);
}
