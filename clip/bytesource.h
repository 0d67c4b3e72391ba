#pragma once
// What the sound header reader reads from: a file, or bytes in memory (tests, fuzzing).

#include "platform/support/SupportDefs.h"

#include <sys/types.h>

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Bytes copied (fewer at the end), or a negative status.
    virtual ssize_t Read(void* buffer, size_t size) = 0;
    // SEEK_SET, SEEK_CUR or SEEK_END; the new position or a negative status.
    virtual off_t Seek(off_t position, uint32 seek_mode) = 0;
    virtual off_t Position() const = 0;
    virtual status_t GetSize(off_t* size) const = 0;
};
