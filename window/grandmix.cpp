#include "window/grandmix.h"

#include "clip/dolmet.h"
#include "platform/storage/File.h"
#include "platform/storage/SafeFile.h"
#include "tracks/mixconvert.h"
#include "tracks/sampleview.h"
#include "tracks/trackview.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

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

const char* grandmix_error(status_t status)
{
    if (status == kGrandmixOverItsSource)
        return "A clip of the arrangement plays from that file";
    if (status == kGrandmixTooLong)
        return "The mix would pass the 4 GiB that an AIFF or WAV file can hold";
    return safe_file_error(status);
}

bool grandmix_fits(uint64 frames, ExportFormat format)
{
    if (format.type == ExportType::kFlac)
        return true;
    // The outermost chunk's size: the data, plus 46 (AIFF) or 36 (WAV) bytes of the header.
    const uint64 overhead = format.type == ExportType::kAiff ? 46 : 36;
    const uint64 frame_bytes = 2 * uint64(format.bits / 8);
    return frames <= (uint64(UINT32_MAX) - overhead) / frame_bytes;
}

GrandmixResult write_grandmix(BFile* file, const std::vector<TrackView*>& tracks,
                              const std::function<void(float)>& progress, ExportFormat format,
                              float master_gain)
{
    GrandmixResult result;
    // Several chunks are mixed side by side and go out in one write.
    constexpr size_t kChunksPerWrite = 8;
    const size_t chunk_samples = 2 * size_t(kGrandmixChunkFrames);
    std::unique_ptr<float[]> mix(new float[chunk_samples * kChunksPerWrite]);
    std::unique_ptr<float[]> scratch(new float[chunk_samples]);
    GainRamp master;
    master.Set({master_gain, master_gain});
    size_t mixed = 0; // frames waiting in mix
    std::vector<ActiveTrack> active;
    active.reserve(tracks.size());
    uint64 total = 0;
    for (TrackView* track : tracks) {
        track->InitPlayAll();
        // The mix may wait for the files: each clip reads its own as it goes.
        if (track->InitPlayBuffers(kGrandmixRate, StreamFeed::kCaller) == 0) {
            track->ResetMixRamp();
            const uint64 end = track_end_frame(track);
            active.push_back({track, end});
            total = std::max(total, end);
        }
    }

    const auto stop_all = [&] {
        for (const ActiveTrack& a : active)
            a.track->StopPlaying();
        active.clear();
    };
    if (!grandmix_fits(total, format)) {
        stop_all();
        result.status = kGrandmixTooLong;
        return result;
    }

    ExportWriter writer(file, format, kGrandmixRate);
    status_t status = writer.Begin();
    uint64 position = 0; // output frames mixed
    while (!active.empty()) {
        float* chunk = mix.get() + 2 * mixed;
        std::fill(chunk, chunk + chunk_samples, 0.0f);
        int64 frames = 0;
        for (size_t i = 0; i < active.size();) {
            const int32 r = active[i].track->MixInto(chunk, scratch.get(), kGrandmixChunkFrames,
                                                     kGrandmixRate, false);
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
        if (status != B_OK) {
            stop_all(); // a write failed: the rest is not worth mixing
            break;
        }
        if (frames < 1)
            continue;
        if (!master.IsSteadyAt(StereoGain{}))
            master.Scale(chunk, size_t(frames));
        if (!grandmix_fits(position + uint64(frames), format)) {
            status = kGrandmixTooLong; // a track ran past the length it claimed
            stop_all();
            break;
        }
        mixed += size_t(frames);
        position += uint64(frames);
        if (mixed + kGrandmixChunkFrames > kChunksPerWrite * kGrandmixChunkFrames) {
            result.clipped += count_clipped(mix.get(), 2 * mixed, format.bits);
            if (status == B_OK)
                status = writer.Write(mix.get(), mixed);
            mixed = 0;
        }
        if (progress && total > 0)
            progress(std::min(1.0f, float(double(position) / double(total))));
    }
    if (mixed > 0 && status == B_OK) {
        result.clipped += count_clipped(mix.get(), 2 * mixed, format.bits);
        status = writer.Write(mix.get(), mixed);
    }
    const status_t finished = writer.Finish();
    result.status = status != B_OK ? status : finished;
    result.ok = result.status == B_OK;
    result.frames = uint32(std::min<uint64>(writer.Frames(), UINT32_MAX));
    return result;
}
