/*
 * Holds one file descriptor for a file system node and works on its extended attributes through
 * it. The constructors and SetTo overloads end either in OpenPath or in a failure status with the
 * descriptor closed, so fd_ and status_ change together. The attribute methods test fd_ first and
 * answer B_NO_INIT without one. The system calls used here handle an attribute as a whole, so
 * ReadAttr fetches the full value and copies a slice, while WriteAttr rebuilds the value in memory
 * and stores it again.
 */
#include "platform/storage/Node.h"

#include "platform/storage/Entry.h"
#include "platform/storage/Path.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace {

// Only the "user." namespace is open to ordinary files and users.
std::string attr_key(const char* name)
{
    return std::string("user.") + name;
}

// Both names are tested because they are one number on Linux but may differ on other systems.
status_t attr_status(int error)
{
    if (error == ENOTSUP || error == EOPNOTSUPP)
        return B_UNSUPPORTED_ATTRIBUTES;
    return errno_to_status(error);
}

// The whole value of an attribute, or a status.
status_t read_whole(int fd, const std::string& key, std::vector<char>* value)
{
    for (;;) {
        // A null buffer of size zero only asks for the value's current length.
        const ssize_t size = fgetxattr(fd, key.c_str(), nullptr, 0);
        if (size < 0)
            return attr_status(errno);
        value->resize(size_t(size));
        const ssize_t read = fgetxattr(fd, key.c_str(), value->data(), value->size());
        if (read >= 0) {
            // The value may have shrunk since its length was asked, so the vector is cut to the
            // bytes really read.
            value->resize(size_t(read));
            return B_OK;
        }
        if (errno != ERANGE) // ERANGE: it grew in between; ask again
            return attr_status(errno);
    }
}

} // namespace

BNode::BNode(const char* path)
{
    SetTo(path);
}

BNode::BNode(const entry_ref* ref)
{
    SetTo(ref);
}

BNode::BNode(const BEntry* entry)
{
    SetTo(entry);
}

BNode::~BNode()
{
    // The derived part is already destroyed here, so no override could run; the qualified name
    // makes that plain.
    BNode::Unset();
}

BNode::BNode(BNode&& other) noexcept : fd_(other.fd_), status_(other.status_)
{
    // The source must give up the descriptor, or its destructor would close the one now held here.
    other.fd_ = -1;
    other.status_ = B_NO_INIT;
}

BNode& BNode::operator=(BNode&& other) noexcept
{
    // Without this test, moving a node onto itself would close its descriptor and leave it
    // uninitialised.
    if (this != &other) {
        BNode::Unset();
        fd_ = other.fd_;
        status_ = other.status_;
        other.fd_ = -1;
        other.status_ = B_NO_INIT;
    }
    return *this;
}

status_t BNode::SetTo(const char* path)
{
    if (path == nullptr) {
        // Unset sets B_NO_INIT, so the failure status has to be assigned after it.
        Unset();
        return status_ = B_BAD_VALUE;
    }
    return OpenPath(path, O_RDONLY);
}

status_t BNode::SetTo(const entry_ref* ref)
{
    if (ref == nullptr || !ref->IsValid()) {
        Unset();
        return status_ = B_BAD_VALUE;
    }
    return OpenPath(ref->FullPath().c_str(), O_RDONLY);
}

status_t BNode::SetTo(const BEntry* entry)
{
    entry_ref ref;
    // Whatever the reason GetRef fails for, the caller sees B_BAD_VALUE.
    if (entry == nullptr || entry->GetRef(&ref) != B_OK) {
        Unset();
        return status_ = B_BAD_VALUE;
    }
    return SetTo(&ref);
}

void BNode::Unset()
{
    if (fd_ >= 0)
        close(fd_);
    fd_ = -1;
    status_ = B_NO_INIT;
}

// O_CLOEXEC keeps the descriptor from being inherited by programs started with exec. The mode 0644
// counts only when the caller's flags create a file. The qualified Unset closes the old descriptor
// without running a derived class's override.
status_t BNode::OpenPath(const char* path, int flags)
{
    BNode::Unset();
    // Never blocks: a FIFO or device opens at once (and BFile then refuses it).
    fd_ = open(path, flags | O_CLOEXEC | O_NONBLOCK, 0644);
    status_ = fd_ >= 0 ? B_OK : errno_to_status(errno);
    return status_;
}

ssize_t BNode::ReadAttr(const char* name, type_code, off_t offset, void* buffer,
                        size_t length) const
{
    if (fd_ < 0)
        return B_NO_INIT;
    if (name == nullptr || name[0] == '\0' || offset < 0 || (buffer == nullptr && length > 0))
        return B_BAD_VALUE;
    std::vector<char> value;
    if (status_t status = read_whole(fd_, attr_key(name), &value); status != B_OK)
        return status;
    // An offset at or past the end is a read of zero bytes, not an error. The test also keeps the
    // subtraction below from wrapping: with a 10-byte value, offset 6 and length 8, it copies 4
    // bytes.
    if (size_t(offset) >= value.size())
        return 0;
    const size_t count = std::min(length, value.size() - size_t(offset));
    if (count > 0)
        std::memcpy(buffer, value.data() + offset, count);
    return ssize_t(count);
}

// At offset 0 the old value is not read, so the new bytes replace it entirely, even if it was
// longer. At a later offset the bytes on both sides of the written range survive: 2 bytes at
// offset 2 of "abcdef" keep "ab" and "ef". With "abc" and offset 5, the value grows to 7 bytes and
// bytes 3 and 4 are zero.
ssize_t BNode::WriteAttr(const char* name, type_code, off_t offset, const void* buffer,
                         size_t length)
{
    if (fd_ < 0)
        return B_NO_INIT;
    if (name == nullptr || name[0] == '\0' || offset < 0 || (buffer == nullptr && length > 0))
        return B_BAD_VALUE;
    const std::string key = attr_key(name);
    std::vector<char> value;
    if (offset > 0) {
        // Writing past the start keeps the bytes before offset (zero-filled if missing).
        const status_t status = read_whole(fd_, key, &value);
        if (status != B_OK && status != B_ENTRY_NOT_FOUND)
            return status;
    }
    if (value.size() < size_t(offset) + length)
        value.resize(size_t(offset) + length);
    if (length > 0)
        std::memcpy(value.data() + offset, buffer, length);
    // Flags of 0 let the call create the attribute or replace it, whichever applies.
    if (fsetxattr(fd_, key.c_str(), value.data(), value.size(), 0) != 0)
        return attr_status(errno);
    return ssize_t(length);
}

status_t BNode::RemoveAttr(const char* name)
{
    if (fd_ < 0)
        return B_NO_INIT;
    if (name == nullptr || name[0] == '\0')
        return B_BAD_VALUE;
    if (fremovexattr(fd_, attr_key(name).c_str()) != 0)
        return attr_status(errno);
    return B_OK;
}

// Asks the open descriptor, so the answer still concerns the same node after its path was renamed.
// Seconds are widened to 64 bits before the multiplication; 2 s and 5 ns give 2000000005.
status_t BNode::GetModificationTime(int64* nanoseconds) const
{
    if (nanoseconds == nullptr)
        return B_BAD_VALUE;
    if (fd_ < 0)
        return B_NO_INIT;
    struct stat info;
    if (fstat(fd_, &info) != 0)
        return errno_to_status(errno);
    *nanoseconds = int64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    return B_OK;
}
