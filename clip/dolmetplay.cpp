// Playback of a clip: play regions, the stream ring and delivery into output buffers.

#include "app/codes.h"
#include "clip/dolmet.h"
#include "clip/mixer.h"
#include "clip/resampler.h"
#include "clip/samplesource.h"
#include "platform/app/Looper.h"
#include "platform/app/Message.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

constexpr int32 kStreamPriority = 10;
constexpr uint32 kStopSignal = 12;
constexpr bigtime_t kFirstBufferWait = 5000000;
constexpr bigtime_t kBufferWait = 10000000;

int32 loadplaybuffers(void* data) { return static_cast<Dolmet*>(data)->LoadPlayBuffers(); }

void raise_peak(std::atomic<float>& peak, float value)
{
    float seen = peak.load(std::memory_order_relaxed);
    while (value > seen && !peak.compare_exchange_weak(seen, value, std::memory_order_relaxed)) {
    }
}

int32 whole_seconds(float time)
{
    return time == time ? int32(std::clamp(double(time), double(INT32_MIN), double(INT32_MAX))) : 0;
}

thread_local uint32 late_count = 0;

// Whole output frames in `seconds` at rate, truncated; 0 for NaN and negative times, and
// limited far below the int64 range.
int64 frames_in(double seconds, uint32 rate)
{
    const double frames = seconds * double(rate);
    return frames > 0 ? int64(std::min(frames, 0x1p60)) : 0;
}

// Output frames at out_rate that `frames` source frames at rate last, to the nearest frame.
int64 resampled_length(int32 frames, int32 rate, uint32 out_rate)
{
    if (frames <= 0 || rate <= 0)
        return 0;
    return int64((uint64(frames) * out_rate + uint64(rate) / 2) / uint64(rate));
}

} // namespace

std::atomic<void (*)()> Dolmet::stream_fill_hook{nullptr};

void count_late_delivery() { late_count++; }
uint32 late_deliveries() { return late_count; }

// Every mode plays within the region: play_first and play_pos count from the region's first
// frame, play_offset is the byte offset in the sound's data.
void Dolmet::InitPlayAll()
{
    vu_frames = 0;
    looping = false;
    play_offset = RegionFirst() * bps * channels;
    play_frames = play_left = int32(RegionFrames());
    play_delay = TimeToFrames(start);
    play_delay_time = start;
    play_first = play_pos = 0;
    SetPlayBegin();
}

void Dolmet::InitPlayDisplay()
{
    vu_frames = 0;
    looping = false;
    if (offset < 0) {
        play_delay = 0;
        play_delay_time = 0;
        play_first = skip_frames;
    } else {
        play_delay = TimeToFrames(offset);
        play_delay_time = offset;
        play_first = 0;
    }
    play_offset = (RegionFirst() + play_first) * bps * channels;
    play_frames = play_left =
        int32(std::clamp<int64>(shown_frames, 0, std::max<int64>(RegionFrames() - play_first, 0)));
    play_pos = play_first;
    SetPlayBegin();
}

void Dolmet::InitPlayRange()
{
    vu_frames = 0;
    looping = false;
    play_left = 0;
    if (range_start < range_end && range_start >= 0) {
        const int32 first = TimeToFrame(range_start);
        const int32 last = int32(std::min<int64>(TimeToFrame(range_end), RegionFrames()) - 1);
        if (first >= 0 && last > first) {
            play_offset = (RegionFirst() + first) * bps * channels;
            play_frames = play_left = last - first + 1;
            const float lane_start = lane != nullptr ? lane->LaneRangeStart() : 0;
            play_delay = TimeToFrames(range_start - lane_start);
            play_delay_time = double(range_start) - lane_start;
            play_first = play_pos = first;
        }
    }
    SetPlayBegin();
}

