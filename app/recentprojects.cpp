/*
 * Keeps the list as text and rewrites the whole file when a new path comes to the front. Noting a
 * project is a read, a change and a write, so list_lock is held across all three. The helpers take
 * no lock themselves; read_list() relies on its caller to hold it.
 */
#include "app/recentprojects.h"

#include "app/recoveryfolder.h"
#include "platform/storage/Entry.h"
#include "platform/storage/File.h"
#include "platform/storage/Path.h"
#include "platform/storage/SafeFile.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

namespace {

constexpr char kFileName[] = "recent-projects";
constexpr off_t kMaxBytes = 64 * 1024; // ten paths fit many times over

std::mutex list_lock; // one reading-and-writing at a time in the process

// Reading passes false, so that looking at the list does not create the folder. An empty result
// means that no base folder could be had.
std::string list_path(bool create)
{
    BPath base;
    if (recovery_base(&base, create) != B_OK)
        return "";
    return std::string(base.Path()) + "/" + kFileName;
}

std::vector<std::string> read_list()
{
    std::vector<std::string> paths;
    const std::string path = list_path(false);
    if (path.empty() || !BEntry(path.c_str()).Exists())
        return paths;
    // Only a regular file is opened: anything else could block.
    BFile file;
    off_t size = 0;
    if (!BEntry(path.c_str(), true).IsFile() || file.SetTo(path.c_str(), B_READ_ONLY) != B_OK ||
        file.GetSize(&size) != B_OK || size > kMaxBytes) {
        std::fprintf(stderr, "dolmets: the list of recent projects (%s) cannot be read; ignored\n",
                     path.c_str());
        return paths;
    }
    std::string text(size_t(size), '\0');
    const ssize_t got = file.Read(text.data(), text.size());
    // Cuts the buffer to what was really read; an error leaves it empty and so gives an empty
    // list.
    text.resize(got > 0 ? size_t(got) : 0);
    size_t at = 0;
    while (at < text.size() && paths.size() < kRecentProjects) {
        size_t end = text.find('\n', at);
        // A last line without a line break still counts. In "/a\n/b" the second line ends at 5,
        // and the next start, 6, ends the loop.
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line[0] == '/' && line.find('\0') == std::string::npos &&
            std::find(paths.begin(), paths.end(), line) == paths.end())
            paths.push_back(std::move(line));
        at = end + 1;
    }
    return paths;
}

} // namespace

std::vector<std::string> recent_projects()
{
    const std::lock_guard<std::mutex> hold(list_lock);
    return read_list();
}

status_t note_recent_project(const std::string& path)
{
    // The length of 2 is needed: without it the string would end before its zero byte, and that
    // byte would not be searched for.
    if (path.empty() || path[0] != '/' ||
        path.find_first_of(std::string("\n\0", 2)) != std::string::npos)
        return B_BAD_VALUE;
    const std::lock_guard<std::mutex> hold(list_lock);
    std::vector<std::string> paths = read_list();
    // Nothing would change, so the file is not written again.
    if (!paths.empty() && paths.front() == path)
        return B_OK;
    // Removing the old place first keeps the path from being listed twice: noting C in A, B, C
    // gives C, A, B. In a full list a new path pushes out the last one.
    std::erase(paths, path);
    paths.insert(paths.begin(), path);
    if (paths.size() > kRecentProjects)
        paths.resize(kRecentProjects);
    std::string text;
    for (const std::string& p : paths)
        text += p + "\n";
    const std::string target = list_path(true);
    const status_t status = target.empty()
                                ? B_ENTRY_NOT_FOUND
                                : write_file_safely(target.c_str(), text.data(), text.size());
    if (status != B_OK)
        std::fprintf(stderr, "dolmets: the list of recent projects could not be written: %s\n",
                     safe_file_error(status));
    return status;
}
