/*
 * Keeps key and value pairs in a small text file that is read from disk again for each lookup and
 * each change, so no copy stays in memory. A lookup takes the first line whose first word is the
 * key. A change is checked as a whole, then the text is rebuilt line by line from the old one,
 * keys without a line are appended, and write_file_safely gets the result. Both hold one mutex
 * while they use the file.
 */
#include "app/usersettings.h"

#include "platform/storage/Directory.h"
#include "platform/storage/Entry.h"
#include "platform/storage/File.h"
#include "platform/storage/FindDirectory.h"
#include "platform/storage/Path.h"
#include "platform/storage/SafeFile.h"

#include <cstdio>
#include <mutex>
#include <sstream>
#include <vector>

namespace {

constexpr off_t kMostBytes = 1 << 20; // far more than any settings file holds

// The mutex is not recursive. read_lines and user_settings_path take no lock, so they can run
// while it is held, but read_user_setting must not be called from write_user_settings.
std::mutex& settings_lock()
{
    static std::mutex lock;
    return lock;
}

bool valid_key(const std::string& key)
{
    // A space inside a key would make key_of cut it short, so its line would never be found again.
    return !key.empty() && key.find_first_of(" \t\r\n") == std::string::npos;
}

// The file's lines; none for a missing file, and for one that cannot be read (said once).
std::vector<std::string> read_lines()
{
    std::vector<std::string> lines;
    const std::string path = user_settings_path();
    BEntry entry(path.c_str(), true);
    if (!entry.Exists())
        return lines;
    BFile file(&entry, B_READ_ONLY);
    off_t size = 0;
    std::string text;
    // The size is checked before the buffer is allocated for it.
    if (!entry.IsFile() || file.InitCheck() != B_OK || file.GetSize(&size) != B_OK ||
        size > kMostBytes) {
        std::fprintf(stderr, "dolmets: the settings file %s cannot be read; it is ignored\n",
                     path.c_str());
        return lines;
    }
    text.resize(size_t(size));
    if (file.ReadAt(0, text.data(), text.size()) != ssize_t(text.size())) {
        std::fprintf(stderr, "dolmets: the settings file %s cannot be read; it is ignored\n",
                     path.c_str());
        return lines;
    }
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::string key_of(const std::string& line)
{
    return line.substr(0, line.find(' '));
}

} // namespace

std::string user_settings_path()
{
    BPath config;
    if (find_directory(B_USER_SETTINGS_DIRECTORY, &config) != B_OK)
        return "";
    return std::string(config.Path()) + "/dolmets/settings";
}

std::optional<std::string> read_user_setting(const std::string& key)
{
    std::lock_guard guard(settings_lock());
    for (const std::string& line : read_lines()) {
        // A line holding the key alone is passed over, since substr would throw there. For
        // "volume" and the line "volume 80", substr(7) gives "80".
        if (key_of(line) == key && line.size() > key.size())
            return line.substr(key.size() + 1);
    }
    return std::nullopt;
}

status_t write_user_settings(const std::map<std::string, std::optional<std::string>>& changes)
{
    for (const auto& [key, value] : changes)
        if (!valid_key(key) || (value && value->find_first_of("\r\n") != std::string::npos))
            return B_BAD_VALUE;
    std::lock_guard guard(settings_lock());
    std::map<std::string, std::optional<std::string>> left = changes;
    std::string text;
    for (const std::string& line : read_lines()) {
        const auto change = left.find(key_of(line));
        if (change == left.end()) {
            text += line + "\n";
            continue;
        }
        if (change->second)
            text += change->first + " " + *change->second + "\n";
        // What stays in left has no line yet; of that, only keys with a value are appended below.
        left.erase(change);
    }
    for (const auto& [key, value] : left)
        if (value)
            text += key + " " + *value + "\n";
    BPath config;
    if (const status_t status = find_directory(B_USER_SETTINGS_DIRECTORY, &config, true);
        status != B_OK)
        return status;
    const std::string folder = std::string(config.Path()) + "/dolmets";
    if (!BEntry(folder.c_str()).Exists()) {
        const status_t status = BDirectory(config.Path()).CreateDirectory("dolmets", nullptr);
        // Another process may make the folder after the check above, so B_FILE_EXISTS counts as
        // success.
        if (status != B_OK && status != B_FILE_EXISTS)
            return status;
    }
    return write_file_safely(user_settings_path().c_str(), text.data(), text.size());
}
