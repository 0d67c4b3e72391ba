#include "clip/dolmet.h"

#include "app/codes.h"
#include "clip/convert.h"
#include "clip/filebytesource.h"
#include "clip/peakcache.h"
#include "clip/peaks.h"
#include "clip/resampler.h"
#include "clip/samplesource.h"
#include "clip/soundheader.h"
#include "platform/app/Looper.h"
#include "platform/storage/Path.h"
#include "platform/app/Message.h"

#include <algorithm>
#include <cstring>
#include <new>

std::atomic<float> leftmax{0};
std::atomic<float> rightmax{0};

namespace {

constexpr bigtime_t kProgressPeriod = 1000000 / 60; // one display frame
// Chunks the reducing loader reads at once (about a mebibyte): reading then costs little
// beside the reduction.
constexpr int64 kChunksPerRead = 8;

// Interleaves a stereo 8SVX body (all left samples, then all right samples) in place.
void interleave_8svx(int8*& body, int32 bytes)
{
    int8* interleaved = new (std::nothrow) int8[bytes];
    if (interleaved == nullptr)
        return; // the body stays as read
    const int32 half = bytes / 2;
    for (int32 i = 0; i < half; i++) {
        interleaved[2 * i] = body[i];
        interleaved[2 * i + 1] = body[half + i];
    }
    if (bytes & 1)
        interleaved[bytes - 1] = 0;
    delete[] body;
    body = interleaved;
}

} // namespace

Dolmet::Dolmet(float time, BEntry* from, DolmetLane* owner) : start(time), lane(owner)
{
    if (from != nullptr)
        entry = *from;
    // Only the points a loader writes become resident; a clip in memory uses none.
    peaks = new int16[kPeakValues];
    SetRange(-1, -1);
}

Dolmet::Dolmet(float time, const ClipSource& source, DolmetLane* owner) : Dolmet(time, nullptr, owner)
{
    TakeFormat(source.format);
    if (source.file.IsValid()) {
        if (entry.SetTo(&source.file) == B_OK)
            TakeEntryName();
    } else if (source.memory != nullptr) {
        memory = source.memory;
        samples_size = memory->bytes;
        samples = memory->data;
    }
}

Dolmet::~Dolmet()
{
    abort = true;
    if (load_pool != nullptr)
        load_pool->Cancel(this);
    EndStreamThread();
    DeleteStreamSems();
    if (filter_thread >= 0)
        wait_for_thread(filter_thread, nullptr);
    FreePlayBuffers();
    delete[] peaks;
}

void Dolmet::SetBuffer(int8* data, long bytes, long frame_count)
{
    samples = nullptr;
    samples_size = int32(std::clamp<long>(bytes, 0, INT32_MAX));
    frames = int32(std::clamp<long>(frame_count, 0, INT32_MAX));
    memory = data != nullptr ? std::make_shared<SampleMemory>(data, samples_size) : nullptr;
    samples = data;
}

ClipSource Dolmet::Source() const
{
    ClipSource source;
    if (entry.InitCheck() == B_OK)
        entry.GetRef(&source.file);
    else
        source.memory = memory;
    source.format = Format();
    return source;
}

SoundFormat Dolmet::Format() const
{
    SoundFormat format;
    format.file_type = file_type;
    format.rate = rate;
    format.bps = bps;
    format.channels = channels;
    format.frames = frames;
    format.data_offset = data_offset;
    format.sample_type = sample_type;
    format.big_endian = big_endian;
    format.channel_mask = channel_mask;
    format.bits = bits;
    format.codec = codec;
    return format;
}

void Dolmet::TakeFormat(const SoundFormat& format)
{
    file_type = format.file_type;
    rate = format.rate;
    bps = format.bps;
    channels = format.channels;
    // Frame counts within a clip are 32-bit: 13 hours at 44100 Hz.
    frames = int32(std::clamp<int64>(format.frames, 0, INT32_MAX));
    data_offset = format.data_offset;
    sample_type = format.sample_type;
    big_endian = format.big_endian;
    channel_mask = format.channel_mask;
    bits = format.bits;
    codec = format.codec;
}

void Dolmet::SetRegion(int64 first_frame, int64 frame_count)
{
    region_first = std::clamp<int64>(first_frame, 0, INT32_MAX);
    region_count = std::clamp<int64>(frame_count, 0, INT32_MAX);
}

// A sound without frames (its file missing or unreadable) keeps the region as set, so that
// the clip keeps its length and a save keeps its region.
int64 Dolmet::RegionFirst() const
{
    const int32 all = frames.load();
    return all > 0 ? std::min<int64>(region_first, all) : region_first;
}

int64 Dolmet::RegionFrames() const
{
    const int32 all = frames.load();
    if (all <= 0)
        return std::max<int64>(region_count, 0);
    const int64 left = all - RegionFirst();
    return region_count < 0 ? left : std::min(region_count, left);
}

bool Dolmet::WholeRegion() const
{
    return (region_first == 0 && region_count < 0) ||
           (frames.load() > 0 && RegionFirst() == 0 && RegionFrames() == frames.load());
}

