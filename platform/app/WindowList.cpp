/*
 * Keeps a mutex-guarded list of window loopers, each with a messenger made when it was added.
 * MarkEnding flags an entry and Remove erases it, which wakes WaitForEnding to look again.
 */
#include "platform/app/WindowList.h"

#include <algorithm>
#include <chrono>

#include "platform/app/Looper.h"

void WindowList::Add(BLooper* window)
{
    const BMessenger messenger(window);
    std::lock_guard lock(mutex_);
    entries_.push_back(Entry{window, messenger, false});
}

void WindowList::Remove(const BLooper* window)
{
    {
        std::lock_guard lock(mutex_);
        std::erase_if(entries_, [&](const Entry& entry) { return entry.window == window; });
    }
    changed_.notify_all();
}

// Needs no notify: a new flag can only make WaitForEnding's condition false. An unknown window
// changes nothing.
void WindowList::MarkEnding(const BLooper* window)
{
    std::lock_guard lock(mutex_);
    for (Entry& entry : entries_) {
        if (entry.window == window)
            entry.ending = true;
    }
}

int32 WindowList::Count() const
{
    std::lock_guard lock(mutex_);
    return int32(entries_.size());
}

// Returns a copy in the order of Add, so the caller can send messages without holding mutex_.
std::vector<BMessenger> WindowList::Messengers() const
{
    std::lock_guard lock(mutex_);
    std::vector<BMessenger> messengers;
    for (const Entry& entry : entries_)
        messengers.push_back(entry.messenger);
    return messengers;
}

BMessenger WindowList::At(int32 index) const
{
    std::lock_guard lock(mutex_);
    if (index < 0 || size_t(index) >= entries_.size())
        return BMessenger();
    return entries_[size_t(index)].messenger;
}

// Returns true at once when no entry is marked. The wait releases mutex_, so Remove can get in.
bool WindowList::WaitForEnding(bigtime_t timeout)
{
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::microseconds(timeout),
                             [&] { return !AnyEndingLocked(); });
}

// The caller holds mutex_.
bool WindowList::AnyEndingLocked() const
{
    return std::any_of(entries_.begin(), entries_.end(),
                       [](const Entry& entry) { return entry.ending; });
}
