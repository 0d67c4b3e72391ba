#include "platform/kernel/KernelThread.h"

namespace {

// The calling thread's record. A plain pointer, never destroyed with the thread's storage, so
// kernel calls made while the thread or the process ends (thread_local destructors, atexit
// handlers on the main thread) still find a live record.
thread_local KernelThread* current = nullptr;

// Keeps a thread's record alive until the thread has ended. Held through a pthread key: its
// destructor runs after every thread_local destructor of the thread, and never for the main
// thread ending with exit(), whose record therefore lives until the process is gone.
struct Owner
{
    std::shared_ptr<KernelThread> thread;
    bool spawned;
};

// A thread the kernel did not spawn leaves the table when it ends, waking anyone who waits
// for it.
void release_owner(void* value)
{
    Owner* owner = static_cast<Owner*>(value);
    if (!owner->spawned) {
        owner->thread->Finish(B_OK);
        KernelThread::Table().Remove(owner->thread->id);
    }
    current = nullptr;
    delete owner;
}

pthread_key_t owner_key()
{
    static const pthread_key_t key = [] {
        pthread_key_t created;
        pthread_key_create(&created, release_owner);
        return created;
    }();
    return key;
}

void own(std::shared_ptr<KernelThread> thread, bool spawned)
{
    current = thread.get();
    pthread_setspecific(owner_key(), new Owner{std::move(thread), spawned});
}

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
    if (current == nullptr) {
        // A spawned thread calling in after its record was released (from a later key
        // destructor) takes its ended record back, keeping the exit value for its waiters.
        if (std::shared_ptr<KernelThread> ended = Table().Find(current_thread_id())) {
            own(std::move(ended), true);
            return *current;
        }
        auto thread =
            std::make_shared<KernelThread>(current_thread_id(), os_thread_name(), State::kRunning);
        thread->handle = pthread_self();
        Table().Insert(thread->id, thread);
        own(std::move(thread), false);
    }
    return *current;
}

void KernelThread::Adopt(const std::shared_ptr<KernelThread>& thread)
{
    adopt_thread_id(thread->id);
    own(thread, true);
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
