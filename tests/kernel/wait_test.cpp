/*
 * Checks how blocked semaphore and port calls wake up, using real threads. A Worker runs a lambda
 * on a spawned thread, and Result waits for that thread and hands back the status the blocking
 * call gave. The tests bring their workers to the blocking call first, by polling the semaphore
 * count or through a semaphore released just before the port call, and then release, read or
 * delete. Whatever a lambda captures by reference has to be declared before its Worker, because
 * the Worker's destructor waits for the thread.
 */
#include "platform/kernel/OS.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <vector>

namespace {

// A spawned thread that runs a callable and ends with its result.
class Worker
{
public:
    explicit Worker(std::function<status_t()> body) : body(std::move(body))
    {
        // Spawned in the constructor body, when the members are already set, because run reaches
        // body through this pointer. If spawning fails, id is not positive and Result returns the
        // preset B_ERROR.
        id = spawn_thread(run, "worker", B_NORMAL_PRIORITY, this);
        if (id > 0)
            resume_thread(id);
    }
    // The thread holds this object's address, so a Worker must stay where it is. Deleting the
    // copies rules out moves too, which is why the vectors below hold unique_ptrs.
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;
    // Blocks until the body returns, so a test must have unblocked its worker before the Worker
    // goes out of scope.
    ~Worker() { Result(); }

    // The body's result once the thread has ended.
    status_t Result()
    {
        // Waits for the thread once; clearing id makes later calls, the destructor's included,
        // return the stored result.
        if (id > 0) {
            wait_for_thread(id, &result);
            id = -1;
        }
        return result;
    }

    thread_id id = -1;

private:
    static int32 run(void* data) { return static_cast<Worker*>(data)->body(); }

    std::function<status_t()> body;
    status_t result = B_ERROR;
};

// Waits until get_sem_count shows the given number of waiting units (a negative count).
void wait_for_waiters(sem_id sem, int32 waiting)
{
    int32 count = 0;
    // For waiting = 3 this keeps polling at 0, -1 and -2 and stops at -3. It has no time limit,
    // but an error such as a deleted semaphore ends it as well.
    while (get_sem_count(sem, &count) == B_OK && count > -waiting)
        snooze(500);
}

} // namespace

TEST(SemaphoreWait, DeletionWakesEveryWaiter)
{
    const sem_id sem = create_sem(0, "doomed");
    ASSERT_GT(sem, 0);
    std::vector<std::unique_ptr<Worker>> waiters;
    for (int i = 0; i < 4; i++)
        waiters.push_back(std::make_unique<Worker>([sem] { return acquire_sem(sem); }));
    waiters.push_back(std::make_unique<Worker>(
        [sem] { return acquire_sem_etc(sem, 2, B_RELATIVE_TIMEOUT, B_INFINITE_TIMEOUT); }));
    // The count is in units, not threads: four waiters for one unit and one for two make 6.
    wait_for_waiters(sem, 6);
    int32 count = 0;
    ASSERT_EQ(get_sem_count(sem, &count), B_OK);
    EXPECT_EQ(count, -6);

    ASSERT_EQ(delete_sem(sem), B_OK);
    for (auto& waiter : waiters)
        EXPECT_EQ(waiter->Result(), B_BAD_SEM_ID);
    // Even with a zero timeout the answer is the bad id, not a timeout.
    EXPECT_EQ(acquire_sem_etc(sem, 1, B_RELATIVE_TIMEOUT, 0), B_BAD_SEM_ID);
}

TEST(SemaphoreWait, AWaiterForSeveralUnitsWaitsForAllOfThem)
{
    const sem_id sem = create_sem(0, "units");
    ASSERT_GT(sem, 0);
    std::atomic<bool> done{false};
    Worker waiter([&] {
        status_t result = acquire_sem_etc(sem, 3, 0, 0);
        // Set after the acquire has returned, so it stays false while units are still wanted.
        done = true;
        return result;
    });
    wait_for_waiters(sem, 3);
    ASSERT_EQ(release_sem_etc(sem, 2, 0), B_OK);
    int32 count = 0;
    ASSERT_EQ(get_sem_count(sem, &count), B_OK);
    EXPECT_EQ(count, -1); // two units there, three wanted
    EXPECT_FALSE(done);
    ASSERT_EQ(release_sem(sem), B_OK);
    EXPECT_EQ(waiter.Result(), B_OK);
    ASSERT_EQ(get_sem_count(sem, &count), B_OK);
    // Three units were released and the waiter took all three: -3 + 2 + 1 = 0.
    EXPECT_EQ(count, 0);
    delete_sem(sem);
}

TEST(SemaphoreWait, ATimedWaiterGetsUnitsReleasedInTime)
{
    const sem_id sem = create_sem(0, "in time");
    ASSERT_GT(sem, 0);
    // The limit is 60 s, far longer than the release below takes, so the worker should end with
    // B_OK and not B_TIMED_OUT.
    Worker waiter([sem] { return acquire_sem_etc(sem, 1, B_RELATIVE_TIMEOUT, 60000000); });
    wait_for_waiters(sem, 1);
    ASSERT_EQ(release_sem(sem), B_OK);
    EXPECT_EQ(waiter.Result(), B_OK);
    delete_sem(sem);
}

