/*
 * Streams blocks of samples into the caller's file as AIFF, WAV or FLAC. Begin comes first: it
 * notes where the output starts and writes a header with zero sizes, or opens a libsndfile encoder
 * whose I/O callbacks act on the same file. Write and WriteSamples then append data and count
 * frames, and Finish fills in the sizes or closes the encoder. The first failure stays in status,
 * and later writes return it without writing more.
 */
#include "tracks/soundexport.h"

#include "platform/storage/File.h"
#include "tracks/mixconvert.h"
#include "tracks/soundwriters.h"

#include <sndfile.h>

#include <algorithm>
#include <cctype>

namespace {

BFile& file_of(void* user) { return *static_cast<BFile*>(user); }

sf_count_t vio_get_filelen(void* user)
{
    off_t size = 0;
    return file_of(user).GetSize(&size) == B_OK ? sf_count_t(size) : -1;
}

sf_count_t vio_seek(sf_count_t offset, int whence, void* user)
{
    // whence passes through unchanged, so this relies on BFile numbering its seek modes like
    // SEEK_SET, SEEK_CUR and SEEK_END.
    return file_of(user).Seek(off_t(offset), uint32(whence));
}

sf_count_t vio_read(void* buffer, sf_count_t count, void* user)
{
    // The callback has no error code to return, so a failed read becomes a count of 0.
    return count > 0 ? std::max<ssize_t>(file_of(user).Read(buffer, size_t(count)), 0) : 0;
}

sf_count_t vio_write(const void* data, sf_count_t count, void* user)
{
    if (count <= 0)
        return 0;
    // All or nothing: a write that fails partway is reported as 0 bytes, which libsndfile takes as
    // a failure.
    return write_fully(&file_of(user), data, size_t(count)) == B_OK ? count : 0;
}

sf_count_t vio_tell(void* user) { return file_of(user).Position(); }

// Not const, because sf_open_virtual takes a plain pointer to the table.
SF_VIRTUAL_IO virtual_io = {vio_get_filelen, vio_seek, vio_read, vio_write, vio_tell};

void put_big32(uint8* p, uint32 value)
{
    p[0] = uint8(value >> 24);
    p[1] = uint8(value >> 16);
    p[2] = uint8(value >> 8);
    p[3] = uint8(value);
}

void put_little32(uint8* p, uint32 value)
{
    p[0] = uint8(value);
    p[1] = uint8(value >> 8);
    p[2] = uint8(value >> 16);
    p[3] = uint8(value >> 24);
}

} // namespace

bool export_type_for_name(const std::string& name, ExportType* type)
{
    const size_t dot = name.rfind('.');
    // A slash after the last dot means the dot belongs to a directory: "takes.wav/song" has no
    // extension.
    if (dot == std::string::npos || name.find('/', dot) != std::string::npos)
        return false;
    std::string extension = name.substr(dot + 1);
    // The cast keeps bytes above 127 from reaching tolower as negative values, which it does not
    // accept.
    for (char& c : extension)
        c = char(std::tolower(uint8(c)));
    if (extension == "aiff" || extension == "aif")
        *type = ExportType::kAiff;
    else if (extension == "wav")
        *type = ExportType::kWav;
    else if (extension == "flac")
        *type = ExportType::kFlac;
    else
        return false;
    return true;
}

int32 export_file_type(ExportType type)
{
    switch (type) {
    case ExportType::kAiff:
        return kFileTypeAiff;
    case ExportType::kWav:
        return kFileTypeWav;
    default:
        return 0;
    }
}

ExportWriter::ExportWriter(BFile* file, ExportFormat format, uint32 rate, uint8 channels)
    : file(file), format(format), rate(rate), channels(channels)
{
}

ExportWriter::~ExportWriter()
{
    // Reached with an open encoder only when Finish was not called, since Finish clears the
    // pointer.
    if (flac != nullptr)
        sf_close(flac);
}

status_t ExportWriter::Begin()
{
    // Finish patches relative to this position, so an AIFF or WAV header need not sit at the start
    // of the file.
    header_at = file->Position();
    const uint8 bps = format.bits == 24 ? 3 : 2;
    switch (format.type) {
    case ExportType::kAiff:
        status = write_aiff_header(file, 0, bps, channels, rate);
        break;
    case ExportType::kWav:
        status = write_wav_header(file, 0, bps, channels, rate);
        break;
    case ExportType::kFlac: {
        SF_INFO info{};
        info.samplerate = int(rate);
        info.channels = channels;
        info.format = SF_FORMAT_FLAC | (format.bits == 24 ? SF_FORMAT_PCM_24 : SF_FORMAT_PCM_16);
        // The encoder keeps the file pointer for its callbacks, so the file must outlive the
        // closing in Finish or the destructor.
        flac = sf_open_virtual(&virtual_io, SFM_WRITE, &info, file);
        status = flac != nullptr ? B_OK : B_IO_ERROR;
        break;
    }
    }
    return status;
}

