/*
 * Guards that change something for a test in the constructor and put it back in the destructor: a
 * folder on disk, the working directory or an environment variable. The last two belong to the
 * whole process, so nested guards must end in reverse order, as scopes do by themselves.
 */
#include "tests/storage/temp_dir.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

TempDir::TempDir(const std::string& base)
{
    std::string root = base;
    if (root.empty()) {
        const char* tmp = getenv("TMPDIR");
        root = tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp";
    }
    std::string pattern = root + "/dolmets-storage-XXXXXX";
    // mkdtemp replaces the X's in place, so pattern holds the real name afterwards. On failure
    // path_ stays empty, which tells the destructor there is nothing to remove.
    if (mkdtemp(pattern.data()) == nullptr) {
        ADD_FAILURE() << "cannot create a temporary directory in " << root;
        return;
    }
    char real[PATH_MAX];
    path_ = realpath(pattern.c_str(), real) != nullptr ? real : pattern;
}

TempDir::~TempDir()
{
    if (path_.empty())
        return;
    // Give back any permissions a test took away so that everything can be removed.
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path_, error)) {
        // Changing permissions follows links and could alter a file outside the folder. A
        // subfolder gets its permissions back before the iterator's next step enters it.
        if (!entry.is_symlink())
            std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, error);
    }
    std::filesystem::remove_all(path_, error);
}

void TempDir::WriteFile(const std::string& name, const std::string& contents) const
{
    std::ofstream out(*this / name, std::ios::binary | std::ios::trunc);
    out << contents;
    // A failed ASSERT returns from this method only; the calling test goes on.
    ASSERT_TRUE(out.good()) << "cannot write " << (*this / name);
}

std::string TempDir::ReadFile(const std::string& name) const
{
    std::ifstream in(*this / name, std::ios::binary);
    std::ostringstream contents;
    contents << in.rdbuf();
    return contents.str();
}

ScopedChdir::ScopedChdir(const std::string& path)
{
    char buffer[PATH_MAX];
    if (getcwd(buffer, sizeof buffer) != nullptr)
        previous_ = buffer;
    EXPECT_EQ(chdir(path.c_str()), 0) << path;
}

ScopedChdir::~ScopedChdir()
{
    if (!previous_.empty()) {
        EXPECT_EQ(chdir(previous_.c_str()), 0) << previous_;
    }
}

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name)
{
    const char* previous = getenv(name);
    // Keeps a variable that was set but empty apart from one that was not set.
    had_previous_ = previous != nullptr;
    if (had_previous_)
        previous_ = previous;
    if (value != nullptr)
        setenv(name, value, 1);
    else
        unsetenv(name);
}

ScopedEnv::~ScopedEnv()
{
    if (had_previous_)
        setenv(name_.c_str(), previous_.c_str(), 1);
    else
        unsetenv(name_.c_str());
}