TEST(PortWait, ABlockedWriterProceedsWhenAReaderMakesRoom)
{
    const port_id port = create_port(1, "narrow");
    ASSERT_GT(port, 0);
    // Fills the single slot, so the worker's write finds no room until the first read.
    ASSERT_EQ(write_port(port, 1, "a", 1), B_OK);
    const sem_id about_to_write = create_sem(0, "about to write");
    Worker writer([&] {
        release_sem(about_to_write);
        return write_port(port, 2, "b", 1);
    });
    // Shows that the writer runs, not that it sleeps yet. Either way the first read must deliver
    // code 1 and the second code 2.
    acquire_sem(about_to_write);
    int32 code = 0;
    char byte = 0;
    EXPECT_EQ(read_port(port, &code, &byte, 1), 1);
    EXPECT_EQ(code, 1);
    EXPECT_EQ(writer.Result(), B_OK);
    EXPECT_EQ(read_port(port, &code, &byte, 1), 1);
    EXPECT_EQ(code, 2);
    EXPECT_EQ(byte, 'b');
    delete_sem(about_to_write);
    delete_port(port);
}

TEST(PortWait, DeletionWakesReadersAndWriters)
{
    const port_id empty = create_port(1, "empty");
    const port_id full = create_port(1, "full");
    ASSERT_GT(empty, 0);
    ASSERT_GT(full, 0);
    // An empty message still takes up the one slot, so writers to this port block.
    ASSERT_EQ(write_port(full, 1, nullptr, 0), B_OK);
    const sem_id ready = create_sem(0, "ready");
    std::vector<std::unique_ptr<Worker>> waiters;
    for (int i = 0; i < 3; i++) {
        waiters.push_back(std::make_unique<Worker>([&] {
            int32 code;
            char byte;
            release_sem(ready);
            return status_t(read_port(empty, &code, &byte, 1));
        }));
        waiters.push_back(std::make_unique<Worker>([&] {
            release_sem(ready);
            // Asking for the size of the next message blocks on an empty port just as reading
            // does.
            return status_t(port_buffer_size(empty));
        }));
        waiters.push_back(std::make_unique<Worker>([&] {
            release_sem(ready);
            return write_port(full, 2, "x", 1);
        }));
    }
    // Three rounds of three workers release one unit each, so this returns once all nine are
    // running.
    ASSERT_EQ(acquire_sem_etc(ready, 9, 0, 0), B_OK);
    // Whether a waiter already sleeps or is about to, deletion answers it the same way.
    ASSERT_EQ(delete_port(empty), B_OK);
    ASSERT_EQ(delete_port(full), B_OK);
    for (auto& waiter : waiters)
        EXPECT_EQ(waiter->Result(), B_BAD_PORT_ID);
    delete_sem(ready);
}

// 2000 messages pass through a queue of 8, so the writers depend on the reader to make room.
TEST(PortWait, ManyWritersAndReadersLoseNothing)
{
    const port_id port = create_port(8, "busy");
    ASSERT_GT(port, 0);
    constexpr int kWriters = 4;
    constexpr int kMessages = 500;
    std::vector<std::unique_ptr<Worker>> workers;
    for (int w = 0; w < kWriters; w++)
        workers.push_back(std::make_unique<Worker>([port, w] {
            for (int32 i = 0; i < kMessages; i++) {
                // Makes each value unique and lets the reader tell its writer: writer 2 sends 1007
                // as its message 7, and 1007 / 500 is 2 again.
                const int32 value = w * kMessages + i;
                if (write_port(port, w, &value, sizeof value) != B_OK)
                    return B_ERROR;
            }
            return B_OK;
        }));
    std::vector<int> seen(kWriters * kMessages, 0);
    // -1 lies below every value, so writer 0's first message, 0, also counts as in order.
    std::vector<int32> last(kWriters, -1);
    bool in_order = true;
    for (int n = 0; n < kWriters * kMessages; n++) {
        int32 code = -1;
        int32 value = -1;
        ASSERT_EQ(read_port(port, &code, &value, sizeof value), ssize_t(sizeof value));
        ASSERT_GE(value, 0);
        ASSERT_LT(value, kWriters * kMessages);
        EXPECT_EQ(code, value / kMessages);
        seen[size_t(value)]++;
        // Each writer's messages arrive in the order it wrote them.
        in_order = in_order && value > last[size_t(code)];
        last[size_t(code)] = value;
    }
    for (auto& worker : workers)
        EXPECT_EQ(worker->Result(), B_OK);
    EXPECT_TRUE(in_order);
    // Each value must have been seen exactly once; a lost message would leave a 0 and a repeated
    // one a 2.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), kWriters * kMessages);
    EXPECT_EQ(port_count(port), 0);
    delete_port(port);
}
