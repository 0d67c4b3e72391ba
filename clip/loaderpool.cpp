/*
 * Runs clip loads on a few kernel threads fed from one queue. Add queues a clip and may start a
 * thread, whose Work loop moves clips from waiting to loading, calls LoadFile and then drops them.
 * One mutex guards both lists and the thread count, and Cancel, WaitIdle and the destructor sleep
 * on one condition until these change.
 */
#include "clip/loaderpool.h"

#include "clip/dolmet.h"
#include "platform/kernel/OS.h"

#include <algorithm>
#include <thread>

namespace {

constexpr int32 kLoaderPriority = 10;
constexpr int32 kMostSharedThreads = 4;

} // namespace

LoaderPool::LoaderPool(int32 max) : max_threads(std::max<int32>(max, 1)) {}

LoaderPool::~LoaderPool()
{
    std::unique_lock guard(lock);
    changed.wait(guard, [this] { return threads == 0; });
}

LoaderPool& LoaderPool::Shared()
{
    // Never destroyed: a loader may still run while the process ends.
    static LoaderPool* pool = new LoaderPool(
        int32(std::clamp<unsigned>(std::thread::hardware_concurrency(), 1, kMostSharedThreads)));
    return *pool;
}

bool LoaderPool::Add(Dolmet* clip)
{
    std::lock_guard guard(lock);
    if (std::find(waiting.begin(), waiting.end(), clip) == waiting.end())
        waiting.push_back(clip);
    // Idle threads don't linger, so one thread per unfinished clip is enough: with one clip
    // loading on one thread, a second clip makes 1 < 2 and starts another.
    if (threads >= max_threads || threads >= int32(waiting.size() + loading.size()))
        return true;
    const thread_id thread = spawn_thread(run_loader, "loadfile", kLoaderPriority, this);
    if (thread < 0 || resume_thread(thread) != B_OK) {
        if (threads > 0)
            return true; // the running threads come to it
        std::erase(waiting, clip);
        return false;
    }
    // The new thread blocks on the lock in Work until Add returns, so it is counted before it can
    // count itself out.
    threads++;
    return true;
}

void LoaderPool::Cancel(Dolmet* clip)
{
    std::unique_lock guard(lock);
    std::erase(waiting, clip);
    changed.wait(guard, [&] { return std::find(loading.begin(), loading.end(), clip) == loading.end(); });
}

bool LoaderPool::Holds(const Dolmet* clip) const
{
    std::lock_guard guard(lock);
    return std::find(waiting.begin(), waiting.end(), clip) != waiting.end() ||
           std::find(loading.begin(), loading.end(), clip) != loading.end();
}

void LoaderPool::WaitIdle()
{
    std::unique_lock guard(lock);
    changed.wait(guard, [this] { return waiting.empty() && loading.empty(); });
}

int32 LoaderPool::run_loader(void* data)
{
    static_cast<LoaderPool*>(data)->Work();
    return 0;
}

Dolmet* LoaderPool::TakeNext()
{
    auto next = std::find_if(waiting.begin(), waiting.end(),
                             [](const Dolmet* clip) { return clip->load_first.load(std::memory_order_relaxed); });
    // The queue must not be empty here, as the front is taken when no clip has load_first set.
    if (next == waiting.end())
        next = waiting.begin();
    Dolmet* clip = *next;
    waiting.erase(next);
    return clip;
}

void LoaderPool::Work()
{
    std::unique_lock guard(lock);
    while (!waiting.empty()) {
        Dolmet* clip = TakeNext();
        loading.push_back(clip);
        // The clip stays in loading while unlocked, which is how Cancel knows to wait for it.
        guard.unlock();
        clip->LoadFile();
        guard.lock();
        std::erase(loading, clip);
        changed.notify_all();
    }
    // Still under the lock that saw the queue empty, so Add can't count on a thread that is about
    // to leave.
    threads--;
    changed.notify_all();
}
