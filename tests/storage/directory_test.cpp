/*
 * Checks directory handles on a scratch directory that each test builds for itself: listing,
 * lookup, creation, bad input and moves. The listing tests take their expected names from readdir,
 * so they compare the file system's own order and assume no sorting. A handle keeps a listing
 * position, which is why a second pass needs Rewind first, while counting has to leave that
 * position where it was. After a failed open, InitCheck keeps the reason and the other status
 * calls answer B_NO_INIT.
 */
#include "platform/storage/Directory.h"
#include "platform/storage/Entry.h"
#include "platform/storage/File.h"
#include "platform/storage/Path.h"
#include "tests/storage/temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The directory's own order as the C library lists it, without "." and "..".
std::vector<std::string> listing_of(const std::string& path)
{
    std::vector<std::string> names;
    DIR* dir = opendir(path.c_str());
    // A failed opendir gives an empty list; the caller's check for 23 names then stops the test.
    if (dir == nullptr)
        return names;
    // readdir order is arbitrary but can be compared between two listings as long as nothing is
    // added or removed in between.
    while (const dirent* entry = readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.push_back(entry->d_name);
    }
    closedir(dir);
    return names;
}

// A directory with files, a subdirectory and links.
void populate(const TempDir& dir)
{
    // 20 files, one subdirectory and two links make the 23 entries the tests count on; a change
    // here changes their totals too.
    for (int i = 0; i < 20; ++i)
        dir.WriteFile("clip" + std::to_string(i) + ".aiff", "x");
    // A failing ASSERT leaves only this helper, not the test that called it.
    ASSERT_EQ(mkdir((dir / "sub").c_str(), 0755), 0);
    // A relative target is resolved from the directory that holds the link, so this works whatever
    // the current directory is.
    ASSERT_EQ(symlink("clip3.aiff", (dir / "link").c_str()), 0);
    ASSERT_EQ(symlink("nothing", (dir / "dangling").c_str()), 0);
}

} // namespace

TEST(DirectoryIteration, EveryEntryOnceInDirectoryOrder)
{
    TempDir dir;
    populate(dir);
    const std::vector<std::string> expected = listing_of(dir.Path());
    ASSERT_EQ(expected.size(), 23u);

    BDirectory directory(dir.Path().c_str());
    ASSERT_EQ(directory.InitCheck(), B_OK);
    EXPECT_EQ(directory.CountEntries(), 23);

    std::vector<std::string> by_ref;
    entry_ref ref;
    while (directory.GetNextRef(&ref) == B_OK) {
        EXPECT_EQ(ref.directory, dir.Path());
        by_ref.push_back(ref.name);
        // Counting midway, with 5 names read and 18 to come, shows that the count neither rewinds
        // nor advances the listing.
        if (by_ref.size() == 5) {
            EXPECT_EQ(directory.CountEntries(), 23) << "counting must not disturb the listing";
        }
    }
    EXPECT_EQ(by_ref, expected);
    EXPECT_EQ(directory.GetNextRef(&ref), B_ENTRY_NOT_FOUND) << "the end stays the end";

    // The first pass left the position at the end, so without Rewind the second loop would read
    // nothing.
    ASSERT_EQ(directory.Rewind(), B_OK);
    std::vector<std::string> by_entry;
    BEntry entry;
    while (directory.GetNextEntry(&entry) == B_OK) {
        char name[B_FILE_NAME_LENGTH];
        ASSERT_EQ(entry.GetName(name), B_OK);
        by_entry.push_back(name);
        // This holds for the dangling link as well: links are not followed here, so the entry is
        // the link itself, which exists.
        EXPECT_TRUE(entry.Exists()) << name;
    }
    EXPECT_EQ(by_entry, expected);
    EXPECT_EQ(entry.InitCheck(), B_NO_INIT) << "the entry is unset after the last one";
}