void Dolmet::InitPlayFrom(float time)
{
    ClearPlayPosition();
    if (start >= time) {
        play_frames = play_left = frames;
        play_delay = TimeToFrames(start - time);
        play_delay_time = double(start) - time;
    } else if (const int32 first = TimeToFrame(time); first >= 0 && first < frames) {
        play_offset = int64(first) * bps * channels;
        play_frames = play_left = frames - first;
        play_first = play_pos = first;
    }
    SetPlayBegin();
}

// Plays from memory when the samples are there now; the choice holds for the whole playback,
// even if the loader publishes samples meanwhile. The region never reaches past the samples.
void Dolmet::ClearPlayPosition()
{
    vu_frames = 0;
    looping = false;
    play_offset = 0;
    play_left = 0;
    play_delay = 0;
    play_delay_time = 0;
    play_first = play_pos = 0;
}

void Dolmet::SetPlayBegin()
{
    int8* data = samples.load(std::memory_order_acquire);
    if (play_left <= 0)
        play_offset = 0;
    if (data == nullptr) {
        play_begin = play_ptr = nullptr;
        return;
    }
    const int64 frame_size = int64(bps) * channels;
    play_offset = std::min<int64>(play_offset, samples_size);
    if (frame_size > 0 && play_left > 0) {
        const int64 room = (samples_size - play_offset) / frame_size;
        play_left = play_frames = int32(std::min<int64>(play_left, room));
    }
    play_begin = play_ptr = data + play_offset;
}

int64 Dolmet::PlayFirstFrame() const
{
    const int64 frame_size = int64(bps) * channels;
    return frame_size > 0 ? play_offset / frame_size : 0;
}

void Dolmet::SetPlaySpan(int64 first_frame, int64 frame_count)
{
    const int64 all = std::max(frames.load(), 0);
    first_frame = std::clamp<int64>(first_frame, 0, all);
    play_offset = first_frame * bps * channels;
    play_frames = play_left = int32(std::clamp<int64>(frame_count, 0, all - first_frame));
    SetPlayBegin();
}

_SampleInfo Dolmet::SampleInfo() const
{
    _SampleInfo info{};
    info.rate = rate;
    info.bps = int8(bps);
    info.channels = int8(channels);
    info.frames = int32(RegionFrames());
    info.range_start = whole_seconds(range_start);
    info.range_end = whole_seconds(range_end);
    return info;
}

int32 Dolmet::InitPlayBuffers(uint32 out_rate, StreamFeed new_feed)
{
    filter_info = SampleInfo();
    if (filter_init != nullptr) {
        if (filter_init(&filter_info) != 0)
            return -1;
    }
    if (looping)
        PrepareLoop(out_rate);
    PrepareResampling(out_rate);
    if (play_begin != nullptr)
        return 0;

    // A stream of an earlier playback was told to stop; it must be gone before the ring is reused.
    EndStreamThread();
    DeleteStreamSems();
    feed = new_feed;
    if (!MakePlayBuffers(feed == StreamFeed::kCaller ? 1 : kPlayBuffers))
        return -1;
    if (play_file.SetTo(&entry, B_READ_ONLY) != B_OK)
        return -1;
    play_source = std::make_unique<SampleSource>(play_file, file_type);
    if (play_source->Get() == nullptr) {
        play_source.reset();
        play_file.Unset();
        return -1;
    }
    play_source->Get()->Seek(off_t(data_offset) + play_offset, SEEK_SET);
    stream_last = false;
    cur_buf = -1;
    cur_avail = 0;
    if (feed == StreamFeed::kCaller) {
        stream_left = int64(bps) * play_frames * channels;
        return 0;
    }
    char name[B_OS_NAME_LENGTH];
    for (int32 i = 0; i < kPlayBuffers; i++) {
        snprintf(name, sizeof name, "write%d", int(i));
        const sem_id sem = create_sem(1, name);
        if (sem < 0) {
            DeleteStreamSems();
            play_source.reset();
            play_file.Unset();
            return -1;
        }
        write_sem[i] = sem;
    }
    for (int32 i = 0; i < kPlayBuffers; i++) {
        snprintf(name, sizeof name, "read%d", int(i));
        const sem_id sem = create_sem(0, name);
        if (sem < 0) {
            DeleteStreamSems();
            play_source.reset();
            play_file.Unset();
            return -1;
        }
        read_sem[i] = sem;
    }
    stream_stop = false;
    stream_thread = spawn_thread(loadplaybuffers, "loadplaybuf", kStreamPriority, this);
    if (stream_thread < 0) {
        DeleteStreamSems();
        play_source.reset();
        play_file.Unset();
        return -1;
    }
    resume_thread(stream_thread);
    const status_t status = acquire_sem_etc(read_sem[0], 1, B_RELATIVE_TIMEOUT, kFirstBufferWait);
    if (status == B_OK)
        release_sem(read_sem[0]);
    return status;
}

