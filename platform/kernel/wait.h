#pragma once
// Interruptible, bounded waits on a kernel object's wait point.

#include "platform/kernel/KernelThread.h"
#include "platform/kernel/OS.h"
#include "platform/kernel/WaitPoint.h"

#include <chrono>
#include <memory>
#include <mutex>

struct WaitLimit
{
    enum class Kind
    {
        kForever,
        kNoWait,
        kUntil
    } kind;
    std::chrono::steady_clock::time_point until{};
};

// The limit that a call's flags and time-out describe.
WaitLimit wait_limit(uint32 flags, bigtime_t timeout);

// With guard holding point->lock, waits until ready() (which must also answer true for a
// deleted object). B_OK when ready; B_WOULD_BLOCK when the limit allows no waiting;
// B_TIMED_OUT; B_INTERRUPTED when a signal is pending or arrives while waiting.
template <class Ready>
status_t wait_for(const std::shared_ptr<WaitPoint>& point, std::unique_lock<std::mutex>& guard,
                  const WaitLimit& limit, Ready ready)
{
    if (limit.kind == WaitLimit::Kind::kNoWait)
        return ready() ? B_OK : B_WOULD_BLOCK;
    KernelThread& self = KernelThread::Current();
    if (self.TakeSignal())
        return B_INTERRUPTED;
    if (ready())
        return B_OK;
    self.SetWaitingOn(point);
    status_t result = B_OK;
    while (!ready()) {
        if (self.TakeSignal()) {
            result = B_INTERRUPTED;
            break;
        }
        if (limit.kind == WaitLimit::Kind::kForever) {
            point->changed.wait(guard);
        } else if (point->changed.wait_until(guard, limit.until) == std::cv_status::timeout &&
                   !ready()) {
            result = B_TIMED_OUT;
            break;
        }
    }
    self.SetWaitingOn(nullptr);
    return result;
}
