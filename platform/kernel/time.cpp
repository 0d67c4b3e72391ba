/*
 * Reads the steady clock in microseconds and builds both sleeps on wait_for with a condition that
 * is never true, so only the deadline or a signal ends them.
 */
#include "platform/kernel/wait.h"

bigtime_t system_time()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

status_t snooze_until(bigtime_t deadline)
{
    const std::shared_ptr<WaitPoint>& point = KernelThread::Current().sleep_point;
    std::unique_lock guard(point->lock);
    status_t result =
        wait_for(point, guard, wait_limit(B_ABSOLUTE_TIMEOUT, deadline), [] { return false; });
    // Reaching the deadline is the normal end of a sleep, so B_TIMED_OUT becomes B_OK.
    return result == B_INTERRUPTED ? B_INTERRUPTED : B_OK;
}

status_t snooze(bigtime_t microseconds)
{
    if (microseconds <= 0)
        return B_OK;
    const bigtime_t now = system_time();
    return snooze_until(microseconds >= B_INFINITE_TIMEOUT - now ? B_INFINITE_TIMEOUT
                                                                 : now + microseconds);
}
