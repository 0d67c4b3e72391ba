#pragma once
// The mixer's lines of the project file. They are comments to readers that know only clip
// lines, and stand after the header, before the clip lines:
//   "#track <n> gain <dB> pan <p>[ mute][ solo]"  a track whose settings are not the defaults
//   "#master gain <dB>"                           the master gain when it is not 0 dB
// <n> is the track number of the clip lines, dB a decimal number or -inf, p a decimal number;
// fields are separated by one blank. Numbers are written with the fewest digits that read back
// as the same value.

#include "platform/support/SupportDefs.h"
#include "tracks/trackmix.h"

#include <string>
#include <utility>
#include <vector>

struct ProjectMix {
    std::vector<std::pair<int32, TrackMix>> tracks; // in the order of the file
    bool has_master = false;
    float master_db = 0;
};

std::string format_gain_db(float db);
std::string format_track_mix_line(int32 track, const TrackMix& mix);
std::string format_master_line(float db);

// The mixer lines of the text after the 15-byte mark. A line that begins with "#track" or
// "#master" followed by a blank or the line's end, but is not a mixer line with valid values,
// is counted in unreadable (when given); every other line is left to the clip lines' reader.
ProjectMix parse_project_mix(const char* text, size_t size, int32* unreadable = nullptr);
