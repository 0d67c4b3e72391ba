#pragma once
// A track's mixer settings and the law that turns them into the gains applied to the track's
// stereo sum: linear gain 10^(dB/20) (−∞ dB is 0), pan p scaling the left channel by
// min(1, 1 − p) and the right by min(1, 1 + p). At 0 dB and centre both gains are exactly 1,
// so a track without settings sounds as the plain sum of its clips. The master gain of an
// arrangement follows the same dB law and scales the sum of all tracks before the clamp.

#include <limits>
#include <vector>

inline constexpr float kGainDbMax = 6;
// The lowest finite setting of the volume control; below it the control gives −∞.
inline constexpr float kGainDbFloor = -60;
inline constexpr float kGainDbStep = 0.1f;
inline constexpr float kMinusInfinityDb = -std::numeric_limits<float>::infinity();
inline constexpr float kPanLeft = -1;
inline constexpr float kPanRight = 1;

struct TrackMix {
    float gain_db = 0; // −∞ … kGainDbMax
    float pan = 0;     // kPanLeft … kPanRight
    bool mute = false;
    bool solo = false;
    bool operator==(const TrackMix&) const = default;
};

// The factors for the left and right channel of a stereo sum.
struct StereoGain {
    float left = 1;
    float right = 1;
    bool operator==(const StereoGain&) const = default;
};

// 10^(db/20); 0 for −∞ (and NaN).
float gain_from_db(float db);
// min(1, 1 − pan) and min(1, 1 + pan).
StereoGain pan_gains(float pan);
// What a track contributes with: 0 when muted, or when another track is soloed and this one is
// not; otherwise its gain times its pan gains.
StereoGain track_gain(const TrackMix& mix, bool any_solo);
// Whether one of the settings is soloed (then only soloed tracks sound).
bool any_solo(const std::vector<TrackMix>& mixes);

// The settings a file or a user may give: a gain of −∞ or a finite number up to kGainDbMax, a
// pan within kPanLeft … kPanRight.
bool valid_gain_db(float db);
bool valid_pan(float pan);

// A volume setting on the control's 0.1 dB grid, held to −∞ … kGainDbMax; values below
// kGainDbFloor become −∞.
float snap_gain_db(float db);
