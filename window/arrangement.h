#pragma once
// The arrangement as a value: for each track its mixer settings and its clips, each the sound
// it plays (a file, or frames in memory shared by reference, never copied), the region of
// that sound and its start time on the timeline; and the master gain. Values are compared
// with == and copied cheaply; an edit is a function from value to value. No views, no locks:
// the window takes a value from its views and brings its views to a value
// (window/windowedits.cpp).

#include "clip/clipsource.h"
#include "platform/support/SupportDefs.h"
#include "tracks/trackmix.h"

#include <vector>

struct ClipRef {
    ClipSource source; // the whole sound: its file or frames in memory, and its format
    int64 first = 0;   // the region's first frame in the sound
    int64 frames = 0;  // the region's frame count
    float start = 0;   // timeline seconds, exactly as the clip holds it
    bool operator==(const ClipRef&) const = default;

    int32 Rate() const { return source.format.rate; }
    // Seconds the region lasts, and the timeline time it ends at.
    double Duration() const { return Rate() > 0 ? double(frames) / Rate() : 0; }
    double End() const { return double(start) + Duration(); }
};

struct TrackState {
    uint64 key = 0;             // the track's identity, kept by undo and redo
    std::vector<ClipRef> clips; // ascending start time; equal starts in the order made
    TrackMix mix;               // the track's mixer settings
    bool operator==(const TrackState&) const = default;
};

struct Arrangement {
    std::vector<TrackState> tracks;
    float master_db = 0; // the master gain
    bool operator==(const Arrangement&) const = default;
};
// Clips taken out of a track: start times relative to the range they were taken from.
struct ClipBuffer {
    std::vector<ClipRef> clips;
    double length = 0; // seconds of the range
    bool operator==(const ClipBuffer&) const = default;
    bool Empty() const { return clips.empty(); }
};

// Each track's clips in ascending start time (a stable sort: equal starts keep their order).
void sort_clips(TrackState* track);

// The edits. track and clip are indexes into the value; an index out of range leaves the
// value as it is. Ranges are timeline seconds [start, end).
//
// The parts of the track's clips inside the range, relative to its start.
ClipBuffer copy_range(const Arrangement& a, size_t track, double start, double end);
// Removes the range: clips inside go, clips across an edge are trimmed or split there; later
// clips keep their times.
Arrangement delete_range(Arrangement a, size_t track, double start, double end);
// The buffer's clips placed at `at` with their relative times.
Arrangement paste_clips(Arrangement a, size_t track, double at, const ClipBuffer& buffer);
Arrangement delete_clip(Arrangement a, size_t track, size_t clip);
// Two clips from one at time `at`, which must lie inside it (else nothing changes).
Arrangement split_clip(Arrangement a, size_t track, size_t clip, double at);
// The clip's region becomes first … first + frames (within its sound, at least one frame),
// its sound staying where it was on the timeline.
Arrangement trim_clip(Arrangement a, size_t track, size_t clip, int64 first, int64 frames);
// The clip goes to track `to` at start.
Arrangement move_clip(Arrangement a, size_t track, size_t clip, size_t to, float start);
