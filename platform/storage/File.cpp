/*
 * Opens regular files and transfers bytes through the node's descriptor fd_. The constructors and
 * SetTo overloads turn their arguments into a path and end in Open, which translates the mode
 * flags for open(2), rejects other kinds of node and records the mode in mode_. The transfer
 * methods check fd_, then the arguments, then the access recorded in mode_, before making a system
 * call. Results are byte counts or positions, with negative statuses for failures.
 */
#include "platform/storage/File.h"

#include "platform/storage/Directory.h"
#include "platform/storage/Entry.h"
#include "platform/storage/path_util.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

BFile::BFile(const char* path, uint32 open_mode)
{
    SetTo(path, open_mode);
}

BFile::BFile(const entry_ref* ref, uint32 open_mode)
{
    SetTo(ref, open_mode);
}

BFile::BFile(const BEntry* entry, uint32 open_mode)
{
    SetTo(entry, open_mode);
}

BFile::BFile(const BDirectory* dir, const char* path, uint32 open_mode)
{
    SetTo(dir, path, open_mode);
}

// Moving the base leaves mode_ of other readable. Its old value there does not matter once fd_ is
// closed, because IsReadable and IsWritable test fd_ first.
BFile::BFile(BFile&& other) noexcept : BNode(std::move(other)), mode_(other.mode_) {}

BFile& BFile::operator=(BFile&& other) noexcept
{
    mode_ = other.mode_;
    BNode::operator=(std::move(other));
    return *this;
}

status_t BFile::SetTo(const char* path, uint32 open_mode)
{
    if (path == nullptr) {
        Unset();
        return status_ = B_BAD_VALUE;
    }
    return Open(path, open_mode);
}

status_t BFile::SetTo(const entry_ref* ref, uint32 open_mode)
{
    if (ref == nullptr || !ref->IsValid()) {
        Unset();
        return status_ = B_BAD_VALUE;
    }
    return Open(ref->FullPath().c_str(), open_mode);
}

status_t BFile::SetTo(const BEntry* entry, uint32 open_mode)
{
    entry_ref ref;
    if (entry == nullptr || entry->GetRef(&ref) != B_OK) {
        Unset();
        return status_ = B_BAD_VALUE;
    }
    return SetTo(&ref, open_mode);
}

status_t BFile::SetTo(const BDirectory* dir, const char* path, uint32 open_mode)
{
    // An absolute path needs no directory, so dir may be null or uninitialised in that case.
    if (path != nullptr && path[0] == '/')
        return Open(path, open_mode);
    if (dir == nullptr || dir->InitCheck() != B_OK || path == nullptr) {
        Unset();
        return status_ = B_BAD_VALUE;
    }
    return Open(join_path(dir->DirPath(), path).c_str(), open_mode);
}

void BFile::Unset()
{
    BNode::Unset();
    mode_ = 0;
}

