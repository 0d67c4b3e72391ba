/*
 * Turns a call's flags and time-out into one steady-clock limit for wait_for, with the absolute
 * flag winning when both are set.
 */
#include "platform/kernel/wait.h"

WaitLimit wait_limit(uint32 flags, bigtime_t timeout)
{
    using namespace std::chrono;
    const bigtime_t now = system_time();
    bigtime_t deadline;
    if ((flags & B_ABSOLUTE_TIMEOUT) != 0) {
        deadline = timeout;
    } else if ((flags & B_RELATIVE_TIMEOUT) != 0) {
        if (timeout <= 0)
            return {WaitLimit::Kind::kNoWait};
        // Compared by subtraction, because now + timeout could overflow.
        if (timeout >= B_INFINITE_TIMEOUT - now)
            return {WaitLimit::Kind::kForever};
        deadline = now + timeout;
    } else {
        return {WaitLimit::Kind::kForever};
    }
    // Deadlines past what the clock can represent are as good as none.
    const auto limit = duration_cast<microseconds>(steady_clock::duration::max()).count();
    if (deadline >= limit)
        return {WaitLimit::Kind::kForever};
    // A negative deadline is raised to 0, the clock's epoch, before the conversion to clock ticks.
    const auto until = steady_clock::time_point(
        duration_cast<steady_clock::duration>(microseconds(deadline < 0 ? 0 : deadline)));
    return {WaitLimit::Kind::kUntil, until};
}
