/*
 * Checks how find_directory turns a directory constant and the environment into a path, and how
 * the running program finds its own file. The tests set or unset environment variables through
 * ScopedEnv, make the lookup and compare both the status and the resulting BPath. Creating the
 * directory is a separate request, made through the third argument, so the checks that create
 * something work inside a TempDir. Failed lookups must also leave the BPath unset, not holding an
 * earlier value.
 */
#include "platform/storage/Entry.h"
#include "platform/storage/FindDirectory.h"
#include "platform/storage/Path.h"
#include "tests/storage/temp_dir.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

namespace {

// stat follows symbolic links, so a link to a directory counts as one; a path that cannot be
// examined gives false.
bool is_directory(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace

TEST(FindDirectory, AddOnsDirectoryFromTheEnvironment)
{
    TempDir dir;
    const std::string addons = dir / "lib/addons";
    // Nothing has made lib inside the temporary directory, so the later call with creation has two
    // levels to make, not just the last one.
    ScopedEnv env("DOLMETS_ADDONS_DIR", addons.c_str());
    BPath path;
    ASSERT_EQ(find_directory(B_COMMON_ADDONS_DIRECTORY, &path), B_OK);
    EXPECT_EQ(std::string(path.Path()), addons);
    EXPECT_FALSE(is_directory(addons)) << "not created unless asked";

    ASSERT_EQ(find_directory(B_COMMON_ADDONS_DIRECTORY, &path, true), B_OK);
    EXPECT_TRUE(is_directory(addons));
    EXPECT_EQ(find_directory(B_COMMON_ADDONS_DIRECTORY, &path, true), B_OK) << "already there";

    dir.WriteFile("plain", "x");
    ScopedEnv to_file("DOLMETS_ADDONS_DIR", (dir / "plain").c_str());
    EXPECT_EQ(find_directory(B_COMMON_ADDONS_DIRECTORY, &path, true), B_NOT_A_DIRECTORY);
}

TEST(FindDirectory, RelativeAddOnsDirectoryIsRefused)
{
    for (const char* value : {".", "..", "lib/addons", "./x", "~/addons"}) {
        SCOPED_TRACE(value);
        ScopedEnv env("DOLMETS_ADDONS_DIR", value);
        // The path starts out valid so that B_NO_INIT afterwards proves the refused lookup cleared
        // it.
        BPath path("/somewhere");
        EXPECT_EQ(find_directory(B_COMMON_ADDONS_DIRECTORY, &path), B_BAD_VALUE);
        EXPECT_EQ(path.InitCheck(), B_NO_INIT);
        EXPECT_EQ(find_directory(B_COMMON_ADDONS_DIRECTORY, &path, true), B_BAD_VALUE);
    }
}

TEST(FindDirectory, AddOnsDirectoryDefaultsToTheInstallPrefix)
{
    for (const char* value : {static_cast<const char*>(nullptr), ""}) {
        SCOPED_TRACE(value == nullptr ? "unset" : "empty");
        ScopedEnv env("DOLMETS_ADDONS_DIR", value);
        BPath path;
        ASSERT_EQ(find_directory(B_COMMON_ADDONS_DIRECTORY, &path), B_OK);
        // The expected default goes through BPath too, so both sides are normalised alike before
        // they are compared.
        EXPECT_EQ(std::string(path.Path()), BPath(STORAGE_TEST_ADDONS_DEFAULT).Path());
        EXPECT_STREQ(path.Leaf(), "dolmets");
    }
}

TEST(FindDirectory, UserDirectories)
{
    TempDir dir;
    ScopedEnv home("HOME", dir.Path().c_str());
    // This must be unset first: once XDG_CONFIG_HOME is set, as further down, it wins over .config
    // in the home directory.
    ScopedEnv no_config("XDG_CONFIG_HOME", nullptr);
    BPath path;
    ASSERT_EQ(find_directory(B_USER_DIRECTORY, &path), B_OK);
    EXPECT_EQ(std::string(path.Path()), dir.Path());
    ASSERT_EQ(find_directory(B_USER_SETTINGS_DIRECTORY, &path), B_OK);
    EXPECT_EQ(std::string(path.Path()), dir / ".config");
    ScopedEnv config("XDG_CONFIG_HOME", (dir / "conf").c_str());
    ASSERT_EQ(find_directory(B_USER_SETTINGS_DIRECTORY, &path), B_OK);
    EXPECT_EQ(std::string(path.Path()), dir / "conf");
}

TEST(FindDirectory, BadInput)
{
    BPath path("/somewhere");
    EXPECT_EQ(find_directory(B_COMMON_ADDONS_DIRECTORY, nullptr), B_BAD_VALUE);
    EXPECT_EQ(find_directory(static_cast<directory_which>(12345), &path), B_BAD_VALUE);
    EXPECT_EQ(path.InitCheck(), B_NO_INIT);
}

TEST(ExecutableEntry, IsTheRunningTestProgram)
{
    BPath path;
    ASSERT_EQ(get_executable_path(&path), B_OK);
    char expected[PATH_MAX];
    // The expected path is resolved by realpath, so links in the build path do not make the
    // comparison fail.
    ASSERT_NE(realpath(STORAGE_TEST_EXECUTABLE, expected), nullptr);
    EXPECT_STREQ(path.Path(), expected);

    entry_ref ref;
    ASSERT_EQ(get_executable_ref(&ref), B_OK);
    EXPECT_EQ(ref.FullPath(), expected);
    const BEntry entry(&ref);
    EXPECT_TRUE(entry.IsFile());
    // The application finds its add-ons beside itself through the parent.
    BEntry parent;
    ASSERT_EQ(entry.GetParent(&parent), B_OK);
    EXPECT_TRUE(parent.IsDirectory());

    EXPECT_EQ(get_executable_ref(nullptr), B_BAD_VALUE);
    EXPECT_EQ(get_executable_path(nullptr), B_BAD_VALUE);
}
