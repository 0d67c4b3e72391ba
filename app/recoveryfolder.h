#pragma once
// Where unsaved arrangements wait for the next start: $XDG_STATE_HOME/dolmets (by default
// ~/.local/state/dolmets), one folder per document window. A folder holds the arrangement as
// a project file named kRecoveredArrangement and the clips that existed only in memory as
// AIFF files beside it; a folder without that project file is not (yet) a recovered one.

#include "platform/support/SupportDefs.h"

#include <string>
#include <vector>

class BPath;

inline constexpr char kRecoveredArrangement[] = "arrangement.dmp";

// The base folder, made when create is true. A relative XDG_STATE_HOME is refused (one line
// on standard error) and the default is used instead.
status_t recovery_base(BPath* base, bool create);
// Makes a new folder under the base that no other window uses.
status_t make_recovery_folder(BPath* folder);
// The folders under the base that hold an arrangement, sorted by name (oldest first).
std::vector<std::string> find_recovered_folders();
// Removes the folder with the files in it; a folder that is gone already counts as removed.
status_t remove_recovery_folder(const std::string& folder);
// Writes folder/name whole or not at all.
status_t write_recovery_file(const std::string& folder, const char* name, const std::string& data);
