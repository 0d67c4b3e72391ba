/*
 * Writes a clip's region as 16- or 24-bit samples and, after a save over the clip's own file,
 * moves the clip onto the new form. write_clip takes its samples from memory or from the file,
 * turns each chunk into integers with to_ints, and hands them to ExportWriter or, for headerless
 * data, to put_memory and write_fully. save_clip_file runs this on a SafeFile, commits it, types
 * it and only then lets adopt_written_file change the clip. Until the commit the clip's format,
 * region and samples must go on describing the old file, because the writing still reads through
 * them.
 */
#include "window/clipsave.h"

#include "clip/convert.h"
#include "clip/dolmet.h"
#include "clip/filebytesource.h"
#include "clip/samplesource.h"
#include "clip/soundheader.h"
#include "platform/storage/Directory.h"
#include "platform/storage/Entry.h"
#include "platform/storage/File.h"
#include "platform/storage/Path.h"
#include "platform/storage/SafeFile.h"
#include "tracks/soundexport.h"
#include "tracks/soundwriters.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <cstdint>
#include <cstring>
#include <new>
#include <sys/stat.h>
#include <vector>

namespace {

constexpr int32 kChunkFrames = 8192;

// Joins little-endian bytes and extends the sign by flipping the sign bit and subtracting it. With
// bps 1 the byte 0xFF gives u = 255, 255 ^ 128 = 127, and 127 − 128 = −1. bps must be 1 to 4,
// which writable ensures.
int64 read_int(const uint8* p, uint8 bps)
{
    uint32 u = 0;
    for (uint8 b = 0; b < bps; b++)
        u |= uint32(p[b]) << (8 * b);
    const uint32 sign = 1u << (8 * bps - 1);
    return int64(u ^ sign) - int64(sign);
}

// An integer of `from` bits as one of `to` bits: exactly when it widens; else rounded, halves
// away from zero, and limited to ±(2^(to−1) − 1).
int32 rescale(int64 value, int32 from, int32 to)
{
    // Widening needs no limit, as the product fits: −128 from 8 to 16 bits becomes −128 · 256 =
    // −32768. Equal widths multiply by 1.
    if (from <= to)
        return int32(value * (int64(1) << (to - from)));
    const int32 shift = from - to;
    const int64 half = int64(1) << (shift - 1);
    // A negative value is negated before the shift, since shifting it directly would round towards
    // minus infinity. From 24 to 16 bits, shift is 8 and half 128: 384 gives 512 >> 8 = 2 and −384
    // gives −2.
    const int64 q = value >= 0 ? (value + half) >> shift : -((-value + half) >> shift);
    const int64 limit = (int64(1) << (to - 1)) - 1;
    // Rounding can step past the top: 8388607 from 24 to 16 bits rounds to 32768 and is held at
    // 32767.
    return int32(std::clamp(q, -limit, limit));
}

int32 from_float(double x, int32 bits)
{
    // std::clamp would let a NaN through, and converting it to an integer is undefined.
    if (!(x == x))
        return 0; // NaN
    const double limit = double((1 << (bits - 1)) - 1);
    // The limit is applied while the value is still a double, so infinities and huge samples
    // convert without overflow. At 16 bits 0.5 becomes 16384, and 1.0 becomes 32768, limited to
    // 32767.
    return int32(std::clamp(std::round(x * double(1 << (bits - 1))), -limit, limit));
}

// Samples in the system's own form (clip/frames.h) as integers of `bits` bits.
void to_ints(const int8* data, int32 samples, const Dolmet& clip, int32 bits, int32* out)
{
    const auto* p = reinterpret_cast<const uint8*>(data);
    for (int32 i = 0; i < samples; i++) {
        const uint8* at = p + size_t(i) * clip.bps;
        if (clip.sample_type == kSampleFloat) {
            double x;
            if (clip.bps == 4) {
                // Copied bytewise, because a sample's address need not be aligned for a float.
                float f;
                std::memcpy(&f, at, 4);
                x = f;
            } else {
                std::memcpy(&x, at, 8);
            }
            out[i] = from_float(x, bits);
        } else {
            out[i] = rescale(read_int(at, clip.bps), 8 * clip.bps, bits);
        }
    }
}

// The gate for to_ints, which takes every float that is not 4 bytes wide to be 8 bytes wide. At
// least one channel and one byte also keep the frame size, a divisor in write_clip, above zero.
bool writable(const Dolmet& clip)
{
    const bool ints = clip.sample_type == kSampleInt && clip.bps >= 1 && clip.bps <= 4;
    const bool floats = clip.sample_type == kSampleFloat && (clip.bps == 4 || clip.bps == 8);
    return (ints || floats) && clip.channels >= 1 && clip.channels <= 2;
}

ExportType export_type(ClipFormat format)
{
    // kRaw falls through to AIFF. That only fills the writer's constructor, as write_clip makes no
    // further use of the writer for raw data.
    return format == ClipFormat::kWav ? ExportType::kWav
           : format == ClipFormat::kFlac ? ExportType::kFlac
                                         : ExportType::kAiff;
}

// The written samples in the form the clip holds them once it plays from the new file:
// integers of bits / 8 bytes, little-endian, or (FLAC, as libsndfile decodes it) floats.
void put_memory(const int32* ints, int32 samples, int32 bits, bool floats, int8* out)
{
    auto* p = reinterpret_cast<uint8*>(out);
    for (int32 i = 0; i < samples; i++) {
        if (floats) {
            // Integers of up to 24 bits fit a float's precision, so this is exact: 16384 at 16
            // bits gives 0.5.
            const float f = float(ints[i]) / float(1 << (bits - 1));
            std::memcpy(p + 4 * size_t(i), &f, 4);
        } else {
            // Unsigned, so that negative samples give their two's complement bytes: −2 at 16 bits
            // is stored as FE FF.
            const uint32 v = uint32(ints[i]);
            for (int32 b = 0; b < bits / 8; b++)
                p[size_t(i) * size_t(bits / 8) + size_t(b)] = uint8(v >> (8 * b));
        }
    }
}

// The clip now plays from the file just written over its old one: the written form (its
// region), all of it its region. Samples held in memory become that form too, so that memory
// and file agree.
void adopt_written_file(Dolmet& clip, const BPath& path, ClipFormat format, uint8 bits,
                        int32 frames)
{
    SoundFormat written;
    // A FLAC file's form is read back from its header; for the other formats it follows from what
    // was written.
    if (format == ClipFormat::kFlac) {
        BFile file(path.Path(), B_READ_ONLY);
        FileByteSource source(file);
        if (file.InitCheck() != B_OK || !read_sound_header(source, written))
            return;
    } else {
        written.file_type = format == ClipFormat::kAiff ? kFileAiff
                            : format == ClipFormat::kWav ? kFileWav
                                                         : kFileRaw;
        written.rate = clip.rate;
        written.bps = uint8(bits / 8);
        written.channels = clip.channels;
        written.sample_type = kSampleInt;
        // This tells the byte order in the file only; put_memory keeps the samples in memory
        // little-endian even for AIFF.
        written.big_endian = format == ClipFormat::kAiff;
        written.bits = bits;
        // Must match the length of the header that stands before the samples, since reading a
        // streamed clip starts from data_offset.
        written.data_offset = format == ClipFormat::kAiff ? 54 : format == ClipFormat::kWav ? 44 : 0;
    }
    // The count really written, which can be smaller than the old region when the source ended
    // early.
    written.frames = frames;
    written.channel_mask = 0;
    const bool floats = written.sample_type == kSampleFloat;
    if (const int8* memory = clip.samples.load(std::memory_order_acquire); memory != nullptr) {
        const int64 first = clip.RegionFirst() * clip.channels; // samples
        // Memory can hold fewer samples than the region claims, so the count is cut to what lies
        // behind first; the rest of the new block stays zero from its initialisation.
        const int32 samples = int32(std::clamp<int64>(clip.samples_size / clip.bps - first, 0,
                                                      int64(frames) * clip.channels));
        const size_t size = size_t(frames) * clip.channels * written.bps;
        auto* held = new (std::nothrow) int8[size]();
        std::vector<int32> ints(static_cast<size_t>(samples));
        if (held != nullptr) {
            // Converted before SetBuffer and TakeFormat: it reads the old block and interprets it
            // by the clip's old sample type and width.
            to_ints(memory + first * clip.bps, samples, clip, bits, ints.data());
            put_memory(ints.data(), samples, bits, floats, held);
        }
        clip.SetBuffer(held, held != nullptr ? long(size) : 0, frames); // no room: it streams
    }
    clip.TakeFormat(written);
    // Computed after TakeFormat, so that bps is the new form's sample width.
    clip.data_size = int64(frames) * clip.channels * clip.bps;
    clip.SetRegion(0, frames);
}

int32 file_type_code(ClipFormat format)
{
    // There is no default case, so a compiler can warn when a new format is left out; 0 is
    // returned only for a value outside the enum.
    switch (format) {
    case ClipFormat::kAiff:
        return kFileTypeAiff;
    case ClipFormat::kWav:
        return kFileTypeWav;
    case ClipFormat::kRaw:
        return kFileTypeRaw;
    case ClipFormat::kFlac:
        return export_file_type(ExportType::kFlac);
    }
    return 0;
}

} // namespace

