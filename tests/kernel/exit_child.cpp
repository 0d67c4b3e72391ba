// Makes kernel waits while the process and threads end: from an atexit handler on the main
// thread, from a thread_local destructor of a thread the kernel did not spawn and from a
// pthread key destructor of a spawned thread (which must keep its exit value). Prints
// "kernel calls at exit: ok" when every call answered as it should; a use of freed state is
// caught by the address sanitizer, which ends the process with an error first.

#include "platform/kernel/OS.h"

#include <cstdio>
#include <cstdlib>
#include <pthread.h>
#include <thread>

namespace {

sem_id sem = -1;
port_id port = -1;
thread_id main_thread = -1;

// The waits every check makes; true when each answered as expected.
bool waits_answer()
{
    if (acquire_sem_etc(sem, 1, B_RELATIVE_TIMEOUT, 1000) != B_TIMED_OUT)
        return false;
    if (release_sem(sem) != B_OK || acquire_sem(sem) != B_OK)
        return false;
    const int32 sent = 7;
    if (write_port(port, 1, &sent, sizeof sent) != B_OK)
        return false;
    int32 code = 0;
    int32 received = 0;
    if (read_port_etc(port, &code, &received, sizeof received, B_RELATIVE_TIMEOUT, 1000000) !=
            ssize_t(sizeof received) ||
        code != 1 || received != sent)
        return false;
    return snooze(100) == B_OK;
}

bool thread_ending_ok = false;

// Made before the thread's first kernel call, so it is destroyed after the kernel's own
// per-thread state would be.
struct WaitsWhenDestroyed
{
    ~WaitsWhenDestroyed() { thread_ending_ok = waits_answer(); }
};

thread_local WaitsWhenDestroyed waits_when_destroyed;

constexpr status_t kSpawnedExitValue = 42;
bool key_ending_ok = false;
sem_id key_ended = -1;

void waits_at_key_destruction(void*)
{
    key_ending_ok = waits_answer();
    release_sem(key_ended);
}

// Its key is made after the kernel's own, so its destructor runs after the kernel has let go
// of the thread's record.
status_t spawned_entry(void*)
{
    waits_answer();
    static pthread_key_t key;
    pthread_key_create(&key, waits_at_key_destruction);
    pthread_setspecific(key, &key);
    return kSpawnedExitValue;
}

bool spawned_thread_ends_ok()
{
    key_ended = create_sem(0, "key ended");
    const thread_id spawned = spawn_thread(spawned_entry, "exit child", B_NORMAL_PRIORITY, nullptr);
    if (key_ended < 0 || spawned < 0 || resume_thread(spawned) != B_OK ||
        acquire_sem(key_ended) != B_OK)
        return false;
    status_t exit_value = B_ERROR;
    return wait_for_thread(spawned, &exit_value) == B_OK && exit_value == kSpawnedExitValue &&
           key_ending_ok;
}

void at_exit()
{
    const bool ok = thread_ending_ok && find_thread(nullptr) == main_thread && waits_answer();
    std::printf("kernel calls at exit: %s\n", ok ? "ok" : "failed");
    std::fflush(stdout);
}

} // namespace

int main()
{
    sem = create_sem(0, "exit child");
    port = create_port(4, "exit child");
    if (sem < 0 || port < 0)
        return 1;
    main_thread = find_thread(nullptr);
    if (!waits_answer()) // the main thread's record exists before exit
        return 1;
    std::thread([] {
        (void)&waits_when_destroyed;
        waits_answer();
    }).join();
    if (!spawned_thread_ends_ok())
        return 1;
    std::atexit(at_exit);
    return 0;
}
