#pragma once
// A thread that stands in for a sound card's clock: it runs a tick once per period, on
// deadlines computed from the start so that it does not drift. A tick that runs late is
// followed at once by the next; after more than kMaxLag periods behind, the schedule restarts
// from now, as a device does after an underrun.

#include "platform/support/SupportDefs.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

class AudioPacer
{
public:
    using Tick = void (*)(void* cookie);

    AudioPacer() = default;
    AudioPacer(const AudioPacer&) = delete;
    AudioPacer& operator=(const AudioPacer&) = delete;
    ~AudioPacer() { Stop(); }

    // Starts ticking: the first tick at once, then one every frames / frame_rate seconds.
    // B_OK, or B_NO_MORE_THREADS.
    status_t Start(int32 frames, int32 frame_rate, Tick tick, void* cookie);
    // Returns once a running tick has returned; no tick follows. Called from a tick itself it
    // only ends the ticking (the thread is joined by the next Start or Stop).
    void Stop();
    // The system time (system_time's clock) that the running tick is due at, exact to the
    // schedule whatever the thread's lateness. Only the tick itself may ask.
    bigtime_t TickTime() const { return tick_time; }

private:
    void Run();

    static constexpr int kMaxLag = 4;

    std::thread thread;
    std::mutex lock;
    std::condition_variable wake;
    bool stopping = false; // guarded by lock
    int32 frames = 0, frame_rate = 0;
    Tick tick = nullptr;
    void* cookie = nullptr;
    bigtime_t tick_time = 0; // the pacer thread's own
};
