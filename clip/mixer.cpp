/*
 * Adds source frames into a stereo float buffer that may already hold other sound, and raises the
 * caller's running peaks by what was added. mix_equal_rate picks the path from sample type, width
 * and channel count: 8- and 16-bit integer mono or stereo goes straight from the samples to the
 * output, and other playable formats pass through a small stack buffer of decoded floats. Both
 * paths only raise peaks, so one MixPeaks can collect several calls.
 */
#include "clip/mixer.h"

#include <algorithm>
#include <cstring>

namespace {

// The general value serves int16: -32768 becomes -1.0 and 32767 just under 1.0.
template <typename Sample>
constexpr float kScale = 1.0f / 32768;
template <>
constexpr float kScale<int8> = 1.0f / 128;

// Sixteen bytes of samples and the floats they become.
template <typename Sample>
struct VectorsOf;
template <>
struct VectorsOf<int16> {
    typedef int16 Samples __attribute__((vector_size(16)));
    // Eight floats for eight int16 lanes: __builtin_convertvector needs equal lane counts, so this
    // vector is twice as wide in bytes.
    typedef float Floats __attribute__((vector_size(32)));
};
template <>
struct VectorsOf<int8> {
    typedef int8 Samples __attribute__((vector_size(16)));
    typedef float Floats __attribute__((vector_size(64)));
};

// Peaks are taken on the integer samples (the conversion to float is monotonic), which keeps
// the loops free of float max reductions that the vectorizer refuses. Stereo runs over the
// interleaved samples as one array: lane k of the packed maximum holds channel k % 2.
template <typename Sample, int Channels>
void equal_rate(const Sample* __restrict s, float* __restrict out, int32 frames, MixPeaks& peaks)
{
    int32 lmax = 0, rmax = 0;
    if constexpr (Channels == 1) {
        for (int32 j = 0; j < frames; j++) {
            const int32 v = s[j];
            out[2 * j] += float(v) * kScale<Sample>;
            out[2 * j + 1] += float(v) * kScale<Sample>;
            lmax = std::max(lmax, v);
        }
    } else {
        using Samples = typename VectorsOf<Sample>::Samples;
        using Floats = typename VectorsOf<Sample>::Floats;
        constexpr int kLanes = 16 / sizeof(Sample);
        // Counts values, not frames. A negative frame count must become 0 before the cast, or it
        // would wrap to a huge size. Five int16 frames give 10 values: one vector of 8, then one
        // frame in the tail loop.
        const size_t samples = 2 * size_t(std::max(frames, 0));
        Samples high = {};
        size_t i = 0;
        for (; i + kLanes <= samples; i += kLanes) {
            Samples v;
            Floats sum;
            // memcpy makes no demand on alignment, which dereferencing a vector pointer would.
            std::memcpy(&v, s + i, sizeof v);
            std::memcpy(&sum, out + i, sizeof sum);
            sum += __builtin_convertvector(v, Floats) * kScale<Sample>;
            std::memcpy(out + i, &sum, sizeof sum);
            high = v > high ? v : high;
        }
        for (int k = 0; k < kLanes; k += 2) {
            lmax = std::max<int32>(lmax, high[k]);
            rmax = std::max<int32>(rmax, high[k + 1]);
        }
        // kLanes is even, so i still stands on a left sample here.
        for (; i < samples; i += 2) {
            const int32 l = s[i];
            const int32 r = s[i + 1];
            out[i] += float(l) * kScale<Sample>;
            out[i + 1] += float(r) * kScale<Sample>;
            lmax = std::max(lmax, l);
            rmax = std::max(rmax, r);
        }
    }
    // Mono leaves rmax at 0, so peaks.right keeps its value.
    peaks.left = std::max(peaks.left, float(lmax) * kScale<Sample>);
    peaks.right = std::max(peaks.right, float(rmax) * kScale<Sample>);
}

// Any other format: decoded into stereo floats a slice at a time, then added.
void equal_rate_decoded(const int8* data, const FrameFormat& format, float* out, int32 frames,
                        MixPeaks& peaks)
{
    constexpr int32 kSlice = 256;
    float slice[2 * kSlice];
    const size_t frame_size = size_t(format.FrameSize());
    float lmax = peaks.left, rmax = peaks.right;
    for (int32 first = 0; first < frames; first += kSlice) {
        // The last slice may be short: 600 frames go as 256, 256 and 88.
        const int32 n = std::min(kSlice, frames - first);
        decode_stereo(data + size_t(first) * frame_size, format, n, slice);
        float* at = out + 2 * size_t(first);
        for (int32 i = 0; i < 2 * n; i += 2) {
            at[i] += slice[i];
            at[i + 1] += slice[i + 1];
            lmax = std::max(lmax, slice[i]);
            rmax = std::max(rmax, slice[i + 1]);
        }
    }
    peaks.left = lmax;
    // Decoded mono fills both channels, yet may raise only the left peak, as in the integer mono
    // loop.
    if (format.channels > 1)
        peaks.right = rmax;
}

} // namespace

void mix_equal_rate(const int8* data, const FrameFormat& format, float* out, int32 frames,
                    MixPeaks& peaks)
{
    const auto* s16 = reinterpret_cast<const int16*>(data);
    const bool integer = format.sample_type == kSampleInt;
    if (integer && format.bps == 2 && format.channels == 1)
        equal_rate<int16, 1>(s16, out, frames, peaks);
    else if (integer && format.bps == 2 && format.channels == 2)
        equal_rate<int16, 2>(s16, out, frames, peaks);
    else if (integer && format.bps == 1 && format.channels == 1)
        equal_rate<int8, 1>(data, out, frames, peaks);
    else if (integer && format.bps == 1 && format.channels == 2)
        equal_rate<int8, 2>(data, out, frames, peaks);
    else if (frames_playable(format))
        equal_rate_decoded(data, format, out, frames, peaks);
}
