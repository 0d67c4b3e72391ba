#include "platform/kernel/KernelThread.h"

namespace {

// Owns the calling thread's record; a thread the kernel did not spawn leaves the table when
// it ends, waking anyone who waits for it.
struct CurrentThread
{
    std::shared_ptr<KernelThread> thread;
    bool spawned = false;

    ~CurrentThread()
    {
        if (thread == nullptr || spawned)
            return;
        thread->Finish(B_OK);
        KernelThread::Table().Remove(thread->id);
    }
};

thread_local CurrentThread current;

std::string os_thread_name()
{
    char name[16] = {};
    if (pthread_getname_np(pthread_self(), name, sizeof name) != 0)
        return {};
    return name;
}

} // namespace

KernelThread::KernelThread(thread_id id, std::string name, State state)
    : id(id), name(std::move(name)), state(state)
{
}

IdTable<KernelThread>& KernelThread::Table()
{
    // Never destroyed: detached threads may still use it while the process exits.
    static IdTable<KernelThread>& table = *new IdTable<KernelThread>;
    return table;
}

KernelThread& KernelThread::Current()
{
    if (current.thread == nullptr) {
        auto thread =
            std::make_shared<KernelThread>(current_thread_id(), os_thread_name(), State::kRunning);
        thread->handle = pthread_self();
        Table().Insert(thread->id, thread);
        current.thread = std::move(thread);
    }
    return *current.thread;
}

void KernelThread::Adopt(const std::shared_ptr<KernelThread>& thread)
{
    adopt_thread_id(thread->id);
    current.thread = thread;
    current.spawned = true;
}

void KernelThread::Finish(status_t value)
{
    {
        std::lock_guard guard(lock);
        state = State::kEnded;
        exit_value = value;
    }
    changed.notify_all();
}

void KernelThread::Interrupt()
{
    signal_pending.store(true);
    std::shared_ptr<WaitPoint> point;
    {
        std::lock_guard guard(waiting_lock);
        point = waiting_on;
    }
    if (point == nullptr)
        return;
    // Taking the lock orders this wake-up after the waiter's check of the pending signal.
    {
        std::lock_guard guard(point->lock);
    }
    point->changed.notify_all();
}

void KernelThread::SetWaitingOn(std::shared_ptr<WaitPoint> point)
{
    std::lock_guard guard(waiting_lock);
    waiting_on = std::move(point);
}
