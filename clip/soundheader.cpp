#include "clip/soundheader.h"

#include "platform/support/ByteOrder.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>

#include "clip/misc.h"
#include "clip/sndfilesource.h"

namespace {

constexpr size_t kWorkSize = 1000; // header work buffer

bool is_id(const uint8* p, const char* id) { return memcmp(p, id, 4) == 0; }

// Chunk ids are four printable characters.
bool plausible_id(const uint8* p)
{
    return std::all_of(p, p + 4, [](uint8 c) { return c >= 0x20 && c <= 0x7e; });
}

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

// After a chunk of odd size the standards put a pad byte. Writers that leave it out are read
// too: the pad is skipped unless the next chunk id starts right here and not one byte on.
void skip_pad(ByteSource& source, uint64 size)
{
    if ((size & 1) == 0)
        return;
    const off_t here = source.Position();
    uint8 next[5];
    if (here < 0 || source.Read(next, 5) != 5) {
        source.Seek(here + 1, SEEK_SET);
        return;
    }
    const bool unpadded = plausible_id(next) && !plausible_id(next + 1);
    source.Seek(here + (unpadded ? 0 : 1), SEEK_SET);
}

// Where a sample-data chunk lies and what it claims.
struct DataChunk {
    bool found = false;
    int64 offset = 0;
    uint64 size = 0;
};

// Takes the sample data as found; the claimed size counts no further than the source holds.
bool data_found(ByteSource& source, SoundFormat& format, const DataChunk& data)
{
    if (data.offset < 0)
        return false;
    uint64 bytes = data.size;
    off_t size = 0;
    if (source.GetSize(&size) == B_OK)
        bytes = std::min<uint64>(bytes, uint64(std::max<int64>(size - data.offset, 0)));
    format.data_offset = data.offset;
    format.frames = frames_for_bytes(bytes, uint32(format.bps) * format.channels);
    return true;
}

DataChunk data_here(ByteSource& source, uint64 size)
{
    return DataChunk{true, int64(source.Position()), size};
}

int32 rate_from_double(double rate)
{
    // Truncated toward zero; values beyond the int32 range or NaN cannot be a rate.
    if (!(rate > INT32_MIN - 1.0 && rate < INT32_MAX + 1.0))
        return 0;
    return int32(rate);
}

// The sample coding an AIFC compression type names; false for compressed data.
bool aifc_coding(const uint8* type, SoundFormat& format)
{
    if (is_id(type, "NONE") || is_id(type, "twos") || is_id(type, "\0\0\0\0")) {
        format.big_endian = true;
    } else if (is_id(type, "sowt")) {
        format.big_endian = false;
    } else if (is_id(type, "fl32") || is_id(type, "FL32")) {
        format.sample_type = kSampleFloat;
        format.bps = 4;
        format.big_endian = true;
    } else if (is_id(type, "fl64") || is_id(type, "FL64")) {
        format.sample_type = kSampleFloat;
        format.bps = 8;
        format.big_endian = true;
    } else {
        return false;
    }
    return true;
}

bool walk_aiff(ByteSource& source, uint8* work, SoundFormat& format, bool aifc)
{
    uint8 id[4], size_bytes[4];
    bool common = false;
    DataChunk data;
    format.big_endian = true;
    while (read_chunk(source, id, size_bytes)) {
        const uint64 size = read_be32(size_bytes);
        if (is_id(id, "COMM")) {
            read_body(source, work, size);
            format.channels = work[1];
            format.bits = work[7];
            format.bps = uint8((work[7] + 7) / 8);
            format.sample_type = kSampleInt;
            double rate;
            iff_ext_to_double(work + 8, &rate);
            format.rate = rate_from_double(rate);
            // An AIFC COMM names its compression after the rate; a missing one is none.
            if (aifc && !aifc_coding(size >= 22 ? work + 18 : reinterpret_cast<const uint8*>("NONE"), format))
                return false;
            if (format.sample_type == kSampleFloat)
                format.bits = uint8(format.bps * 8);
            common = true;
            if (data.found)
                return data_found(source, format, data);
        } else if (is_id(id, "SSND")) {
            if (source.Read(work, 8) != 8)
                return false;
            data = data_here(source, size >= 8 ? size - 8 : 0);
            if (common)
                return data_found(source, format, data);
            // The common chunk comes later: it tells the format of these samples.
            skip(source, data.size);
        } else {
            skip(source, size);
        }
        skip_pad(source, size);
    }
    return false;
}

bool walk_8svx(ByteSource& source, uint8* work, SoundFormat& format)
{
    format.bps = 1;
    format.channels = 1;
    format.bits = 8;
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
            return data_found(source, format, data_here(source, size));
        } else {
            skip(source, size);
        }
    }
    return false;
}

// The KSDATAFORMAT_SUBTYPE GUIDs of integer and float PCM share every byte after the first two.
constexpr uint8 kSubtypeTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                    0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71};

