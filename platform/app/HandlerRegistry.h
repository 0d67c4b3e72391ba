#pragma once
// The process-wide table of handler tokens. A token is never reused, so a stale token finds
// nothing. Loopers also register their lock, which messengers use to lock them safely.

#include <memory>
#include <mutex>
#include <unordered_map>

#include "platform/support/SupportDefs.h"

class BHandler;
class BLooper;
class LooperLock;

class HandlerRegistry
{
public:
    struct Entry
    {
        BHandler* handler = nullptr;
        BLooper* looper = nullptr; // set when the handler is a looper
        std::shared_ptr<LooperLock> lock;
    };

    static HandlerRegistry& Default();

    int32 Add(BHandler* handler);
    void SetLooper(int32 token, BLooper* looper, std::shared_ptr<LooperLock> lock);
    void Remove(int32 token);

    // Lookups; hold Mutex() while calling them and while using what they answer: an entry
    // stays alive until Remove, which takes the mutex.
    std::mutex& Mutex() { return mutex_; }
    const Entry* FindLocked(int32 token) const;

private:
    std::mutex mutex_;
    std::unordered_map<int32, Entry> entries_;
    int32 next_token_ = 1;
};
