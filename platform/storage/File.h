#pragma once
// BFile: a regular file opened for reading and/or writing, with a file position.

#include "platform/storage/Node.h"

#include <cstdio> // SEEK_SET, SEEK_CUR, SEEK_END

class BDirectory;

class BFile : public BNode
{
public:
    BFile() = default;
    // open_mode: B_READ_ONLY / B_WRITE_ONLY / B_READ_WRITE or-ed with B_CREATE_FILE,
    // B_ERASE_FILE, B_FAIL_IF_EXISTS, B_OPEN_AT_END. Created files get mode 0644. Opening
    // never blocks: a device, FIFO or socket is refused (B_NOT_A_REGULAR_FILE) unopened, a
    // folder with B_IS_A_DIRECTORY.
    BFile(const char* path, uint32 open_mode);
    BFile(const entry_ref* ref, uint32 open_mode);
    BFile(const BEntry* entry, uint32 open_mode);
    BFile(const BDirectory* dir, const char* path, uint32 open_mode);
    ~BFile() override = default;

    BFile(BFile&& other) noexcept;
    BFile& operator=(BFile&& other) noexcept;

    status_t SetTo(const char* path, uint32 open_mode);
    status_t SetTo(const entry_ref* ref, uint32 open_mode);
    status_t SetTo(const BEntry* entry, uint32 open_mode);
    status_t SetTo(const BDirectory* dir, const char* path, uint32 open_mode);
    void Unset() override;

    bool IsReadable() const;
    bool IsWritable() const;

    // Bytes transferred, or a negative status. Read/Write move the position; ReadAt/WriteAt
    // leave it where it was.
    ssize_t Read(void* buffer, size_t size);
    ssize_t Write(const void* buffer, size_t size);
    ssize_t ReadAt(off_t position, void* buffer, size_t size);
    ssize_t WriteAt(off_t position, const void* buffer, size_t size);

    // seek_mode is SEEK_SET, SEEK_CUR or SEEK_END; answers the new position or a status.
    off_t Seek(off_t position, uint32 seek_mode);
    // The current position, or a negative status when not open.
    off_t Position() const;

    status_t GetSize(off_t* size) const;
    // Grows (with zero bytes) or shrinks the file; the position is not changed.
    status_t SetSize(off_t size);

private:
    friend class SafeFile; // hands its exclusively created temporary file to a BFile

    status_t Open(const char* path, uint32 open_mode);

    uint32 mode_ = 0;
};
