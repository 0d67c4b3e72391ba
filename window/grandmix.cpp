#include "window/grandmix.h"

#include "clip/dolmet.h"
#include "platform/storage/File.h"
#include "tracks/sampleview.h"
#include "tracks/mixconvert.h"
#include "tracks/soundwriters.h"
#include "tracks/trackview.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

constexpr off_t kFormSizeAt = 4;
constexpr off_t kFramesAt = 22;
constexpr off_t kSsndSizeAt = 42;

void put_big32(uint8* p, uint32 value)
{
    p[0] = uint8(value >> 24);
    p[1] = uint8(value >> 16);
    p[2] = uint8(value >> 8);
    p[3] = uint8(value);
}

// Output frames from time 0 to the end of the track's last clip, as prepared by InitPlayAll.
uint64 track_end_frame(TrackView* track)
{
    SampleView* lane = track->Lane();
    if (lane == nullptr)
        return 0;
    int64 end = 0;
    for (int32 i = 0; i < lane->CountDolmets(); i++) {
        if (const Dolmet* clip = lane->DolmetAt(i))
            end = std::max(end, clip->PlayEndFrame(kGrandmixRate));
    }
    return uint64(end);
}

struct ActiveTrack {
    TrackView* track;
    uint64 end;
};

} // namespace

GrandmixResult write_grandmix(BFile* file, const std::vector<TrackView*>& tracks,
                              const std::function<void(float)>& progress)
{
    GrandmixResult result;
    const size_t chunk_samples = 2 * size_t(kGrandmixChunkFrames);
    std::unique_ptr<float[]> mix(new float[chunk_samples]);
    // Several chunks go out in one write.
    constexpr size_t kChunksPerWrite = 8;
    const size_t out_size = 2 * chunk_samples * kChunksPerWrite;
    std::unique_ptr<uint8[]> out(new uint8[out_size]);
    size_t out_used = 0;
    std::vector<ActiveTrack> active;
    active.reserve(tracks.size());
    uint64 total = 0;
    for (TrackView* track : tracks) {
        track->InitPlayAll();
        if (track->InitPlayBuffers(kGrandmixRate) == 0) {
            const uint64 end = track_end_frame(track);
            active.push_back({track, end});
            total = std::max(total, end);
        }
    }

    const off_t header_at = file->Position();
    status_t status = write_aiff_header(file, 0, 2, 2, kGrandmixRate);
    // Writes stop at the first failure; the tracks still play to their end and stop.
    const auto write = [&](const void* data, size_t size) {
        if (status == B_OK)
            status = write_fully(file, data, size);
    };
    uint64 data_bytes = 0;
    uint64 position = 0; // output frames written
    while (!active.empty()) {
        std::fill(mix.get(), mix.get() + chunk_samples, 0.0f);
        int64 frames = 0;
        for (size_t i = 0; i < active.size();) {
            const int32 r =
                active[i].track->FillDACBuffer(mix.get(), kGrandmixChunkFrames, kGrandmixRate, false);
            if (r == -1) {
                // A track delivers its last frames in the request that reports its end.
                const int64 last = int64(std::min<uint64>(
                    active[i].end > position ? active[i].end - position : 0, kGrandmixChunkFrames));
                frames = std::max(frames, last);
                active[i].track->StopPlaying();
                active.erase(active.begin() + ptrdiff_t(i));
            } else {
                frames = std::max<int64>(frames, r);
                i++;
            }
        }
        if (frames < 1)
            continue;
        const size_t bytes = size_t(frames) * 4;
        mix_to_int16_be(mix.get(), 2 * size_t(frames), out.get() + out_used);
        out_used += bytes;
        if (out_used + 2 * chunk_samples > out_size) {
            write(out.get(), out_used);
            out_used = 0;
        }
        data_bytes += bytes;
        position += uint64(frames);
        if (progress && total > 0)
            progress(std::min(1.0f, float(double(position) / double(total))));
    }

    if (out_used > 0)
        write(out.get(), out_used);

    const auto patch = [&](off_t at, uint32 value) {
        uint8 size[4];
        put_big32(size, value);
        if (status != B_OK)
            return;
        if (const ssize_t n = file->WriteAt(at, size, 4); n != 4)
            status = n < 0 ? status_t(n) : B_IO_ERROR;
    };
    patch(header_at + kFormSizeAt, uint32(data_bytes + 46));
    patch(header_at + kFramesAt, uint32(data_bytes / 4));
    patch(header_at + kSsndSizeAt, uint32(data_bytes + 8));
    result.status = status;
    result.ok = status == B_OK;
    result.frames = uint32(data_bytes / 4);
    return result;
}
