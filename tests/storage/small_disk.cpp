/*
 * Creates a temporary folder, mounts a tmpfs on it and undoes both when destroyed. Failures go
 * into why_ for the caller to check, while path_ and mounted_ record how far construction got, so
 * the destructor undoes just those steps.
 */
#include "tests/storage/small_disk.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/mount.h>
#include <unistd.h>

SmallDisk::SmallDisk(size_t bytes)
{
    const char* tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp") +
                          "/dolmets-small-disk-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        why_ = std::string("mkdtemp: ") + std::strerror(errno);
        return;
    }
    path_ = pattern;
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    if (mount("tmpfs", path_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
        why_ = std::string("cannot mount a small file system: ") + std::strerror(errno);
        return;
    }
    mounted_ = true;
}

bool SmallDisk::SetReadOnly(bool read_only)
{
    // A remount sets the flags anew, so the original ones are repeated.
    const unsigned long flags = MS_REMOUNT | MS_NOSUID | MS_NODEV | (read_only ? MS_RDONLY : 0);
    return mounted_ && mount("tmpfs", path_.c_str(), "tmpfs", flags, nullptr) == 0;
}

SmallDisk::~SmallDisk()
{
    // Detaching works even with files still open, and must come before rmdir, which cannot remove
    // a mount point.
    if (mounted_)
        umount2(path_.c_str(), MNT_DETACH);
    if (!path_.empty())
        rmdir(path_.c_str());
}
