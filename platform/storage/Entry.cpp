/*
 * Locates a file system entry by name and answers questions about it without holding it open. The
 * constructors and SetTo overloads lead to SetTo(path), where resolve_entry splits the path into
 * the directory and leaf kept in ref_. ref_ is filled only while status_ is B_OK, so the other
 * methods test status_ before using it. The type queries, Remove and Rename go back to the file
 * system by path on each call, so answers can change between calls.
 */
#include "platform/storage/Entry.h"

#include "platform/storage/Directory.h"
#include "platform/storage/Path.h"
#include "platform/storage/path_util.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

entry_ref::entry_ref(std::string directory, std::string name)
    : directory(std::move(directory)), name(std::move(name))
{
}

// Gives "/home/a" for { "/home", "a" }, "/tmp" for { "/", "tmp" } without doubling the slash, and
// "/" for the root, whose directory is empty.
std::string entry_ref::FullPath() const
{
    if (directory.empty())
        return name;
    if (directory.back() == '/')
        return directory + name;
    return directory + "/" + name;
}

BEntry::BEntry(const char* path, bool traverse)
{
    SetTo(path, traverse);
}

BEntry::BEntry(const entry_ref* ref, bool traverse)
{
    SetTo(ref, traverse);
}

BEntry::BEntry(const BDirectory* dir, const char* path, bool traverse)
{
    SetTo(dir, path, traverse);
}

status_t BEntry::SetTo(const char* path, bool traverse)
{
    Unset();
    if (path == nullptr)
        return status_ = B_BAD_VALUE;
    // Resolving into a local keeps ref_ empty on failure, while status_ records the reason.
    entry_ref ref;
    status_ = resolve_entry(path, traverse, &ref);
    if (status_ == B_OK)
        ref_ = std::move(ref);
    return status_;
}

status_t BEntry::SetTo(const entry_ref* ref, bool traverse)
{
    if (ref == nullptr || !ref->IsValid()) {
        Unset();
        return status_ = B_BAD_VALUE;
    }
    return SetTo(ref->FullPath().c_str(), traverse);
}

status_t BEntry::SetTo(const BDirectory* dir, const char* path, bool traverse)
{
    // Tested before dir, so an absolute path works even with a null or uninitialised dir.
    if (path != nullptr && path[0] == '/')
        return SetTo(path, traverse);
    if (dir == nullptr || dir->InitCheck() != B_OK || path == nullptr) {
        Unset();
        return status_ = B_BAD_VALUE;
    }
    return SetTo(join_path(dir->DirPath(), path).c_str(), traverse);
}

void BEntry::Unset()
{
    ref_ = entry_ref();
    status_ = B_NO_INIT;
}

namespace {

// Looks at the link itself, not its target. A failure of lstat for whatever reason, such as a
// folder that may not be searched, gives false, so Exists then answers false too.
bool lstat_mode(const entry_ref& ref, mode_t* mode)
{
    struct stat info;
    if (lstat(ref.FullPath().c_str(), &info) != 0)
        return false;
    *mode = info.st_mode;
    return true;
}

} // namespace

bool BEntry::Exists() const
{
    mode_t mode;
    return status_ == B_OK && lstat_mode(ref_, &mode);
}

bool BEntry::IsFile() const
{
    mode_t mode;
    return status_ == B_OK && lstat_mode(ref_, &mode) && S_ISREG(mode);
}

bool BEntry::IsDirectory() const
{
    mode_t mode;
    return status_ == B_OK && lstat_mode(ref_, &mode) && S_ISDIR(mode);
}

bool BEntry::IsSymLink() const
{
    mode_t mode;
    return status_ == B_OK && lstat_mode(ref_, &mode) && S_ISLNK(mode);
}

// A failed SetTo is reported as B_NO_INIT here; InitCheck has the actual reason.
status_t BEntry::GetRef(entry_ref* ref) const
{
    if (ref == nullptr)
        return B_BAD_VALUE;
    if (status_ != B_OK)
        return B_NO_INIT;
    *ref = ref_;
    return B_OK;
}

status_t BEntry::GetPath(BPath* path) const
{
    if (path == nullptr)
        return B_BAD_VALUE;
    if (status_ != B_OK) {
        path->Unset();
        return B_NO_INIT;
    }
    return path->SetTo(ref_.FullPath().c_str());
}

status_t BEntry::GetParent(BEntry* entry) const
{
    if (entry == nullptr)
        return B_BAD_VALUE;
    if (status_ != B_OK)
        return B_NO_INIT;
    if (ref_.directory.empty())
        return B_ENTRY_NOT_FOUND; // the root has no parent
    return entry->SetTo(ref_.directory.c_str());
}

status_t BEntry::GetParent(BDirectory* dir) const
{
    if (dir == nullptr)
        return B_BAD_VALUE;
    if (status_ != B_OK)
        return B_NO_INIT;
    if (ref_.directory.empty())
        return B_ENTRY_NOT_FOUND;
    return dir->SetTo(ref_.directory.c_str());
}

status_t BEntry::GetName(char* buffer) const
{
    if (buffer == nullptr)
        return B_BAD_VALUE;
    if (status_ != B_OK) {
        buffer[0] = '\0';
        return B_NO_INIT;
    }
    // Names are checked against B_FILE_NAME_LENGTH when the entry is set.
    std::memcpy(buffer, ref_.name.c_str(), ref_.name.size() + 1);
    return B_OK;
}

// Points into ref_, so it must not be used after SetTo, Unset or a successful Rename.
const char* BEntry::Name() const
{
    return status_ == B_OK ? ref_.name.c_str() : nullptr;
}

status_t BEntry::Remove()
{
    if (status_ != B_OK)
        return B_NO_INIT;
    const std::string path = ref_.FullPath();
    // IsDirectory does not follow links, so a link to a folder goes to unlink and the folder
    // stays. rmdir refuses a folder that still has entries.
    const int result = IsDirectory() ? rmdir(path.c_str()) : unlink(path.c_str());
    return result == 0 ? B_OK : errno_to_status(errno);
}

status_t BEntry::Rename(const char* path, bool clobber)
{
    if (path == nullptr)
        return B_BAD_VALUE;
    if (status_ != B_OK)
        return B_NO_INIT;
    entry_ref target;
    // Relative to the entry's own folder: "b.txt" for /home/u/a.txt means /home/u/b.txt. A link at
    // the new name is not followed, so the link itself would be replaced.
    if (status_t status = resolve_entry(join_path(ref_.directory, path), false, &target);
        status != B_OK)
        return status;
    BEntry existing(&target);
    if (!clobber && existing.Exists())
        return B_FILE_EXISTS;
    if (std::rename(ref_.FullPath().c_str(), target.FullPath().c_str()) != 0)
        return errno_to_status(errno);
    // ref_ changes only after the move succeeded; on the earlier returns the entry keeps its old
    // name.
    ref_ = std::move(target);
    return B_OK;
}

// Two uninitialised entries are equal even if their failures differ, and one never equals an
// initialised entry. Otherwise directory and name are compared, so two hard links to one file are
// different entries.
bool BEntry::operator==(const BEntry& other) const
{
    if (status_ != B_OK || other.status_ != B_OK)
        return status_ != B_OK && other.status_ != B_OK;
    return ref_ == other.ref_;
}
