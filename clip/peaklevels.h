#pragma once
// Coarser copies of a peak picture, so that a column covering many points reads few values:
// level k holds, per run of 8^k points of the picture, the least minimum and the greatest
// maximum of each channel. The range of points p0..p1 then comes from at most 7 items at each
// end of each level and the whole runs between them, with exactly the result of reading every
// point.

#include "platform/support/SupportDefs.h"

#include <cstddef>
#include <vector>

class PeakLevels
{
public:
    // Makes the levels of a picture of `points` points of `values` values each (2: mono min,
    // max; 4: left min, max, right min, max), unless they are already those of this picture,
    // told apart by its point count and the version its writer gave it.
    void Update(const int16* peaks, int32 points, int32 values, uint32 version);
    // Lowers range[2c] to the least minimum and raises range[2c + 1] to the greatest maximum
    // of channel c over the points p0..p1 (none when p1 < p0) of the picture last updated.
    void Widen(const int16* peaks, int64 p0, int64 p1, int32* range) const;
    // Asks the processor to fetch the values a range starting or ending at point p reads
    // first, some columns before they are widened: the picture is large, a column's ends far
    // apart, and waiting for memory was most of the time drawing took.
    void Prefetch(const int16* peaks, int64 p) const;

private:
    int32 points = -1;
    int32 values = 0;
    uint32 version = 0;
    std::vector<int16> coarse;       // level 1, then level 2, ... one after another
    std::vector<size_t> level_start; // where level k + 1 starts in coarse
};
