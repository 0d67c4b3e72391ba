/*
 * Keeps one process-wide set of window addresses behind a mutex; With holds that mutex through
 * both the lookup and the callback, so a Remove on another thread waits until the callback has
 * returned.
 */
#include "platform/interface/LiveWindows.h"

#include <mutex>
#include <unordered_set>

namespace {

struct Table
{
    std::mutex mutex;
    std::unordered_set<BWindow*> windows;
};

Table& table()
{
    // Never destroyed: windows may still go while the process exits.
    static Table& windows = *new Table;
    return windows;
}

} // namespace

void LiveWindows::Add(BWindow* window)
{
    std::lock_guard lock(table().mutex);
    table().windows.insert(window);
}

void LiveWindows::Remove(BWindow* window)
{
    std::lock_guard lock(table().mutex);
    table().windows.erase(window);
}

bool LiveWindows::With(BWindow* window, const std::function<void(BWindow*)>& use)
{
    std::lock_guard lock(table().mutex);
    // The pointer is looked up by address and not followed.
    if (window == nullptr || table().windows.count(window) == 0)
        return false;
    use(window);
    return true;
}
