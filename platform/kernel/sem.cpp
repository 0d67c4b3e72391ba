/*
 * Implements counting semaphores whose callers may take or give several units at once.
 * acquire_sem_etc waits until the count covers its whole request and then subtracts it under the
 * same lock; release_sem_etc adds units and wakes all waiters to look again. A deleted semaphore
 * leaves the table first, and its flag then turns away threads that already hold it.
 */
#include "platform/kernel/wait.h"

namespace {

struct Semaphore : WaitPoint
{
    Semaphore(int32 count, const char* name) : count(count), name(name != nullptr ? name : "") {}

    // Guarded by lock.
    int32 count;
    // The sum of the requests of threads waiting in acquire_sem_etc; 64 bits, since several int32
    // requests can add up to more than int32 holds.
    int64 waiting_units = 0;
    bool deleted = false;
    const std::string name;
};

IdTable<Semaphore>& semaphores()
{
    static IdTable<Semaphore>& table = *new IdTable<Semaphore>;
    return table;
}

} // namespace

sem_id create_sem(int32 count, const char* name)
{
    if (count < 0)
        return B_BAD_VALUE;
    return semaphores().Add(std::make_shared<Semaphore>(count, name), B_NO_MORE_SEMS);
}

status_t delete_sem(sem_id id)
{
    std::shared_ptr<Semaphore> sem = semaphores().Remove(id);
    if (sem == nullptr)
        return B_BAD_SEM_ID;
    {
        std::lock_guard guard(sem->lock);
        sem->deleted = true;
    }
    sem->changed.notify_all();
    return B_OK;
}

status_t acquire_sem(sem_id id)
{
    return acquire_sem_etc(id, 1, 0, 0);
}

status_t acquire_sem_etc(sem_id id, int32 count, uint32 flags, bigtime_t timeout)
{
    std::shared_ptr<Semaphore> sem = semaphores().Find(id);
    if (sem == nullptr)
        return B_BAD_SEM_ID;
    if (count < 1)
        return B_BAD_VALUE;
    std::unique_lock guard(sem->lock);
    sem->waiting_units += count;
    // There is no queue: with 2 units free, a thread asking for 3 sleeps on while a later one
    // asking for 1 succeeds.
    const status_t result = wait_for(sem, guard, wait_limit(flags, timeout),
                                     [&] { return sem->deleted || sem->count >= count; });
    sem->waiting_units -= count;
    if (sem->deleted)
        return B_BAD_SEM_ID;
    if (result != B_OK)
        return result;
    sem->count -= count;
    return B_OK;
}

status_t release_sem(sem_id id)
{
    return release_sem_etc(id, 1, 0);
}

status_t release_sem_etc(sem_id id, int32 count, uint32 flags)
{
    std::shared_ptr<Semaphore> sem = semaphores().Find(id);
    if (sem == nullptr)
        return B_BAD_SEM_ID;
    if (count < 1)
        return B_BAD_VALUE;
    {
        std::lock_guard guard(sem->lock);
        if (sem->deleted)
            return B_BAD_SEM_ID;
        // Written as a subtraction so that it cannot overflow: at a count of 2147483640 there is
        // room for 7 more, and releasing 10 is refused.
        if (count > INT32_MAX - sem->count)
            return B_BAD_VALUE;
        sem->count += count;
    }
    sem->changed.notify_all();
    return B_OK;
}

status_t get_sem_count(sem_id id, int32* count)
{
    if (count == nullptr)
        return B_BAD_VALUE;
    std::shared_ptr<Semaphore> sem = semaphores().Find(id);
    if (sem == nullptr)
        return B_BAD_SEM_ID;
    std::lock_guard guard(sem->lock);
    if (sem->deleted)
        return B_BAD_SEM_ID;
    // With 2 units free and one thread waiting for 5, this is -3.
    const int64 available = sem->count - sem->waiting_units;
    *count = int32(available < INT32_MIN ? INT32_MIN : available);
    return B_OK;
}
