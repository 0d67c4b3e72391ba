#pragma once
// Sound data for clips made from memory, and helpers to place them in a lane.

#include "platform/support/SupportDefs.h"

#include <functional>
#include <vector>

class Dolmet;
class TrackView;

// frames × channels 16-bit samples, sample(frame, channel) for each.
std::vector<int16> make_samples(int32 frames, int32 channels,
                                const std::function<int16(int32, int32)>& sample);
// A clip of the samples at lane column x of the track (on the window's thread, locked).
Dolmet* add_memory_clip(TrackView* track, float x, const std::vector<int16>& samples,
                        int32 channels, int32 rate = 44100);
// The same with 8-bit samples.
Dolmet* add_memory_clip8(TrackView* track, float x, const std::vector<int8>& samples,
                         int32 channels, int32 rate = 44100);
