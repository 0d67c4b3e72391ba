#include "clip/peaks.h"

#include "clip/frames.h"

#include <algorithm>
#include <cstring>

namespace {

// Sixteen bytes of samples. Packed min/max over such vectors runs the reduction at memory
// speed; lane k always holds channel k % Channels, since the lane count is even.
template <typename Sample>
struct LanesOf;
template <>
struct LanesOf<int16> {
    typedef int16 type __attribute__((vector_size(16)));
};
template <>
struct LanesOf<int8> {
    typedef int8 type __attribute__((vector_size(16)));
};
template <typename Sample>
using Lanes = typename LanesOf<Sample>::type;

// Min and max of `count` frames of interleaved samples, per channel, into point[0..2C).
template <typename Sample, int Channels, int Scale>
void reduce_span(const Sample* __restrict s, uint32 count, int16* __restrict point)
{
    constexpr int kLanes = 16 / sizeof(Sample);
    const size_t samples = size_t(count) * Channels;
    size_t i = 0;
    int32 low[Channels] = {}, high[Channels] = {};
    // A short span (a picture of few frames per point) has no whole vector.
    if (samples >= size_t(kLanes)) {
        Lanes<Sample> lo = {}, hi = {};
        for (; i + kLanes <= samples; i += kLanes) {
            Lanes<Sample> v;
            memcpy(&v, s + i, sizeof v);
            lo = v < lo ? v : lo;
            hi = v > hi ? v : hi;
        }
        for (int k = 0; k < kLanes; k++) {
            low[k % Channels] = std::min<int32>(low[k % Channels], lo[k]);
            high[k % Channels] = std::max<int32>(high[k % Channels], hi[k]);
        }
    }
    for (; i < samples; i++) {
        low[i % Channels] = std::min<int32>(low[i % Channels], s[i]);
        high[i % Channels] = std::max<int32>(high[i % Channels], s[i]);
    }
    for (int c = 0; c < Channels; c++) {
        point[2 * c] = int16(low[c] * Scale);
        point[2 * c + 1] = int16(high[c] * Scale);
    }
}

template <typename Sample, int Channels, int Scale>
void reduce_all(const int8* data, uint32 frames, int16* dest, uint32 points)
{
    const Sample* s = reinterpret_cast<const Sample*>(data);
    const float r = float(frames) / float(points);
    uint32 first = 0;
    for (uint32 k = 0; k < points; k++) {
        const uint32 last = std::min(uint32(r * float(k + 1)), frames); // one past the point
        reduce_span<Sample, Channels, Scale>(s + size_t(first) * Channels,
                                             last > first ? last - first : 0, dest + 2 * Channels * k);
        first = std::max(first, last);
    }
}

// Any other format: the stereo floats it decodes to, a slice at a time, as 16-bit values.
// More than two channels give a stereo picture of their fold-down.
void reduce_decoded(const int8* data, uint32 frames, const FrameFormat& format, int16* dest,
                    uint32 points)
{
    constexpr uint32 kSlice = 256;
    float slice[2 * kSlice];
    const int pictured = format.channels == 1 ? 1 : 2;
    const size_t frame_size = size_t(format.FrameSize());
    const auto to16 = [](float v) { return int16(std::clamp(v * 32768.0f, -32768.0f, 32767.0f)); };
    const float r = float(frames) / float(points);
    uint32 first = 0;
    for (uint32 k = 0; k < points; k++) {
        const uint32 last = std::min(uint32(r * float(k + 1)), frames);
        float low[2] = {}, high[2] = {};
        for (uint32 f = first; f < last; f += kSlice) {
            const uint32 n = std::min(kSlice, last - f);
            decode_stereo(data + size_t(f) * frame_size, format, int32(n), slice);
            for (uint32 i = 0; i < n; i++) {
                for (int c = 0; c < 2; c++) {
                    low[c] = std::min(low[c], slice[2 * i + c]);
                    high[c] = std::max(high[c], slice[2 * i + c]);
                }
            }
        }
        int16* point = dest + size_t(2 * pictured) * k;
        for (int c = 0; c < pictured; c++) {
            point[2 * c] = to16(low[c]);
            point[2 * c + 1] = to16(high[c]);
        }
        first = std::max(first, last);
    }
}

} // namespace

void reduce_peaks(const int8* data, uint32 frames, const FrameFormat& format, int16* dest,
                  uint32 points)
{
    if (frames == 0 || points == 0 || !frames_playable(format))
        return;
    const bool integer = format.sample_type == kSampleInt;
    if (integer && format.bps == 2 && format.channels == 1)
        reduce_all<int16, 1, 1>(data, frames, dest, points);
    else if (integer && format.bps == 2 && format.channels == 2)
        reduce_all<int16, 2, 1>(data, frames, dest, points);
    else if (integer && format.bps == 1 && format.channels == 1)
        reduce_all<int8, 1, 256>(data, frames, dest, points);
    else if (integer && format.bps == 1 && format.channels == 2)
        reduce_all<int8, 2, 256>(data, frames, dest, points);
    else
        reduce_decoded(data, frames, format, dest, points);
}
