#pragma once
// The window loopers registered with an application. Each registered looper shares the list,
// so a window that ends after its application has gone still leaves it safely. A looper that
// starts quitting is marked ending until it is destroyed; the application waits for those.

#include <condition_variable>
#include <mutex>
#include <vector>

#include "platform/app/Messenger.h"

class WindowList
{
public:
    void Add(BLooper* window);
    void Remove(const BLooper* window);
    void MarkEnding(const BLooper* window);

    int32 Count() const;
    std::vector<BMessenger> Messengers() const;
    // Invalid out of range.
    BMessenger At(int32 index) const;

    // Waits until no window marked ending is left: true, or false after timeout µs.
    bool WaitForEnding(bigtime_t timeout);

private:
    struct Entry
    {
        const BLooper* window; // identity only: never dereferenced
        BMessenger messenger;
        bool ending;
    };

    bool AnyEndingLocked() const;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Entry> entries_;
};