TEST(DirectoryIteration, TraversingEntries)
{
    TempDir dir;
    populate(dir);
    // A link to itself can never be resolved. It is the 24th entry.
    ASSERT_EQ(symlink("loop", (dir / "loop").c_str()), 0);
    BDirectory directory(dir.Path().c_str());
    BEntry entry;
    int links_followed = 0;
    int seen = 0;
    while (directory.GetNextEntry(&entry, true) == B_OK) {
        ++seen;
        // The listing call still answers B_OK for the looping link; the failure sits in the
        // entry's own status. Both must be looked at, or the loop would stop early.
        if (entry.InitCheck() == B_LINK_LIMIT) {
            BPath path;
            EXPECT_NE(entry.GetPath(&path), B_OK) << "an unfollowable link has no path";
            continue;
        }
        ASSERT_EQ(entry.InitCheck(), B_OK);
        EXPECT_FALSE(entry.IsSymLink()) << entry.Name();
        // The dangling link resolves to its target's name: a valid entry for a file that is not
        // there.
        if (std::strcmp(entry.Name(), "nothing") == 0) {
            EXPECT_FALSE(entry.Exists());
        }
        // Following turns "link" into clip3.aiff, so that name comes up twice, once for the file
        // and once for the link.
        links_followed += std::strcmp(entry.Name(), "clip3.aiff") == 0 ? 1 : 0;
    }
    EXPECT_EQ(links_followed, 2) << "clip3.aiff itself and the link to it";
    EXPECT_EQ(seen, 24) << "the looping link must not end the listing";
}

TEST(DirectoryIteration, EmptyDirectory)
{
    TempDir dir;
    BDirectory directory(dir.Path().c_str());
    entry_ref ref;
    EXPECT_EQ(directory.CountEntries(), 0);
    EXPECT_EQ(directory.GetNextRef(&ref), B_ENTRY_NOT_FOUND);
    // The ref was default-constructed, so equality with a fresh one shows that nothing was written
    // to it.
    EXPECT_EQ(ref, entry_ref()) << "a failed call leaves the ref alone";
}

TEST(Directory, OpenedFromRefPathOrEntry)
{
    TempDir dir;
    ASSERT_EQ(mkdir((dir / "sub").c_str(), 0755), 0);
    ASSERT_EQ(symlink("sub", (dir / "to_sub").c_str()), 0);
    const std::string sub = dir / "sub";
    const entry_ref ref(dir.Path(), "sub");
    const BEntry entry(sub.c_str());
    // Built without following, so this entry is the link; opening a directory from it must still
    // land in sub.
    const BEntry link((dir / "to_sub").c_str());

    BDirectory by_ref(&ref), by_path(sub.c_str()), by_entry(&entry), by_link(&link);
    BDirectory by_relative_path;
    {
        // The relative path is resolved while the current directory is the scratch one. The checks
        // run after this scope, so the handle must hold an absolute path by then, with the
        // trailing "/." gone.
        ScopedChdir in_dir(dir.Path());
        by_relative_path.SetTo("sub/.");
    }
    for (BDirectory* directory : {&by_ref, &by_path, &by_entry, &by_link, &by_relative_path}) {
        ASSERT_EQ(directory->InitCheck(), B_OK);
        EXPECT_EQ(std::string(directory->DirPath()), sub);
        BEntry own;
        ASSERT_EQ(directory->GetEntry(&own), B_OK);
        // Whichever way the directory was opened, it has to lead back to the same entry.
        EXPECT_TRUE(own == entry);
    }
}

TEST(Directory, FindEntryAndContains)
{
    TempDir dir;
    populate(dir);
    dir.WriteFile("sub/inner", "y");
    BDirectory directory(dir.Path().c_str());

    BEntry entry;
    ASSERT_EQ(directory.FindEntry("sub/inner", &entry), B_OK);
    entry_ref ref;
    ASSERT_EQ(entry.GetRef(&ref), B_OK);
    EXPECT_EQ(ref, entry_ref(dir / "sub", "inner"));

    // With following, the entry found carries the target's name, not the name that was asked for.
    ASSERT_EQ(directory.FindEntry("link", &entry, true), B_OK);
    EXPECT_STREQ(entry.Name(), "clip3.aiff");
    ASSERT_EQ(directory.FindEntry("dangling", &entry), B_OK);
    EXPECT_TRUE(entry.IsSymLink());
    // FindEntry demands that the target exists. A BEntry built with following accepts a missing
    // target, so the two differ here. The failed call also unsets the entry filled just before.
    EXPECT_EQ(directory.FindEntry("dangling", &entry, true), B_ENTRY_NOT_FOUND);
    EXPECT_EQ(entry.InitCheck(), B_NO_INIT);
    EXPECT_EQ(directory.FindEntry("missing", &entry), B_ENTRY_NOT_FOUND);
    // An absolute path is accepted as well as one relative to the directory.
    EXPECT_EQ(directory.FindEntry((dir / "clip0.aiff").c_str(), &entry), B_OK);

    EXPECT_TRUE(directory.Contains("sub/inner"));
    EXPECT_TRUE(directory.Contains("dangling"));
    EXPECT_FALSE(directory.Contains("missing"));
    EXPECT_FALSE(directory.Contains(nullptr));
    EXPECT_EQ(directory.FindEntry(nullptr, &entry), B_BAD_VALUE);
    EXPECT_EQ(directory.FindEntry("sub", nullptr), B_BAD_VALUE);
}

