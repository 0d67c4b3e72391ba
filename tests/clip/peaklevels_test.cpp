// The coarser levels of a peak picture give every range of points exactly the minimum and
// maximum that reading all of its points gives.

#include "clip/peaklevels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace {

// Every point read: the reference.
std::vector<int32> scan(const std::vector<int16>& peaks, int32 values, int64 p0, int64 p1)
{
    std::vector<int32> range(size_t(values), 0);
    for (int64 p = p0; p <= p1; ++p) {
        for (int32 v = 0; v < values; v += 2) {
            range[size_t(v)] = std::min<int32>(range[size_t(v)], peaks[size_t(p * values + v)]);
            range[size_t(v + 1)] =
                std::max<int32>(range[size_t(v + 1)], peaks[size_t(p * values + v + 1)]);
        }
    }
    return range;
}

std::vector<int32> widen(const PeakLevels& levels, const std::vector<int16>& peaks, int32 values,
                         int64 p0, int64 p1)
{
    int32 range[4] = {};
    levels.Widen(peaks.data(), p0, p1, range);
    return std::vector<int32>(range, range + values);
}

// A picture of min ≤ 0 ≤ max pairs as a loader makes them, with rare extremes that only
// some runs hold.
std::vector<int16> picture(int32 points, int32 values, uint32 seed)
{
    std::mt19937 random(seed);
    std::vector<int16> peaks(size_t(points) * size_t(values));
    for (size_t i = 0; i < peaks.size(); i += 2) {
        const bool extreme = random() % 97 == 0;
        const int32 scale = extreme ? 32768 : 3000;
        peaks[i] = int16(-int32(random() % uint32(scale)));
        peaks[i + 1] = int16(random() % uint32(scale == 32768 ? 32767 : scale));
    }
    return peaks;
}

} // namespace

TEST(PeakLevels, EveryRangeOfSmallPicturesMatchesReadingAllPoints)
{
    // Sizes around the runs of the levels: none whole, one, one and a bit, several levels.
    for (int32 values : {2, 4}) {
        for (int32 points : {1, 7, 8, 9, 63, 64, 65, 200, 520}) {
            const std::vector<int16> peaks = picture(points, values, uint32(points * values));
            PeakLevels levels;
            levels.Update(peaks.data(), points, values, 1);
            for (int64 p0 = 0; p0 < points; ++p0)
                for (int64 p1 = p0 - 1; p1 < points; ++p1)
                    ASSERT_EQ(widen(levels, peaks, values, p0, p1), scan(peaks, values, p0, p1))
                        << points << " points of " << values << " values, " << p0 << ".." << p1;
        }
    }
}

TEST(PeakLevels, ColumnsOfALargePictureMatchReadingAllPoints)
{
    constexpr int32 kPoints = 32768;
    const std::vector<int16> peaks = picture(kPoints, 4, 7);
    PeakLevels levels;
    levels.Update(peaks.data(), kPoints, 4, 1);
    // Columns of many zooms, as a clip's drawing asks for them.
    for (double per_column : {0.5, 1.0, 3.3, 17.9, 100.25, 512.0, 4099.7, 32768.0}) {
        for (int64 c = 0; double(c) * per_column < kPoints; ++c) {
            const int64 p0 = int64(double(c) * per_column);
            const int64 p1 = std::min<int64>(int64(double(c + 1) * per_column) - 1, kPoints - 1);
            ASSERT_EQ(widen(levels, peaks, 4, p0, p1), scan(peaks, 4, p0, p1))
                << per_column << " points a column, column " << c;
        }
    }
}

TEST(PeakLevels, RangesBeyondThePictureReadOnlyItsPoints)
{
    const std::vector<int16> peaks = picture(100, 2, 3);
    PeakLevels levels;
    levels.Update(peaks.data(), 100, 2, 1);
    EXPECT_EQ(widen(levels, peaks, 2, -5, 200), scan(peaks, 2, 0, 99));
    EXPECT_EQ(widen(levels, peaks, 2, 100, 300), (std::vector<int32>{0, 0}));
    PeakLevels never_updated;
    EXPECT_EQ(widen(never_updated, peaks, 2, 0, 99), (std::vector<int32>{0, 0}));
}

TEST(PeakLevels, ANewVersionOfTheSamePictureSizeIsMadeAgain)
{
    std::vector<int16> peaks = picture(4096, 4, 11);
    PeakLevels levels;
    levels.Update(peaks.data(), 4096, 4, 1);
    peaks = picture(4096, 4, 12);
    levels.Update(peaks.data(), 4096, 4, 2);
    EXPECT_EQ(widen(levels, peaks, 4, 0, 4095), scan(peaks, 4, 0, 4095));
    EXPECT_EQ(widen(levels, peaks, 4, 129, 3000), scan(peaks, 4, 129, 3000));
}
