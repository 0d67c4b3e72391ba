/*
 * Checks how a path, a ref or a link is reduced to a directory and a leaf name, and what the
 * resulting entry reports. Links in the directory part are resolved in every case, while a link as
 * the leaf is followed only on request. The leaf need not exist, so being valid (InitCheck) and
 * being there (Exists) are tested apart. Renaming and removing act on the disk and on the entry's
 * own name together.
 */
#include "platform/storage/Directory.h"
#include "platform/storage/Entry.h"
#include "platform/storage/Path.h"
#include "tests/storage/temp_dir.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

TEST(EntryRef, ValueSemantics)
{
    const entry_ref empty;
    EXPECT_FALSE(empty.IsValid());
    EXPECT_EQ(empty.FullPath(), "");

    const entry_ref a("/tmp", "a"), b("/tmp", "b"), other_dir("/usr", "a");
    entry_ref copy = a;
    EXPECT_EQ(copy, a);
    EXPECT_NE(a, b);
    EXPECT_NE(a, other_dir);
    EXPECT_TRUE(a < b);
    EXPECT_TRUE(a < other_dir);
    EXPECT_EQ(a.FullPath(), "/tmp/a");
    // The root already ends in a slash, so joining must not give "//etc".
    EXPECT_EQ(entry_ref("/", "etc").FullPath(), "/etc");

    // b goes in first, yet a must come out first: the map sorts by the ref's own ordering.
    std::map<entry_ref, int> by_ref{{b, 2}, {a, 1}};
    EXPECT_EQ(by_ref.begin()->second, 1);
}

TEST(Entry, ExistingFileAndItsParts)
{
    TempDir dir;
    dir.WriteFile("f", "x");
    // The second path below goes through "sub/..", so sub has to be a real directory.
    ASSERT_EQ(mkdir((dir / "sub").c_str(), 0755), 0);

    // Redundant separators, "." and ".." all reach the same entry.
    for (const std::string& path : {dir / "f", dir.Path() + "//./sub/../f"}) {
        SCOPED_TRACE(path);
        BEntry entry(path.c_str());
        ASSERT_EQ(entry.InitCheck(), B_OK);
        EXPECT_TRUE(entry.Exists());
        EXPECT_TRUE(entry.IsFile());
        EXPECT_FALSE(entry.IsDirectory());
        EXPECT_FALSE(entry.IsSymLink());

        entry_ref ref;
        ASSERT_EQ(entry.GetRef(&ref), B_OK);
        // The ref is the normalised form: both spellings must give the same directory string and
        // leaf.
        EXPECT_EQ(ref, entry_ref(dir.Path(), "f"));

        BPath path_of;
        ASSERT_EQ(entry.GetPath(&path_of), B_OK);
        EXPECT_STREQ(path_of.Path(), (dir / "f").c_str());

        char name[B_FILE_NAME_LENGTH];
        ASSERT_EQ(entry.GetName(name), B_OK);
        EXPECT_STREQ(name, "f");
        EXPECT_STREQ(entry.Name(), "f");

        BEntry parent;
        ASSERT_EQ(entry.GetParent(&parent), B_OK);
        EXPECT_TRUE(parent.IsDirectory());
        BPath parent_path;
        ASSERT_EQ(parent.GetPath(&parent_path), B_OK);
        EXPECT_STREQ(parent_path.Path(), dir.Path().c_str());

        BDirectory parent_dir;
        ASSERT_EQ(entry.GetParent(&parent_dir), B_OK);
        EXPECT_STREQ(parent_dir.DirPath(), dir.Path().c_str());

        // An entry rebuilt from the ref alone must equal the one made from the path.
        EXPECT_TRUE(entry == BEntry(&ref));
    }
}

TEST(Entry, RelativePathsAreTakenAgainstTheCurrentDirectory)
{
    TempDir dir;
    dir.WriteFile("f", "x");
    ScopedChdir in_dir(dir.Path());
    // The scratch directory's own name: for "/tmp/t1" rfind gives 4, so the substring from 5 is
    // "t1" and the third path becomes "../t1/f", up and back down.
    const std::string leaf = dir.Path().substr(dir.Path().rfind('/') + 1);
    for (const std::string& path : {std::string("f"), std::string("./f"), "../" + leaf + "/f"}) {
        SCOPED_TRACE(path);
        BEntry entry(path.c_str());
        entry_ref ref;
        ASSERT_EQ(entry.GetRef(&ref), B_OK);
        // The match needs dir.Path() to be free of links, since links in the directory part get
        // resolved.
        EXPECT_EQ(ref, entry_ref(dir.Path(), "f"));
    }
    // "." is not kept as a leaf; the entry is the current directory under its real name.
    BEntry self(".");
    entry_ref ref;
    ASSERT_EQ(self.GetRef(&ref), B_OK);
    EXPECT_EQ(ref.FullPath(), dir.Path());
}

