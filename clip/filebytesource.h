#pragma once
// A ByteSource over an open BFile; the file stays the caller's.

#include "clip/bytesource.h"
#include "platform/storage/File.h"

class FileByteSource : public ByteSource {
public:
    explicit FileByteSource(BFile& file) : file(file) {}
    ssize_t Read(void* buffer, size_t size) override { return file.Read(buffer, size); }
    off_t Seek(off_t position, uint32 seek_mode) override { return file.Seek(position, seek_mode); }
    off_t Position() const override { return file.Position(); }
    status_t GetSize(off_t* size) const override { return file.GetSize(size); }

private:
    BFile& file;
};
