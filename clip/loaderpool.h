#pragma once
// A bounded set of "loadfile" threads that load clips in turn: a clip the user can see
// (Dolmet::load_first) before the others, otherwise in the order they were added. Threads
// start while clips wait and fewer than the limit run; each ends when no clip is left.
//
// Locks: the pool's lock is held only around its lists, never while a clip loads. A thread
// may call Cancel holding a window's lock: the loader of that clip gives up on the window
// lock once the clip's abort is set (Dolmet::LockLane), so the wait is short.

#include "platform/support/SupportDefs.h"

#include <condition_variable>
#include <mutex>
#include <vector>

class Dolmet;

class LoaderPool {
public:
    explicit LoaderPool(int32 max_threads);
    // Waits for the threads to end; every clip added must be loaded or cancelled by then.
    ~LoaderPool();
    LoaderPool(const LoaderPool&) = delete;
    LoaderPool& operator=(const LoaderPool&) = delete;

    // The process's pool: as many threads as cores, four at most. Lives until the process ends.
    static LoaderPool& Shared();

    // Queues the clip's LoadFile (nothing when it is queued already); false when no thread
    // runs and none could be started.
    bool Add(Dolmet* clip);
    // Takes the clip out of the queue, or waits until its loader is done with it. After this
    // the pool never touches the clip.
    void Cancel(Dolmet* clip);
    // Whether the clip is queued or loading.
    bool Holds(const Dolmet* clip) const;
    // Waits until no clip is queued or loading. The caller holds no lock a loader needs.
    void WaitIdle();
    int32 MaxThreads() const { return max_threads; }

private:
    static int32 run_loader(void* data);
    void Work();
    // The next clip to load, taken out of the queue; the caller holds the lock.
    Dolmet* TakeNext();

    const int32 max_threads;
    mutable std::mutex lock;
    std::condition_variable changed; // a load ended, or a thread ended
    std::vector<Dolmet*> waiting;    // in the order added
    std::vector<Dolmet*> loading;
    int32 threads = 0;
};