TEST(Directory, CreateFileAndDirectory)
{
    TempDir dir;
    BDirectory directory(dir.Path().c_str());
    BFile file;
    ASSERT_EQ(directory.CreateFile("new", &file), B_OK);
    EXPECT_EQ(file.Write("abc", 3), 3);
    file.Unset();
    EXPECT_EQ(dir.ReadFile("new"), "abc");
    // The third argument refuses an existing file; without it, the call further down empties the
    // file instead.
    EXPECT_EQ(directory.CreateFile("new", &file, true), B_FILE_EXISTS);
    EXPECT_EQ(dir.ReadFile("new"), "abc") << "a refused create must not erase";
    // The file pointer is optional: null still creates or empties the file.
    ASSERT_EQ(directory.CreateFile("new", nullptr), B_OK);
    EXPECT_EQ(dir.ReadFile("new"), "");

    BDirectory sub;
    ASSERT_EQ(directory.CreateDirectory("sub", &sub), B_OK);
    EXPECT_EQ(std::string(sub.DirPath()), dir / "sub");
    // Making a directory that exists is an error here, unlike with create_directory, which accepts
    // it.
    EXPECT_EQ(directory.CreateDirectory("sub", nullptr), B_FILE_EXISTS);
    EXPECT_EQ(directory.CreateFile("sub", &file), B_IS_A_DIRECTORY);
}

// create_directory makes every missing folder of a path, takes folders that are there, and
// fails where a file stands in the way or the path is not absolute.
TEST(Directory, CreateDirectoryMakesTheWholePath)
{
    TempDir dir;
    const std::string deep = dir / "a/b/c";
    ASSERT_EQ(create_directory(deep.c_str(), 0755), B_OK);
    EXPECT_TRUE(BEntry(deep.c_str()).IsDirectory());
    EXPECT_EQ(create_directory(deep.c_str(), 0755), B_OK) << "an existing path is fine";
    ASSERT_EQ(BDirectory(dir.Path().c_str()).CreateFile("file", nullptr), B_OK);
    // A file blocks the path both as a middle part and as the last one. The exact status is left
    // open; it just may not be B_OK.
    EXPECT_NE(create_directory((dir / "file/below").c_str(), 0755), B_OK);
    EXPECT_NE(create_directory((dir / "file").c_str(), 0755), B_OK);
    // A relative path is refused outright and not taken against the current directory.
    EXPECT_EQ(create_directory("relative/path", 0755), B_BAD_VALUE);
    EXPECT_EQ(create_directory(nullptr, 0755), B_BAD_VALUE);
}

