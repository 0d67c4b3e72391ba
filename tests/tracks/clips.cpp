/*
 * Makes interleaved test samples from a formula and puts them on a track as clips, each handed
 * over in a new[] copy that is not freed here.
 */
#include "tests/tracks/clips.h"

#include "tracks/trackview.h"

#include <cstring>

std::vector<int16> make_samples(int32 frames, int32 channels,
                                const std::function<int16(int32, int32)>& sample)
{
    // Frame f's channel c lands at f * channels + c: in stereo, frame 3's channel 1 is element 7.
    std::vector<int16> samples(size_t(frames) * size_t(channels));
    for (int32 f = 0; f < frames; ++f)
        for (int32 c = 0; c < channels; ++c)
            samples[size_t(f) * size_t(channels) + size_t(c)] = sample(f, c);
    return samples;
}

Dolmet* add_memory_clip(TrackView* track, float x, const std::vector<int16>& samples,
                        int32 channels, int32 rate)
{
    const long bytes = long(samples.size() * sizeof(int16));
    auto* data = new int8[size_t(bytes)];
    std::memcpy(data, samples.data(), size_t(bytes));
    // 40000 stereo samples go in as 80000 bytes and 20000 frames; channels must not be zero.
    return track->AddDolmetAtPos(x, data, bytes, long(samples.size()) / channels, 2,
                                 uint8(channels), rate);
}

Dolmet* add_memory_clip8(TrackView* track, float x, const std::vector<int8>& samples,
                         int32 channels, int32 rate)
{
    // One byte per sample, so the element count is also the byte count.
    auto* data = new int8[samples.size()];
    std::memcpy(data, samples.data(), samples.size());
    return track->AddDolmetAtPos(x, data, long(samples.size()), long(samples.size()) / channels, 1,
                                 uint8(channels), rate);
}
