#pragma once
// The user's settings: $XDG_CONFIG_HOME/dolmets/settings (else ~/.config/dolmets/settings), a
// text file of "key value" lines (the value is the rest of the line). Several parts of the
// program keep their keys in it; each changes only its own: a change reads the file afresh,
// replaces or adds the keys it names and keeps every other line as it was, then writes the
// file whole or not at all. Changes from threads of the process are taken one at a time.
//
// A file that cannot be read counts as empty, with one line on standard error.

#include "platform/support/SupportDefs.h"

#include <map>
#include <optional>
#include <string>

// The value of key, or none.
std::optional<std::string> read_user_setting(const std::string& key);
// Sets each key to its value (none: removes the key); B_OK or why the file was not written.
// Keys hold no white space or line break, values no line break.
status_t write_user_settings(const std::map<std::string, std::optional<std::string>>& changes);
// The settings file's path.
std::string user_settings_path();