// The stream thread: the only user of play_file while it runs; it closes the file when done.
// It fills the ring a pair of buffers at a time: they are drained in order, so once the later
// one is free the earlier is too, and each wake-up reads twice as much. Every buffer holds
// whole frames; the one that ends the region or the file is marked as the last.
void Dolmet::FillRing(const std::function<bool(int32 buffer)>& fill)
{
    static_assert(kPlayBuffers % 2 == 0);
    for (int32 pair = 0; !stream_stop; pair = (pair + 2) % kPlayBuffers) {
        if (acquire_sem(write_sem[pair + 1]) != B_OK || acquire_sem(write_sem[pair]) != B_OK) {
            stream_stop = true;
            break;
        }
        for (int32 i = pair; i < pair + 2 && !stream_stop; i++) {
            if (void (*hook)() = stream_fill_hook.load(std::memory_order_relaxed))
                hook();
            play_buf_last[i] = fill(i);
            release_sem(read_sem[i]);
            if (play_buf_last[i])
                stream_stop = true;
        }
    }
    play_source.reset();
    play_file.Unset();
}

int32 Dolmet::LoadPlayBuffers()
{
    if (looping)
        return LoadLoopBuffers();
    ByteSource* source = play_source->Get();
    const int64 frame_size = std::max<int64>(int64(bps) * channels, 1);
    const int64 buffer_bytes = kPlayBufferBytes / frame_size * frame_size;
    int64 bytes_left = int64(bps) * play_frames * channels;
    FillRing([&](int32 i) {
        const size_t wanted = size_t(std::clamp<int64>(bytes_left, 0, buffer_bytes));
        const int32 n = int32(std::max<ssize_t>(source->Read(play_buf[i], wanted), 0));
        ConvertRead(play_buf[i], n);
        play_buf_bytes[i] = n;
        bytes_left -= n;
        // A short buffer is the last one: the region is read, or the file has no more.
        return bytes_left < 1 || size_t(n) < wanted;
    });
    return 0;
}

// Playback at another rate is counted in output frames from here on, so that the clip stays
// where the timeline puts it however long it plays and however the output is asked for.
void Dolmet::PrepareResampling(uint32 out_rate)
{
    resample_rate = 0;
    if (play_left <= 0 || rate <= 0 || out_rate == 0 || uint32(rate) == out_rate)
        return;
    if (resampler == nullptr)
        resampler = std::make_unique<Resampler>();
    if (!resampler->Prepare(uint32(rate), out_rate))
        return;
    resample_rate = out_rate;
    // A loop's silence before the clip goes through the resampler with the repeats.
    out_delay = looping ? 0 : frames_in(play_delay_time, out_rate);
    out_left = resampled_length(play_frames, rate, out_rate);
    stage_left = play_left;
}

int64 Dolmet::PlayEndFrame(uint32 out_rate) const
{
    if (play_left <= 0 || rate <= 0 || out_rate == 0)
        return 0;
    if (uint32(rate) == out_rate)
        return std::max<int64>(play_delay, 0) + play_left;
    return frames_in(play_delay_time, out_rate) + resampled_length(play_left, rate, out_rate);
}

