/*
 * Resolves well-known directories to absolute paths and finds the file the running process was
 * started from. find_directory collects a candidate from the environment or a fallback in a local
 * string; if it is still empty after the switch, nothing was found, otherwise BPath::SetTo
 * normalises it. Directories are made last, from the normalised text. get_executable_ref builds on
 * get_executable_path and lets a BEntry turn the path into a ref.
 */
#include "platform/storage/FindDirectory.h"

#include "platform/storage/Entry.h"
#include "platform/storage/Path.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#ifndef DOLMETS_INSTALL_LIBDIR
#error "DOLMETS_INSTALL_LIBDIR must name the installed library directory"
#endif

namespace {

std::string env_or_empty(const char* name)
{
    const char* value = getenv(name);
    return value != nullptr ? value : "";
}

// An empty HOME counts as unset, and the user database is then asked by real user id. getpwuid
// answers a pointer into storage it may reuse, so the directory is copied into the returned string
// at once.
std::string home_directory()
{
    std::string home = env_or_empty("HOME");
    if (!home.empty())
        return home;
    const passwd* user = getpwuid(getuid());
    return user != nullptr && user->pw_dir != nullptr ? user->pw_dir : "";
}

// Creates path and its missing parents.
status_t make_directories(const std::string& path)
{
    // The search starts at 1 so that the leading '/' does not yield an empty prefix. For "/a/b"
    // the rounds make "/a" and then, with slash at npos, the whole "/a/b", after which the loop
    // ends.
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string prefix = path.substr(0, slash);
        if (mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST)
            return errno_to_status(errno);
        if (slash == std::string::npos)
            break;
    }
    struct stat info;
    // mkdir answers EEXIST for a plain file too, so this check is what tells whether the last
    // component is a directory. stat follows links, so a link to a directory passes.
    if (stat(path.c_str(), &info) != 0)
        return errno_to_status(errno);
    return S_ISDIR(info.st_mode) ? B_OK : B_NOT_A_DIRECTORY;
}

} // namespace

status_t find_directory(directory_which which, BPath* path, bool create_it)
{
    if (path == nullptr)
        return B_BAD_VALUE;
    std::string location;
    switch (which) {
    case B_COMMON_ADDONS_DIRECTORY:
        location = env_or_empty("DOLMETS_ADDONS_DIR");
        if (location.empty())
            location = std::string(DOLMETS_INSTALL_LIBDIR) + "/dolmets";
        // Code is loaded from there: a relative value would depend on the current folder.
        if (location.front() != '/') {
            path->Unset();
            return B_BAD_VALUE;
        }
        break;
    case B_USER_DIRECTORY:
        location = home_directory();
        break;
    case B_USER_CACHE_DIRECTORY:
        location = env_or_empty("XDG_CACHE_HOME");
        if (location.empty() || location.front() != '/') // relative values are to be ignored
            location = home_directory().empty() ? "" : home_directory() + "/.cache";
        break;
    case B_USER_SETTINGS_DIRECTORY:
        location = env_or_empty("XDG_CONFIG_HOME");
        if (location.empty() || location.front() != '/') // relative values are to be ignored
            location = home_directory().empty() ? "" : home_directory() + "/.config";
        break;
    default:
        path->Unset();
        return B_BAD_VALUE;
    }
    // Only the user directories can arrive here empty, when neither HOME nor the user database
    // names a home; the add-ons fallback always has text.
    if (location.empty()) {
        path->Unset();
        return B_ENTRY_NOT_FOUND;
    }
    if (status_t status = path->SetTo(location.c_str()); status != B_OK)
        return status;
    return create_it ? make_directories(path->Path()) : B_OK;
}

status_t get_executable_path(BPath* path)
{
    if (path == nullptr)
        return B_BAD_VALUE;
    char buffer[PATH_MAX];
    // readlink writes no terminating zero, so one byte is held back for the one added below.
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length < 0) {
        path->Unset();
        return errno_to_status(errno);
    }
    buffer[length] = '\0';
    return path->SetTo(buffer);
}

status_t get_executable_ref(entry_ref* ref)
{
    if (ref == nullptr)
        return B_BAD_VALUE;
    BPath path;
    if (status_t status = get_executable_path(&path); status != B_OK)
        return status;
    BEntry entry(path.Path());
    return entry.GetRef(ref);
}
