#include "clip/resampler.h"

#include <soxr.h>

#include <algorithm>
#include <numeric>

namespace {

// Silence run through the filter by Prepare: at least this many source frames for each output
// frame's worth of source (soxr's buffers reach their lasting size within about 12000 source
// frames at every ratio from 1000 to 384000 Hz), but no more than kWarmUpMostFrames source or
// output frames. At rates below about 100 Hz or above some MHz that limit comes first, and
// soxr may still grow a buffer while such a clip plays.
constexpr uint64 kWarmUpSourceFrames = 32768;
constexpr uint64 kWarmUpMostFrames = uint64(1) << 21;

} // namespace

Resampler::~Resampler() { Release(); }

void Resampler::Release()
{
    if (handle != nullptr)
        soxr_delete(handle);
    handle = nullptr;
}

bool Resampler::Prepare(uint32 from, uint32 to)
{
    Release();
    in_rate = from;
    out_rate = to;
    stage_frames = stage_used = block_made = block_used = 0;
    warm_up_left = 0;
    if (from == 0 || to == 0)
        return false;
    if (stage == nullptr) {
        stage.reset(new float[2 * kStageFrames]);
        block.reset(new float[2 * kBlockFrames]);
    }
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
    soxr_error_t error = nullptr;
    handle = soxr_create(double(from), double(to), 2, &error, nullptr, &quality, &runtime);
    if (handle == nullptr || error != nullptr) {
        Release();
        return false;
    }
    // The warm-up silence has a whole output length: n source frames are n × to / from output
    // frames exactly. Once those are dropped, the clip's first frame is output frame 0 and
    // the filter is as if nothing had played. soxr holds back the last of them until it has
    // seen what follows the silence; Add drops them when the clip's frames have come.
    const uint64 g = std::gcd(uint64(from), uint64(to));
    const uint64 in_unit = from / g, out_unit = to / g;
    const uint64 source = kWarmUpSourceFrames * std::max<uint64>(1, (from + to - 1) / to);
    // Rates whose exact unit is past the limit (a header claiming 2 GHz) get no warm-up: one
    // unit could be billions of frames.
    const bool too_long = in_unit > kWarmUpMostFrames || out_unit > kWarmUpMostFrames;
    const uint64 units = too_long ? 0
                                  : std::max<uint64>(1, std::min({(source + in_unit - 1) / in_unit,
                                                                  kWarmUpMostFrames / out_unit,
                                                                  kWarmUpMostFrames / in_unit}));
    uint64 silent_in = units * in_unit;
    warm_up_left = units * out_unit;
    while (silent_in > 0) {
        size_t room = 0;
        float* at = StageSpace(&room);
        const size_t n = size_t(std::min<uint64>(room, silent_in));
        std::fill(at, at + 2 * n, 0.0f);
        Staged(n);
        silent_in -= n;
        warm_up_left -= Run(nullptr, size_t(std::min<uint64>(warm_up_left, SIZE_MAX)), false, nullptr);
    }
    if (soxr_error(handle) != nullptr) {
        Release();
        return false;
    }
    return true;
}

float* Resampler::StageSpace(size_t* room)
{
    *room = NeedsInput() ? kStageFrames : 0;
    return stage.get();
}

void Resampler::Staged(size_t frames)
{
    stage_frames = std::min(frames, kStageFrames);
    stage_used = 0;
}

void Resampler::StageSilence()
{
    std::fill(stage.get(), stage.get() + 2 * kStageFrames, 0.0f);
    Staged(kStageFrames);
}

size_t Resampler::Add(float* out, size_t frames, bool stereo, MixPeaks& peaks)
{
    if (handle == nullptr)
        return 0;
    if (warm_up_left > 0) {
        warm_up_left -= Run(nullptr, size_t(std::min<uint64>(warm_up_left, SIZE_MAX)), false, nullptr);
        if (warm_up_left > 0)
            return 0;
    }
    return Run(out, frames, stereo, &peaks);
}

size_t Resampler::Run(float* out, size_t frames, bool stereo, MixPeaks* peaks)
{
    size_t done = 0;
    float lmax = peaks != nullptr ? peaks->left : 0, rmax = peaks != nullptr ? peaks->right : 0;
    while (done < frames) {
        if (block_used < block_made) {
            const size_t n = std::min(block_made - block_used, frames - done);
            if (out != nullptr) {
                const float* from = block.get() + 2 * block_used;
                float* to = out + 2 * done;
                for (size_t i = 0; i < 2 * n; i += 2) {
                    to[i] += from[i];
                    to[i + 1] += from[i + 1];
                    lmax = std::max(lmax, from[i]);
                    rmax = std::max(rmax, from[i + 1]);
                }
            }
            block_used += n;
            done += n;
            continue;
        }
        if (block_made == kBlockFrames)
            block_made = block_used = 0;
        // What soxr holds comes out first; source goes in only once it has none left. Given
        // input beyond that, soxr would keep the surplus output and its buffers would grow.
        size_t used = 0, made = 0;
        soxr_process(handle, stage.get(), 0, &used, block.get() + 2 * block_made,
                     kBlockFrames - block_made, &made);
        block_made += made;
        if (made > 0)
            continue;
        if (NeedsInput())
            break;
        soxr_process(handle, stage.get() + 2 * stage_used, stage_frames - stage_used, &used,
                     block.get() + 2 * block_made, kBlockFrames - block_made, &made);
        stage_used += used;
        block_made += made;
    }
    if (peaks != nullptr) {
        peaks->left = lmax;
        if (stereo)
            peaks->right = rmax;
    }
    return done;
}
