#pragma once
// The tracks of the playback benchmarks: each holds one 10 s 16-bit stereo clip at 44.1 kHz
// in memory, a different sound on every track.

#include "platform/support/Autolock.h"
#include "tracks/trackview.h"
#include "window/window.h"

#include <vector>

inline std::vector<TrackView*> add_memory_tracks(DolmetsWindow* window, int32 count)
{
    constexpr int32 kRate = 44100;
    BAutolock lock(window);
    std::vector<TrackView*> tracks;
    for (int32 t = 0; t < count; t++) {
        TrackView* track = window->AddTrackView();
        const long frames = 10 * kRate;
        auto* data = new int8[size_t(frames) * 4];
        for (long i = 0; i < 2 * frames; i++)
            reinterpret_cast<int16*>(data)[i] = int16((i * 37 + t * 1000) % 65536 - 32768);
        track->AddDolmetAtPos(-1, data, frames * 4, frames, 2, 2, kRate);
        tracks.push_back(track);
    }
    return tracks;
}
