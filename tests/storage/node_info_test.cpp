/*
 * Tests file types and other attributes stored on files through BNodeInfo and BNode. The
 * parameterised fixture makes a directory on each of two places and skips where user extended
 * attributes are not accepted, then types are written through one object and read back through
 * another or through the raw system call. The remaining tests cover a file system that refuses
 * attributes, and null or unset arguments. A BNodeInfo works on the node it is given by pointer,
 * so the tests keep that node alive for as long as the info is used.
 */
#include "platform/storage/Entry.h"
#include "platform/storage/File.h"
#include "platform/storage/Node.h"
#include "platform/storage/NodeInfo.h"
#include "platform/support/TypeConstants.h"
#include "tests/storage/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// Whether the file system holding path accepts user extended attributes.
bool has_user_xattrs(const std::string& path, std::string* why)
{
    // Support depends on the mounted file system, so a real write is the probe; the attribute is
    // removed again at once to leave the directory without it.
    if (setxattr(path.c_str(), "user.dolmets_probe", "1", 1, 0) == 0) {
        removexattr(path.c_str(), "user.dolmets_probe");
        return true;
    }
    *why = std::strerror(errno);
    return false;
}

// The raw value as any other program sees it.
std::string raw_type(const std::string& path)
{
    // getxattr returns a length and adds no terminating zero, so the string is built from that
    // length and a stored zero would show. A failure comes back as the error text in angle
    // brackets, which makes a failed comparison explain itself.
    char buffer[512];
    const ssize_t length = getxattr(path.c_str(), "user.mime_type", buffer, sizeof buffer);
    return length < 0 ? "<" + std::string(std::strerror(errno)) + ">" : std::string(buffer, length);
}

// Runs on both the temporary directory and the build directory: they may be different
// file systems.
class MimeAttribute : public testing::TestWithParam<const char*>
{
protected:
    // Skipping here, in SetUp, keeps the test body from running at all on a file system that
    // cannot hold the attributes.
    void SetUp() override
    {
        dir_ = std::make_unique<TempDir>(GetParam());
        std::string why;
        if (!has_user_xattrs(dir_->Path(), &why))
            GTEST_SKIP() << "the file system of " << dir_->Path()
                         << " has no user extended attributes (" << why
                         << "); file types cannot be stored there";
    }

    std::unique_ptr<TempDir> dir_;
};

} // namespace

TEST_P(MimeAttribute, RoundTrip)
{
    const std::string path = *dir_ / "take.aiff";
    // Written the way a sound file writer does: through the open, write-only file.
    BFile file(path.c_str(), 0x601);
    ASSERT_EQ(file.InitCheck(), B_OK);
    BNodeInfo info(&file);
    ASSERT_EQ(info.InitCheck(), B_OK);
    ASSERT_EQ(info.SetType("audio/x-aiff"), B_OK);
    // The type has 12 characters. Had a zero been stored as well, raw_type would return 13 bytes
    // and the comparison would fail.
    EXPECT_EQ(raw_type(path), "audio/x-aiff") << "stored without a terminating zero";

    ASSERT_EQ(info.SetType("audio/wav"), B_OK);
    // The writer is closed and the type is read through a new node on the same path, so the answer
    // has to come from the file system.
    file.Unset();
    BNode node(path.c_str());
    BNodeInfo reader(&node);
    char type[B_MIME_TYPE_LENGTH];
    ASSERT_EQ(reader.GetType(type), B_OK);
    EXPECT_STREQ(type, "audio/wav") << "a shorter type must not keep the longer one's tail";

    // A type of exactly B_MIME_TYPE_LENGTH characters is the shortest that is too long, because a
    // buffer of that size also needs room for the terminating zero.
    EXPECT_EQ(reader.SetType(std::string(B_MIME_TYPE_LENGTH, 'a').c_str()), B_BAD_VALUE);
    EXPECT_EQ(reader.SetType(""), B_BAD_VALUE);
    ASSERT_EQ(reader.GetType(type), B_OK);
    EXPECT_STREQ(type, "audio/wav") << "a refused type leaves the old one";

    // Types written by other programs read back, with or without a terminating zero.
    ASSERT_EQ(setxattr(path.c_str(), "user.mime_type", "audio/x-8svx\0", 13, 0), 0);
    // The value just stored is 13 bytes: 12 characters and a zero of its own.
    ASSERT_EQ(reader.GetType(type), B_OK);
    EXPECT_STREQ(type, "audio/x-8svx");

    // A null type removes the attribute, while an empty string was refused above. GetType must
    // then empty the buffer as well as fail, so the earlier type does not linger in it.
    ASSERT_EQ(reader.SetType(nullptr), B_OK);
    EXPECT_EQ(reader.GetType(type), B_ENTRY_NOT_FOUND);
    EXPECT_STREQ(type, "");
    EXPECT_EQ(reader.SetType(nullptr), B_OK) << "removing a missing type is not an error";
}

