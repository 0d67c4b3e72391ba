#include "platform/storage/SafeFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kMaxLinks = 40; // as the kernel's own limit for one path

status_t last_error()
{
    return errno_to_status(errno != 0 ? errno : EIO);
}

// The folder part ("." when none) and the leaf of a path.
void split_path(const std::string& path, std::string* dir, std::string* leaf)
{
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        dir->assign(".");
        leaf->assign(path);
        return;
    }
    dir->assign(path, 0, slash == 0 ? 1 : slash); // "/name" lies in "/"
    leaf->assign(path, slash + 1, std::string::npos);
}

// Opens dir (relative to at) as a folder, following links on the way.
int open_folder(int at, const std::string& dir)
{
    return openat(at, dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// Sixteen letters no other process can guess.
std::string random_suffix()
{
    static constexpr char kLetters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_";
    unsigned char bytes[16];
    size_t got = 0;
    while (got < sizeof bytes) {
        const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += size_t(n);
    }
    std::string suffix;
    for (size_t i = 0; i < got; i++)
        suffix += kLetters[bytes[i] & 63];
    return suffix;
}

} // namespace

SafeFile::SafeFile(const char* target)
{
    status_ = Prepare(target);
    if (status_ != B_OK)
        Discard();
}

SafeFile::~SafeFile()
{
    Discard();
}

status_t SafeFile::Prepare(const char* target)
{
    if (target == nullptr || target[0] == '\0')
        return B_BAD_VALUE;
    // Follow links at the leaf ourselves, so that the folder of the file finally named holds
    // the temporary file and the rename replaces that file, not the link.
    std::string dir, leaf;
    split_path(target, &dir, &leaf);
    if (leaf.empty() || leaf == "." || leaf == "..")
        return B_IS_A_DIRECTORY;
    dir_fd_ = open_folder(AT_FDCWD, dir);
    if (dir_fd_ < 0)
        return last_error();
    std::string path = target;
    struct stat info;
    bool exists = false;
    for (int links = 0;; links++) {
        if (fstatat(dir_fd_, leaf.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT)
                return last_error();
            break;
        }
        if (!S_ISLNK(info.st_mode)) {
            exists = true;
            break;
        }
        if (links == kMaxLinks)
            return B_LINK_LIMIT;
        char link[B_PATH_NAME_LENGTH];
        const ssize_t length = readlinkat(dir_fd_, leaf.c_str(), link, sizeof link - 1);
        if (length < 0)
            return last_error();
        if (size_t(length) >= sizeof link - 1)
            return B_NAME_TOO_LONG;
        link[length] = '\0';
        std::string next_dir;
        split_path(link, &next_dir, &leaf);
        if (leaf.empty() || leaf == "." || leaf == "..")
            return B_IS_A_DIRECTORY;
        const int next_fd = open_folder(link[0] == '/' ? AT_FDCWD : dir_fd_, next_dir);
        if (next_fd < 0)
            return last_error();
        close(dir_fd_);
        dir_fd_ = next_fd;
        path = link[0] == '/' ? std::string(link)
                              : path.substr(0, path.find_last_of('/') + 1) + link;
    }
    leaf_ = leaf;
    final_path_ = path;
    if (exists && S_ISDIR(info.st_mode))
        return B_IS_A_DIRECTORY;
    if (exists && !S_ISREG(info.st_mode))
        return B_NOT_A_REGULAR_FILE;

    // O_EXCL makes the name ours alone and never follows a link planted under it.
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; attempt++) {
        const std::string suffix = random_suffix();
        if (suffix.size() < 16)
            return B_ERROR;
        temp_leaf_ = "." + leaf_.substr(0, 200) + "." + suffix;
        fd = openat(dir_fd_, temp_leaf_.c_str(),
                    O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, exists ? 0600 : 0666);
        if (fd < 0 && errno != EEXIST) {
            const status_t status = last_error();
            temp_leaf_.clear();
            return status;
        }
    }
    if (fd < 0) {
        temp_leaf_.clear();
        return B_FILE_EXISTS;
    }
    file_.fd_ = fd;
    file_.status_ = B_OK;
    file_.mode_ = B_READ_WRITE;
    if (exists) {
        // The replacement keeps who may read the file; the owner only where we may give it.
        if (fchown(fd, info.st_uid, info.st_gid) != 0) {
            // Not our file to give away: it becomes ours, as any new file would.
        }
        if (fchmod(fd, info.st_mode & 07777) != 0)
            return last_error();
    }
    return B_OK;
}

status_t SafeFile::Commit(Flush flush)
{
    if (committed_)
        return B_NOT_ALLOWED;
    if (status_ != B_OK)
        return status_;
    status_t result = B_OK;
    if (flush == Flush::kToDisk && fsync(file_.fd_) != 0)
        result = last_error();
    else if (renameat(dir_fd_, temp_leaf_.c_str(), dir_fd_, leaf_.c_str()) != 0)
        result = last_error();
    if (result != B_OK) {
        status_ = result;
        Discard();
        return result;
    }
    temp_leaf_.clear();
    committed_ = true;
    // The rename reaches the disk with the folder; the file is in place either way.
    if (flush == Flush::kToDisk)
        fsync(dir_fd_);
    return B_OK;
}

void SafeFile::Discard()
{
    if (!temp_leaf_.empty() && dir_fd_ >= 0)
        unlinkat(dir_fd_, temp_leaf_.c_str(), 0);
    temp_leaf_.clear();
    if (!committed_)
        file_.Unset();
    if (dir_fd_ >= 0)
        close(dir_fd_);
    dir_fd_ = -1;
}

status_t write_file_safely(const char* target, const void* data, size_t size, Flush flush)
{
    SafeFile file(target);
    if (file.InitCheck() != B_OK)
        return file.InitCheck();
    // A short write is followed by one that answers why.
    for (size_t done = 0; done < size;) {
        const ssize_t written = file.File()->Write(static_cast<const char*>(data) + done,
                                                   size - done);
        if (written < 0)
            return status_t(written);
        if (written == 0)
            return B_IO_ERROR;
        done += size_t(written);
    }
    return file.Commit(flush);
}

const char* safe_file_error(status_t status)
{
    struct Reason
    {
        status_t status;
        int error;
    };
    static constexpr Reason kReasons[] = {
        {B_NO_MEMORY, ENOMEM},           {B_IO_ERROR, EIO},
        {B_PERMISSION_DENIED, EACCES},   {B_BAD_VALUE, EINVAL},
        {B_ENTRY_NOT_FOUND, ENOENT},     {B_NAME_TOO_LONG, ENAMETOOLONG},
        {B_NOT_A_DIRECTORY, ENOTDIR},    {B_DEVICE_FULL, ENOSPC},
        {B_READ_ONLY_DEVICE, EROFS},     {B_IS_A_DIRECTORY, EISDIR},
        {B_NO_MORE_FDS, EMFILE},         {B_LINK_LIMIT, ELOOP},
        {B_FILE_EXISTS, EEXIST},         {B_FILE_TOO_LARGE, EFBIG},
        {B_BUSY, EBUSY},                 {B_INTERRUPTED, EINTR},
        {B_UNSUPPORTED, ENOTSUP},        {B_BUSTED_PIPE, EPIPE},
    };
    if (status == B_NOT_A_REGULAR_FILE)
        return "Not a regular file";
    if (status == B_NOT_ALLOWED)
        return "Operation not permitted";
    for (const Reason& r : kReasons) {
        if (r.status == status)
            return std::strerror(r.error);
    }
    return strerror_status(status);
}