void Dolmet::SetSampleInfo(signed char bytes_per_sample, signed char channel_count, long frame_rate)
{
    bps = uint8(bytes_per_sample);
    channels = uint8(channel_count);
    rate = int32(std::clamp<long>(frame_rate, INT32_MIN, INT32_MAX));
}

bool Dolmet::ReadFileHeader()
{
    BFile file(&entry, B_READ_ONLY);
    if (file.InitCheck() != B_OK)
        return false;
    FileByteSource source(file);
    SoundFormat format = Format();
    const bool found = read_sound_header(source, format);
    TakeFormat(format);
    if (!found)
        return false;
    TakeEntryName();
    CalcVisibleVars();
    return true;
}

void Dolmet::TakeEntryName()
{
    BEntry parent;
    if (entry.GetParent(&parent) == B_OK)
        parent.GetRef(&dir_ref);
    // The name is cut to what the field holds.
    const char* name = entry.Name();
    strncpy(file_name, name != nullptr ? name : "", kFileNameSize - 1);
    file_name[kFileNameSize - 1] = '\0';
}

bool Dolmet::StartLoadFile(LoaderPool& pool)
{
    load_pool = &pool;
    return pool.Add(this);
}

bool Dolmet::Loading() const
{
    return load_pool != nullptr && load_pool->Holds(this);
}

bool Dolmet::StaysInMemory() const
{
    return file_type == kFile8svx || int64(bps) * frames * channels <= kSmallFileBytes;
}

bool Dolmet::PeakKey(BFile& file, PeakCacheKey* key) const
{
    BPath path;
    if (entry.GetPath(&path) != B_OK || !peak_cache_key(file, path.Path(), key))
        return false;
    key->file_type = file_type;
    key->bps = bps;
    key->channels = channels;
    key->frames = frames;
    key->data_offset = data_offset;
    return true;
}

bool Dolmet::LoadFile()
{
    BFile file(&entry, B_READ_ONLY);
    if (file.InitCheck() != B_OK)
        return false;
    file.Seek(data_offset, SEEK_SET);
    data_size = int64(bps) * frames * channels;
    PeakCacheKey key;
    const bool cacheable = !StaysInMemory() && PeakKey(file, &key);
    const int32 cached = cacheable ? read_cached_peaks(key, peaks, kPeakValues) : 0;
    if (cached > 0) {
        // The picture of this very file is known: no sample is read.
        PublishPeaks(cached);
    } else {
        const int64 read = ReadFileData(&file, file_type == kFile8svx);
        if (cacheable && !abort && read == data_size && peak_count.load() > 0)
            write_cached_peaks(key, peaks, peak_count.load());
    }
    if (!abort && lane != nullptr) {
        BMessage info(MSG_DOLMET_ACTIVATED);
        // The duration as the window will work it out from the frames the loader found; the
        // window thread's own copy is not read without its lock.
        const float time = rate > 0 ? float(frames.load()) / float(rate) : 0;
        info.AddBool(kFieldFromFile, true);
        info.AddFloat(kFieldTime, time);
        info.AddInt8(kFieldChannels, int8(channels));
        info.AddInt8(kFieldBps, int8(bps));
        lane->FileLoaded(this, &info);
    }
    return true;
}

bool Dolmet::ReloadSamples()
{
    if (samples.load() == nullptr)
        return false;
    BFile file(&entry, B_READ_ONLY);
    if (file.InitCheck() != B_OK)
        return false;
    file.Seek(data_offset, SEEK_SET);
    data_size = int64(bps) * frames * channels;
    return ReadFileData(&file, file_type == kFile8svx) > 0;
}

int64 Dolmet::ReadFileData(BFile* file, bool whole_file)
{
    const uint32 frame_size = uint32(bps) * channels;
    frames = int32(std::min<int64>(frames_for_bytes(uint64(std::max<int64>(data_size, 0)), frame_size), INT32_MAX));
    if (frame_size == 0 || data_size <= 0)
        return 0;
    SampleSource samples_of(*file, file_type);
    ByteSource* source = samples_of.Get();
    if (source == nullptr)
        return 0;
    if (file_type == kFileSndfile)
        source->Seek(data_offset, SEEK_SET);

    if (data_size > kSmallFileBytes && !whole_file)
        return ReduceFrom(*source);

    if (data_size > kSmallFileBytes) {
        // A header's size is a claim: hold no more than the file has.
        off_t file_size = 0;
        if (source->GetSize(&file_size) == B_OK) {
            const off_t there = std::max<off_t>(file_size - data_offset, 0);
            data_size = std::min<int64>(data_size, there);
            frames = int32(std::min<int64>(frames_for_bytes(uint64(data_size), frame_size), INT32_MAX));
        }
        if (data_size == 0 || data_size > INT32_MAX)
            return 0;
    }
    int8* data = new (std::nothrow) int8[size_t(data_size)];
    if (data == nullptr)
        return 0; // no room: the clip streams from its file
    const ssize_t got = std::max<ssize_t>(source->Read(data, size_t(data_size)), 0);
    // What the file did not deliver is silence, never stale memory.
    memset(data + got, 0, size_t(data_size - got));
    ConvertRead(data, got);
    if (file_type == kFile8svx && channels == 2)
        interleave_8svx(data, int32(data_size));
    // Formats drawn from a picture get one of all their frames.
    const FrameFormat format = GetFrameFormat();
    if (!drawn_from_samples(format) && frames > 0) {
        const uint32 points = uint32(std::min<int64>(frames, kPeakValues / (2 * peak_channels(format))));
        reduce_peaks(data, uint32(frames), format, peaks, points);
        PublishPeaks(int32(points));
    }
    samples_size = int32(data_size);
    memory = std::make_shared<SampleMemory>(data, samples_size);
    samples.store(data, std::memory_order_release);
    return got;
}

