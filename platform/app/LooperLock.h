#pragma once
// The recursive lock of one looper. It outlives the looper (shared with messengers that are
// locking it), so a thread waiting for the lock of a looper that is being deleted wakes with a
// failure instead of touching freed memory.

#include <condition_variable>
#include <mutex>

#include "platform/support/SupportDefs.h"
#include "platform/support/ThreadIdentity.h"

class LooperLock
{
public:
    // Waits at most timeout µs (B_INFINITE_TIMEOUT: no limit). B_OK; B_WOULD_BLOCK (zero
    // time-out) or B_TIMED_OUT while another thread holds it; B_BAD_VALUE once the looper is
    // going away, unless the caller already holds it.
    status_t Acquire(bigtime_t timeout);
    void Release(); // one level; ignored when the caller does not hold it
    bool IsHeldByCaller() const;
    // The looper is going away: every waiter and later Acquire fails; the caller (which must
    // hold the lock) gives up all its levels.
    void Retire();

private:
    mutable std::mutex mutex_;
    std::condition_variable released_;
    thread_id owner_ = -1;
    int32 count_ = 0;
    bool retired_ = false;
};
