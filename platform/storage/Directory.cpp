/*
 * Keeps a directory open for listing and for lookups and creation by relative path. The
 * constructors and the other SetTo forms end in SetTo(path), which sets up fd_, the listing stream
 * dir_ and the resolved path_ together; a non-null dir_ marks the object as open. Listing pairs
 * names read from dir_ with path_, while lookups and creation join the given path to path_.
 */
#include "platform/storage/Directory.h"

#include "platform/storage/Entry.h"
#include "platform/storage/File.h"
#include "platform/storage/path_util.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

bool is_dot_or_dot_dot(const char* name)
{
    return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

// The next real entry of a listing: null at the end (errno then tells whether it failed).
dirent* next_entry(DIR* dir)
{
    for (;;) {
        // readdir returns null both at the end and on failure and leaves errno alone at the end,
        // so errno is cleared before each call. Callers must read errno before another call can
        // change it.
        errno = 0;
        dirent* entry = readdir(dir);
        if (entry == nullptr || !is_dot_or_dot_dot(entry->d_name))
            return entry;
    }
}

} // namespace

BDirectory::BDirectory(const entry_ref* ref)
{
    SetTo(ref);
}

BDirectory::BDirectory(const char* path)
{
    SetTo(path);
}

BDirectory::BDirectory(const BEntry* entry)
{
    SetTo(entry);
}

BDirectory::~BDirectory()
{
    BDirectory::Unset();
}

// The base takes over just the node part, so dir_ and path_ of other are still readable here. Its
// dir_ must become null, or both destructors would close the same stream.
BDirectory::BDirectory(BDirectory&& other) noexcept
    : BNode(std::move(other)), dir_(std::exchange(other.dir_, nullptr)),
      path_(std::move(other.path_))
{
    other.path_.clear();
}

BDirectory& BDirectory::operator=(BDirectory&& other) noexcept
{
    if (this != &other) {
        Unset();
        BNode::operator=(std::move(other));
        dir_ = std::exchange(other.dir_, nullptr);
        path_ = std::move(other.path_);
        other.path_.clear();
    }
    return *this;
}

status_t BDirectory::SetTo(const char* path)
{
    Unset();
    if (path == nullptr)
        return status_ = B_BAD_VALUE;
    char real[PATH_MAX];
    // The resolved path is absolute and free of links, as GetNextRef needs for the directory part
    // of an entry_ref.
    if (realpath(path, real) == nullptr)
        return status_ = errno_to_status(errno);
    if (OpenPath(real, O_RDONLY | O_DIRECTORY) != B_OK)
        return status_;
    // The listing gets its own descriptor so that closing it never closes fd_.
    const int listing = dup(fd_);
    dir_ = listing >= 0 ? fdopendir(listing) : nullptr;
    if (dir_ == nullptr) {
        // errno is saved before close and Unset can change it, and status_ is written after Unset
        // so the reason survives. fdopendir takes over the descriptor on success alone, so here it
        // is closed by hand.
        const status_t status = errno_to_status(errno);
        if (listing >= 0)
            close(listing);
        Unset();
        return status_ = status;
    }
    path_ = real;
    return B_OK;
}

status_t BDirectory::SetTo(const entry_ref* ref)
{
    if (ref == nullptr || !ref->IsValid()) {
        Unset();
        return status_ = B_BAD_VALUE;
    }
    return SetTo(ref->FullPath().c_str());
}

status_t BDirectory::SetTo(const BEntry* entry)
{
    entry_ref ref;
    if (entry == nullptr || entry->GetRef(&ref) != B_OK) {
        Unset();
        return status_ = B_BAD_VALUE;
    }
    return SetTo(&ref);
}

void BDirectory::Unset()
{
    if (dir_ != nullptr)
        closedir(dir_);
    dir_ = nullptr;
    path_.clear();
    BNode::Unset();
}

status_t BDirectory::GetEntry(BEntry* entry) const
{
    if (entry == nullptr)
        return B_BAD_VALUE;
    if (dir_ == nullptr) {
        entry->Unset();
        return B_NO_INIT;
    }
    return entry->SetTo(path_.c_str());
}

status_t BDirectory::GetNextEntry(BEntry* entry, bool traverse)
{
    if (entry == nullptr)
        return B_BAD_VALUE;
    entry_ref ref;
    if (status_t status = GetNextRef(&ref); status != B_OK) {
        entry->Unset();
        return status;
    }
    // A link that cannot be followed still counts as an entry of the listing; the entry
    // carries the failure, so one bad link never ends a caller's loop early.
    entry->SetTo(&ref, traverse);
    return B_OK;
}

