#pragma once
// A fresh directory for one test's files, removed with everything in it at the end.

#include <string>

class TempDir
{
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Dir() const { return dir; }
    std::string Path(const std::string& name) const { return dir + "/" + name; }

private:
    std::string dir;
};
