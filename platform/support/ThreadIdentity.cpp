/*
 * Hands out ids from one atomic counter, starting at 1, and keeps each thread's own in a
 * thread-local variable.
 */
#include "platform/support/ThreadIdentity.h"

#include <atomic>

namespace {

std::atomic<thread_id> last_thread_id{0};
thread_local thread_id own_thread_id = -1;

} // namespace

thread_id allocate_thread_id()
{
    thread_id id = last_thread_id.load(std::memory_order_relaxed);
    do {
        // Tested before the addition, so the counter stops at INT32_MAX instead of overflowing.
        if (id == INT32_MAX)
            return B_NO_MORE_THREADS;
    } while (!last_thread_id.compare_exchange_weak(id, id + 1, std::memory_order_relaxed));
    return id + 1;
}

thread_id current_thread_id()
{
    if (own_thread_id < 0)
        own_thread_id = allocate_thread_id();
    return own_thread_id;
}

void adopt_thread_id(thread_id id)
{
    own_thread_id = id;
}