status_t BDirectory::GetNextRef(entry_ref* ref)
{
    if (ref == nullptr)
        return B_BAD_VALUE;
    if (dir_ == nullptr)
        return B_NO_INIT;
    const dirent* entry = next_entry(dir_);
    if (entry == nullptr)
        return errno != 0 ? errno_to_status(errno) : B_ENTRY_NOT_FOUND;
    *ref = entry_ref(path_, entry->d_name);
    return B_OK;
}

status_t BDirectory::Rewind()
{
    if (dir_ == nullptr)
        return B_NO_INIT;
    rewinddir(dir_);
    return B_OK;
}

int32 BDirectory::CountEntries() const
{
    if (dir_ == nullptr)
        return B_NO_INIT;
    // Opening "." afresh gives a separate read position. A dup of fd_ would share its position
    // with dir_, and counting would move the ongoing listing.
    const int listing = openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = listing >= 0 ? fdopendir(listing) : nullptr;
    if (dir == nullptr) {
        const status_t status = errno_to_status(errno);
        if (listing >= 0)
            close(listing);
        return status;
    }
    int32 count = 0;
    while (next_entry(dir) != nullptr)
        ++count;
    // A read error ends the loop too, and closedir may overwrite the errno that tells the two
    // endings apart.
    const int error = errno;
    closedir(dir);
    return error != 0 ? errno_to_status(error) : count;
}

std::string BDirectory::ResolveRelative(const char* path) const
{
    return join_path(path_, path);
}

status_t BDirectory::FindEntry(const char* path, BEntry* entry, bool traverse) const
{
    if (path == nullptr || entry == nullptr)
        return B_BAD_VALUE;
    // An absolute path does not depend on this directory, so it can be looked up even while the
    // object is closed. CreateFile and CreateDirectory are stricter and need an open directory for
    // those as well.
    if (dir_ == nullptr && path[0] != '/') {
        entry->Unset();
        return B_NO_INIT;
    }
    if (status_t status = entry->SetTo(ResolveRelative(path).c_str(), traverse); status != B_OK)
        return status;
    if (!entry->Exists()) {
        entry->Unset();
        return B_ENTRY_NOT_FOUND;
    }
    return B_OK;
}

bool BDirectory::Contains(const char* path) const
{
    if (path == nullptr || (dir_ == nullptr && path[0] != '/'))
        return false;
    struct stat info;
    return lstat(ResolveRelative(path).c_str(), &info) == 0;
}

status_t BDirectory::CreateFile(const char* path, BFile* file, bool fail_if_exists)
{
    if (path == nullptr)
        return B_BAD_VALUE;
    if (dir_ == nullptr)
        return B_NO_INIT;
    // With a null file this local does the creating and closes its descriptor on return; the file
    // stays on disk.
    BFile local;
    BFile* target = file != nullptr ? file : &local;
    const uint32 mode = B_READ_WRITE | B_CREATE_FILE | B_ERASE_FILE |
                        (fail_if_exists ? uint32(B_FAIL_IF_EXISTS) : 0u);
    return target->SetTo(ResolveRelative(path).c_str(), mode);
}

status_t BDirectory::CreateDirectory(const char* path, BDirectory* dir)
{
    if (path == nullptr)
        return B_BAD_VALUE;
    if (dir_ == nullptr)
        return B_NO_INIT;
    const std::string full = ResolveRelative(path);
    if (mkdir(full.c_str(), 0755) != 0)
        return errno_to_status(errno);
    return dir != nullptr ? dir->SetTo(full.c_str()) : B_OK;
}

// The pointer refers to path_ itself, so it must not be kept across SetTo, Unset or a move.
const char* BDirectory::DirPath() const
{
    return dir_ != nullptr ? path_.c_str() : nullptr;
}

status_t create_directory(const char* path, mode_t mode)
{
    if (path == nullptr || path[0] != '/')
        return B_BAD_VALUE;
    const std::string folder = path;
    // The search starts at 1 to skip the root slash. For "/a/b/c" the prefixes are "/a", "/a/b"
    // and, once find returns npos, the whole path.
    for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        const std::string prefix = folder.substr(0, slash);
        if (!prefix.empty() && mkdir(prefix.c_str(), mode) != 0 && errno != EEXIST)
            return errno_to_status(errno);
        if (slash == std::string::npos)
            break;
    }
    // EEXIST is also what mkdir reports for a plain file in the way, so opening the result
    // confirms that the path really is a folder.
    return BDirectory(path).InitCheck();
}
