#pragma once
// BNode: an open file system node; gives access to its extended attributes.

#include "platform/storage/StorageDefs.h"

#include <sys/types.h>

class BEntry;
struct entry_ref;

class BNode
{
public:
    BNode() = default;
    explicit BNode(const char* path);
    explicit BNode(const entry_ref* ref);
    explicit BNode(const BEntry* entry);
    virtual ~BNode();

    BNode(const BNode&) = delete;
    BNode& operator=(const BNode&) = delete;
    BNode(BNode&& other) noexcept;
    BNode& operator=(BNode&& other) noexcept;

    // Opens the node (links followed) for reading its attributes.
    status_t SetTo(const char* path);
    status_t SetTo(const entry_ref* ref);
    status_t SetTo(const BEntry* entry);
    // Closes the node; InitCheck answers B_NO_INIT afterwards.
    virtual void Unset();
    status_t InitCheck() const { return status_; }

    // Attributes are the node's "user.<name>" extended attributes. The type code is not
    // stored. Reads answer the bytes copied from offset on; B_ENTRY_NOT_FOUND when the
    // attribute is missing, B_UNSUPPORTED_ATTRIBUTES when the file system has none.
    ssize_t ReadAttr(const char* name, type_code type, off_t offset, void* buffer,
                     size_t length) const;
    ssize_t WriteAttr(const char* name, type_code type, off_t offset, const void* buffer,
                      size_t length);
    status_t RemoveAttr(const char* name);
    // The node's last modification, in nanoseconds since 1970.
    status_t GetModificationTime(int64* nanoseconds) const;

protected:
    // Opens path with the given open(2) flags; used by BFile and BDirectory.
    status_t OpenPath(const char* path, int flags);

    int fd_ = -1;
    status_t status_ = B_NO_INIT;
};