int32 Dolmet::FillDACBuffer(float* out, unsigned long count, unsigned long out_rate, bool real_time)
{
    if (play_left <= 0)
        return -1;
    if (rate <= 0 || out_rate == 0 || out_rate > UINT32_MAX || bps == 0 || channels == 0) {
        play_left = 0; // nothing that could be played
        return -1;
    }
    const uint32 total = uint32(std::min<unsigned long>(count, INT32_MAX / 2));
    if (uint32(rate) != out_rate) {
        // The resampler is made before playing, never here on the sound thread; the mix-down
        // may make it now.
        if (resample_rate != out_rate && !real_time)
            PrepareResampling(uint32(out_rate));
        if (resample_rate != out_rate) {
            play_left = 0;
            return -1;
        }
        return FillResampled(out, total, uint32(out_rate), real_time);
    }
    if (looping)
        return FillLoop(out, total, real_time);
    uint32 done = 0;
    for (;;) {
        uint32 covered = 0;
        const int32 result = FillPass(out + 2 * size_t(done), total - done, real_time, &covered);
        if (result == -1)
            return -1;
        // A stream buffer ran out within the request: go on with the next one right after.
        if (result == 0 || covered >= total - done)
            return int32(done) + result;
        done += covered;
    }
}

// One pass of delivery at the clip's own rate over count output frames: count, 0 (late
// stream buffer) or -1 (end); covered tells how many output frames it dealt with.
int32 Dolmet::FillPass(float* out, uint32 count, bool real_time, uint32* covered)
{
    const uint64 frame_size = uint64(bps) * channels;
    uint64 src = count;
    uint64 skip = 0;
    int32 result = int32(count);
    *covered = 0;

    if (play_delay > 0) {
        if (uint64(play_delay) >= src) {
            play_delay -= int64(src);
            *covered = count;
            return result;
        }
        skip = uint64(play_delay);
        src -= skip;
        play_delay = 0;
    }
    if (uint64(play_left) < src) {
        src = uint64(play_left);
        result = -1;
    }
    uint64 need = frame_size * src;

    if (play_begin == nullptr) {
        if (cur_avail <= 0) {
            const int32 taken = NextStreamBuffer(real_time);
            if (taken <= 0)
                return taken;
        }
        // Never past what the buffer holds; the region goes on in the next buffer.
        if (uint64(cur_avail) < need) {
            need = uint64(cur_avail);
            src = need / frame_size;
            result = int32(count);
        }
        cur_avail -= int32(need);
    }
    const uint64 mixed = src;

    std::unique_ptr<int8[]> copy;
    const int8* data = need > 0 ? Filtered(play_ptr, need, copy) : play_ptr;
    MixPeaks peaks;
    mix_equal_rate(data, GetFrameFormat(), out + 2 * skip, int32(mixed), peaks);
    RaiseLevels(peaks);

    play_ptr += need;
    play_left -= int32(src);
    play_pos += int32(src);
    vu_frames += uint32(mixed);
    if (result != 0 && real_time && vu_frames >= uint32(rate) / 30)
        ReportLevels();
    *covered = uint32(skip + mixed);
    return result;
}

