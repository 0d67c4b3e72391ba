// Loop playback of a clip: a stretch of the timeline over and over, walked repeat by repeat
// on the delivering thread and read repeat by repeat by the stream thread.

#include "clip/dolmet.h"
#include "clip/mixer.h"
#include "clip/resampler.h"
#include "clip/samplesource.h"

#include <algorithm>
#include <cmath>

namespace {

// The clip's frames in a repeat of repeat_frames: after `delay` frames of silence, at most
// `sound` of them.
int64 repeat_sound(int64 repeat_frames, int64 delay, int64 sound)
{
    return std::clamp<int64>(repeat_frames - delay, 0, sound);
}

} // namespace

// The clip's frames from the later of `from` and its start to its region's end play in every
// repeat, after the silence from `from` to that start; a repeat ends them where it ends.
void Dolmet::InitPlayLoop(float from, float to)
{
    ClearPlayPosition();
    loop_from = from;
    loop_to = to;
    // The clip's own length counts, not its drawn duration: it need not be laid out in a view.
    const float begins = std::max(from, start);
    if (!(from >= 0 && begins < to) || rate <= 0) {
        SetPlayBegin();
        return;
    }
    const int64 first =
        int64(std::clamp(std::trunc(double((begins - start) * float(rate))), 0.0, 0x1p53));
    const int64 has = RegionFrames() - first;
    if (has > 0) {
        play_offset = (RegionFirst() + first) * bps * channels;
        play_frames = play_left = int32(std::min<int64>(has, INT32_MAX));
        play_first = play_pos = int32(std::min<int64>(first, INT32_MAX));
        play_delay_time = double(begins) - from;
        loop_delay = std::max<int64>(TimeToFrames(begins - from), 0);
        looping = true;
    }
    SetPlayBegin();
}

// The repeats at out_rate, counted in the clip's frames; a clip with nothing in any repeat
// has nothing to play.
void Dolmet::PrepareLoop(uint32 out_rate)
{
    const int64 loop_frames = loop_output_frames(loop_from, loop_to, out_rate);
    loop_sound = std::max(play_left, 0);
    cycles = rate > 0 ? LoopCycles(loop_frames, out_rate, uint32(rate)) : LoopCycles();
    if (loop_frames == 0 || loop_sound == 0 || loop_delay >= cycles.Longest()) {
        looping = false;
        play_left = 0;
    }
    stream_cycles = cycles;
    cycle_frames = cycles.Next();
    cycle_pos = 0;
}

// A loop at the output's rate: count frames, fewer (0: none) when a stream buffer is late in
// real-time mode, -1 when the stream has failed (what came before it is mixed).
int32 Dolmet::FillLoop(float* out, uint32 count, bool real_time)
{
    uint32 done = 0;
    const int32 result = WalkLoop(out, count, LoopSink::kMix, real_time, &done);
    vu_frames += done;
    if (result < 0) {
        play_left = 0;
        return -1;
    }
    if (done > 0 && real_time && vu_frames >= uint32(rate) / 30)
        ReportLevels();
    return result == 0 ? int32(done) : int32(count);
}

// A loop at another rate: the resampler runs on without a break over the repeats, which
// StageLoop hands it as one stream, so the frames across a seam are resampled as any others.
int32 Dolmet::FillLoopResampled(float* out, uint32 count, uint32 out_rate, bool real_time)
{
    MixPeaks peaks;
    uint32 made = 0;
    int32 staged = 1;
    while (made < count) {
        made += uint32(resampler->Add(out + 2 * size_t(made), count - made, channels >= 2, peaks));
        if (made == count)
            break;
        staged = StageLoop(real_time);
        if (staged <= 0)
            break;
    }
    RaiseLevels(peaks);
    vu_frames += made;
    if (staged < 0) {
        play_left = 0;
        return -1;
    }
    const int32 result = staged == 0 ? int32(made) : int32(count);
    if (result != 0 && real_time && vu_frames >= out_rate / 30)
        ReportLevels();
    return result;
}

