#pragma once
// BDirectory: an open directory whose entries can be listed and looked up.

#include "platform/storage/Node.h"

#include <dirent.h>
#include <string>

class BEntry;
class BFile;
struct entry_ref;

class BDirectory : public BNode
{
public:
    BDirectory() = default;
    explicit BDirectory(const entry_ref* ref);
    explicit BDirectory(const char* path);
    explicit BDirectory(const BEntry* entry);
    ~BDirectory() override;

    BDirectory(BDirectory&& other) noexcept;
    BDirectory& operator=(BDirectory&& other) noexcept;

    // Opens the directory (links followed); B_NOT_A_DIRECTORY for anything else.
    status_t SetTo(const entry_ref* ref);
    status_t SetTo(const char* path);
    status_t SetTo(const BEntry* entry);
    void Unset() override;

    // The directory's own entry.
    status_t GetEntry(BEntry* entry) const;

    // The next entry in the directory's own order, never "." or ".."; B_ENTRY_NOT_FOUND
    // after the last one. traverse follows a link to its target; a link that cannot be
    // followed (a loop) still answers B_OK, with the failure in the entry's InitCheck.
    status_t GetNextEntry(BEntry* entry, bool traverse = false);
    status_t GetNextRef(entry_ref* ref);
    // Starts the listing again from the first entry.
    status_t Rewind();
    // The number of entries (without "." and ".."), or a negative status. Does not disturb
    // an ongoing listing.
    int32 CountEntries() const;

    // The entry at path, relative to this directory (absolute paths are taken as they are).
    // B_ENTRY_NOT_FOUND unless it exists; entry is then Unset.
    status_t FindEntry(const char* path, BEntry* entry, bool traverse = false) const;
    // True when path (relative to this directory, or absolute) exists.
    bool Contains(const char* path) const;

    // Creates (or with fail_if_exists refuses to reuse) a file, opened read-write and
    // erased; file may be null.
    status_t CreateFile(const char* path, BFile* file, bool fail_if_exists = false);
    // Creates a directory (mode 0755) and opens it into dir when dir is not null.
    status_t CreateDirectory(const char* path, BDirectory* dir);

    // The absolute path of this directory, or null when not initialised.
    const char* DirPath() const;

private:
    std::string ResolveRelative(const char* path) const;

    DIR* dir_ = nullptr;
    std::string path_;
};

// Makes the folder at an absolute path and every folder above it that is missing (each with
// mode); folders that exist already are fine. B_OK once the whole path is a folder.
status_t create_directory(const char* path, mode_t mode);
