/*
 * Turns path strings into absolute paths and entry refs. absolute_path works on the text alone,
 * apart from asking for the current directory, so it does not notice links; resolve_entry goes to
 * the file system. It calls locate for the path and then, when asked to traverse, once more for
 * each link it finds in the leaf. Errors come back as status values, and resolve_entry fills the
 * caller's ref only on success.
 */
#include "platform/storage/path_util.h"

#include "platform/storage/Entry.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kMaxLinkHops = 40; // as the kernel's own limit for a path walk

status_t current_directory(std::string* result)
{
    char buffer[PATH_MAX];
    if (getcwd(buffer, sizeof buffer) == nullptr)
        return errno_to_status(errno);
    *result = buffer;
    return B_OK;
}

// Collapses repeated '/' and drops trailing ones, keeping "/" itself.
std::string squeeze_slashes(const std::string& path)
{
    std::string out;
    for (char c : path) {
        if (c == '/' && !out.empty() && out.back() == '/')
            continue;
        out += c;
    }
    while (out.size() > 1 && out.back() == '/')
        out.pop_back();
    return out;
}

status_t real_path(const std::string& path, std::string* result)
{
    char buffer[PATH_MAX];
    if (realpath(path.c_str(), buffer) == nullptr)
        return errno_to_status(errno);
    *result = buffer;
    return B_OK;
}

// Splits an absolute, canonical path into its ref; "/" becomes { "", "/" }.
void split_canonical(const std::string& path, entry_ref* ref)
{
    if (path == "/") {
        *ref = entry_ref("", "/");
        return;
    }
    // For "/etc" the slash is at 0 and the directory has to be "/", as substr(0, 0) would be
    // empty; "/usr/lib" gives "/usr" and "lib".
    const size_t slash = path.rfind('/');
    *ref = entry_ref(slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1));
}

// One step of resolve_entry: the directory part resolved, the leaf taken as it is.
status_t locate(const std::string& path, entry_ref* ref)
{
    std::string absolute = path;
    // front() needs a non-empty path: resolve_entry refuses an empty one, and what join_path
    // returns holds at least a '/'.
    if (absolute.front() != '/') {
        std::string cwd;
        if (status_t status = current_directory(&cwd); status != B_OK)
            return status;
        absolute = cwd + "/" + absolute;
    }
    absolute = squeeze_slashes(absolute);
    const size_t slash = absolute.rfind('/');
    const std::string leaf = absolute.substr(slash + 1);
    // These paths have no leaf name to keep, so the whole path is resolved and must exist. With b
    // a plain directory, "/a/b/.." becomes "/a", split into "/" and "a".
    if (absolute == "/" || leaf == "." || leaf == "..") {
        std::string canonical;
        if (status_t status = real_path(absolute, &canonical); status != B_OK)
            return status;
        split_canonical(canonical, ref);
        return B_OK;
    }
    // The limit counts the terminating zero, so the longest leaf accepted has 255 bytes.
    if (leaf.size() >= B_FILE_NAME_LENGTH)
        return B_NAME_TOO_LONG;
    std::string parent;
    if (status_t status = real_path(slash == 0 ? "/" : absolute.substr(0, slash), &parent);
        status != B_OK)
        return status;
    // realpath also succeeds for a regular file, so the parent's kind is checked apart; otherwise
    // a name below a file would pass as an entry.
    struct stat info;
    if (stat(parent.c_str(), &info) != 0)
        return errno_to_status(errno);
    if (!S_ISDIR(info.st_mode))
        return B_NOT_A_DIRECTORY;
    *ref = entry_ref(parent, leaf);
    if (ref->FullPath().size() >= B_PATH_NAME_LENGTH)
        return B_NAME_TOO_LONG;
    return B_OK;
}

} // namespace

status_t absolute_path(const std::string& path, std::string* result)
{
    if (path.empty())
        return B_BAD_VALUE;
    std::string absolute = path;
    if (absolute.front() != '/') {
        std::string cwd;
        if (status_t status = current_directory(&cwd); status != B_OK)
            return status;
        absolute = cwd + "/" + absolute;
    }
    // The names kept so far. "/a/./b/../c" stores a and b, drops b at the "..", stores c and gives
    // "/a/c".
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= absolute.size()) {
        size_t end = absolute.find('/', start);
        if (end == std::string::npos)
            end = absolute.size();
        const std::string part = absolute.substr(start, end - start);
        // A ".." removes the name before it even when that name is a link, so the result can
        // differ from where the kernel would go. At the root it has no effect.
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string out;
    for (const std::string& part : parts)
        out += "/" + part;
    *result = out.empty() ? "/" : out;
    // The result is filled in even when it is too long; only the status tells.
    return result->size() >= B_PATH_NAME_LENGTH ? B_NAME_TOO_LONG : B_OK;
}

std::string join_path(const std::string& dir, const std::string& path)
{
    if (!path.empty() && path.front() == '/')
        return path;
    return dir + "/" + path;
}

status_t resolve_entry(const std::string& path, bool traverse, entry_ref* ref)
{
    if (path.empty())
        return B_BAD_VALUE;
    entry_ref current;
    if (status_t status = locate(path, &current); status != B_OK)
        return status;
    // Without traverse the body never runs, and the leaf stays as locate found it, link or not.
    for (int hops = 0; traverse; ++hops) {
        const std::string full = current.FullPath();
        struct stat info;
        if (lstat(full.c_str(), &info) != 0) {
            if (errno == ENOENT)
                break; // a link to nothing: the abstract target entry
            return errno_to_status(errno);
        }
        if (!S_ISLNK(info.st_mode))
            break;
        // hops counts the links already followed: forty pass, the forty-first is refused. This
        // also ends a cycle of links.
        if (hops == kMaxLinkHops)
            return B_LINK_LIMIT;
        char target[PATH_MAX];
        const ssize_t length = readlink(full.c_str(), target, sizeof target - 1);
        if (length < 0)
            return errno_to_status(errno);
        // readlink writes no terminating zero; the size passed to it left one byte for this.
        target[length] = '\0';
        const std::string directory = current.directory.empty() ? "/" : current.directory;
        // A relative target starts from the folder that holds the link: "/a/b" pointing to "../c"
        // is located as "/a/../c".
        if (status_t status = locate(join_path(directory, target), &current); status != B_OK)
            return status;
    }
    *ref = current;
    return B_OK;
}
