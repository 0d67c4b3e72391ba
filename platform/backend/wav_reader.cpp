/*
 * Streams 16-bit PCM from a WAV file as an endless loop. Open walks the chunks, takes the layout
 * from the format chunk and records where the samples start and how many whole frames there are.
 * ReadLooped then reads from the current position straight into the caller's buffer, wrapping at
 * the end. The samples stay on disk, so the descriptor remains open until Close, the next Open or
 * destruction.
 */
#include "platform/backend/wav_reader.h"

#include "platform/support/ByteOrder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// Succeeds only if all the bytes arrive: short reads continue, interrupted ones are retried, and
// end of file is a failure.
bool read_at(int fd, void* data, size_t size, uint64 offset)
{
    auto* p = static_cast<uint8*>(data);
    while (size > 0) {
        const ssize_t n = ::pread(fd, p, size, off_t(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= size_t(n);
        offset += uint64(n);
    }
    return true;
}

} // namespace

WavReader::~WavReader()
{
    Close();
}

void WavReader::Close()
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

status_t WavReader::Open(const char* path)
{
    Close();
    if (path == nullptr || *path == '\0')
        return B_BAD_VALUE;
    fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? B_ENTRY_NOT_FOUND : B_PERMISSION_DENIED;
    struct stat info
    {
    };
    if (::fstat(fd, &info) != 0) {
        Close();
        return B_IO_ERROR;
    }
    const uint64 file_size = uint64(info.st_size);

    uint8 riff[12];
    if (!read_at(fd, riff, sizeof riff, 0) || std::memcmp(riff, "RIFF", 4) != 0 ||
        std::memcmp(riff + 8, "WAVE", 4) != 0) {
        Close();
        return B_BAD_DATA;
    }
    bool have_format = false;
    uint64 offset = 12;
    while (offset + 8 <= file_size) {
        uint8 chunk[8];
        if (!read_at(fd, chunk, sizeof chunk, offset))
            break;
        const uint64 size = read_le32(chunk + 4);
        const uint64 body = offset + 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0 && size >= 16) {
            // Zero-filled because the chunk may be shorter than 40 bytes; longer ones are cut to
            // fit.
            uint8 fmt[40] = {};
            if (!read_at(fd, fmt, size_t(std::min<uint64>(size, sizeof fmt)), body))
                break;
            uint16 tag = read_le16(fmt);
            if (tag == 0xFFFE && size >= 26) // extensible: the sub-format's first two bytes
                tag = read_le16(fmt + 24);
            channels = read_le16(fmt + 2);
            frame_rate = int32(read_le32(fmt + 4));
            const uint16 bits = read_le16(fmt + 14);
            if (tag != 1 || bits != 16 || channels < 1 || frame_rate <= 0)
                break;
            // Samples are accepted only after this, so a data chunk that comes before the format
            // is skipped.
            have_format = true;
        } else if (std::memcmp(chunk, "data", 4) == 0 && have_format) {
            // A header may claim more data than the file holds, so the size is clamped. The loop
            // condition ensures body is not past file_size, so the subtraction can't wrap.
            const uint64 available = std::min(size, file_size - body);
            data_offset = body;
            // Two bytes per sample, with a partial last frame dropped: 1003 stereo bytes give 250
            // frames.
            frames = available / (uint64(channels) * 2);
            // ReadLooped takes its position modulo frames, so zero must not pass.
            if (frames == 0)
                break;
            position = 0;
            return B_OK;
        }
        // A 5-byte chunk at offset 12 has its body at 20, and the next chunk starts at 26.
        offset = body + size + (size & 1); // chunks are padded to even sizes
    }
    Close();
    return B_BAD_DATA;
}

bool WavReader::Removed() const
{
    struct stat info;
    // An open file whose last name was deleted still has its data but a link count of 0.
    return fd >= 0 && fstat(fd, &info) == 0 && info.st_nlink == 0;
}

// Count is in frames, so out must hold count times channels samples. With 100 frames at position
// 90, a request for 30 reads 10, wraps, reads 20 and ends at position 20.
status_t WavReader::ReadLooped(int16* out, size_t count)
{
    const size_t frame_bytes = size_t(channels) * 2;
    while (count > 0) {
        const size_t run = size_t(std::min<uint64>(count, frames - position));
        if (fd < 0 || !read_at(fd, out, run * frame_bytes, data_offset + position * frame_bytes)) {
            // Silences everything not yet delivered; runs already read stay in the buffer.
            std::memset(out, 0, count * frame_bytes);
            return B_IO_ERROR;
        }
        if constexpr (!B_HOST_IS_LENDIAN) {
            for (size_t i = 0; i < run * size_t(channels); ++i)
                out[i] = int16(B_LENDIAN_TO_HOST_INT16(out[i]));
        }
        out += run * size_t(channels);
        count -= run;
        position = (position + run) % frames;
    }
    return B_OK;
}