bool is_clip_file(const Dolmet& clip, const char* path)
{
    // Device and inode are compared instead of names, so a symbolic or hard link to the clip's
    // file is recognised too. A path that does not exist yet gives false, the ordinary case of
    // saving under a new name.
    BPath own(&clip.entry);
    struct stat a, b;
    return own.InitCheck() == B_OK && path != nullptr && stat(own.Path(), &a) == 0 &&
           stat(path, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

status_t write_clip(const Dolmet& clip, BFile* file, ClipFormat format, uint8 bits,
                    int32* frames_written)
{
    if (!writable(clip) || (bits != 16 && bits != 24))
        return B_BAD_VALUE;
    const uint8 channels = clip.channels;
    const int32 frame_size = clip.bps * channels;
    // The region only: frames from its first on.
    const int64 first_byte = clip.RegionFirst() * frame_size;
    // Loaded once and kept, so that the whole write uses one source even if the clip's pointer
    // changes meanwhile.
    const int8* memory = clip.samples.load(std::memory_order_acquire);
    int32 frames = int32(clip.RegionFrames());
    BFile source_file;
    std::optional<SampleSource> source;
    ByteSource* bytes = nullptr;
    if (memory != nullptr) {
        // Limited to the whole frames in memory behind the region's start: 4000 bytes with
        // first_byte 400 and 4-byte frames allow 900. A region starting past the end gives 0.
        frames = int32(std::clamp<int64>((clip.samples_size - first_byte) / frame_size, 0, frames));
        memory += first_byte;
    } else {
        if (source_file.SetTo(&clip.entry, B_READ_ONLY) != B_OK)
            return source_file.InitCheck();
        source.emplace(source_file, clip.file_type);
        bytes = source->Get();
        const off_t at = off_t(clip.data_offset + first_byte);
        if (bytes == nullptr || bytes->Seek(at, SEEK_SET) != at)
            return B_IO_ERROR;
    }

    // The sizes in AIFF and WAV headers are 32-bit: a longer clip would get a false header.
    if ((format == ClipFormat::kAiff || format == ClipFormat::kWav) &&
        uint64(frames) * channels * (bits / 8) + 54 > UINT32_MAX)
        return B_FILE_TOO_LARGE;
    ExportWriter writer(file, {export_type(format), bits}, uint32(clip.rate), channels);
    if (format != ClipFormat::kRaw) {
        if (status_t status = writer.Begin(); status != B_OK)
            return status;
    }
    std::vector<int8> in(size_t(kChunkFrames) * frame_size);
    std::vector<int32> ints(size_t(kChunkFrames) * channels);
    std::vector<uint8> raw;
    int32 written = 0;
    while (written < frames) {
        const int32 n = std::min(kChunkFrames, frames - written);
        const int8* chunk = nullptr;
        int32 got = n;
        if (memory != nullptr) {
            chunk = memory + size_t(written) * frame_size;
        } else {
            const ssize_t read = bytes->Read(in.data(), size_t(n) * frame_size);
            // Only whole frames count, so a frame cut off at the end of the file is left out.
            got = read > 0 ? int32(read / frame_size) : 0;
            // Brings file data into the system's own form that to_ints expects; samples in memory
            // already have it.
            convert_read(clip.file_type, clip.bps, clip.big_endian, in.data(), got * frame_size);
            chunk = in.data();
        }
        if (got == 0)
            break; // the file holds less than its header claims
        to_ints(chunk, got * channels, clip, bits, ints.data());
        status_t status;
        if (format == ClipFormat::kRaw) {
            // Sized to this chunk, as raw.size() is the byte count written and the last chunk is
            // usually shorter.
            raw.resize(size_t(got) * channels * (bits / 8));
            put_memory(ints.data(), got * channels, bits, false, reinterpret_cast<int8*>(raw.data()));
            status = write_fully(file, raw.data(), raw.size());
        } else {
            status = writer.WriteSamples(ints.data(), size_t(got));
        }
        if (status != B_OK)
            return status;
        written += got;
    }
    if (format != ClipFormat::kRaw) {
        // Also reached when the loop ended early, so that the header can match the frames written.
        if (status_t status = writer.Finish(); status != B_OK)
            return status;
    }
    if (frames_written != nullptr)
        *frames_written = written;
    return B_OK;
}

status_t save_clip_file(Dolmet& clip, const BDirectory& directory, const char* name,
                        ClipFormat format, uint8 bits)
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
    // Returning before Commit leaves the target file as it was.
    if (status_t status = write_clip(clip, file.File(), format, bits, &frames); status != B_OK)
        return status;
    if (status_t status = file.Commit(); status != B_OK)
        return status;
    SetFileType(file.File(), file_type_code(format));
    // Comes after Commit because adopt_written_file opens the target by its path to read a FLAC
    // header, and must find the new file there.
    if (over_own_file)
        adopt_written_file(clip, target, format, bits, frames);
    return B_OK;
}
