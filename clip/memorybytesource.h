/*
 * Serves reads from a caller's buffer through a movable position, which Read advances and Seek
 * sets. The buffer must outlive the object, since only its pointer is kept.
 */
#pragma once
// A ByteSource over bytes in memory; the bytes stay the caller's.

#include "clip/bytesource.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

class MemoryByteSource : public ByteSource {
public:
    MemoryByteSource(const void* data, size_t size) : data(static_cast<const uint8*>(data)), size(size) {}

    ssize_t Read(void* buffer, size_t count) override
    {
        if (position >= off_t(size))
            return 0;
        // The check above keeps this subtraction from wrapping. At position 8 of 10 bytes, a
        // request for 4 copies 2.
        const size_t n = std::min(count, size - size_t(position));
        memcpy(buffer, data + position, n);
        position += off_t(n);
        return ssize_t(n);
    }

    off_t Seek(off_t offset, uint32 seek_mode) override
    {
        off_t base = seek_mode == SEEK_CUR ? position : seek_mode == SEEK_END ? off_t(size) : 0;
        if (seek_mode != SEEK_SET && seek_mode != SEEK_CUR && seek_mode != SEEK_END)
            return B_BAD_VALUE;
        if (offset < 0 && base + offset < 0)
            return B_BAD_VALUE;
        // Positions past the end are accepted, and Read then returns 0. A rejected seek leaves the
        // position as it was.
        position = base + offset;
        return position;
    }

    off_t Position() const override { return position; }

    status_t GetSize(off_t* out) const override
    {
        *out = off_t(size);
        return B_OK;
    }

private:
    const uint8* data;
    size_t size;
    off_t position = 0;
};
