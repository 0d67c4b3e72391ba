/*
 * Runs kernel threads as detached pthreads, each paired with a KernelThread record that other
 * threads reach by id through the table. spawn_thread creates the pthread at once, but run_thread
 * holds it before its entry until resume_thread changes the state. When the entry is done,
 * run_thread stores the result in the record through Finish, and wait_for_thread reads it there
 * and removes the record. The record's lock guards name, state and handle; set_thread_priority and
 * rename_thread check under it that the thread has not ended before they use the handle.
 */
#include "platform/kernel/wait.h"

#include <sched.h>

#include <algorithm>
#include <cstdio>
#include <deque>

namespace {

constexpr size_t kOsNameLength = 15;
// Ended threads nobody waited for keep their exit value until this many more have ended.
constexpr size_t kKeptEndedThreads = 1024;

std::string kernel_name(const char* name)
{
    std::string kept = name != nullptr ? name : "";
    kept.resize(std::min(kept.size(), size_t(B_OS_NAME_LENGTH - 1)));
    return kept;
}

void set_os_name(pthread_t handle, const std::string& name)
{
    pthread_setname_np(handle, name.substr(0, kOsNameLength).c_str());
}

// Real-time priorities map onto the low end of SCHED_FIFO; without permission the thread
// keeps the normal policy.
void request_priority(pthread_t handle, int32 priority)
{
    // Leaves the scheduling as it is; going back from real-time is done in set_thread_priority.
    if (priority < B_REAL_TIME_DISPLAY_PRIORITY)
        return;
    const int low = sched_get_priority_min(SCHED_FIFO);
    const int high = sched_get_priority_max(SCHED_FIFO);
    sched_param param{};
    // Where SCHED_FIFO spans 1 to 99, as on Linux, priority 100 becomes 1, 110 becomes 11 and 120
    // becomes 21; results outside the range are clamped.
    param.sched_priority =
        std::clamp(low + int(priority - B_REAL_TIME_DISPLAY_PRIORITY), low, high);
    if (pthread_setschedparam(handle, SCHED_FIFO, &param) != 0)
        pthread_setschedparam(handle, SCHED_RR, &param);
}

// Bounds the records of threads that ended without being waited for.
void remember_ended(thread_id id)
{
    // Never destroyed, like the tables: threads may still end while the process exits.
    static std::mutex& lock = *new std::mutex;
    static std::deque<thread_id>& ended = *new std::deque<thread_id>;
    std::lock_guard guard(lock);
    ended.push_back(id);
    // The 1025th end pushes out the oldest id. Its record may already have been removed by
    // wait_for_thread; since ids are not reused, the second removal cannot hit another thread.
    if (ended.size() > kKeptEndedThreads) {
        KernelThread::Table().Remove(ended.front());
        ended.pop_front();
    }
}

// What spawn_thread hands to the new pthread. run_thread takes ownership and frees it;
// spawn_thread does so itself when pthread_create fails.
struct Start
{
    std::shared_ptr<KernelThread> thread;
    thread_func entry;
    void* data;
};

void* run_thread(void* argument)
{
    Start* start = static_cast<Start*>(argument);
    std::shared_ptr<KernelThread> thread = std::move(start->thread);
    const thread_func entry = start->entry;
    void* data = start->data;
    delete start;

    KernelThread::Adopt(thread);
    {
        std::unique_lock guard(thread->lock);
        // A plain wait and not wait_for: a signal sent to a suspended thread does not start it and
        // stays pending for its first wait that may block.
        thread->changed.wait(guard,
                             [&] { return thread->state != KernelThread::State::kSuspended; });
    }
    status_t result = B_ERROR;
    try {
        result = entry(data);
    } catch (...) {
        std::lock_guard guard(thread->lock);
        std::fprintf(stderr, "thread \"%s\" ended with an exception\n", thread->name.c_str());
    }
    // Finish comes first, so an id in the ended list belongs to a record that already carries its
    // exit value.
    thread->Finish(result);
    remember_ended(thread->id);
    return nullptr;
}

std::shared_ptr<KernelThread> live_thread(thread_id id)
{
    std::shared_ptr<KernelThread> thread = KernelThread::Table().Find(id);
    if (thread == nullptr)
        return nullptr;
    std::lock_guard guard(thread->lock);
    return thread->state == KernelThread::State::kEnded ? nullptr : thread;
}

} // namespace

