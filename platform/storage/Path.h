#pragma once
// BPath: an absolute, normalised path string (no ".", "..", repeated or trailing '/').

#include "platform/storage/StorageDefs.h"

#include <string>

class BEntry;
struct entry_ref;

class BPath
{
public:
    BPath() = default;
    // path, made absolute against the current directory, with leaf appended when given.
    // The path need not exist; normalisation is textual.
    explicit BPath(const char* path, const char* leaf = nullptr);
    explicit BPath(const entry_ref* ref);
    explicit BPath(const BEntry* entry);

    status_t SetTo(const char* path, const char* leaf = nullptr);
    status_t SetTo(const entry_ref* ref);
    status_t SetTo(const BEntry* entry);
    void Unset();
    status_t InitCheck() const { return status_; }

    // The full path, or null when not initialised.
    const char* Path() const;
    // The last component ("" for the root), or null when not initialised.
    const char* Leaf() const;
    // The containing directory; B_ENTRY_NOT_FOUND for the root.
    status_t GetParent(BPath* parent) const;
    // Appends a relative path (B_BAD_VALUE for an absolute one).
    status_t Append(const char* path);

    bool operator==(const BPath& other) const;
    bool operator==(const char* path) const;

private:
    std::string path_;
    status_t status_ = B_NO_INIT;
};
