/*
 * Exercises the kernel kit's thread calls: spawning, resuming, waiting, naming and ids. The
 * entries in the unnamed namespace run on the spawned threads; report_and_wait shares a Shared
 * with its test and parks on a semaphore, so the test can look at a live thread before letting it
 * end. Exit values come back through wait_for_thread, which also retires the id. Names are checked
 * through find_thread and through /proc, so that part needs Linux.
 */
#include "platform/kernel/OS.h"
#include "platform/support/Locker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <dirent.h>
#include <fstream>
#include <set>
#include <string>

namespace {

// What the test entries below share with their test.
struct Shared
{
    // Both semaphores start at zero units, so each acquire waits for the other side: the thread
    // releases started, the test releases go.
    sem_id started = -1;
    sem_id go = -1;
    std::atomic<thread_id> seen_id{-1};
    std::atomic<bool> ran{false};
};

// Stores its id and the flag before releasing started, so a test that has acquired started may
// read both. It then blocks until the test releases go, and 1234 becomes the exit value.
int32 report_and_wait(void* data)
{
    Shared* shared = static_cast<Shared*>(data);
    shared->seen_id = find_thread(nullptr);
    shared->ran = true;
    release_sem(shared->started);
    acquire_sem(shared->go);
    return 1234;
}

// The exit value travels in the pointer itself, which is never dereferenced: -7 is cast to void*
// by the test and back to -7 here.
int32 return_value(void* data)
{
    return int32(reinterpret_cast<intptr_t>(data));
}

int32 throw_something(void*)
{
    throw std::runtime_error("escaped");
}

// Reads the comm file of each task directory of this process. Threads that share a name collapse
// into one set entry, so a count is 0 or 1. A thread that ends between readdir and the open gives
// no line and is skipped.
std::set<std::string> os_thread_names()
{
    std::set<std::string> names;
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr)
        return names;
    while (dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] == '.')
            continue;
        std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
        std::string name;
        if (std::getline(comm, name))
            names.insert(name);
    }
    closedir(tasks);
    return names;
}

} // namespace

TEST(Thread, StartsSuspendedAndRunsOnlyWhenResumed)
{
    Shared shared;
    shared.started = create_sem(0, "started");
    shared.go = create_sem(0, "go");
    const thread_id thread = spawn_thread(report_and_wait, "suspended", B_NORMAL_PRIORITY, &shared);
    ASSERT_GT(thread, 0);

    // The entry releases started almost at once when it runs, so 20 ms without a unit shows that
    // the thread is still suspended.
    EXPECT_EQ(acquire_sem_etc(shared.started, 1, B_RELATIVE_TIMEOUT, 20000), B_TIMED_OUT);
    EXPECT_FALSE(shared.ran);
    ASSERT_EQ(resume_thread(thread), B_OK);
    // Resuming works once; the thread is alive by now and a second call has to be refused.
    EXPECT_EQ(resume_thread(thread), B_BAD_THREAD_STATE);
    ASSERT_EQ(acquire_sem(shared.started), B_OK);
    EXPECT_TRUE(shared.ran);
    EXPECT_EQ(shared.seen_id.load(), thread);

    // The entry is parked on go, so without this release the wait below would never return.
    release_sem(shared.go);
    status_t exit_value = 0;
    ASSERT_EQ(wait_for_thread(thread, &exit_value), B_OK);
    EXPECT_EQ(exit_value, 1234);
    // The thread has ended and been waited for: its id is gone.
    EXPECT_EQ(wait_for_thread(thread, &exit_value), B_BAD_THREAD_ID);
    EXPECT_EQ(resume_thread(thread), B_BAD_THREAD_ID);
    EXPECT_EQ(send_signal(thread, 12), B_BAD_THREAD_ID);
    delete_sem(shared.started);
    delete_sem(shared.go);
}

