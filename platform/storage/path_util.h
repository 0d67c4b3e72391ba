#pragma once
// Path handling shared by the storage classes (internal to the kit).

#include "platform/storage/StorageDefs.h"

#include <string>

struct entry_ref;

// path made absolute against the current directory, then textually normalised: no ".",
// no "..", no repeated or trailing '/'. B_BAD_VALUE for an empty path.
status_t absolute_path(const std::string& path, std::string* result);

// dir joined with a relative path, or path itself when it is absolute.
std::string join_path(const std::string& dir, const std::string& path);

// Locates the entry named by path: its directory must exist and is resolved through links;
// the leaf need not exist. traverse follows links in the leaf to their final target.
status_t resolve_entry(const std::string& path, bool traverse, entry_ref* ref);
