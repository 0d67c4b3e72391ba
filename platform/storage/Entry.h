#pragma once
// entry_ref names a file system entry by directory and leaf; BEntry is a located entry.

#include "platform/storage/StorageDefs.h"

#include <compare>
#include <string>

class BDirectory;
class BPath;

// A directory path (absolute, without links) plus a leaf name. The root itself is
// { "", "/" }. Copyable and ordered, so it can key maps and travel in messages.
struct entry_ref
{
    std::string directory;
    std::string name;

    entry_ref() = default;
    entry_ref(std::string directory, std::string name);

    // The absolute path "directory/name"; empty for a default-constructed ref.
    std::string FullPath() const;
    // True when the ref names something (its name is not empty).
    bool IsValid() const { return !name.empty(); }

    auto operator<=>(const entry_ref&) const = default;
    bool operator==(const entry_ref&) const = default;
};

// An entry in an existing directory. The leaf need not exist ("abstract" entry), so a file
// about to be created can be named. Relative paths are taken against the current directory.
class BEntry
{
public:
    BEntry() = default;
    // traverse: follow a symbolic link in the final component to its target.
    explicit BEntry(const char* path, bool traverse = false);
    explicit BEntry(const entry_ref* ref, bool traverse = false);
    // An entry named by path relative to dir (an absolute path ignores dir).
    BEntry(const BDirectory* dir, const char* path, bool traverse = false);

    status_t SetTo(const char* path, bool traverse = false);
    status_t SetTo(const entry_ref* ref, bool traverse = false);
    status_t SetTo(const BDirectory* dir, const char* path, bool traverse = false);
    void Unset();
    // B_OK, B_NO_INIT before SetTo, or the reason the last SetTo failed.
    status_t InitCheck() const { return status_; }

    // True when the entry is initialised and something exists under its name (a dangling
    // link counts as existing: the link itself is there).
    bool Exists() const;
    bool IsFile() const;      // a regular file, links not followed
    bool IsDirectory() const; // a directory, links not followed
    bool IsSymLink() const;

    status_t GetRef(entry_ref* ref) const;
    status_t GetPath(BPath* path) const;
    status_t GetParent(BEntry* entry) const; // B_ENTRY_NOT_FOUND for the root
    status_t GetParent(BDirectory* dir) const;
    status_t GetName(char* buffer) const; // buffer holds B_FILE_NAME_LENGTH bytes
    const char* Name() const;             // the leaf, or null when not initialised

    // Deletes the entry (a file, link or empty directory); the BEntry stays set, abstract.
    status_t Remove();
    // Moves the entry to path (relative paths against its own directory); the BEntry follows.
    status_t Rename(const char* path, bool clobber = false);

    bool operator==(const BEntry& other) const;

private:
    entry_ref ref_;
    status_t status_ = B_NO_INIT;
};
