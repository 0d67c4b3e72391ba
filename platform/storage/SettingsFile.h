#pragma once
// The user's settings file, $XDG_CONFIG_HOME/dolmets/settings: one `key value` line per
// setting (a key has no spaces; its value is the rest of the line). Several modules of the
// program keep settings there, each under keys of its own: a change re-reads the file under a
// lock of the process and writes it whole again (SafeFile), every line it does not change as
// it was. A file that is not a regular file, or cannot be read, is left alone and reported on
// standard error.

#include "platform/support/SupportDefs.h"

#include <map>
#include <optional>
#include <string>

// The settings file's path; empty when there is no settings folder. With create, its folder
// is made.
std::string user_settings_path(bool create);

// The value of key, when the file has it.
std::optional<std::string> read_user_setting(const std::string& key);
// Every setting whose key begins with prefix, by key.
std::map<std::string, std::string> read_user_settings(const std::string& prefix);
// Sets each key to its value, or removes it for no value; B_OK, or why the file could not be
// written (safe_file_error tells). Keys with spaces or line breaks, values with line breaks,
// are refused (B_BAD_VALUE) before anything is written.
status_t write_user_settings(const std::map<std::string, std::optional<std::string>>& changes);
