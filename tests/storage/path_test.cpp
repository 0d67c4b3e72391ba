/*
 * Tests how BPath builds, normalises and compares absolute paths from text, from an entry_ref and
 * from a BEntry. Tables of cases give the input and the expected path, leaf or status, and the
 * same checks run over each row. Two rules run through the tests: a path that could not be built
 * gives null for its parts and refuses further work, and a refused append leaves a good path as it
 * was.
 */
#include "platform/storage/Entry.h"
#include "platform/storage/Path.h"
#include "tests/storage/temp_dir.h"

#include <gtest/gtest.h>

#include <string>

TEST(Path, NormalisedAbsolutePaths)
{
    TempDir dir;
    // Relative cases such as "x" resolve against the working directory, so it has to be the
    // temporary directory. Being declared after dir, this object is destroyed before it.
    ScopedChdir in_dir(dir.Path());
    struct Case
    {
        const char* path;
        const char* leaf;
        std::string expected;
        const char* expected_leaf;
    };
    // In the first row b and .. cancel out, the single dot and the trailing slashes drop away, and
    // /a/c/d remains. Going up from the root stays at the root, whose leaf is an empty string and
    // not null.
    const Case cases[] = {
        {"/a/b/../c/./d//", nullptr, "/a/c/d", "d"},
        {"/a", "b", "/a/b", "b"},
        {"/a/", "b/c", "/a/b/c", "c"},
        {"/a", "", "/a", "a"},
        {"/", nullptr, "/", ""},
        {"/..", nullptr, "/", ""},
        {"x", nullptr, dir / "x", "x"},
        {".", "y", dir / "y", "y"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " + " + (c.leaf ? c.leaf : "null"));
        const BPath path(c.path, c.leaf);
        ASSERT_EQ(path.InitCheck(), B_OK);
        EXPECT_EQ(std::string(path.Path()), c.expected);
        EXPECT_STREQ(path.Leaf(), c.expected_leaf);
        EXPECT_TRUE(path == c.expected.c_str());
    }
}

TEST(Path, ParentAndAppend)
{
    BPath path("/a/b");
    BPath parent;
    ASSERT_EQ(path.GetParent(&parent), B_OK);
    EXPECT_STREQ(parent.Path(), "/a");
    // Source and destination are the same object here, so GetParent has to cope with overwriting
    // the path it is reading.
    ASSERT_EQ(parent.GetParent(&parent), B_OK);
    EXPECT_STREQ(parent.Path(), "/");
    EXPECT_EQ(parent.GetParent(&parent), B_ENTRY_NOT_FOUND);

    ASSERT_EQ(path.Append("c/d"), B_OK);
    EXPECT_STREQ(path.Path(), "/a/b/c/d");
    // Nothing here creates these directories, so the step up is worked out on the text alone.
    ASSERT_EQ(path.Append(".."), B_OK);
    EXPECT_STREQ(path.Path(), "/a/b/c");
    EXPECT_EQ(path.Append("/abs"), B_BAD_VALUE);
    EXPECT_STREQ(path.Path(), "/a/b/c") << "a refused append leaves the path unchanged";
}

TEST(Path, FromRefAndEntry)
{
    TempDir dir;
    const entry_ref ref(dir.Path(), "song.aiff");
    const BPath from_ref(&ref);
    EXPECT_EQ(std::string(from_ref.Path()), dir / "song.aiff");
    const BEntry entry(&ref);
    const BPath from_entry(&entry);
    EXPECT_TRUE(from_entry == from_ref);
}

TEST(Path, BadInput)
{
    const entry_ref empty;
    const BEntry unset_entry;
    struct Case
    {
        const char* label;
        BPath path;
        status_t status;
    };
    // The casts select the constructor for each null pointer. A null entry is a bad argument,
    // whereas an entry that exists but was never set passes on B_NO_INIT.
    Case cases[] = {
        {"null", BPath(static_cast<const char*>(nullptr)), B_BAD_VALUE},
        {"empty", BPath(""), B_BAD_VALUE},
        {"absolute leaf", BPath("/a", "/b"), B_BAD_VALUE},
        {"too long", BPath(("/" + std::string(2000, 'p')).c_str()), B_NAME_TOO_LONG},
        {"null ref", BPath(static_cast<const entry_ref*>(nullptr)), B_BAD_VALUE},
        {"empty ref", BPath(&empty), B_BAD_VALUE},
        {"null entry", BPath(static_cast<const BEntry*>(nullptr)), B_BAD_VALUE},
        {"unset entry", BPath(&unset_entry), B_NO_INIT},
        {"default", BPath(), B_NO_INIT},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The reason for the failure shows only in InitCheck; GetParent and Append answer
        // B_NO_INIT whatever it was.
        EXPECT_EQ(c.path.InitCheck(), c.status);
        EXPECT_EQ(c.path.Path(), nullptr);
        EXPECT_EQ(c.path.Leaf(), nullptr);
        BPath parent;
        EXPECT_EQ(c.path.GetParent(&parent), B_NO_INIT);
        EXPECT_EQ(c.path.Append("x"), B_NO_INIT);
    }
    BPath path("/a");
    EXPECT_EQ(path.GetParent(nullptr), B_BAD_VALUE);
    EXPECT_EQ(path.Append(nullptr), B_BAD_VALUE);
}