status_t BFile::Open(const char* path, uint32 open_mode)
{
    Unset();
    // The access part is a value to compare, not a set of independent bits; the full mask is no
    // valid choice and is refused below.
    const uint32 access = open_mode & B_ACCESS_MODE_MASK;
    // Erasing needs write access: open(2) would truncate even a read-only descriptor.
    if (access == B_ACCESS_MODE_MASK || (access == B_READ_ONLY && (open_mode & B_ERASE_FILE)))
        return status_ = B_BAD_VALUE;
    // B_READ_WRITE with B_CREATE_FILE and B_ERASE_FILE becomes O_RDWR | O_CREAT | O_TRUNC.
    // B_FAIL_IF_EXISTS counts only together with B_CREATE_FILE, since O_EXCL has no general
    // meaning without O_CREAT.
    int flags = access == B_WRITE_ONLY ? O_WRONLY : access == B_READ_WRITE ? O_RDWR : O_RDONLY;
    if (open_mode & B_CREATE_FILE) {
        flags |= O_CREAT;
        if (open_mode & B_FAIL_IF_EXISTS)
            flags |= O_EXCL;
    }
    if (open_mode & B_ERASE_FILE)
        flags |= O_TRUNC;
    // Devices, FIFOs and sockets are not opened at all (opening one may block or act).
    struct stat info;
    // A failing stat is no error yet: the file may be about to be created, and otherwise OpenPath
    // reports the reason. Folders pass here so that they can get their own status later.
    if (stat(path, &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) {
        Unset();
        return status_ = B_NOT_A_REGULAR_FILE;
    }
    if (OpenPath(path, flags) != B_OK) {
        // Relies on OpenPath leaving errno as the failed open set it.
        if (errno == ENXIO) // a FIFO without a reader, a device without its driver
            status_ = B_NOT_A_REGULAR_FILE;
        return status_;
    }
    // The node opened is the one checked, whatever happened to the name meanwhile.
    if (fstat(fd_, &info) != 0) {
        // Saved first because Unset closes the descriptor and may change errno.
        const status_t status = errno_to_status(errno);
        Unset();
        return status_ = status;
    }
    if (S_ISDIR(info.st_mode)) {
        Unset();
        return status_ = B_IS_A_DIRECTORY;
    }
    if (!S_ISREG(info.st_mode)) {
        Unset();
        return status_ = B_NOT_A_REGULAR_FILE;
    }
    // Regular files ignore O_NONBLOCK; cleared all the same, so reads behave as asked.
    if (const int fl = fcntl(fd_, F_GETFL); fl >= 0)
        fcntl(fd_, F_SETFL, fl & ~O_NONBLOCK);
    // An explicit seek rather than O_APPEND, so that WriteAt still writes where it is told.
    if ((open_mode & B_OPEN_AT_END) && lseek(fd_, 0, SEEK_END) < 0) {
        const status_t status = errno_to_status(errno);
        Unset();
        return status_ = status;
    }
    // Recorded only after the last check, so a failed Open leaves the 0 set by Unset.
    mode_ = open_mode;
    return B_OK;
}

bool BFile::IsReadable() const
{
    return fd_ >= 0 && (mode_ & B_ACCESS_MODE_MASK) != B_WRITE_ONLY;
}

bool BFile::IsWritable() const
{
    return fd_ >= 0 && (mode_ & B_ACCESS_MODE_MASK) != B_READ_ONLY;
}

ssize_t BFile::Read(void* buffer, size_t size)
{
    if (fd_ < 0)
        return B_NO_INIT;
    if (buffer == nullptr && size > 0)
        return B_BAD_VALUE;
    if (!IsReadable())
        return B_NOT_ALLOWED;
    ssize_t result;
    // A signal that arrives before data was transferred just restarts the call. A short count is
    // returned as it is, and 0 for a non-zero size means the end of the file.
    do
        result = read(fd_, buffer, size);
    while (result < 0 && errno == EINTR);
    return result >= 0 ? result : errno_to_status(errno);
}

ssize_t BFile::Write(const void* buffer, size_t size)
{
    if (fd_ < 0)
        return B_NO_INIT;
    if (buffer == nullptr && size > 0)
        return B_BAD_VALUE;
    if (!IsWritable())
        return B_NOT_ALLOWED;
    size_t done = 0;
    while (done < size) {
        const ssize_t result = write(fd_, static_cast<const char*>(buffer) + done, size - done);
        if (result < 0 && errno == EINTR)
            continue;
        // Bytes already written take precedence over the error: if 4096 of 10000 bytes went out
        // and the next write fails, the answer is 4096. Callers must compare the result with size
        // to notice.
        if (result < 0)
            return done > 0 ? ssize_t(done) : errno_to_status(errno);
        done += size_t(result);
    }
    return ssize_t(done);
}

ssize_t BFile::ReadAt(off_t position, void* buffer, size_t size)
{
    if (fd_ < 0)
        return B_NO_INIT;
    if (position < 0 || (buffer == nullptr && size > 0))
        return B_BAD_VALUE;
    if (!IsReadable())
        return B_NOT_ALLOWED;
    ssize_t result;
    do
        result = pread(fd_, buffer, size, position);
    while (result < 0 && errno == EINTR);
    return result >= 0 ? result : errno_to_status(errno);
}

ssize_t BFile::WriteAt(off_t position, const void* buffer, size_t size)
{
    if (fd_ < 0)
        return B_NO_INIT;
    if (position < 0 || (buffer == nullptr && size > 0))
        return B_BAD_VALUE;
    if (!IsWritable())
        return B_NOT_ALLOWED;
    size_t done = 0;
    while (done < size) {
        // pwrite leaves the file position alone, so the offset has to advance by hand: with
        // position 100 and 4096 bytes done, the next piece goes to 4196.
        const ssize_t result = pwrite(fd_, static_cast<const char*>(buffer) + done, size - done,
                                      position + off_t(done));
        if (result < 0 && errno == EINTR)
            continue;
        if (result < 0)
            return done > 0 ? ssize_t(done) : errno_to_status(errno);
        done += size_t(result);
    }
    return ssize_t(done);
}

off_t BFile::Seek(off_t position, uint32 seek_mode)
{
    if (fd_ < 0)
        return B_NO_INIT;
    if (seek_mode != SEEK_SET && seek_mode != SEEK_CUR && seek_mode != SEEK_END)
        return B_BAD_VALUE;
    // A target beyond the end is accepted and does not grow the file; a later Write there leaves a
    // gap that reads as zeros.
    const off_t result = lseek(fd_, position, int(seek_mode));
    return result >= 0 ? result : errno_to_status(errno);
}

off_t BFile::Position() const
{
    if (fd_ < 0)
        return B_NO_INIT;
    // Moving by 0 from the current position reports it without changing it.
    const off_t result = lseek(fd_, 0, SEEK_CUR);
    return result >= 0 ? result : errno_to_status(errno);
}

status_t BFile::GetSize(off_t* size) const
{
    if (size == nullptr)
        return B_BAD_VALUE;
    if (fd_ < 0)
        return B_NO_INIT;
    struct stat info;
    if (fstat(fd_, &info) != 0)
        return errno_to_status(errno);
    *size = info.st_size;
    return B_OK;
}

status_t BFile::SetSize(off_t size)
{
    if (fd_ < 0)
        return B_NO_INIT;
    if (size < 0)
        return B_BAD_VALUE;
    if (!IsWritable())
        return B_NOT_ALLOWED;
    // After shrinking from 100 bytes to 10 with the position at 50, the next Write starts at 50
    // and bytes 10 to 49 read as zeros. Seek first if that is not wanted.
    return ftruncate(fd_, size) == 0 ? B_OK : errno_to_status(errno);
}
