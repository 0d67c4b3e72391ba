/*
 * Builds the recursive lock from an owner id and a nesting count, both guarded by state_lock,
 * which is held only inside these methods and not for as long as the lock is owned.
 * LockWithTimeout does all the acquiring; threads that must wait sleep on released until the last
 * Unlock clears the owner.
 */
#include "platform/support/Locker.h"

#include <chrono>

BLocker::BLocker(const char* name) : name(name != nullptr ? name : "") {}

bool BLocker::Lock()
{
    return LockWithTimeout(INT64_MAX) == B_OK;
}

status_t BLocker::LockWithTimeout(bigtime_t timeout)
{
    const thread_id self = current_thread_id();
    std::unique_lock guard(state_lock);
    if (owner == self) {
        count++;
        return B_OK;
    }
    const auto is_free = [this] { return owner < 0; };
    if (!is_free()) {
        if (timeout <= 0)
            return B_WOULD_BLOCK;
        using std::chrono::microseconds;
        const auto now = std::chrono::steady_clock::now();
        const auto limit = std::chrono::duration_cast<microseconds>(
            std::chrono::steady_clock::time_point::max() - now);
        // Adding a huge time-out such as INT64_MAX to now would overflow the clock, so one that
        // reaches past its end waits without a limit.
        if (timeout >= limit.count())
            released.wait(guard, is_free);
        else if (!released.wait_until(guard, now + microseconds(timeout), is_free))
            return B_TIMED_OUT;
    }
    owner = self;
    count = 1;
    return B_OK;
}

void BLocker::Unlock()
{
    std::lock_guard guard(state_lock);
    if (owner != current_thread_id())
        return;
    if (--count == 0) {
        owner = -1;
        // One waiter is enough, as only one can become the owner.
        released.notify_one();
    }
}

bool BLocker::IsLocked() const
{
    std::lock_guard guard(state_lock);
    return owner == current_thread_id();
}

thread_id BLocker::LockingThread() const
{
    std::lock_guard guard(state_lock);
    return owner;
}

int32 BLocker::CountLocks() const
{
    std::lock_guard guard(state_lock);
    return count;
}
