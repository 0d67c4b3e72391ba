#include "window/clipsave.h"

#include "clip/convert.h"
#include "clip/dolmet.h"
#include "clip/soundheader.h"
#include "platform/storage/Directory.h"
#include "platform/storage/Entry.h"
#include "platform/storage/File.h"
#include "platform/storage/Path.h"
#include "platform/storage/SafeFile.h"
#include "tracks/soundwriters.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <sys/stat.h>
#include <vector>

namespace {

constexpr int32 kChunkFrames = 8192;

// Internal samples (signed; 16-bit little-endian) to 16-bit file samples.
void to_file_samples(const int8* data, int32 samples, uint8 bps, bool big_endian, uint8* out)
{
    for (int32 i = 0; i < samples; i++) {
        int16 value;
        if (bps == 1) {
            value = int16(data[i] * 256);
        } else {
            const uint8* p = reinterpret_cast<const uint8*>(data) + 2 * size_t(i);
            value = int16(uint16(p[0] | (p[1] << 8)));
        }
        const uint16 u = uint16(value);
        out[2 * i] = big_endian ? uint8(u >> 8) : uint8(u & 0xFF);
        out[2 * i + 1] = big_endian ? uint8(u & 0xFF) : uint8(u >> 8);
    }
}

status_t write_header(BFile* file, ClipFormat format, uint32 frames, uint8 channels,
                      uint32 rate)
{
    if (format == ClipFormat::kAiff)
        return write_aiff_header(file, frames, 2, channels, rate);
    if (format == ClipFormat::kWav)
        return write_wav_header(file, frames, 2, channels, rate);
    return B_OK;
}

int32 header_size(ClipFormat format)
{
    return format == ClipFormat::kAiff ? 54 : format == ClipFormat::kWav ? 44 : 0;
}

uint8 reader_type(ClipFormat format)
{
    return format == ClipFormat::kAiff ? kFileAiff : format == ClipFormat::kWav ? kFileWav : kFileRaw;
}

// The clip now plays from the file just written over its old one: 16-bit samples of the
// written form (its region) from its header on, all of them its region. Samples held in
// memory become those of the region in 16 bits too, so that memory and file agree.
void adopt_written_file(Dolmet& clip, ClipFormat format, int32 frames)
{
    int8* memory = clip.samples.load(std::memory_order_acquire);
    if (memory != nullptr && (clip.bps == 1 || !clip.WholeRegion())) {
        const int64 first = clip.RegionFirst() * clip.channels; // samples
        const int32 samples = int32(std::clamp<int64>(clip.samples_size / clip.bps - first, 0,
                                                      int64(frames) * clip.channels));
        auto* wide = new (std::nothrow) int8[size_t(frames) * clip.channels * 2]();
        if (wide != nullptr) {
            if (clip.bps == 2)
                memcpy(wide, memory + 2 * first, size_t(samples) * 2);
            for (int32 i = 0; i < samples && clip.bps == 1; i++) {
                const uint16 value = uint16(int16(memory[first + i] * 256));
                wide[2 * i] = int8(value & 0xFF);
                wide[2 * i + 1] = int8(value >> 8);
            }
            clip.SetBuffer(wide, long(frames) * clip.channels * 2, frames);
        } else {
            clip.SetBuffer(nullptr, 0, frames); // no room: the clip streams from the new file
        }
    }
    clip.file_type = reader_type(format);
    clip.bps = 2;
    clip.bits = 16;
    clip.sample_type = kSampleInt;
    clip.big_endian = format == ClipFormat::kAiff;
    clip.channel_mask = 0;
    clip.data_offset = header_size(format);
    clip.frames = frames;
    clip.data_size = frames * clip.channels * 2;
    clip.SetRegion(0, frames);
}

int32 file_type_code(ClipFormat format)
{
    switch (format) {
    case ClipFormat::kAiff:
        return kFileTypeAiff;
    case ClipFormat::kWav:
        return kFileTypeWav;
    case ClipFormat::kRaw:
        return kFileTypeRaw;
    }
    return 0;
}

} // namespace

