/*
 * Calls a tick function once per period on its own thread. Start stores the settings before the
 * thread exists; Stop sets stopping under lock and wakes Run, which leaves its loop.
 */
#include "platform/backend/audio_pacer.h"

#include <chrono>

status_t AudioPacer::Start(int32 frames_per_tick, int32 rate, Tick tick_function, void* tick_cookie)
{
    // Ends an earlier run first: its tick uses the fields below, and assigning to a joinable
    // std::thread terminates the program.
    Stop();
    frames = frames_per_tick;
    frame_rate = rate;
    tick = tick_function;
    cookie = tick_cookie;
    {
        std::lock_guard guard(lock);
        stopping = false;
    }
    try {
        thread = std::thread(&AudioPacer::Run, this);
    } catch (const std::system_error&) {
        return B_NO_MORE_THREADS;
    }
    return B_OK;
}

void AudioPacer::Stop()
{
    {
        std::lock_guard guard(lock);
        stopping = true;
    }
    wake.notify_all();
    // A tick may call Stop itself; a thread cannot join itself, so the loop then ends once the
    // tick returns.
    if (thread.joinable() && thread.get_id() != std::this_thread::get_id())
        thread.join();
}

void AudioPacer::Run()
{
    using clock = std::chrono::steady_clock;
    clock::time_point start = clock::now();
    int64 ticks = 0;
    std::unique_lock guard(lock);
    while (!stopping) {
        tick_time = std::chrono::duration_cast<std::chrono::microseconds>(
                        (start + std::chrono::microseconds(ticks * frames * 1000000 / frame_rate))
                            .time_since_epoch())
                        .count();
        // Unlocked, so that Stop can take the lock during a tick.
        guard.unlock();
        tick(cookie);
        guard.lock();
        ++ticks;
        // Deadlines come from the frame count, so rounding never accumulates.
        const auto due = [&] {
            // For 1024 frames at 44100, tick 3 is due after 69659 µs; three rounded periods of
            // 23219 would give 69657.
            return start + std::chrono::microseconds(ticks * frames * 1000000 / frame_rate);
        };
        const auto period = std::chrono::microseconds(int64(frames) * 1000000 / frame_rate);
        // Shorter lags are caught up by ticks without a wait; beyond this the missed ticks are
        // dropped and counting restarts from now.
        if (clock::now() - due() > kMaxLag * period) {
            start = clock::now();
            ticks = 0;
        }
        wake.wait_until(guard, due(), [&] { return stopping; });
    }
}
