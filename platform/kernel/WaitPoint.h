#pragma once
// The lock and condition that every kernel object's waiters block on. send_signal reaches a
// waiting thread through the wait point it is registered with.

#include <condition_variable>
#include <mutex>

struct WaitPoint
{
    std::mutex lock;
    std::condition_variable changed;
};