bool is_clip_file(const Dolmet& clip, const char* path)
{
    BPath own(&clip.entry);
    struct stat a, b;
    return own.InitCheck() == B_OK && path != nullptr && stat(own.Path(), &a) == 0 &&
           stat(path, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

status_t write_clip(const Dolmet& clip, BFile* file, ClipFormat format, int32* frames_written)
{
    const uint8 bps = clip.bps;
    const uint8 channels = clip.channels;
    if ((bps != 1 && bps != 2) || channels < 1 || channels > 2)
        return B_BAD_VALUE;
    const int32 frame_size = bps * channels;
    // The region only: frames from its first on.
    const int64 first_byte = clip.RegionFirst() * frame_size;
    const int8* memory = clip.samples.load(std::memory_order_acquire);
    int32 frames = int32(clip.RegionFrames());
    BFile source;
    if (memory != nullptr) {
        frames = int32(std::clamp<int64>((clip.samples_size - first_byte) / frame_size, 0, frames));
        memory += first_byte;
    } else {
        if (source.SetTo(&clip.entry, B_READ_ONLY) != B_OK)
            return source.InitCheck();
        const off_t at = off_t(clip.data_offset + first_byte);
        if (source.Seek(at, SEEK_SET) != at)
            return B_IO_ERROR;
    }

    const off_t header_at = file->Position();
    if (status_t status = write_header(file, format, uint32(frames), channels, uint32(clip.rate));
        status != B_OK)
        return status;
    std::vector<int8> in(size_t(kChunkFrames) * frame_size);
    std::vector<uint8> out(size_t(kChunkFrames) * channels * 2);
    const bool big_endian = format == ClipFormat::kAiff;
    int32 written = 0;
    while (written < frames) {
        const int32 n = std::min(kChunkFrames, frames - written);
        const int8* chunk = nullptr;
        int32 got = n;
        if (memory != nullptr) {
            chunk = memory + size_t(written) * frame_size;
        } else {
            const ssize_t bytes = source.Read(in.data(), size_t(n) * frame_size);
            got = bytes > 0 ? int32(bytes / frame_size) : 0;
            convert_read(clip.file_type, bps, clip.big_endian, in.data(), got * frame_size);
            chunk = in.data();
        }
        if (got == 0)
            break; // the file holds less than its header claims
        const size_t out_bytes = size_t(got) * channels * 2;
        to_file_samples(chunk, got * channels, bps, big_endian, out.data());
        if (status_t status = write_fully(file, out.data(), out_bytes); status != B_OK)
            return status;
        written += got;
    }
    if (written != frames) {
        const off_t end = file->Position();
        file->Seek(header_at, SEEK_SET);
        const status_t status = write_header(file, format, uint32(written), channels,
                                             uint32(clip.rate));
        file->Seek(end, SEEK_SET);
        if (status != B_OK)
            return status;
    }
    if (frames_written != nullptr)
        *frames_written = written;
    return B_OK;
}

status_t save_clip_file(Dolmet& clip, const BDirectory& directory, const char* name,
                        ClipFormat format)
{
    if (directory.InitCheck() != B_OK)
        return directory.InitCheck();
    if (name == nullptr || name[0] == '\0')
        return B_BAD_VALUE;
    const BPath target(directory.DirPath(), name);
    if (target.InitCheck() != B_OK)
        return target.InitCheck();
    SafeFile file(target.Path());
    if (file.InitCheck() != B_OK)
        return file.InitCheck();
    // Read from the old file while the new one is written beside it; the rename then puts the
    // new one in its place.
    const bool over_own_file = is_clip_file(clip, file.FinalPath().c_str());
    // The clip takes the new file's form once it is written; its loader must be done with the
    // old form first.
    if (over_own_file && clip.Loading())
        return B_BUSY;
    int32 frames = 0;
    if (status_t status = write_clip(clip, file.File(), format, &frames); status != B_OK)
        return status;
    if (status_t status = file.Commit(); status != B_OK)
        return status;
    SetFileType(file.File(), file_type_code(format));
    if (over_own_file)
        adopt_written_file(clip, format, frames);
    return B_OK;
}
