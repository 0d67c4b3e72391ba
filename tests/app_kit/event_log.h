#pragma once
// A thread-safe record of what happened, in order, that a test can wait on.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

class EventLog
{
public:
    void Add(std::string event)
    {
        {
            std::lock_guard lock(mutex_);
            events_.push_back(std::move(event));
        }
        changed_.notify_all();
    }

    // Waits until at least count events are in; the limit only keeps a broken build from
    // hanging the suite, it measures nothing.
    bool WaitFor(size_t count)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(30),
                                 [&] { return events_.size() >= count; });
    }

    bool WaitFor(const std::string& event)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(30), [&] {
            for (const std::string& e : events_) {
                if (e == event)
                    return true;
            }
            return false;
        });
    }

    std::vector<std::string> Events() const
    {
        std::lock_guard lock(mutex_);
        return events_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> events_;
};
