#pragma once
// Band-limited conversion of one playing clip's stereo float frames from the clip's rate to the
// output rate, with soxr at its high quality. Prepare allocates everything, off the audio
// thread, and runs the filter once over silence so that soxr's own buffers have reached the
// size they keep: after it, staging and Add neither allocate nor wait.
//
// The frames made do not depend on how they are asked for: soxr always runs over the staged
// source into whole blocks of kBlockFrames, and a block is handed out before the next is made.
// Live playback in small requests and the mix-down in large ones therefore hear the same
// frames. Output frame 0 is the moment of source frame 0 (soxr's filter delay is taken off).

#include "clip/mixer.h"
#include "platform/support/SupportDefs.h"

#include <cstddef>
#include <memory>

struct soxr;

class Resampler {
public:
    static constexpr size_t kStageFrames = 4096; // source frames staged at a time
    static constexpr size_t kBlockFrames = 1024; // output frames of one run of soxr

    Resampler() = default;
    ~Resampler();
    Resampler(const Resampler&) = delete;
    Resampler& operator=(const Resampler&) = delete;

    // A fresh resampler from in_rate to out_rate frames per second (both above 0); false when
    // it cannot be made (then Add adds nothing).
    bool Prepare(uint32 in_rate, uint32 out_rate);
    bool IsPrepared() const { return handle != nullptr; }
    uint32 InRate() const { return in_rate; }
    uint32 OutRate() const { return out_rate; }

    // True when every staged source frame has gone into soxr: the next Add needs more.
    bool NeedsInput() const { return stage_used == stage_frames; }
    // Where the next source frames go (interleaved stereo), and how many fit; only while
    // NeedsInput. Staged tells how many were written.
    float* StageSpace(size_t* room);
    void Staged(size_t frames);
    // Stages silent source frames: past the clip's last frame, so the filter's tail comes out.
    void StageSilence();

    // Adds up to `frames` output frames into out (interleaved stereo) and raises peaks with
    // what it added (right only when `stereo`); fewer when the staged source ran out first.
    size_t Add(float* out, size_t frames, bool stereo, MixPeaks& peaks);

private:
    // Add's work; out null drops the frames instead.
    size_t Run(float* out, size_t frames, bool stereo, MixPeaks* peaks);
    void Release();

    soxr* handle = nullptr;
    uint32 in_rate = 0;
    uint32 out_rate = 0;
    std::unique_ptr<float[]> stage; // kStageFrames stereo source frames
    size_t stage_frames = 0;        // staged
    size_t stage_used = 0;          // of them already given to soxr
    std::unique_ptr<float[]> block; // kBlockFrames stereo output frames
    size_t block_made = 0;
    size_t block_used = 0;
    uint64 warm_up_left = 0; // output frames of the warm-up silence still to drop
};