// Reads a "fmt " body: false unless it is integer or float PCM.
bool wav_coding(const uint8* work, uint64 size, SoundFormat& format)
{
    uint16 tag = read_le16(work);
    const uint16 container_bits = read_le16(work + 14);
    format.channels = work[2];
    format.rate = int32(read_le32(work + 4));
    format.bits = uint8(std::min<uint16>(container_bits, 255));
    format.channel_mask = 0;
    if (tag == 0xfffe) {
        if (size < 40 || memcmp(work + 26, kSubtypeTail, sizeof kSubtypeTail) != 0)
            return false;
        tag = read_le16(work + 24);
        const uint16 valid_bits = read_le16(work + 18);
        if (valid_bits > 0 && valid_bits <= container_bits)
            format.bits = uint8(std::min<uint16>(valid_bits, 255));
        format.channel_mask = read_le32(work + 20);
    }
    if (tag == 1) {
        format.sample_type = kSampleInt;
        format.bps = uint8(container_bits / 8);
        return true;
    }
    if (tag == 3 && (container_bits == 32 || container_bits == 64)) {
        format.sample_type = kSampleFloat;
        format.bps = uint8(container_bits / 8);
        return true;
    }
    return false;
}

bool walk_wav(ByteSource& source, uint8* work, SoundFormat& format)
{
    uint8 id[4], size_bytes[4];
    bool coding = false;
    DataChunk data;
    format.big_endian = false;
    while (read_chunk(source, id, size_bytes)) {
        const uint64 size = read_le32(size_bytes);
        if (is_id(id, "fmt ")) {
            read_body(source, work, size);
            if (!wav_coding(work, size, format))
                return false;
            coding = true;
            if (data.found)
                return data_found(source, format, data);
        } else if (is_id(id, "data")) {
            data = data_here(source, size);
            if (coding)
                return data_found(source, format, data);
            // The format chunk comes later.
            skip(source, size);
        } else {
            skip(source, size);
        }
        skip_pad(source, size);
    }
    return false;
}

// A rate that is not a positive number (0, negative, NaN, infinite) cannot be played: such a
// file has no frames to offer.
bool playable_rate(SoundFormat& format)
{
    if (format.rate > 0)
        return true;
    format.frames = 0;
    return false;
}

bool read_raw(ByteSource& source, SoundFormat& format)
{
    format.file_type = kFileRaw;
    format.channels = 2;
    format.bps = 2;
    format.bits = 16;
    format.sample_type = kSampleInt;
    format.big_endian = false;
    format.channel_mask = 0;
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

// A refused FORM or RIFF file gets a second reading by libsndfile, with the fields as they
// were before; what it refuses too stays refused, with the fields the walk set.
bool read_elsewhere(ByteSource& source, SoundFormat& format, const SoundFormat& before)
{
    SoundFormat other = before;
    if (!read_sndfile_header(source, other))
        return false;
    format = other;
    return true;
}

bool read_any_header(ByteSource& source, SoundFormat& format)
{
    uint8 work[kWorkSize];
    if (source.Seek(0, SEEK_SET) != 0 || source.Read(work, 12) != 12)
        return false;
    const SoundFormat before = format;
    if (is_id(work, "FORM")) {
        if (is_id(work + 8, "AIFF") || is_id(work + 8, "AIFC")) {
            format.file_type = is_id(work + 8, "AIFF") ? kFileAiff : kFileAifc;
            return walk_aiff(source, work, format, format.file_type == kFileAifc) ||
                   read_elsewhere(source, format, before);
        }
        if (is_id(work + 8, "8SVX")) {
            format.file_type = kFile8svx;
            return walk_8svx(source, work, format);
        }
        return read_elsewhere(source, format, before);
    }
    if (is_id(work, "RIFF") && is_id(work + 8, "WAVE")) {
        format.file_type = kFileWav;
        return walk_wav(source, work, format) || read_elsewhere(source, format, before);
    }
    return read_elsewhere(source, format, before) || read_raw(source, format);
}

} // namespace

int64 frames_for_bytes(uint64 bytes, uint32 frame_size)
{
    if (frame_size == 0)
        return 0;
    return int64(std::min<uint64>(bytes / frame_size, INT64_MAX));
}

bool sound_playable(const SoundFormat& format)
{
    return format.frames > 0 && format.rate > 0 &&
           frames_playable(FrameFormat{format.bps, format.channels, format.sample_type, format.channel_mask});
}

bool read_sound_header(ByteSource& source, SoundFormat& format)
{
    return read_any_header(source, format) && playable_rate(format);
}

const char* sound_type_name(const SoundFormat& format)
{
    switch (format.file_type) {
    case kFileAiff:
        return "aiff";
    case kFileAifc:
        return "aifc";
    case kFileWav:
        return "wav";
    case kFile8svx:
        return "8svx";
    case kFileSndfile:
        return sndfile_type_name(format.codec);
    default:
        return "raw";
    }
}
