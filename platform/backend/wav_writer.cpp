/*
 * Streams float samples to a file behind a 58-byte header that is written twice: with sizes of 0
 * on opening, and again in place once the amount of data is known. Open leaves the file position
 * just past the header, Append writes on from there, and Finish rewrites the start without moving
 * that position, so appending can go on afterwards. One mutex guards the descriptor and the frame
 * count; it is not recursive, so Open and Close call the other locking methods before they take
 * it.
 */
#include "platform/backend/wav_writer.h"

#include "platform/support/ByteOrder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// The header for a float file holding data_bytes of samples.
void make_header(uint8* h, int32 frame_rate, int32 channels, uint32 data_bytes)
{
    const uint32 block_align = uint32(channels) * 4;
    std::memcpy(h, "RIFF", 4);
    write_le32(h + 4, uint32(WavWriter::kHeaderSize - 8) + data_bytes);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    write_le32(h + 16, 18);
    write_le16(h + 20, 3); // IEEE float
    write_le16(h + 22, uint16(channels));
    write_le32(h + 24, uint32(frame_rate));
    write_le32(h + 28, uint32(frame_rate) * block_align);
    write_le16(h + 32, uint16(block_align));
    write_le16(h + 34, 32);
    write_le16(h + 36, 0); // no extension bytes
    std::memcpy(h + 38, "fact", 4);
    write_le32(h + 42, 4);
    write_le32(h + 46, data_bytes / block_align);
    std::memcpy(h + 50, "data", 4);
    write_le32(h + 54, data_bytes);
}

// A negative offset writes at the file position, any other at that offset by pwrite, which leaves
// the position alone. Short writes go on with the rest; a write of 0 bytes counts as failure, so
// the loop cannot spin.
bool write_all(int fd, const void* data, size_t size, off_t offset)
{
    const auto* p = static_cast<const uint8*>(data);
    while (size > 0) {
        const ssize_t n = offset < 0 ? ::write(fd, p, size) : ::pwrite(fd, p, size, offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= size_t(n);
        if (offset >= 0)
            offset += n;
    }
    return true;
}

} // namespace

WavWriter::~WavWriter()
{
    Close();
}

status_t WavWriter::Open(const char* path, int32 rate, int32 channel_count)
{
    Close();
    std::lock_guard guard(lock);
    if (path == nullptr || *path == '\0' || rate <= 0 || channel_count <= 0)
        return B_BAD_VALUE;
    fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return errno == ENOENT ? B_ENTRY_NOT_FOUND : B_PERMISSION_DENIED;
    frame_rate = rate;
    channels = channel_count;
    frames_written = 0;
    uint8 header[kHeaderSize];
    make_header(header, frame_rate, channels, 0);
    if (!write_all(fd, header, sizeof header, -1)) {
        ::close(fd);
        // With -1 stored, a later Append answers B_NO_INIT and Close does not close the descriptor
        // twice.
        fd = -1;
        return B_IO_ERROR;
    }
    return B_OK;
}

status_t WavWriter::Append(const float* samples, size_t frames)
{
    std::lock_guard guard(lock);
    if (fd < 0)
        return B_NO_INIT;
    const size_t count = frames * size_t(channels);
    if constexpr (B_HOST_IS_LENDIAN) {
        if (!write_all(fd, samples, count * sizeof(float), -1))
            return B_IO_ERROR;
    } else {
        for (size_t i = 0; i < count; ++i) {
            const float v = host_lendian_float(samples[i]);
            if (!write_all(fd, &v, sizeof v, -1))
                return B_IO_ERROR;
        }
    }
    // Counted after the last byte is out, so a failed append adds nothing to the header's sizes.
    frames_written += frames;
    return B_OK;
}

status_t WavWriter::Finish()
{
    std::lock_guard guard(lock);
    if (fd < 0)
        return B_NO_INIT;
    // The size fields are 32 bits; a longer file keeps the largest size they can say.
    const uint64 bytes = frames_written * uint64(channels) * 4;
    // Rounded down to whole frames, with room left for the header: for stereo, 4294967237 / 8 * 8
    // gives 4294967232, and the RIFF size, 50 more, still fits.
    const uint32 limit =
        uint32(UINT32_MAX - kHeaderSize) / uint32(channels * 4) * uint32(channels * 4);
    uint8 header[kHeaderSize];
    make_header(header, frame_rate, channels, bytes > limit ? limit : uint32(bytes));
    return write_all(fd, header, sizeof header, 0) ? B_OK : B_IO_ERROR;
}

void WavWriter::Close()
{
    Finish();
    std::lock_guard guard(lock);
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}