// Reads the sample data in whole frames and reduces it into the peak picture, showing the
// progress in the lane.
int64 Dolmet::ReduceFrom(ByteSource& source)
{
    const FrameFormat format = GetFrameFormat();
    const uint32 frame_size = uint32(format.FrameSize());
    const int64 chunk_bytes = kSmallFileBytes / frame_size * frame_size;
    const int64 read_bytes = chunk_bytes * std::min<int64>(kChunksPerRead, data_size / std::max<int64>(chunk_bytes, 1) + 1);
    load_progress = 0;
    int8* buffer = new (std::nothrow) int8[size_t(std::max<int64>(read_bytes, frame_size))];
    if (buffer == nullptr || chunk_bytes == 0) {
        delete[] buffer;
        load_progress = -1;
        return 0;
    }
    const int32 pictured = peak_channels(format);
    int16* write = peaks;
    const int16* peaks_end = peaks + kPeakValues;
    int32 total_points = 0;
    int64 bytes_read = 0;
    int64 bytes_left = data_size;
    const int32 all_frames = frames;
    bigtime_t next_report = 0;
    // The picture's points are counted chunk by chunk, whatever a read brings.
    ssize_t got = 0;
    do {
        got = std::max<ssize_t>(source.Read(buffer, size_t(std::min(bytes_left, read_bytes))), 0);
        ConvertRead(buffer, got);
        for (int64 at = 0; at < got; at += chunk_bytes) {
            const int8* chunk = buffer + at;
            const int64 n = std::min<int64>(got - at, chunk_bytes);
            const uint32 f = uint32(uint64(n) / frame_size);
            uint32 p = uint32(double(f) / all_frames * kPeakPoints) / uint32(pictured);
            p = std::min({p, f, uint32((peaks_end - write) / (2 * pictured))});
            reduce_peaks(chunk, f, format, write, p);
            write += size_t(p) * 2 * size_t(pictured);
            total_points += int32(p);
            bytes_read += n;
            bytes_left -= n;
            const float progress = float(double(bytes_read) / double(data_size));
            load_progress = progress;
            // Reading never waits on drawing: the lane is told at most once a frame and
            // redraws on its own thread.
            if (lane != nullptr && bytes_left > 0) {
                const bigtime_t now = system_time();
                if (now >= next_report) {
                    lane->LoadProgressed(this);
                    next_report = now + kProgressPeriod;
                }
            }
        }
    } while (bytes_left > 0 && got > 0 && !abort);
    load_progress = -1;
    delete[] buffer;
    if (!abort)
        PublishPeaks(total_points);
    return bytes_read;
}

void Dolmet::PublishPeaks(int32 points)
{
    // The version before the count: a drawer that sees the new count sees the new version.
    peak_version.fetch_add(1, std::memory_order_relaxed);
    peak_count.store(points, std::memory_order_release);
}

bool Dolmet::LockLane()
{
    BLooper* looper = lane != nullptr ? lane->LaneLooper() : nullptr;
    if (looper == nullptr)
        return false;
    constexpr bigtime_t kLockSlice = 20000;
    while (!abort) {
        const status_t status = looper->LockWithTimeout(kLockSlice);
        if (status == B_OK)
            return true;
        if (status != B_TIMED_OUT && status != B_WOULD_BLOCK)
            return false;
    }
    return false;
}

void Dolmet::Reduce(const int8* data, unsigned long frame_count, int16* dest, unsigned long points)
{
    reduce_peaks(data, uint32(frame_count), GetFrameFormat(), dest, uint32(points));
}

void Dolmet::ConvertRead(int8* data, int64 bytes) const
{
    convert_read(file_type, bps, big_endian, data, bytes);
}

// "16 bit", "24 bit", "32 bit float"; a compressed file has no bit depth: its type instead.
std::string Dolmet::FormatLabel() const
{
    const int32 depth = bits > 0 ? bits : bps * 8;
    if (file_type == kFileSndfile && bits == 0) {
        SoundFormat format;
        format.file_type = file_type;
        format.codec = codec;
        return sound_type_name(format);
    }
    const bool floats = file_type == kFileSndfile ? sndfile_float_encoding(codec) : sample_type == kSampleFloat;
    return std::to_string(depth) + (floats ? " bit float" : " bit");
}

std::string Dolmet::ChannelsLabel() const
{
    if (channels == 1)
        return "mono";
    if (channels <= 2)
        return "stereo";
    return std::to_string(int(channels)) + " channels";
}
