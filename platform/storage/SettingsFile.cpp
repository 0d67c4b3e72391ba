/*
 * Keeps the user's settings as lines of a key, one space and a value in a single text file. The
 * file is parsed anew on each read, with nothing cached. A write merges the changes into the lines
 * just read, keeps lines it does not understand, and replaces the file through write_file_safely.
 * settings_lock is held over the whole read or read-and-replace; read_user_setting leaves the
 * locking to read_user_settings, since taking the mutex twice in one thread is not allowed.
 */
#include "platform/storage/SettingsFile.h"

#include "platform/storage/Directory.h"
#include "platform/storage/FindDirectory.h"
#include "platform/storage/Path.h"
#include "platform/storage/SafeFile.h"

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>
#include <vector>

namespace {

std::mutex settings_lock; // one reader or writer of the file at a time in the process

// The file's lines; false when it exists but cannot be read (or is no regular file).
bool read_lines(const std::string& path, std::vector<std::string>* lines)
{
    struct stat info;
    if (path.empty() || stat(path.c_str(), &info) != 0)
        return true; // none yet
    // Tested before the open, which on a FIFO would wait for a writer.
    if (!S_ISREG(info.st_mode)) {
        std::fprintf(stderr, "dolmets: %s is not a regular file; settings are not kept\n",
                     path.c_str());
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "dolmets: %s cannot be read; settings are not kept\n", path.c_str());
        return false;
    }
    std::string line;
    while (std::getline(in, line))
        lines->push_back(line);
    // Reaching the end of the file does not set bad; a read error does. Reporting it matters
    // because a writer would otherwise put back only the lines read so far.
    return !in.bad();
}

// The key of a line; empty for a line that is no setting (kept as it is all the same).
std::string key_of(const std::string& line)
{
    // "theme dark blue" has the key "theme". A line without a space, or starting with one, has
    // none.
    const size_t space = line.find(' ');
    return space == std::string::npos || space == 0 ? std::string() : line.substr(0, space);
}

// A space would make key_of cut the key short when it is read back, and a line break would split
// the setting in two.
bool valid_key(const std::string& key)
{
    return !key.empty() && key.find_first_of(" \t\r\n") == std::string::npos;
}

} // namespace

std::string user_settings_path(bool create)
{
    BPath base;
    if (find_directory(B_USER_SETTINGS_DIRECTORY, &base, create) != B_OK)
        return "";
    // The result is not looked at, as the folder may well exist already; if it could not be made,
    // the later write reports the failure.
    if (create)
        BDirectory(base.Path()).CreateDirectory("dolmets", nullptr);
    return std::string(base.Path()) + "/dolmets/settings";
}

std::optional<std::string> read_user_setting(const std::string& key)
{
    // The key serves as a prefix here, so "font" may also bring in "font_size"; the exact lookup
    // below picks the right one.
    const std::map<std::string, std::string> found = read_user_settings(key);
    const auto it = found.find(key);
    return it != found.end() ? std::optional(it->second) : std::nullopt;
}

std::map<std::string, std::string> read_user_settings(const std::string& prefix)
{
    std::lock_guard guard(settings_lock);
    std::vector<std::string> lines;
    std::map<std::string, std::string> found;
    if (!read_lines(user_settings_path(false), &lines))
        return found;
    for (const std::string& line : lines) {
        const std::string key = key_of(line);
        // An empty prefix matches every setting. The value starts after the key and its space: for
        // "size 12" that is position 5, giving "12", and further spaces belong to the value.
        if (!key.empty() && key.starts_with(prefix))
            found[key] = line.substr(key.size() + 1); // a later line of a key wins
    }
    return found;
}

status_t write_user_settings(const std::map<std::string, std::optional<std::string>>& changes)
{
    // All changes are checked before the file is touched, so one bad entry means none is written.
    // A line break inside a value would turn its rest into a line of its own.
    for (const auto& [key, value] : changes) {
        if (!valid_key(key) || (value && value->find_first_of("\r\n") != std::string::npos))
            return B_BAD_VALUE;
    }
    std::lock_guard guard(settings_lock);
    const std::string path = user_settings_path(true);
    if (path.empty())
        return B_ENTRY_NOT_FOUND;
    std::vector<std::string> lines;
    // Going on without the old lines would replace the file with the changes alone.
    if (!read_lines(path, &lines))
        return B_IO_ERROR;
    std::string text;
    std::map<std::string, bool> done;
    for (const std::string& line : lines) {
        const std::string key = key_of(line);
        const auto change = changes.find(key);
        // A line whose key is being changed is rewritten the first time and dropped when repeated;
        // with no new value it is dropped each time. Lines "a 1", "b 2", "a 3" with a set to 9 and
        // b removed become just "a 9".
        if (key.empty() || change == changes.end()) {
            text += line + "\n";
        } else if (change->second && !done[key]) {
            text += key + " " + *change->second + "\n"; // in its place, once
            done[key] = true;
        }
    }
    // Keys that had no line yet are added at the end, in the map's sorted order; removals of
    // unknown keys do nothing.
    for (const auto& [key, value] : changes) {
        if (value && !done[key])
            text += key + " " + *value + "\n";
    }
    return write_file_safely(path.c_str(), text.data(), text.size());
}