// Fills the resampler's stage with the repeats' next frames: 1, 0 when the next stream buffer
// is not ready in real-time mode, -1 when the stream has failed.
int32 Dolmet::StageLoop(bool real_time)
{
    size_t room = 0;
    float* stage = resampler->StageSpace(&room);
    uint32 done = 0;
    const int32 result = WalkLoop(stage, uint32(std::min<size_t>(room, INT32_MAX)),
                                  LoopSink::kStage, real_time, &done);
    if (done > 0) {
        resampler->Staged(done);
        return 1;
    }
    return result > 0 ? -1 : result; // nothing would go in: never spin
}

// Walks count of the clip's frames through the repeats from where the last walk stopped:
// silence, the clip's sound, silence, and at a repeat's end the next repeat from its first
// frame. kMix adds them into out at the output's rate; kStage writes them (silence as zeros)
// for the resampler. 1, 0 (a stream buffer late in real-time mode), or -1 (the stream has
// failed); *done tells how many frames were dealt with.
int32 Dolmet::WalkLoop(float* out, uint32 count, LoopSink sink, bool real_time, uint32* done)
{
    const int64 frame_size = int64(bps) * channels;
    const FrameFormat format = GetFrameFormat();
    MixPeaks peaks;
    int32 result = 1;
    *done = 0;
    while (*done < count) {
        if (cycle_pos >= cycle_frames) {
            cycle_frames = cycles.Next();
            cycle_pos = 0;
            if (play_begin != nullptr)
                play_ptr = play_begin;
            continue;
        }
        const int64 sound_end = loop_delay + repeat_sound(cycle_frames, loop_delay, loop_sound);
        float* at = out + 2 * size_t(*done);
        int64 n = count - *done;
        if (cycle_pos < loop_delay || cycle_pos >= sound_end) {
            n = std::min(n, (cycle_pos < loop_delay ? loop_delay : cycle_frames) - cycle_pos);
            if (sink == LoopSink::kStage)
                std::fill(at, at + 2 * n, 0.0f);
        } else {
            n = std::min(n, sound_end - cycle_pos);
            if (play_begin == nullptr) {
                if (cur_avail <= 0) {
                    result = NextStreamBuffer(real_time);
                    if (result <= 0)
                        break;
                }
                n = std::min<int64>(n, cur_avail / frame_size);
                cur_avail -= int32(n * frame_size);
            }
            std::unique_ptr<int8[]> copy;
            const int8* data = Filtered(play_ptr, uint64(n * frame_size), copy);
            if (sink == LoopSink::kMix)
                mix_equal_rate(data, format, at, int32(n), peaks);
            else
                decode_stereo(data, format, int32(n), at);
            play_ptr += n * frame_size;
        }
        cycle_pos += n;
        *done += uint32(n);
    }
    RaiseLevels(peaks);
    return result;
}

// The stream thread of a loop: each repeat's sound read from the region again, one stream in
// whole buffers across the seams, so that a short loop fills the ring as well as a long one.
// A read that comes back short (the file has shrunk) ends the stream.
int32 Dolmet::LoadLoopBuffers()
{
    ByteSource* source = play_source->Get();
    const int64 frame_size = std::max<int64>(int64(bps) * channels, 1);
    const int64 buffer_bytes = kPlayBufferBytes / frame_size * frame_size;
    // Taken now: the next playback may set them again before this thread has ended.
    const off_t region_at = off_t(data_offset) + play_offset;
    const int64 delay = loop_delay, sound = loop_sound;
    LoopCycles repeats = stream_cycles;
    int64 left = 0; // bytes of the repeat under way still to read
    FillRing([&](int32 i) {
        int64 n = 0;
        bool failed = false;
        while (n < buffer_bytes && !failed) {
            if (left == 0) {
                // Some repeats may hold none of the clip; one of every few holds some.
                left = repeat_sound(repeats.Next(), delay, sound) * frame_size;
                if (left > 0 && source->Seek(region_at, SEEK_SET) != region_at)
                    failed = true;
                continue;
            }
            const int64 wanted = std::min(left, buffer_bytes - n);
            const int64 got = std::max<ssize_t>(source->Read(play_buf[i] + n, size_t(wanted)), 0);
            n += got;
            left -= got;
            failed = got < wanted;
        }
        n -= n % frame_size;
        ConvertRead(play_buf[i], n);
        play_buf_bytes[i] = int32(n);
        return failed;
    });
    return 0;
}