// Delivery at another rate: count output frames through the resampler, which takes the
// region's frames as it needs them (StageSource) and, after the last one, silence until the
// filter's tail is out. A late stream buffer in real-time mode leaves the rest of the request
// silent; the clip goes on from there with the next request.
int32 Dolmet::FillResampled(float* out, uint32 count, uint32 out_rate, bool real_time)
{
    if (looping)
        return FillLoopResampled(out, count, out_rate, real_time);
    uint64 skip = 0;
    if (out_delay > 0) {
        if (uint64(out_delay) >= count) {
            out_delay -= count;
            return int32(count);
        }
        skip = uint64(out_delay);
        out_delay = 0;
    }
    const uint64 wanted = std::min<uint64>(count - skip, uint64(out_left));
    MixPeaks peaks;
    uint64 made = 0;
    int32 staged = 1;
    while (made < wanted) {
        made += resampler->Add(out + 2 * (skip + made), size_t(wanted - made), channels >= 2, peaks);
        if (made == wanted)
            break;
        if (stage_left > 0) {
            staged = StageSource(real_time);
            if (staged <= 0)
                break;
        } else {
            resampler->StageSilence();
        }
    }
    RaiseLevels(peaks);

    out_left -= int64(made);
    if (staged < 0)
        out_left = 0; // the stream failed, or the file ended before the region did
    // The region's frames still to deliver, in source frames: 0 exactly when the sound is out.
    play_left = out_left > 0 ? int32(std::clamp<double>(double(out_left) * rate / out_rate, 1,
                                                        std::max(play_frames, 1)))
                             : 0;
    play_pos = play_first + (play_frames - play_left);
    vu_frames += uint32(made);
    int32 result = int32(count);
    if (play_left == 0)
        result = -1;
    else if (staged == 0)
        result = int32(skip + made); // 0 when nothing at all was mixed
    if (result != 0 && real_time && vu_frames >= out_rate / 30)
        ReportLevels();
    return result;
}

// Hands the resampler the next frames of the region, as many as it takes at once and the
// current stream buffer holds: 1, 0 when the next stream buffer is not ready in real-time
// mode, -1 when the stream has failed or has no more.
int32 Dolmet::StageSource(bool real_time)
{
    const int32 frame_size = int32(bps) * channels;
    int64 avail = int64(stage_left) * frame_size;
    if (play_begin == nullptr) {
        if (cur_avail <= 0) {
            const int32 taken = NextStreamBuffer(real_time);
            if (taken <= 0)
                return taken;
        }
        avail = std::min<int64>(avail, cur_avail);
    }
    size_t room = 0;
    float* stage = resampler->StageSpace(&room);
    const int32 frames = int32(std::min<int64>(avail / frame_size, int64(room)));
    if (frames <= 0)
        return play_begin == nullptr ? 1 : -1;
    const int32 need = frames * frame_size;
    std::unique_ptr<int8[]> copy;
    decode_stereo(Filtered(play_ptr, uint64(need), copy), GetFrameFormat(), frames, stage);
    resampler->Staged(size_t(frames));
    play_ptr += need;
    if (play_begin == nullptr)
        cur_avail -= need;
    stage_left -= frames;
    return 1;
}

const int8* Dolmet::Filtered(const int8* data, uint64 bytes, std::unique_ptr<int8[]>& copy)
{
    if (filter_process == nullptr)
        return data;
    copy.reset(new (std::nothrow) int8[bytes]);
    if (copy == nullptr)
        return data;
    memcpy(copy.get(), data, bytes);
    filter_process(copy.get(), (unsigned long)bytes, &filter_info);
    return copy.get();
}

// Hands the drained buffer back and takes the next: 1, 0 when it is not filled yet in
// real-time mode, -1 when the stream has failed or has given all it could read.
int32 Dolmet::TakeStreamBuffer(bool real_time)
{
    if (cur_avail == 0 && cur_buf >= 0) {
        release_sem(write_sem[cur_buf]);
        cur_avail = -1;
    }
    if (stream_last) {
        play_left = 0; // the file ended before the region did
        return -1;
    }
    const int32 next = (cur_buf + 1) % kPlayBuffers;
    const status_t status =
        acquire_sem_etc(read_sem[next], 1, B_RELATIVE_TIMEOUT, real_time ? 0 : kBufferWait);
    if (status != B_OK) {
        if (!real_time || (status != B_WOULD_BLOCK && status != B_TIMED_OUT))
            return -1;
        count_late_delivery();
        return 0;
    }
    cur_buf = next;
    play_ptr = play_buf[next];
    cur_avail = play_buf_bytes[next];
    stream_last = play_buf_last[next];
    return 1;
}

