#pragma once
// "Measure latency…": the count-in's bar of clicks is played while the input is recorded
// from a lead-in before the first click on; the recording is cross-correlated with the clicks
// to find how much later than the drivers tell the clicks come back.

#include "platform/support/SupportDefs.h"

#include <string>

struct LatencyFound {
    bool clear = false;  // false: nothing clear was heard
    int64 frames = 0;    // how much later the clicks came (negative: earlier)
    double match = 0;    // normalized correlation at that lag, -1 … 1
    // Every click on its own is heard clearly at that lag (false: the sound was interrupted
    // between them, and the lag is a compromise).
    bool steady = false;
};

// recorded: interleaved 16-bit frames heard at the input, its frame 0 heard together with
// the output's frame lead (the first click follows lead frames of silence); rate: both
// sides' frames per second. Lags from -lead to about 220 ms are searched.
LatencyFound find_latency(const int16* recorded, int64 frames, int32 channels, int64 lead,
                          int32 rate);

// The correction kept in the user's settings, in µs (0 when none or unreadable).
double stored_latency_correction();
status_t store_latency_correction(double microseconds);