TEST_P(MimeAttribute, AttributesAtOffsets)
{
    dir_->WriteFile("f", "");
    BNode node((*dir_ / "f").c_str());
    ASSERT_EQ(node.InitCheck(), B_OK);
    EXPECT_EQ(node.WriteAttr("note", B_STRING_TYPE, 0, "abc", 3), 3);
    EXPECT_EQ(node.WriteAttr("note", B_STRING_TYPE, 5, "de", 2), 2);
    char buffer[16];
    // Writing 3 bytes at 0 and 2 bytes at 5 leaves a gap at 3 and 4, which is filled with zeros: a
    // b c 0 0 d e, 7 bytes in all. Reading from offset 2 therefore yields 5 bytes, fewer than the
    // buffer could take.
    EXPECT_EQ(node.ReadAttr("note", B_STRING_TYPE, 2, buffer, sizeof buffer), 5);
    EXPECT_EQ(std::string(buffer, 5), std::string("c\0\0de", 5));
    // Offset 7 is exactly the end of the value, which is an empty read and not an error.
    EXPECT_EQ(node.ReadAttr("note", B_STRING_TYPE, 7, buffer, sizeof buffer), 0);
    EXPECT_EQ(node.ReadAttr("note", B_STRING_TYPE, 0, buffer, 2), 2);
    EXPECT_EQ(node.RemoveAttr("note"), B_OK);
    EXPECT_EQ(node.ReadAttr("note", B_STRING_TYPE, 0, buffer, 2), B_ENTRY_NOT_FOUND);
    EXPECT_EQ(node.RemoveAttr("note"), B_ENTRY_NOT_FOUND);
}

// Each test of the fixture runs once for each parameter. The lambda supplies the names because
// gtest accepts only letters, digits and underscores there, and a path contains slashes.
INSTANTIATE_TEST_SUITE_P(Storage, MimeAttribute, testing::Values("", STORAGE_TEST_BUILD_DIR),
                         [](const testing::TestParamInfo<const char*>& param) {
                             return std::string(param.param).empty() ? "TempDirectory"
                                                                     : "BuildDirectory";
                         });

TEST(MimeAttributeUnsupported, AnswersAnErrorAndChangesNothing)
{
    // procfs files exist and open, but take no user attributes.
    BNode node("/proc/self/stat");
    if (node.InitCheck() != B_OK)
        GTEST_SKIP() << "/proc is not mounted; no file system without attributes to try";
    BNodeInfo info(&node);
    ASSERT_EQ(info.InitCheck(), B_OK);
    EXPECT_EQ(info.SetType("audio/x-aiff"), B_UNSUPPORTED_ATTRIBUTES);
    // The buffer starts with text in it so that the empty string afterwards proves GetType cleared
    // it on failure.
    char type[B_MIME_TYPE_LENGTH] = "untouched";
    EXPECT_EQ(info.GetType(type), B_UNSUPPORTED_ATTRIBUTES);
    EXPECT_STREQ(type, "");
}

TEST(NodeInfoBadInput, NullAndUnsetNodes)
{
    BNodeInfo null_info(nullptr);
    EXPECT_EQ(null_info.InitCheck(), B_BAD_VALUE);
    BNode unset;
    BNodeInfo unset_info(&unset);
    EXPECT_EQ(unset_info.InitCheck(), B_BAD_VALUE);
    BNodeInfo never_set;
    char type[B_MIME_TYPE_LENGTH];
    // InitCheck reports why the set-up failed, B_BAD_VALUE for the first two, but later calls on
    // any of the three answer B_NO_INIT.
    for (BNodeInfo* info : {&null_info, &unset_info, &never_set}) {
        EXPECT_EQ(info->SetType("audio/x-aiff"), B_NO_INIT);
        EXPECT_EQ(info->GetType(type), B_NO_INIT);
    }
    TempDir dir;
    dir.WriteFile("f", "");
    BNode node((dir / "f").c_str());
    BNodeInfo info(&node);
    // The node is a good one from here on, so the only thing wrong is the argument itself.
    EXPECT_EQ(info.GetType(nullptr), B_BAD_VALUE);

    char buffer[4];
    EXPECT_EQ(unset.ReadAttr("a", B_STRING_TYPE, 0, buffer, 4), B_NO_INIT);
    EXPECT_EQ(unset.WriteAttr("a", B_STRING_TYPE, 0, buffer, 4), B_NO_INIT);
    EXPECT_EQ(unset.RemoveAttr("a"), B_NO_INIT);
    EXPECT_EQ(node.ReadAttr(nullptr, B_STRING_TYPE, 0, buffer, 4), B_BAD_VALUE);
    EXPECT_EQ(node.ReadAttr("a", B_STRING_TYPE, 0, nullptr, 4), B_BAD_VALUE);
    EXPECT_EQ(node.ReadAttr("a", B_STRING_TYPE, -1, buffer, 4), B_BAD_VALUE);
    EXPECT_EQ(node.WriteAttr("", B_STRING_TYPE, 0, buffer, 4), B_BAD_VALUE);
    EXPECT_EQ(node.RemoveAttr(nullptr), B_BAD_VALUE);
    // The casts pick the constructor under test; a bare nullptr would fit several of them.
    EXPECT_EQ(BNode(static_cast<const char*>(nullptr)).InitCheck(), B_BAD_VALUE);
    EXPECT_EQ(BNode(static_cast<const entry_ref*>(nullptr)).InitCheck(), B_BAD_VALUE);
    EXPECT_EQ(BNode(static_cast<const BEntry*>(nullptr)).InitCheck(), B_BAD_VALUE);
    EXPECT_EQ(BNode((dir / "missing").c_str()).InitCheck(), B_ENTRY_NOT_FOUND);
}
