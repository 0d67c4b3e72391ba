#pragma once
// A small file system of its own (tmpfs) that fills up after a few kilobytes, mounted on a fresh
// folder for one test and taken away afterwards. Mounting needs root; Mounted() says whether it
// worked.

#include <cstddef>
#include <string>

class SmallDisk
{
public:
    explicit SmallDisk(size_t bytes);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool Mounted() const { return mounted_; }
    const std::string& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    // Remounts it read-only (writes then fail with B_READ_ONLY_DEVICE) or writable again.
    bool SetReadOnly(bool read_only);
    // Why mounting failed, for a skipped test.
    const std::string& Why() const { return why_; }

private:
    std::string path_;
    std::string why_;
    bool mounted_ = false;
};
