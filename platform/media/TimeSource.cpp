/*
 * Keeps a clock as an atomic offset from real time and a running flag.
 */
#include "platform/media/TimeSource.h"

BTimeSource::BTimeSource() : BMediaNode("time source")
{
    AddNodeKind(B_TIME_SOURCE);
}

void BTimeSource::Start(bigtime_t performance_time)
{
    if (running.load())
        return;
    // Stored before running, so a thread that sees the flag set also sees this offset. Start(0) at
    // real time 5000 gives -5000, and Now() reads 300 when real time is 5300.
    offset = performance_time - RealTime();
    running = true;
}

void BTimeSource::Stop(bigtime_t, bool)
{
    running = false;
}

void BTimeSource::SetRunningFromCreation()
{
    offset = 0;
    running = true;
}
