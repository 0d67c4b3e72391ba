#include "window/clipsave.h"

#include "clip/convert.h"
#include "clip/dolmet.h"
#include "platform/storage/Directory.h"
#include "platform/storage/Entry.h"
#include "platform/storage/File.h"
#include "platform/storage/Node.h"
#include "tracks/soundwriters.h"

#include <algorithm>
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

void write_header(BFile* file, ClipFormat format, uint32 frames, uint8 channels, uint32 rate)
{
    if (format == ClipFormat::kAiff)
        write_aiff_header(file, frames, 2, channels, rate);
    else if (format == ClipFormat::kWav)
        write_wav_header(file, frames, 2, channels, rate);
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

bool write_clip(const Dolmet& clip, BFile* file, ClipFormat format)
{
    const uint8 bps = clip.bps;
    const uint8 channels = clip.channels;
    if ((bps != 1 && bps != 2) || channels < 1 || channels > 2)
        return false;
    const int32 frame_size = bps * channels;
    const int8* memory = clip.samples.load(std::memory_order_acquire);
    int32 frames = std::max(clip.frames.load(), 0);
    BFile source;
    if (memory != nullptr) {
        frames = std::min(frames, clip.samples_size / frame_size);
    } else {
        if (source.SetTo(&clip.entry, B_READ_ONLY) != B_OK ||
            source.Seek(clip.data_offset, SEEK_SET) != clip.data_offset)
            return false;
    }

    const off_t header_at = file->Position();
    write_header(file, format, uint32(frames), channels, uint32(clip.rate));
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
            convert_read(clip.file_type, bps, in.data(), got * frame_size);
            chunk = in.data();
        }
        if (got == 0)
            break; // the file holds less than its header claims
        const size_t out_bytes = size_t(got) * channels * 2;
        to_file_samples(chunk, got * channels, bps, big_endian, out.data());
        if (file->Write(out.data(), out_bytes) != ssize_t(out_bytes))
            return false;
        written += got;
    }
    if (written != frames) {
        const off_t end = file->Position();
        file->Seek(header_at, SEEK_SET);
        write_header(file, format, uint32(written), channels, uint32(clip.rate));
        file->Seek(end, SEEK_SET);
    }
    return true;
}

bool save_clip_file(const Dolmet& clip, const BDirectory& directory, const char* name,
               ClipFormat format)
{
    if (directory.InitCheck() != B_OK || name == nullptr || name[0] == '\0')
        return false;
    BEntry entry(&directory, name);
    bool ok = false;
    {
        BFile file(&directory, name, B_WRITE_ONLY | B_CREATE_FILE | B_ERASE_FILE);
        ok = file.InitCheck() == B_OK && write_clip(clip, &file, format);
    }
    if (!ok)
        return false;
    BNode node(&entry);
    if (node.InitCheck() == B_OK)
        SetFileType(&node, file_type_code(format));
    return true;
}
