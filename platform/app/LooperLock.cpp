/*
 * Builds a recursive lock with time-outs from a mutex, a condition variable and an owner id.
 * mutex_ guards the fields briefly; holding the lock means being owner_ with count_ levels.
 */
#include "platform/app/LooperLock.h"

#include <chrono>

#include "platform/kernel/OS.h"

// Longer time-outs wait without limit (and keep the clock arithmetic from overflowing).
constexpr bigtime_t kForever = bigtime_t(1) << 50;

status_t LooperLock::Acquire(bigtime_t timeout)
{
    const thread_id self = current_thread_id();
    std::unique_lock lock(mutex_);
    // Tested before retired_, so an owner can still nest after another thread retires the lock.
    if (owner_ == self) {
        count_++;
        return B_OK;
    }
    const auto available = [&] { return retired_ || owner_ < 0; };
    if (timeout >= kForever) {
        released_.wait(lock, available);
    } else if (!released_.wait_for(lock, std::chrono::microseconds(timeout < 0 ? 0 : timeout),
                                   available)) {
        return timeout <= 0 ? B_WOULD_BLOCK : B_TIMED_OUT;
    }
    if (retired_)
        return B_BAD_VALUE;
    owner_ = self;
    count_ = 1;
    return B_OK;
}

void LooperLock::Release()
{
    std::lock_guard lock(mutex_);
    if (owner_ != current_thread_id())
        return;
    if (--count_ == 0) {
        owner_ = -1;
        released_.notify_one();
    }
}

bool LooperLock::IsHeldByCaller() const
{
    std::lock_guard lock(mutex_);
    return owner_ == current_thread_id();
}

void LooperLock::Retire()
{
    std::lock_guard lock(mutex_);
    retired_ = true;
    if (owner_ == current_thread_id()) {
        owner_ = -1;
        count_ = 0;
    }
    // Every waiter must wake to fail, whereas Release wakes one because one thread can gain the
    // lock.
    released_.notify_all();
}
