#pragma once
// A recursive lock: the thread holding it may lock it again and must unlock it as often.

#include "platform/support/SupportDefs.h"
#include "platform/support/ThreadIdentity.h"

#include <condition_variable>
#include <mutex>
#include <string>

class BLocker
{
public:
    explicit BLocker(const char* name = nullptr);
    BLocker(const BLocker&) = delete;
    BLocker& operator=(const BLocker&) = delete;

    // Waits as long as it takes; true once the calling thread holds the lock.
    bool Lock();
    // Waits at most timeout µs (B_INFINITE_TIMEOUT: no limit). B_OK; B_WOULD_BLOCK when a zero
    // time-out finds the lock taken; B_TIMED_OUT when the time-out expired.
    status_t LockWithTimeout(bigtime_t timeout);
    // Releases one level; ignored when the calling thread does not hold the lock.
    void Unlock();

    // True when the calling thread holds the lock.
    bool IsLocked() const;
    // The holder's id (as find_thread(nullptr) gives it), or -1 when free.
    thread_id LockingThread() const;
    // How many times the holder has locked it; 0 when free.
    int32 CountLocks() const;
    const char* Name() const { return name.c_str(); }

private:
    mutable std::mutex state_lock;
    std::condition_variable released;
    thread_id owner = -1;
    int32 count = 0;
    std::string name;
};