TEST(Directory, BadInput)
{
    TempDir dir;
    dir.WriteFile("plain", "x");
    const entry_ref empty;
    const BEntry unset_entry;
    // Holds the directory by value, so building the table is what runs the constructors under
    // test.
    struct Case
    {
        const char* label;
        BDirectory directory;
        status_t status;
    };
    // The casts pick the constructor, since a bare nullptr would fit several pointer overloads.
    Case cases[] = {
        {"null path", BDirectory(static_cast<const char*>(nullptr)), B_BAD_VALUE},
        {"null ref", BDirectory(static_cast<const entry_ref*>(nullptr)), B_BAD_VALUE},
        {"empty ref", BDirectory(&empty), B_BAD_VALUE},
        {"null entry", BDirectory(static_cast<const BEntry*>(nullptr)), B_BAD_VALUE},
        {"unset entry", BDirectory(&unset_entry), B_BAD_VALUE},
        {"missing", BDirectory((dir / "missing").c_str()), B_ENTRY_NOT_FOUND},
        {"a file", BDirectory((dir / "plain").c_str()), B_NOT_A_DIRECTORY},
        {"through a file", BDirectory((dir / "plain/sub").c_str()), B_NOT_A_DIRECTORY},
        {"default", BDirectory(), B_NO_INIT},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.label);
        // InitCheck tells why the open failed; the calls below answer B_NO_INIT, or a negative
        // count, false or null where they return no status.
        EXPECT_EQ(c.directory.InitCheck(), c.status) << strerror_status(c.directory.InitCheck());
        entry_ref ref;
        BEntry entry;
        EXPECT_EQ(c.directory.GetNextRef(&ref), B_NO_INIT);
        EXPECT_EQ(c.directory.GetNextEntry(&entry), B_NO_INIT);
        EXPECT_EQ(c.directory.Rewind(), B_NO_INIT);
        EXPECT_LT(c.directory.CountEntries(), 0);
        EXPECT_EQ(c.directory.GetEntry(&entry), B_NO_INIT);
        EXPECT_EQ(c.directory.FindEntry("plain", &entry), B_NO_INIT);
        EXPECT_FALSE(c.directory.Contains("plain"));
        EXPECT_EQ(c.directory.CreateFile("f", nullptr), B_NO_INIT);
        EXPECT_EQ(c.directory.DirPath(), nullptr);
    }
    // On a directory that did open, B_BAD_VALUE can come only from the null argument.
    BDirectory directory(dir.Path().c_str());
    EXPECT_EQ(directory.GetNextRef(nullptr), B_BAD_VALUE);
    EXPECT_EQ(directory.GetNextEntry(nullptr), B_BAD_VALUE);
    EXPECT_EQ(directory.GetEntry(nullptr), B_BAD_VALUE);
    EXPECT_EQ(directory.CreateFile(nullptr, nullptr), B_BAD_VALUE);
    EXPECT_EQ(directory.CreateDirectory(nullptr, nullptr), B_BAD_VALUE);
}

TEST(Directory, UnreadableDirectory)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "running as root: permissions do not stop root, so an unreadable "
                        "directory cannot be made (the not-a-directory cases cover refusal)";
    TempDir dir;
    // Mode 0 takes read and search permission from the owner too.
    ASSERT_EQ(mkdir((dir / "locked").c_str(), 0), 0);
    BDirectory directory((dir / "locked").c_str());
    EXPECT_EQ(directory.InitCheck(), B_PERMISSION_DENIED);
    // Resolving this path needs only the directory part; the leaf cannot be looked up inside, so
    // it counts as not existing.
    BEntry inside((dir / "locked/f").c_str());
    EXPECT_EQ(inside.InitCheck(), B_OK) << "the directory itself still resolves";
    EXPECT_FALSE(inside.Exists());
}

TEST(Directory, MoveKeepsTheListing)
{
    TempDir dir;
    dir.WriteFile("a", "");
    dir.WriteFile("b", "");
    BDirectory first(dir.Path().c_str());
    entry_ref ref;
    // One of the two entries is read before the move, so the new owner must deliver exactly one
    // more and then the end.
    ASSERT_EQ(first.GetNextRef(&ref), B_OK);
    BDirectory second(std::move(first));
    // A moved-from directory behaves like one that was never set.
    EXPECT_EQ(first.InitCheck(), B_NO_INIT);
    EXPECT_EQ(first.GetNextRef(&ref), B_NO_INIT);
    EXPECT_EQ(second.GetNextRef(&ref), B_OK);
    EXPECT_EQ(second.GetNextRef(&ref), B_ENTRY_NOT_FOUND);
    BDirectory third;
    third = std::move(second);
    EXPECT_EQ(third.Rewind(), B_OK);
    EXPECT_EQ(third.CountEntries(), 2);
}
