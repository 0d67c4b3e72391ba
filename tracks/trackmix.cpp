/*
 * Turns mixer settings into left and right gains, and checks or rounds settings before they are
 * stored in a mix.
 */
#include "tracks/trackmix.h"

#include <algorithm>
#include <cmath>

float gain_from_db(float db)
{
    // Written as a negation so that NaN also gives silence.
    if (!(db > kMinusInfinityDb))
        return 0;
    return float(std::pow(10.0, double(db) / 20.0));
}

StereoGain pan_gains(float pan)
{
    // Only the side panned away from is lowered: pan 0.5 gives 0.5 and 1.
    return {std::min(1.0f, 1.0f - pan), std::min(1.0f, 1.0f + pan)};
}

StereoGain track_gain(const TrackMix& mix, bool any_solo)
{
    if (mix.mute || (any_solo && !mix.solo))
        return {0, 0};
    const float gain = gain_from_db(mix.gain_db);
    const StereoGain pan = pan_gains(mix.pan);
    return {gain * pan.left, gain * pan.right};
}

bool any_solo(const std::vector<TrackMix>& mixes)
{
    return std::any_of(mixes.begin(), mixes.end(), [](const TrackMix& mix) { return mix.solo; });
}

bool valid_gain_db(float db)
{
    return db == kMinusInfinityDb || (std::isfinite(db) && db <= kGainDbMax);
}

bool valid_pan(float pan) { return pan >= kPanLeft && pan <= kPanRight; }

float snap_gain_db(float db)
{
    // −60.04 still rounds to −60, while −60.1 and NaN become −∞.
    if (!(db >= kGainDbFloor - kGainDbStep / 2))
        return kMinusInfinityDb;
    const float snapped = float(std::round(double(std::min(db, kGainDbMax)) * 10) / 10);
    return snapped + 0.0f; // + 0 makes -0 a plain 0
}