TEST(Entry, RootHasNoParent)
{
    BEntry root("/");
    ASSERT_EQ(root.InitCheck(), B_OK);
    EXPECT_TRUE(root.IsDirectory());
    BPath path;
    ASSERT_EQ(root.GetPath(&path), B_OK);
    EXPECT_STREQ(path.Path(), "/");
    BEntry parent;
    // The file system takes ".." of the root as the root itself; GetParent reports an end instead,
    // so a walk upwards can stop.
    EXPECT_EQ(root.GetParent(&parent), B_ENTRY_NOT_FOUND);
    BEntry top("/tmp");
    ASSERT_EQ(top.GetParent(&parent), B_OK);
    EXPECT_TRUE(parent == root);
}

TEST(Entry, AbstractAndInvalidEntries)
{
    TempDir dir;
    dir.WriteFile("plain", "x");

    // A missing leaf in an existing directory is valid, so a new file can be named.
    BEntry fresh((dir / "new.aiff").c_str());
    ASSERT_EQ(fresh.InitCheck(), B_OK);
    // Valid but absent: InitCheck tells that the place can be named, Exists whether something is
    // there.
    EXPECT_FALSE(fresh.Exists());
    EXPECT_FALSE(fresh.IsFile());
    entry_ref ref;
    ASSERT_EQ(fresh.GetRef(&ref), B_OK);
    EXPECT_EQ(ref, entry_ref(dir.Path(), "new.aiff"));

    struct Case
    {
        const char* label;
        std::string path;
        status_t status;
    };
    // The directory part must exist and be a directory. 300 characters go past the usual limit of
    // 255 bytes for one name.
    const Case cases[] = {
        {"missing directory", dir / "none/f", B_ENTRY_NOT_FOUND},
        {"through a regular file", dir / "plain/f", B_NOT_A_DIRECTORY},
        {"leaf too long", dir / std::string(300, 'n'), B_NAME_TOO_LONG},
        {"empty", "", B_BAD_VALUE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        BEntry entry(c.path.c_str());
        EXPECT_EQ(entry.InitCheck(), c.status) << strerror_status(entry.InitCheck());
        EXPECT_FALSE(entry.Exists());
        // InitCheck keeps the cause of the failure, while later calls answer B_NO_INIT.
        EXPECT_EQ(entry.GetRef(&ref), B_NO_INIT);
    }
}

TEST(Entry, NullPointersAndUnsetEntries)
{
    const BEntry null_path(static_cast<const char*>(nullptr));
    EXPECT_EQ(null_path.InitCheck(), B_BAD_VALUE);
    const BEntry null_ref(static_cast<const entry_ref*>(nullptr));
    EXPECT_EQ(null_ref.InitCheck(), B_BAD_VALUE);
    // A ref that is there but empty is refused with the same status as a null one.
    const entry_ref empty;
    EXPECT_EQ(BEntry(&empty).InitCheck(), B_BAD_VALUE);
    EXPECT_EQ(BEntry(static_cast<const BDirectory*>(nullptr), "f").InitCheck(), B_BAD_VALUE);

    // A default-constructed entry has had no failed attempt, so its status is B_NO_INIT and not
    // B_BAD_VALUE.
    BEntry unset;
    EXPECT_EQ(unset.InitCheck(), B_NO_INIT);
    EXPECT_FALSE(unset.Exists());
    EXPECT_EQ(unset.Name(), nullptr);
    entry_ref ref;
    BPath path;
    BEntry parent;
    BDirectory parent_dir;
    char name[B_FILE_NAME_LENGTH];
    EXPECT_EQ(unset.GetRef(&ref), B_NO_INIT);
    EXPECT_EQ(unset.GetPath(&path), B_NO_INIT);
    EXPECT_EQ(unset.GetParent(&parent), B_NO_INIT);
    EXPECT_EQ(unset.GetParent(&parent_dir), B_NO_INIT);
    EXPECT_EQ(unset.GetName(name), B_NO_INIT);
    EXPECT_EQ(unset.Remove(), B_NO_INIT);

    // The root is a valid entry, so B_BAD_VALUE below comes from the null arguments. The casts
    // choose between the two GetParent overloads.
    BEntry root("/");
    EXPECT_EQ(root.GetRef(nullptr), B_BAD_VALUE);
    EXPECT_EQ(root.GetPath(nullptr), B_BAD_VALUE);
    EXPECT_EQ(root.GetParent(static_cast<BEntry*>(nullptr)), B_BAD_VALUE);
    EXPECT_EQ(root.GetParent(static_cast<BDirectory*>(nullptr)), B_BAD_VALUE);
    EXPECT_EQ(root.GetName(nullptr), B_BAD_VALUE);
    EXPECT_EQ(root.Rename(nullptr), B_BAD_VALUE);
}

TEST(EntryLinks, FollowedOrNot)
{
    TempDir dir;
    dir.WriteFile("file", "x");
    ASSERT_EQ(mkdir((dir / "sub").c_str(), 0755), 0);
    ASSERT_EQ(symlink("file", (dir / "to_file").c_str()), 0);
    ASSERT_EQ(symlink("missing", (dir / "dangling").c_str()), 0);
    // Two hops: chain to to_file to file. Following has to go on to the end, not stop after one
    // link.
    ASSERT_EQ(symlink("to_file", (dir / "chain").c_str()), 0);
    // The target is relative to sub, where the link stands, so it means the file one level up.
    ASSERT_EQ(symlink("../file", (dir / "sub/up").c_str()), 0);
    ASSERT_EQ(symlink((dir / "sub").c_str(), (dir / "to_sub").c_str()), 0);
    ASSERT_EQ(symlink("loop", (dir / "loop").c_str()), 0);

    // One lookup and its result: ref is the directory and leaf the entry must settle on, and the
    // flags describe what is found there.
    struct Case
    {
        const char* path;
        bool traverse;
        entry_ref ref;
        bool exists, is_link, is_file;
    };
    const std::string sub = dir / "sub";
    // Following the dangling link gives a valid entry for "missing" that does not exist; without
    // following, the link itself exists. In "to_sub/up" the directory link is resolved to sub
    // although traverse is false, and the leaf stays a link.
    const Case cases[] = {
        {"to_file", false, {dir.Path(), "to_file"}, true, true, false},
        {"to_file", true, {dir.Path(), "file"}, true, false, true},
        {"dangling", false, {dir.Path(), "dangling"}, true, true, false},
        {"dangling", true, {dir.Path(), "missing"}, false, false, false},
        {"chain", true, {dir.Path(), "file"}, true, false, true},
        {"sub/up", true, {dir.Path(), "file"}, true, false, true},
        {"sub/up", false, {sub, "up"}, true, true, false},
        // Links in the directory part are always resolved.
        {"to_sub/up", false, {sub, "up"}, true, true, false},
        {"to_sub", true, {dir.Path(), "sub"}, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + (c.traverse ? " followed" : " not followed"));
        // Runs each case twice, from the path and from a ref. The ref's name may hold a slash, as
        // in "sub/up", and must still be split into sub and up. The ref dies with the lambda, so
        // the entry cannot rely on it later.
        for (const BEntry& entry : {BEntry((dir / c.path).c_str(), c.traverse), [&] {
                                        const entry_ref unresolved(dir.Path(), c.path);
                                        return BEntry(&unresolved, c.traverse);
                                    }()}) {
            entry_ref ref;
            ASSERT_EQ(entry.GetRef(&ref), B_OK);
            EXPECT_EQ(ref, c.ref);
            EXPECT_EQ(entry.Exists(), c.exists);
            EXPECT_EQ(entry.IsSymLink(), c.is_link);
            EXPECT_EQ(entry.IsFile(), c.is_file);
        }
    }
    // Only following makes the loop an error; unfollowed, it is a link like others.
    EXPECT_EQ(BEntry((dir / "loop").c_str(), true).InitCheck(), B_LINK_LIMIT);
    EXPECT_EQ(BEntry((dir / "loop").c_str(), false).InitCheck(), B_OK);
}

TEST(Entry, RemoveAndRename)
{
    TempDir dir;
    dir.WriteFile("a", "1");
    dir.WriteFile("b", "2");
    ASSERT_EQ(mkdir((dir / "d").c_str(), 0755), 0);

    BEntry a((dir / "a").c_str());
    // Without the second argument a rename onto an existing name is refused and both files stay as
    // they were.
    EXPECT_EQ(a.Rename("b"), B_FILE_EXISTS);
    EXPECT_EQ(dir.ReadFile("b"), "2");
    ASSERT_EQ(a.Rename("c"), B_OK);
    // The entry goes along with the file, so the next rename starts from "c".
    EXPECT_STREQ(a.Name(), "c");
    EXPECT_EQ(dir.ReadFile("c"), "1");
    // Now replacing is allowed: b's "2" gives way to the "1" that came from a.
    ASSERT_EQ(a.Rename("b", true), B_OK);
    EXPECT_EQ(dir.ReadFile("b"), "1");

    ASSERT_EQ(a.Remove(), B_OK);
    // Removing takes the file, not the entry: it still names the place, and a second Remove finds
    // nothing there.
    EXPECT_EQ(a.InitCheck(), B_OK);
    EXPECT_FALSE(a.Exists());
    EXPECT_EQ(a.Remove(), B_ENTRY_NOT_FOUND);

    // Remove takes an empty directory as well as a file.
    BEntry d((dir / "d").c_str());
    ASSERT_EQ(d.Remove(), B_OK);
    EXPECT_FALSE(d.Exists());
}
