#include "clip/dolmet.h"

#include "app/codes.h"
#include "clip/convert.h"
#include "clip/filebytesource.h"
#include "clip/peaks.h"
#include "clip/soundheader.h"
#include "platform/app/Looper.h"
#include "platform/app/Message.h"

#include <algorithm>
#include <cstring>
#include <new>

std::atomic<float> leftmax{0};
std::atomic<float> rightmax{0};

namespace {

constexpr int32 kLoaderPriority = 10;
constexpr bigtime_t kProgressPeriod = 1000000 / 60; // one display frame

int32 loadfile(void* data)
{
    static_cast<Dolmet*>(data)->LoadFile();
    return 0;
}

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
    peaks = new int16[kPeakValues]();
    for (int8*& buffer : play_buf)
        buffer = new int8[kPlayBufferBytes];
    SetRange(-1, -1);
}

Dolmet::~Dolmet()
{
    abort = true;
    if (load_thread >= 0)
        wait_for_thread(load_thread, nullptr);
    EndStreamThread();
    DeleteStreamSems();
    if (filter_thread >= 0)
        wait_for_thread(filter_thread, nullptr);
    for (int8* buffer : play_buf)
        delete[] buffer;
    delete[] peaks;
    delete[] samples.load();
}

void Dolmet::SetBuffer(int8* data, long bytes, long frame_count)
{
    delete[] samples.exchange(nullptr);
    samples_size = int32(std::clamp<long>(bytes, 0, INT32_MAX));
    frames = int32(std::clamp<long>(frame_count, 0, INT32_MAX));
    samples = data;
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
    SoundFormat format{file_type, rate, bps, channels, frames, data_offset};
    const bool found = read_sound_header(source, format);
    file_type = format.file_type;
    rate = format.rate;
    bps = format.bps;
    channels = format.channels;
    frames = format.frames;
    data_offset = format.data_offset;
    if (!found)
        return false;
    BEntry parent;
    if (entry.GetParent(&parent) == B_OK)
        parent.GetRef(&dir_ref);
    // The name is cut to what the field holds.
    const char* name = entry.Name();
    strncpy(file_name, name != nullptr ? name : "", kFileNameSize - 1);
    file_name[kFileNameSize - 1] = '\0';
    CalcVisibleVars();
    return true;
}

bool Dolmet::StartLoadFile()
{
    load_thread = spawn_thread(loadfile, "loadfile", kLoaderPriority, this);
    if (load_thread >= 0)
        resume_thread(load_thread);
    return true;
}

bool Dolmet::StaysInMemory() const
{
    return file_type == kFile8svx || int64(bps) * frames * channels <= kSmallFileBytes;
}

bool Dolmet::LoadFile()
{
    BFile file(&entry, B_READ_ONLY);
    if (file.InitCheck() != B_OK)
        return false;
    file.Seek(data_offset, SEEK_SET);
    data_size = int32(int64(bps) * frames * channels);
    ReadFileData(&file, file_type == kFile8svx);
    if (!abort && lane != nullptr) {
        BMessage info(MSG_DOLMET_ACTIVATED);
        // The window thread owns the geometry (duration among it); read it under its lock.
        float time = 0;
        if (LockLane()) {
            time = duration;
            lane->LaneLooper()->Unlock();
        }
        info.AddBool(kFieldFromFile, true);
        info.AddFloat(kFieldTime, time);
        info.AddInt8(kFieldChannels, int8(channels));
        info.AddInt8(kFieldBps, int8(bps));
        lane->FileLoaded(this, &info);
    }
    return true;
}

int32 Dolmet::ReadFileData(BFile* file, bool whole_file)
{
    const uint32 frame_size = uint32(bps) * channels;
    frames = frames_for_bytes(uint64(std::max(data_size, 0)), frame_size);
    if (frame_size == 0 || data_size <= 0)
        return 0;

    if (data_size <= kSmallFileBytes || whole_file) {
        if (data_size > kSmallFileBytes) {
            // A header's size is a claim: hold no more than the file has.
            off_t file_size = 0;
            if (file->GetSize(&file_size) == B_OK) {
                const off_t there = std::max<off_t>(file_size - data_offset, 0);
                data_size = int32(std::min<off_t>(data_size, there));
                frames = frames_for_bytes(uint64(data_size), frame_size);
            }
            if (data_size == 0)
                return 0;
        }
        int8* data = new (std::nothrow) int8[data_size];
        if (data == nullptr)
            return 0; // no room: the clip streams from its file
        const ssize_t got = std::max<ssize_t>(file->Read(data, size_t(data_size)), 0);
        // What the file did not deliver is silence, never stale memory.
        memset(data + got, 0, size_t(data_size - got));
        ConvertRead(data, int32(got));
        if (file_type == kFile8svx && channels == 2)
            interleave_8svx(data, data_size);
        samples_size = data_size;
        samples.store(data, std::memory_order_release);
        return int32(got);
    }

    load_progress = 0;
    int8* chunk = new (std::nothrow) int8[kSmallFileBytes];
    if (chunk == nullptr) {
        load_progress = -1;
        return 0;
    }
    int16* write = peaks;
    const int16* peaks_end = peaks + kPeakValues;
    int32 total_points = 0;
    int32 bytes_read = 0;
    int32 bytes_left = data_size;
    const int32 all_frames = frames;
    bigtime_t next_report = 0;
    ssize_t n = 0;
    do {
        n = std::max<ssize_t>(file->Read(chunk, size_t(std::min(bytes_left, kSmallFileBytes))), 0);
        ConvertRead(chunk, int32(n));
        const uint32 f = uint32(n) / frame_size;
        uint32 p = uint32(double(f) / all_frames * kPeakPoints) / channels;
        p = std::min({p, f, uint32((peaks_end - write) / (2 * channels))});
        Reduce(chunk, f, write, p);
        write += size_t(p) * 2 * channels;
        total_points += int32(p);
        bytes_read += int32(n);
        bytes_left -= int32(n);
        const float progress = float(bytes_read) / float(data_size);
        load_progress = progress;
        // Reading never waits on drawing: the lane is told at most once a frame and redraws
        // on its own thread.
        if (lane != nullptr && bytes_left > 0) {
            const bigtime_t now = system_time();
            if (now >= next_report) {
                lane->LoadProgressed(this);
                next_report = now + kProgressPeriod;
            }
        }
    } while (bytes_left > 0 && n > 0 && !abort);
    load_progress = -1;
    delete[] chunk;
    if (!abort)
        peak_count.store(total_points, std::memory_order_release);
    return bytes_read;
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
    reduce_peaks(data, uint32(frame_count), bps, channels, dest, uint32(points));
}

void Dolmet::ConvertRead(int8* data, int32 bytes) const { convert_read(file_type, bps, data, bytes); }