TEST(Thread, ExitValuesReachTheWaiter)
{
    struct Case
    {
        int32 priority;
        intptr_t value;
    };
    // Real-time priorities fall back silently where the OS refuses them.
    for (const Case& c :
         {Case{B_LOW_PRIORITY, 0}, Case{B_NORMAL_PRIORITY, -7}, Case{B_DISPLAY_PRIORITY, B_ERROR},
          Case{B_URGENT_PRIORITY, 99}, Case{B_REAL_TIME_PRIORITY, INT32_MAX}}) {
        SCOPED_TRACE(c.priority);
        const thread_id thread =
            spawn_thread(return_value, "value", c.priority, reinterpret_cast<void*>(c.value));
        ASSERT_GT(thread, 0);
        // Waiting for a thread nobody resumed starts it rather than waiting forever.
        status_t exit_value = 1;
        ASSERT_EQ(wait_for_thread(thread, &exit_value), B_OK);
        // exit_value was preset to 1, which no case uses, so a wait that stored nothing would be
        // noticed.
        EXPECT_EQ(exit_value, c.value);
    }

    // A thread that already ended keeps its exit value for the waiter.
    const thread_id done = spawn_thread(return_value, "done", B_NORMAL_PRIORITY,
                                        reinterpret_cast<void*>(intptr_t(55)));
    ASSERT_EQ(resume_thread(done), B_OK);
    // Gives the thread 5 ms to end before anyone waits for it.
    snooze(5000);
    status_t exit_value = 0;
    ASSERT_EQ(wait_for_thread(done, &exit_value), B_OK);
    EXPECT_EQ(exit_value, 55);

    // An exception does not escape the entry; the thread ends with B_ERROR.
    const thread_id throwing =
        spawn_thread(throw_something, "throwing", B_NORMAL_PRIORITY, nullptr);
    ASSERT_GT(throwing, 0);
    ASSERT_EQ(wait_for_thread(throwing, &exit_value), B_OK);
    EXPECT_EQ(exit_value, B_ERROR);
    // The status pointer may be null, and the first wait has already used up the id.
    EXPECT_EQ(wait_for_thread(throwing, nullptr), B_BAD_THREAD_ID);
}

TEST(Thread, NamesReachTheOsAndFindThread)
{
    Shared shared;
    shared.started = create_sem(0, "started");
    shared.go = create_sem(0, "go");
    const char* long_name = "dolmets_loadplaybuf_worker_with_a_long_name";
    const thread_id thread = spawn_thread(report_and_wait, long_name, B_NORMAL_PRIORITY, &shared);
    ASSERT_GT(thread, 0);

    // The OS shows the first 15 bytes; the kernel keeps 31.
    EXPECT_EQ(os_thread_names().count("dolmets_loadpla"), 1u);
    char name[B_OS_NAME_LENGTH];
    ASSERT_EQ(get_thread_name(thread, name), B_OK);
    // 31 characters and the terminator fill the array, which leaves
    // "dolmets_loadplaybuf_worker_with".
    EXPECT_STREQ(name, std::string(long_name, B_OS_NAME_LENGTH - 1).c_str());
    EXPECT_EQ(find_thread(name), thread);

    ASSERT_EQ(rename_thread(thread, "rec_savebuf"), B_OK);
    EXPECT_EQ(os_thread_names().count("rec_savebuf"), 1u);
    EXPECT_EQ(os_thread_names().count("dolmets_loadpla"), 0u);
    EXPECT_EQ(find_thread("rec_savebuf"), thread);
    // name still holds the old, shortened name, which must stop matching after the rename.
    EXPECT_EQ(find_thread(name), B_NAME_NOT_FOUND);

    ASSERT_EQ(resume_thread(thread), B_OK);
    // It does not matter whether the entry has reached its acquire yet: the semaphore keeps the
    // unit until it does.
    release_sem(shared.go);
    ASSERT_EQ(wait_for_thread(thread, nullptr), B_OK);
    EXPECT_EQ(find_thread("rec_savebuf"), B_NAME_NOT_FOUND);
    delete_sem(shared.started);
    delete_sem(shared.go);
}

TEST(Thread, EveryThreadHasAnIdSharedWithTheLocker)
{
    const thread_id self = find_thread(nullptr);
    EXPECT_GT(self, 0);
    EXPECT_EQ(find_thread(nullptr), self);
    BLocker locker;
    locker.Lock();
    EXPECT_EQ(locker.LockingThread(), self);
    locker.Unlock();

    // Ids of new threads are fresh, never a reused one.
    std::set<thread_id> ids = {self};
    thread_id last = self;
    for (int i = 0; i < 5; i++) {
        const thread_id thread = spawn_thread(return_value, "fresh", B_NORMAL_PRIORITY, nullptr);
        // Ids must keep rising even though the previous thread has been waited for and its id is
        // free again.
        ASSERT_GT(thread, last);
        EXPECT_TRUE(ids.insert(thread).second);
        ASSERT_EQ(wait_for_thread(thread, nullptr), B_OK);
        last = thread;
    }
}
