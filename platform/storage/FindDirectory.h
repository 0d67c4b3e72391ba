#pragma once
// Well-known directories, and where the running program itself lives.

#include "platform/storage/StorageDefs.h"

class BPath;
struct entry_ref;

enum directory_which
{
    B_COMMON_ADDONS_DIRECTORY = 2002, // $DOLMETS_ADDONS_DIR, else <prefix>/<libdir>/dolmets
    B_USER_DIRECTORY = 3000,          // $HOME
    B_USER_CACHE_DIRECTORY = 3005,    // $XDG_CACHE_HOME, else $HOME/.cache
    B_USER_SETTINGS_DIRECTORY = 3006, // $XDG_CONFIG_HOME, else $HOME/.config
};

// Sets path to the directory. It need not exist unless create_it is true, in which case it
// and its parents are created (mode 0755). B_BAD_VALUE for an unknown which or null path,
// and for a DOLMETS_ADDONS_DIR that is not an absolute path.
status_t find_directory(directory_which which, BPath* path, bool create_it = false);

// The running executable's own file (through /proc/self/exe).
status_t get_executable_ref(entry_ref* ref);
status_t get_executable_path(BPath* path);