status_t ExportWriter::Write(const float* mix, size_t count)
{
    if (status != B_OK || count == 0)
        return status;
    // Two samples per frame whatever channels says, so the writer must have been made for stereo.
    const size_t samples = 2 * count;
    const bool wide = format.bits == 24;
    if (format.type == ExportType::kFlac) {
        // libsndfile takes full-scale 32-bit integers and keeps their top bits.
        ints.resize(samples);
        // Scaling moves the sample to the top of the int32: 16-bit 0x1234 becomes 0x12340000.
        for (size_t i = 0; i < samples; i++)
            ints[i] = wide ? mix_sample24(mix[i]) * 256 : mix_sample16(mix[i]) * 65536;
        if (sf_writef_int(flac, ints.data(), sf_count_t(count)) != sf_count_t(count))
            status = B_IO_ERROR;
    } else {
        const size_t width = wide ? 3 : 2;
        bytes.resize(samples * width);
        if (format.type == ExportType::kAiff && !wide) {
            mix_to_int16_be(mix, samples, bytes.data());
        } else if (format.type == ExportType::kAiff) {
            mix_to_int24_be(mix, samples, bytes.data());
        } else {
            // WAV wants the low byte first: 24-bit 0x123456 goes out as 56 34 12.
            for (size_t i = 0; i < samples; i++) {
                const uint32 v = uint32(wide ? mix_sample24(mix[i]) : mix_sample16(mix[i]));
                for (size_t b = 0; b < width; b++)
                    bytes[width * i + b] = uint8(v >> (8 * b));
            }
        }
        status = write_fully(file, bytes.data(), bytes.size());
    }
    // Only blocks written whole are counted, as Finish derives the sizes from this number.
    if (status == B_OK)
        frames += count;
    return status;
}

status_t ExportWriter::WriteSamples(const int32* samples, size_t count)
{
    if (status != B_OK || count == 0)
        return status;
    const size_t n = count * channels;
    const bool wide = format.bits == 24;
    if (format.type == ExportType::kFlac) {
        ints.resize(n);
        // Samples are not clamped, so they must fit the format: −32768 × 65536 is exactly the
        // lowest int32, and anything below would overflow.
        for (size_t i = 0; i < n; i++)
            ints[i] = samples[i] * (wide ? 256 : 65536);
        if (sf_writef_int(flac, ints.data(), sf_count_t(count)) != sf_count_t(count))
            status = B_IO_ERROR;
    } else {
        const size_t width = wide ? 3 : 2;
        const bool big = format.type == ExportType::kAiff;
        bytes.resize(n * width);
        for (size_t i = 0; i < n; i++) {
            const uint32 v = uint32(samples[i]);
            // For AIFF the index runs backwards: with width 3, the low byte (b = 0) lands at
            // offset 2.
            for (size_t b = 0; b < width; b++)
                bytes[width * i + (big ? width - 1 - b : b)] = uint8(v >> (8 * b));
        }
        status = write_fully(file, bytes.data(), bytes.size());
    }
    if (status == B_OK)
        frames += count;
    return status;
}

status_t ExportWriter::Finish()
{
    if (format.type == ExportType::kFlac) {
        // Closing flushes the encoder, so a write error may first show here; an earlier error is
        // kept.
        if (flac != nullptr && sf_close(flac) != 0 && status == B_OK)
            status = B_IO_ERROR;
        flac = nullptr;
        return status;
    }
    if (status != B_OK)
        return status;
    const uint64 data = frames * channels * (format.bits == 24 ? 3 : 2);
    // Overwrites one 32-bit size field at an offset from the header's start. After a failed patch
    // the remaining ones do nothing.
    const auto patch = [&](off_t at, uint32 value, bool big) {
        uint8 b[4];
        big ? put_big32(b, value) : put_little32(b, value);
        if (status != B_OK)
            return;
        if (const ssize_t n = file->WriteAt(header_at + at, b, 4); n != 4)
            status = n < 0 ? status_t(n) : B_IO_ERROR;
    };
    // The outer size leaves out its own first 8 bytes: 100 stereo 16-bit frames are 400 data
    // bytes, giving 446 and 408 in AIFF, 436 and 400 in WAV.
    if (format.type == ExportType::kAiff) {
        patch(4, uint32(data + 46), true);
        patch(22, uint32(frames), true);
        patch(42, uint32(data + 8), true);
    } else {
        patch(4, uint32(data + 36), false);
        patch(40, uint32(data), false);
    }
    return status;
}
