/*
 * Edits the clips of an arrangement without touching the caller's: the editing functions take it
 * by value, change that copy and return it, and give it back unchanged when an index is out of
 * range. Cuts are made at whole frames by frame_at and tail_from, which move only positions and
 * lengths and no sound data. Edits that can upset the order of clips end with sort_clips, which
 * keeps a track ordered by start.
 */
#include "window/arrangement.h"

#include <algorithm>
#include <cmath>

namespace {

// The frame of the clip's region that plays at timeline time t, clamped to 0 … frames.
int64 frame_at(const ClipRef& clip, double t)
{
    // For a clip of 88200 frames that starts at 2 with a rate of 44100, t = 3 gives 44100, t = 1
    // gives 0 and t = 10 gives 88200.
    const double offset = std::llround((t - double(clip.start)) * clip.Rate());
    return int64(std::clamp(offset, 0.0, double(clip.frames)));
}

// The clip's part from frame `from` of its region on, its sound staying in place.
ClipRef tail_from(ClipRef clip, int64 from)
{
    // Start and first advance together, so the remaining frames keep their time: 22050 frames at
    // 44100 move the start by 0.5. Callers must rule out a rate of 0 before this division.
    clip.start = float(double(clip.start) + double(from) / clip.Rate());
    clip.first += from;
    clip.frames -= from;
    return clip;
}

bool valid(const Arrangement& a, size_t track, size_t clip)
{
    return track < a.tracks.size() && clip < a.tracks[track].clips.size();
}

} // namespace

void sort_clips(TrackState* track)
{
    std::stable_sort(track->clips.begin(), track->clips.end(),
                     [](const ClipRef& a, const ClipRef& b) { return a.start < b.start; });
}

ClipBuffer copy_range(const Arrangement& a, size_t track, double start, double end)
{
    ClipBuffer buffer;
    if (track >= a.tracks.size() || !(end > start))
        return buffer;
    buffer.length = end - start;
    for (const ClipRef& clip : a.tracks[track].clips) {
        if (clip.Rate() <= 0 || clip.End() <= start || double(clip.start) >= end)
            continue;
        const int64 from = frame_at(clip, start);
        const int64 to = frame_at(clip, end);
        if (to <= from)
            continue;
        ClipRef part = tail_from(clip, from);
        part.frames = to - from;
        // Starts in the buffer count from the start of the range: a clip at 3 in a range from 2 is
        // stored at 1, and pasting at 5 puts it at 6.
        part.start = float(double(part.start) - start);
        buffer.clips.push_back(part);
    }
    return buffer;
}

Arrangement delete_range(Arrangement a, size_t track, double start, double end)
{
    if (track >= a.tracks.size() || !(end > start))
        return a;
    std::vector<ClipRef> kept;
    for (const ClipRef& clip : a.tracks[track].clips) {
        if (clip.Rate() <= 0 || clip.End() <= start || double(clip.start) >= end) {
            kept.push_back(clip);
            continue;
        }
        const int64 from = frame_at(clip, start);
        const int64 to = frame_at(clip, end);
        // Deleting 3 to 5 from a clip that spans 0 to 10 leaves a head of 3 seconds and a tail
        // that still starts at 5; the gap stays open.
        if (from > 0) {
            ClipRef head = clip;
            head.frames = from;
            kept.push_back(head);
        }
        if (to < clip.frames)
            kept.push_back(tail_from(clip, to));
    }
    a.tracks[track].clips = std::move(kept);
    sort_clips(&a.tracks[track]);
    return a;
}

Arrangement paste_clips(Arrangement a, size_t track, double at, const ClipBuffer& buffer)
{
    if (track >= a.tracks.size())
        return a;
    for (ClipRef clip : buffer.clips) {
        clip.start = float(double(clip.start) + at);
        a.tracks[track].clips.push_back(clip);
    }
    sort_clips(&a.tracks[track]);
    return a;
}

Arrangement delete_clip(Arrangement a, size_t track, size_t clip)
{
    if (!valid(a, track, clip))
        return a;
    auto& clips = a.tracks[track].clips;
    clips.erase(clips.begin() + std::ptrdiff_t(clip));
    return a;
}

Arrangement split_clip(Arrangement a, size_t track, size_t clip, double at)
{
    if (!valid(a, track, clip))
        return a;
    auto& clips = a.tracks[track].clips;
    // This must be a copy: the clip is shortened and insert may move the elements, while tail_from
    // needs the clip as it was.
    const ClipRef whole = clips[clip];
    const int64 k = whole.Rate() > 0 ? frame_at(whole, at) : 0;
    if (k <= 0 || k >= whole.frames)
        return a;
    clips[clip].frames = k;
    clips.insert(clips.begin() + std::ptrdiff_t(clip) + 1, tail_from(whole, k));
    sort_clips(&a.tracks[track]);
    return a;
}

Arrangement trim_clip(Arrangement a, size_t track, size_t clip, int64 first, int64 frames)
{
    if (!valid(a, track, clip))
        return a;
    ClipRef& c = a.tracks[track].clips[clip];
    if (c.Rate() <= 0 || c.source.format.frames <= 0)
        return a;
    first = std::clamp<int64>(first, 0, c.source.format.frames - 1);
    // Depends on first being clamped already: in a source of 1000 frames, first 900 and frames 500
    // give 100.
    frames = std::clamp<int64>(frames, 1, c.source.format.frames - first);
    if (first != c.first)
        c.start = float(double(c.start) + double(first - c.first) / c.Rate());
    c.first = first;
    c.frames = frames;
    sort_clips(&a.tracks[track]);
    return a;
}

Arrangement move_clip(Arrangement a, size_t track, size_t clip, size_t to, float start)
{
    if (!valid(a, track, clip) || to >= a.tracks.size())
        return a;
    auto& from = a.tracks[track].clips;
    // Taken out before it is added again, so moving within one track works too.
    ClipRef moved = from[clip];
    from.erase(from.begin() + std::ptrdiff_t(clip));
    moved.start = start;
    a.tracks[to].clips.push_back(moved);
    sort_clips(&a.tracks[to]);
    return a;
}
