#pragma once
// The kernel's record of one thread: its id and name, whether it has been resumed or has ended,
// its exit value, and the pending signal that interrupts its waits. Spawned threads get one at
// spawn_thread; any other thread (main, a library's thread) gets one the first time it asks.

#include "platform/kernel/IdTable.h"
#include "platform/kernel/OS.h"
#include "platform/kernel/WaitPoint.h"

#include <pthread.h>

#include <atomic>
#include <memory>
#include <string>

class KernelThread : public WaitPoint
{
public:
    enum class State
    {
        kSuspended,
        kRunning,
        kEnded
    };

    KernelThread(thread_id id, std::string name, State state);

    // The calling thread's record, created and entered in the table on first use.
    static KernelThread& Current();
    // Makes the calling (just spawned) thread own this record.
    static void Adopt(const std::shared_ptr<KernelThread>& thread);
    static IdTable<KernelThread>& Table();

    // Marks the thread ended with its exit value and wakes its waiters.
    void Finish(status_t exit_value);

    // Sets the pending signal and wakes the wait the thread is in, if any.
    void Interrupt();
    // Answers and clears the pending signal.
    bool TakeSignal() { return signal_pending.exchange(false); }
    // Registers the wait point the thread is about to block on (null: none).
    void SetWaitingOn(std::shared_ptr<WaitPoint> point);

    const thread_id id;
    // Guarded by lock (the WaitPoint's).
    std::string name;
    State state;
    status_t exit_value = B_OK;
    pthread_t handle{}; // valid while state is not kEnded
    // Where snooze blocks; nothing else ever signals it.
    const std::shared_ptr<WaitPoint> sleep_point = std::make_shared<WaitPoint>();

private:
    std::atomic<bool> signal_pending{false};
    std::mutex waiting_lock;
    std::shared_ptr<WaitPoint> waiting_on;
};
