/*
 * Creates a uniquely named directory under TMPDIR, or under /tmp when that is unset or empty, and
 * deletes its whole tree on destruction.
 */
#include "tests/tracks/tempdir.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

TempDir::TempDir()
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/dolmets-tracks-XXXXXX";
    // mkdtemp fills in the X's in place; on failure dir stays empty and the destructor removes
    // nothing.
    if (mkdtemp(pattern.data()) != nullptr)
        dir = pattern;
}

TempDir::~TempDir()
{
    if (dir.empty())
        return;
    std::error_code error;
    std::filesystem::remove_all(dir, error);
}