// The next buffer of the stream, from the stream thread or read right here: 1, 0 when it is
// not ready in real-time mode, -1 when the stream has failed or has no more.
int32 Dolmet::NextStreamBuffer(bool real_time)
{
    return feed == StreamFeed::kCaller ? ReadStreamBuffer() : TakeStreamBuffer(real_time);
}

// The caller's feed: reads the next piece of the region into the one buffer (whole frames);
// 1, or -1 when the region is read or the file has no more. The file is closed and the buffer
// freed as soon as the clip has ended.
int32 Dolmet::ReadStreamBuffer()
{
    const int64 frame_size = int64(bps) * channels;
    const int64 wanted = std::min(stream_left, kPlayBufferBytes / frame_size * frame_size);
    const int32 n = stream_last || wanted <= 0 ? 0
                    : int32(std::max<ssize_t>(play_source->Get()->Read(play_buf[0], size_t(wanted)), 0));
    if (n <= 0) {
        play_left = 0; // the file ended before the region did
        play_source.reset();
        play_file.Unset();
        FreePlayBuffers();
        return -1;
    }
    ConvertRead(play_buf[0], n);
    stream_left -= n;
    stream_last = n < wanted; // a short read: the file has no more
    play_ptr = play_buf[0];
    cur_avail = n;
    return 1;
}

bool Dolmet::MakePlayBuffers(int32 count)
{
    for (int32 i = 0; i < kPlayBuffers; i++) {
        if (i >= count) {
            delete[] play_buf[i];
            play_buf[i] = nullptr;
        } else if (play_buf[i] == nullptr) {
            play_buf[i] = new (std::nothrow) int8[kPlayBufferBytes];
            if (play_buf[i] == nullptr)
                return false;
        }
    }
    return true;
}

void Dolmet::FreePlayBuffers()
{
    for (int8*& buffer : play_buf) {
        delete[] buffer;
        buffer = nullptr;
    }
}

void Dolmet::RaiseLevels(const MixPeaks& peaks)
{
    raise_peak(leftmax, peaks.left);
    if (channels >= 2)
        raise_peak(rightmax, peaks.right);
}

void Dolmet::ReportLevels()
{
    BMessage report(MSG_PLAY_POSITION);
    report.AddFloat(kFieldLeft, leftmax.exchange(0));
    report.AddFloat(kFieldRight, rightmax.exchange(0));
    PostToTrack(&report);
    vu_frames = 0;
}

void Dolmet::PostToTrack(BMessage* message) const
{
    BLooper* looper = lane != nullptr ? lane->LaneLooper() : nullptr;
    if (looper != nullptr)
        looper->PostMessage(message, lane->LaneTarget());
}

void Dolmet::StopPlaying()
{
    if (play_left >= 0)
        stream_stop = true; // the stream thread closes play_file as it ends
    if (play_left > 0) {
        BMessage report(MSG_PLAY_POSITION);
        report.AddFloat(kFieldTime, -1);
        PostToTrack(&report);
    }
    play_left = -1;
    DeleteStreamSems();
    if (feed == StreamFeed::kCaller) {
        play_source.reset(); // nobody else reads it
        play_file.Unset();
        FreePlayBuffers();
    }
    filter_process = nullptr;
    filter_init = nullptr;
}

int32 Dolmet::SetFilter(filter_init_func init, filter_process_func process)
{
    filter_init = init;
    filter_process = process;
    return 0;
}

void Dolmet::DeleteStreamSems()
{
    for (int32 i = 0; i < kPlayBuffers; i++) {
        const sem_id w = write_sem[i].exchange(-1);
        if (w >= 0)
            delete_sem(w);
        const sem_id r = read_sem[i].exchange(-1);
        if (r >= 0)
            delete_sem(r);
    }
}

void Dolmet::EndStreamThread()
{
    if (stream_thread < 0)
        return;
    stream_stop = true;
    send_signal(stream_thread, kStopSignal);
    wait_for_thread(stream_thread, nullptr);
    stream_thread = -1;
}
