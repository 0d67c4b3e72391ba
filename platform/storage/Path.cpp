/*
 * Keeps a path as text whose only source is absolute_path, which makes it absolute and normalised.
 * path_ has meaning only while status_ is B_OK, and the accessors answer null otherwise. SetTo
 * drops the old path before trying the new one, whereas a failed Append leaves the object as it
 * was.
 */
#include "platform/storage/Path.h"

#include "platform/storage/Entry.h"
#include "platform/storage/path_util.h"

#include <cstring>

BPath::BPath(const char* path, const char* leaf)
{
    SetTo(path, leaf);
}

BPath::BPath(const entry_ref* ref)
{
    SetTo(ref);
}

BPath::BPath(const BEntry* entry)
{
    SetTo(entry);
}

status_t BPath::SetTo(const char* path, const char* leaf)
{
    // This clears path_ before the arguments are read, so they must not point into this object's
    // own text, such as its Path() or Leaf().
    Unset();
    if (path == nullptr || (leaf != nullptr && leaf[0] == '/'))
        return status_ = B_BAD_VALUE;
    std::string joined = path;
    if (leaf != nullptr && leaf[0] != '\0')
        joined += std::string("/") + leaf;
    std::string result;
    status_ = absolute_path(joined, &result);
    if (status_ == B_OK)
        path_ = std::move(result);
    return status_;
}

status_t BPath::SetTo(const entry_ref* ref)
{
    if (ref == nullptr || !ref->IsValid()) {
        Unset();
        return status_ = B_BAD_VALUE;
    }
    return SetTo(ref->FullPath().c_str());
}

status_t BPath::SetTo(const BEntry* entry)
{
    if (entry == nullptr) {
        Unset();
        return status_ = B_BAD_VALUE;
    }
    return entry->GetPath(this);
}

void BPath::Unset()
{
    path_.clear();
    status_ = B_NO_INIT;
}

const char* BPath::Path() const
{
    return status_ == B_OK ? path_.c_str() : nullptr;
}

const char* BPath::Leaf() const
{
    if (status_ != B_OK)
        return nullptr;
    // An absolute path always holds a '/', so rfind succeeds: "/a/b" gives "b", and "/" gives the
    // empty string at its end. The pointer is good only until the path changes.
    return path_.c_str() + path_.rfind('/') + 1;
}

status_t BPath::GetParent(BPath* parent) const
{
    if (parent == nullptr)
        return B_BAD_VALUE;
    if (status_ != B_OK)
        return B_NO_INIT;
    if (path_ == "/")
        return B_ENTRY_NOT_FOUND;
    const size_t slash = path_.rfind('/');
    // "/a/b" gives "/a", while "/a" has its slash at 0 and gives "/" instead of an empty string.
    // The argument is a literal or a temporary copy, so parent may be this very object.
    return parent->SetTo(slash == 0 ? "/" : path_.substr(0, slash).c_str());
}

status_t BPath::Append(const char* path)
{
    if (path == nullptr || path[0] == '/')
        return B_BAD_VALUE;
    if (status_ != B_OK)
        return B_NO_INIT;
    std::string joined = path_ + "/" + path;
    // Built apart from path_, so that an error leaves the old path in place.
    std::string result;
    if (status_t status = absolute_path(joined, &result); status != B_OK)
        return status;
    path_ = std::move(result);
    return B_OK;
}

// Two uninitialised paths are equal; an initialised one never equals an uninitialised one.
bool BPath::operator==(const BPath& other) const
{
    if (status_ != B_OK || other.status_ != B_OK)
        return status_ != B_OK && other.status_ != B_OK;
    return path_ == other.path_;
}

// Null matches an uninitialised path. The argument is not normalised first, so "/a/" does not
// equal a stored "/a".
bool BPath::operator==(const char* path) const
{
    if (status_ != B_OK || path == nullptr)
        return status_ != B_OK && path == nullptr;
    return path_ == path;
}
