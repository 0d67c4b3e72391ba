#include "clip/peaklevels.h"

#include <algorithm>

namespace {

constexpr int64 kRun = 8; // items of a level that make one item of the next

// Widens range by items first..end-1 of a level.
template <int Values> void widen_items(const int16* items, int64 first, int64 end, int32* range)
{
    for (int64 i = first; i < end; ++i) {
        const int16* item = items + i * Values;
        for (int v = 0; v < Values; v += 2) {
            range[v] = std::min<int32>(range[v], item[v]);
            range[v + 1] = std::max<int32>(range[v + 1], item[v + 1]);
        }
    }
}

// Widens range by the points lo..hi-1: on each level the ends that are no whole run, the
// runs between them on the next level up, the last level's items all read.
template <int Values>
void widen_range(const int16* peaks, const std::vector<int16>& coarse,
                 const std::vector<size_t>& level_start, int64 lo, int64 hi, int32* range)
{
    const int16* items = peaks;
    for (size_t level = 0; lo < hi; ++level) {
        const int64 a = (lo + kRun - 1) / kRun * kRun;
        const int64 b = hi / kRun * kRun;
        if (level == level_start.size() || a >= b) {
            widen_items<Values>(items, lo, hi, range);
            return;
        }
        widen_items<Values>(items, lo, a, range);
        widen_items<Values>(items, b, hi, range);
        items = coarse.data() + level_start[level];
        lo = a / kRun;
        hi = b / kRun;
    }
}

template <int Values>
void build_levels(const int16* peaks, int64 points, std::vector<int16>& coarse,
                  std::vector<size_t>& level_start)
{
    coarse.reserve(size_t(points / (kRun - 1) * Values));
    // Only whole runs make an item: a range never ends inside a level's last, partial run.
    for (int64 n = points / kRun; n > 0; n /= kRun) {
        const size_t start = coarse.size();
        coarse.resize(start + size_t(n * Values));
        const int16* from = level_start.empty() ? peaks : coarse.data() + level_start.back();
        int16* out = coarse.data() + start;
        for (int64 i = 0; i < n; ++i) {
            int32 range[4] = {INT16_MAX, INT16_MIN, INT16_MAX, INT16_MIN};
            widen_items<Values>(from, i * kRun, (i + 1) * kRun, range);
            for (int v = 0; v < Values; ++v)
                out[i * Values + v] = int16(range[v]);
        }
        level_start.push_back(start);
    }
}

} // namespace

void PeakLevels::Update(const int16* peaks, int32 count, int32 per_point, uint32 picture_version)
{
    if (count == points && per_point == values && picture_version == version)
        return;
    points = count;
    values = per_point;
    version = picture_version;
    coarse.clear();
    level_start.clear();
    if (values == 4)
        build_levels<4>(peaks, points, coarse, level_start);
    else
        build_levels<2>(peaks, points, coarse, level_start);
}

void PeakLevels::Widen(const int16* peaks, int64 p0, int64 p1, int32* range) const
{
    // Never beyond the picture, whatever the caller asks.
    const int64 lo = std::max<int64>(p0, 0);
    const int64 hi = std::min<int64>(p1 + 1, points);
    if (values == 4)
        widen_range<4>(peaks, coarse, level_start, lo, hi, range);
    else
        widen_range<2>(peaks, coarse, level_start, lo, hi, range);
}

void PeakLevels::Prefetch(const int16* peaks, int64 p) const
{
    if (p < 0 || p >= points)
        return;
    // The run of p, which may lie across two cache lines.
    const int16* run = peaks + p / kRun * kRun * values;
    __builtin_prefetch(run);
    __builtin_prefetch(run + kRun * values - 1);
    if (!level_start.empty())
        __builtin_prefetch(coarse.data() + level_start[0] + p / kRun * values);
}
