#include "clip/soundheader.h"

#include "platform/support/ByteOrder.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>

#include "clip/misc.h"

namespace {

constexpr size_t kWorkSize = 1000; // header work buffer

bool is_id(const uint8* p, const char* id) { return memcmp(p, id, 4) == 0; }

// Reads a chunk id and its size; false when either comes short (the walk ends).
bool read_chunk(ByteSource& source, uint8* id, uint8* size_bytes)
{
    return source.Read(id, 4) == 4 && source.Read(size_bytes, 4) == 4;
}

// Reads a chunk body into the work buffer, at most its size, and moves past the rest of it.
// The buffer holds zeros where the body ended early or was shorter than the fields read.
void read_body(ByteSource& source, uint8* work, uint64 size)
{
    memset(work, 0, kWorkSize);
    const size_t wanted = size_t(std::min<uint64>(size, kWorkSize));
    const ssize_t got = source.Read(work, wanted);
    if (got >= 0 && size_t(got) == wanted && size > wanted)
        source.Seek(off_t(size - wanted), SEEK_CUR);
}

void skip(ByteSource& source, uint64 size) { source.Seek(off_t(size), SEEK_CUR); }

bool data_found(ByteSource& source, SoundFormat& format, uint64 data_bytes)
{
    const off_t position = source.Position();
    if (position < 0 || position > INT32_MAX)
        return false;
    format.data_offset = int32(position);
    format.frames = frames_for_bytes(data_bytes, uint32(format.bps) * format.channels);
    return true;
}

int32 rate_from_double(double rate)
{
    // Truncated toward zero; values beyond the int32 range or NaN cannot be a rate.
    if (!(rate > INT32_MIN - 1.0 && rate < INT32_MAX + 1.0))
        return 0;
    return int32(rate);
}

bool walk_aiff(ByteSource& source, uint8* work, SoundFormat& format)
{
    uint8 id[4], size_bytes[4];
    while (read_chunk(source, id, size_bytes)) {
        const uint64 size = read_be32(size_bytes);
        if (is_id(id, "COMM")) {
            read_body(source, work, size);
            format.channels = work[1];
            format.bps = uint8((work[7] + 7) / 8);
            double rate;
            iff_ext_to_double(work + 8, &rate);
            format.rate = rate_from_double(rate);
        } else if (is_id(id, "SSND")) {
            if (source.Read(work, 8) != 8)
                return false;
            return data_found(source, format, size >= 8 ? size - 8 : 0);
        } else {
            skip(source, size);
        }
    }
    return false;
}

bool walk_8svx(ByteSource& source, uint8* work, SoundFormat& format)
{
    format.bps = 1;
    format.channels = 1;
    uint8 id[4], size_bytes[4];
    while (read_chunk(source, id, size_bytes)) {
        const uint32 stated = read_be32(size_bytes);
        const uint64 size = uint64(stated) + (stated & 1);
        if (is_id(id, "VHDR")) {
            read_body(source, work, size);
            if (work[15] != 0)
                return false;
            format.rate = read_be16(work + 12);
        } else if (is_id(id, "CHAN")) {
            read_body(source, work, size);
            format.channels = size == 4 ? uint8(std::popcount(unsigned(work[3] & 0x0f))) : 0;
            if (format.channels > 2)
                return false;
        } else if (is_id(id, "BODY")) {
            return data_found(source, format, size);
        } else {
            skip(source, size);
        }
    }
    return false;
}

bool walk_wav(ByteSource& source, uint8* work, SoundFormat& format)
{
    uint8 id[4], size_bytes[4];
    while (read_chunk(source, id, size_bytes)) {
        const uint64 size = read_le32(size_bytes);
        if (is_id(id, "fmt ")) {
            read_body(source, work, size);
            if (work[0] != 1 || work[1] != 0)
                return false;
            format.channels = work[2];
            format.rate = int32(read_le32(work + 4));
            format.bps = uint8(read_le16(work + 14) / 8);
        } else if (is_id(id, "data")) {
            return data_found(source, format, size);
        } else {
            skip(source, size);
        }
    }
    return false;
}

bool read_raw(ByteSource& source, SoundFormat& format)
{
    format.file_type = kFileRaw;
    format.channels = 2;
    format.bps = 2;
    format.rate = 44100;
    format.data_offset = 0;
    off_t size = 0;
    if (source.GetSize(&size) != B_OK) {
        size = source.Seek(0, SEEK_END);
        source.Seek(0, SEEK_SET);
    }
    format.frames = frames_for_bytes(size > 0 ? uint64(size) : 0, 4);
    return true;
}

} // namespace

int32 frames_for_bytes(uint64 bytes, uint32 frame_size)
{
    if (frame_size == 0)
        return 0;
    return int32(std::min<uint64>(bytes / frame_size, uint64(INT32_MAX) / frame_size));
}

bool read_sound_header(ByteSource& source, SoundFormat& format)
{
    uint8 work[kWorkSize];
    if (source.Seek(0, SEEK_SET) != 0 || source.Read(work, 12) != 12)
        return false;
    if (is_id(work, "FORM")) {
        if (is_id(work + 8, "AIFF")) {
            format.file_type = kFileAiff;
            return walk_aiff(source, work, format);
        }
        if (is_id(work + 8, "8SVX")) {
            format.file_type = kFile8svx;
            return walk_8svx(source, work, format);
        }
        return false;
    }
    if (is_id(work, "RIFF") && is_id(work + 8, "WAVE")) {
        format.file_type = kFileWav;
        return walk_wav(source, work, format);
    }
    return read_raw(source, format);
}
