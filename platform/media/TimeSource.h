#pragma once
// BTimeSource: a node that is a clock. Performance time is real time (system_time()) plus an
// offset fixed when the source starts; the system time source has offset 0 and always runs.
// Its readings may be taken from any thread.

#include "platform/media/MediaNode.h"

#include <atomic>

class BTimeSource : public virtual BMediaNode
{
public:
    // The performance time now.
    bigtime_t Now() const { return PerformanceTimeFor(RealTime()); }
    bigtime_t PerformanceTimeFor(bigtime_t real_time) const { return real_time + offset.load(); }
    // The real time at which a buffer must leave to be heard at performance_time after the
    // given latency.
    bigtime_t RealTimeFor(bigtime_t performance_time, bigtime_t with_latency) const
    {
        return performance_time - offset.load() - with_latency;
    }
    bool IsRunning() const { return running.load(); }

    static bigtime_t RealTime() { return system_time(); }

protected:
    BTimeSource();

    // A source started with performance_time reads that time at the moment it starts.
    void Start(bigtime_t performance_time) override;
    void Stop(bigtime_t performance_time, bool immediate) override;
    // Marks a source that runs from its creation, with performance time = real time.
    void SetRunningFromCreation();

private:
    std::atomic<bigtime_t> offset{0};
    std::atomic<bool> running{false};
};