thread_id spawn_thread(thread_func entry, const char* name, int32 priority, void* data)
{
    if (entry == nullptr)
        return B_BAD_VALUE;
    const thread_id id = allocate_thread_id();
    if (id < 0)
        return id;
    auto thread =
        std::make_shared<KernelThread>(id, kernel_name(name), KernelThread::State::kSuspended);
    Start* start = new (std::nothrow) Start{thread, entry, data};
    if (start == nullptr)
        return B_NO_MEMORY;

    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    // Detached, so nobody has to join the thread: its exit value is passed on through the record.
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t handle;
    const int error = pthread_create(&handle, &attributes, run_thread, start);
    pthread_attr_destroy(&attributes);
    if (error != 0) {
        delete start;
        return error == ENOMEM ? B_NO_MEMORY : B_NO_MORE_THREADS;
    }
    // The thread cannot end before it is resumed, so its handle stays valid here.
    {
        std::lock_guard guard(thread->lock);
        thread->handle = handle;
    }
    set_os_name(handle, thread->name);
    request_priority(handle, priority);
    // Inserted last: nobody can find or resume the thread by id before its handle is set, and a
    // failed spawn leaves no record behind.
    KernelThread::Table().Insert(id, std::move(thread));
    return id;
}

status_t resume_thread(thread_id id)
{
    std::shared_ptr<KernelThread> thread = KernelThread::Table().Find(id);
    if (thread == nullptr)
        return B_BAD_THREAD_ID;
    {
        std::lock_guard guard(thread->lock);
        if (thread->state == KernelThread::State::kEnded)
            return B_BAD_THREAD_ID;
        if (thread->state == KernelThread::State::kRunning)
            return B_BAD_THREAD_STATE;
        thread->state = KernelThread::State::kRunning;
    }
    thread->changed.notify_all();
    return B_OK;
}

status_t wait_for_thread(thread_id id, status_t* exit_value)
{
    std::shared_ptr<KernelThread> thread = KernelThread::Table().Find(id);
    if (thread == nullptr)
        return B_BAD_THREAD_ID;
    if (thread.get() == &KernelThread::Current())
        return B_BAD_THREAD_STATE;
    // The answer is ignored: a thread that is already running or has ended can be waited for just
    // as well.
    resume_thread(id);
    std::unique_lock guard(thread->lock);
    const status_t result = wait_for(thread, guard, wait_limit(0, 0),
                                     [&] { return thread->state == KernelThread::State::kEnded; });
    // An interrupted wait leaves the record in the table, so the caller can wait again.
    if (result != B_OK)
        return result;
    if (exit_value != nullptr)
        *exit_value = thread->exit_value;
    // Unlocked first because find_thread locks records from inside a table search; entering the
    // table with a record locked would reverse that order.
    guard.unlock();
    KernelThread::Table().Remove(id);
    return B_OK;
}

thread_id find_thread(const char* name)
{
    if (name == nullptr)
        return KernelThread::Current().id;
    std::shared_ptr<KernelThread> found =
        KernelThread::Table().FindIf([name](thread_id, KernelThread& thread) {
            std::lock_guard guard(thread.lock);
            // A suspended thread matches too; only ended ones are passed over.
            return thread.state != KernelThread::State::kEnded && thread.name == name;
        });
    return found != nullptr ? found->id : B_NAME_NOT_FOUND;
}

status_t send_signal(thread_id id, uint32 signal)
{
    std::shared_ptr<KernelThread> thread = live_thread(id);
    if (thread == nullptr)
        return B_BAD_THREAD_ID;
    thread->Interrupt();
    return B_OK;
}

status_t set_thread_priority(thread_id id, int32 new_priority)
{
    std::shared_ptr<KernelThread> thread = KernelThread::Table().Find(id);
    if (thread == nullptr)
        return B_BAD_THREAD_ID;
    std::lock_guard guard(thread->lock);
    if (thread->state == KernelThread::State::kEnded)
        return B_BAD_THREAD_ID;
    // Under the lock: the thread cannot end, so its handle is valid.
    if (new_priority < B_REAL_TIME_DISPLAY_PRIORITY) {
        // SCHED_OTHER takes only priority 0 on Linux, so 5 and 20 have the same effect here.
        sched_param param{};
        pthread_setschedparam(thread->handle, SCHED_OTHER, &param);
    } else {
        request_priority(thread->handle, new_priority);
    }
    return B_OK;
}

status_t rename_thread(thread_id id, const char* name)
{
    if (name == nullptr)
        return B_BAD_VALUE;
    std::shared_ptr<KernelThread> thread = KernelThread::Table().Find(id);
    if (thread == nullptr)
        return B_BAD_THREAD_ID;
    std::lock_guard guard(thread->lock);
    if (thread->state == KernelThread::State::kEnded)
        return B_BAD_THREAD_ID;
    thread->name = kernel_name(name);
    // Under the lock: the thread cannot end, so its handle is valid.
    set_os_name(thread->handle, thread->name);
    return B_OK;
}

status_t get_thread_name(thread_id id, char* name)
{
    if (name == nullptr)
        return B_BAD_VALUE;
    std::shared_ptr<KernelThread> thread = KernelThread::Table().Find(id);
    if (thread == nullptr)
        return B_BAD_THREAD_ID;
    std::lock_guard guard(thread->lock);
    // Writes at most 32 bytes with the closing null, and also answers for an ended thread whose
    // record is still in the table.
    std::snprintf(name, B_OS_NAME_LENGTH, "%s", thread->name.c_str());
    return B_OK;
}
