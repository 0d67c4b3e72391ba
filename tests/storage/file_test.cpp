/*
 * Checks files opened by mode, by source and with bad input, and their reads, writes, positions
 * and sizes. Results are mostly compared with the bytes on disk, read back apart from the BFile
 * under test. Read and Write share one position that Seek moves, whereas ReadAt, WriteAt and
 * SetSize leave it alone. Calls answer a byte count, a position or a negative status, so one
 * return value carries both success and failure. Anything but a regular file must be refused
 * without waiting.
 */
#include "platform/storage/Directory.h"
#include "platform/storage/Entry.h"
#include "platform/storage/File.h"
#include "tests/storage/temp_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// One open: the state before it, the mode, the status expected and what is on disk after the
// write.
struct ModeCase
{
    const char* label;
    bool exists_before;
    uint32 mode;
    status_t open_status;
    const char* contents_after; // after writing "XY" if the open succeeded; null: no file
};

// Reads the whole file through a fresh descriptor, independent of the BFile under test.
std::string contents_of(const TempDir& dir)
{
    return dir.ReadFile("f");
}

} // namespace

TEST(FileOpenModes, WriteAfterOpen)
{
    // A plain open starts at position 0 and keeps the contents, so "XY" over "abcdef" gives
    // "XYcdef"; erasing first leaves "XY", and opening at the end gives "abcdefXY". The rows that
    // fail must leave the old file untouched or create none.
    const ModeCase cases[] = {
        {"read-only", true, B_READ_ONLY, B_OK, "abcdef"},
        {"write-only", true, B_WRITE_ONLY, B_OK, "XYcdef"},
        {"read-write", true, B_READ_WRITE, B_OK, "XYcdef"},
        {"0x601 truncates", true, 0x601, B_OK, "XY"},
        {"0x601 creates", false, 0x601, B_OK, "XY"},
        {"open at end", true, B_READ_WRITE | B_OPEN_AT_END, B_OK, "abcdefXY"},
        {"fail if exists, present", true, B_WRITE_ONLY | B_CREATE_FILE | B_FAIL_IF_EXISTS,
         B_FILE_EXISTS, "abcdef"},
        {"fail if exists, missing", false, B_READ_WRITE | B_CREATE_FILE | B_FAIL_IF_EXISTS, B_OK,
         "XY"},
        {"missing without create", false, B_READ_WRITE, B_ENTRY_NOT_FOUND, nullptr},
        {"erase needs write access", true, B_READ_ONLY | B_ERASE_FILE, B_BAD_VALUE, "abcdef"},
        {"no such access mode", true, 3, B_BAD_VALUE, "abcdef"},
    };
    // The tests below use the literal 0x601 for this combination; a change to the flags stops the
    // build here.
    static_assert(0x601 == (B_WRITE_ONLY | B_CREATE_FILE | B_ERASE_FILE));
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.label);
        // A new directory for each row, so that no file is left over from the row before.
        TempDir dir;
        if (c.exists_before)
            dir.WriteFile("f", "abcdef");
        BFile file((dir / "f").c_str(), c.mode);
        ASSERT_EQ(file.InitCheck(), c.open_status) << strerror_status(file.InitCheck());
        if (file.InitCheck() == B_OK) {
            // This local hides the access() function, but only inside this block; the check for a
            // missing file further down needs the function.
            const uint32 access = c.mode & B_ACCESS_MODE_MASK;
            EXPECT_EQ(file.IsWritable(), access != B_READ_ONLY);
            EXPECT_EQ(file.IsReadable(), access != B_WRITE_ONLY);
            // A write on a read-only file answers a status, not a count of 0.
            EXPECT_EQ(file.Write("XY", 2), file.IsWritable() ? 2 : B_NOT_ALLOWED);
            char byte;
            // Offset 0 holds a byte in every row that opens, since even an erased file has just
            // received "XY".
            EXPECT_EQ(file.ReadAt(0, &byte, 1), file.IsReadable() ? 1 : B_NOT_ALLOWED);
            if (!file.IsWritable()) {
                EXPECT_EQ(file.SetSize(0), B_NOT_ALLOWED);
            }
        }
        file.Unset();
        // Tested before the comparison, because a std::string must not be compared with a null
        // pointer.
        if (c.contents_after == nullptr) {
            EXPECT_NE(access((dir / "f").c_str(), F_OK), 0) << "the file must not be created";
        } else {
            EXPECT_EQ(contents_of(dir), c.contents_after);
        }
    }
}

TEST(FileOpenModes, CreatedFilesAreNotExecutableOrWorldWritable)
{
    TempDir dir;
    // The umask is fixed so that the result does not depend on the user's, and restored before an
    // ASSERT can leave the test. Creating with 0666 gives 0666 & ~022 = 0644; with 0777 it would
    // be 0755 and fail.
    const mode_t previous = umask(022);
    BFile file((dir / "new").c_str(), 0x601);
    umask(previous);
    ASSERT_EQ(file.InitCheck(), B_OK);
    struct stat info;
    ASSERT_EQ(stat((dir / "new").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);
}

TEST(FileOpenModes, FromRefEntryAndDirectory)
{
    TempDir dir;
    dir.WriteFile("f", "abc");
    const entry_ref ref(dir.Path(), "f");
    const BEntry entry((dir / "f").c_str());
    const BDirectory directory(dir.Path().c_str());
    BFile by_ref(&ref, B_READ_ONLY);
    BFile by_entry(&entry, B_READ_ONLY);
    BFile by_dir(&directory, "f", B_READ_ONLY);
    for (BFile* file : {&by_ref, &by_entry, &by_dir}) {
        ASSERT_EQ(file->InitCheck(), B_OK);
        // The zero-filled buffer is larger than the file: the read stops at 3 bytes and the rest
        // ends the string.
        char buffer[8] = {};
        EXPECT_EQ(file->Read(buffer, sizeof buffer), 3);
        EXPECT_STREQ(buffer, "abc");
    }
    // An abstract entry names a file to be created.
    const BEntry fresh((dir / "fresh").c_str());
    ASSERT_FALSE(fresh.Exists());
    BFile created(&fresh, 0x601);
    EXPECT_EQ(created.InitCheck(), B_OK);
    // The entry was made before the file, so Exists has to ask the disk and not repeat an earlier
    // answer.
    EXPECT_TRUE(fresh.Exists());
}

TEST(FilePositions, SeekReadWriteAtAndSize)
{
    TempDir dir;
    BFile file((dir / "f").c_str(), B_READ_WRITE | B_CREATE_FILE);
    ASSERT_EQ(file.InitCheck(), B_OK);
    ASSERT_EQ(file.Write("0123456789", 10), 10);
    EXPECT_EQ(file.Position(), 10);

    // From the start 2, from there 2 + 3 = 5, from the end 10 - 1 = 9. The two bad seeks that
    // follow must leave it at 9.
    EXPECT_EQ(file.Seek(2, SEEK_SET), 2);
    EXPECT_EQ(file.Seek(3, SEEK_CUR), 5);
    EXPECT_EQ(file.Seek(-1, SEEK_END), 9);
    EXPECT_EQ(file.Seek(-20, SEEK_SET), B_BAD_VALUE);
    EXPECT_EQ(file.Seek(0, 7), B_BAD_VALUE);
    EXPECT_EQ(file.Position(), 9) << "a failed seek must not move the position";
    char c = 0;
    EXPECT_EQ(file.Read(&c, 1), 1);
    EXPECT_EQ(c, '9');

    // Writing past the end leaves a zero-filled gap.
    EXPECT_EQ(file.Seek(12, SEEK_SET), 12);
    EXPECT_EQ(file.Write("Z", 1), 1);
    off_t size = 0;
    ASSERT_EQ(file.GetSize(&size), B_OK);
    EXPECT_EQ(size, 13);
    // The length is given because the string holds zero bytes, at which a plain C string would
    // end.
    EXPECT_EQ(dir.ReadFile("f"), std::string("0123456789\0\0Z", 13));

    // ReadAt and WriteAt leave the position alone.
    char buffer[4];
    EXPECT_EQ(file.ReadAt(3, buffer, 4), 4);
    EXPECT_EQ(std::string(buffer, 4), "3456");
    EXPECT_EQ(file.WriteAt(0, "ab", 2), 2);
    // Still 13, where writing "Z" at 12 left it.
    EXPECT_EQ(file.Position(), 13);
    EXPECT_EQ(file.ReadAt(13, buffer, 4), 0) << "reading at the end gives nothing";
    EXPECT_EQ(file.Read(buffer, 4), 0);

    // SetSize shrinks and grows with zeros, position unchanged.
    ASSERT_EQ(file.SetSize(4), B_OK);
    ASSERT_EQ(file.GetSize(&size), B_OK);
    EXPECT_EQ(size, 4);
    EXPECT_EQ(dir.ReadFile("f"), "ab23");
    // The bytes that come back are zeros, not the "4567" cut off before.
    ASSERT_EQ(file.SetSize(8), B_OK);
    EXPECT_EQ(dir.ReadFile("f"), std::string("ab23\0\0\0\0", 8));
    // The position may lie beyond the end: 13 in a file of 8 bytes.
    EXPECT_EQ(file.Position(), 13);
}

TEST(FilePositions, OpenAtEndStartsAtTheEndButWriteAtStillPlaces)
{
    TempDir dir;
    dir.WriteFile("f", "abcdef");
    BFile file((dir / "f").c_str(), B_READ_WRITE | B_OPEN_AT_END);
    ASSERT_EQ(file.InitCheck(), B_OK);
    EXPECT_EQ(file.Position(), 6);
    // On Linux a descriptor opened with O_APPEND appends even in pwrite, whatever the offset.
    // Opening at the end must therefore set a starting position and not use that flag.
    EXPECT_EQ(file.WriteAt(0, "Q", 1), 1);
    EXPECT_EQ(dir.ReadFile("f"), "Qbcdef");
}

TEST(FileBadInput, ResultsNotCrashes)
{
    TempDir dir;
    dir.WriteFile("plain", "x");

    BFile unset;
    char buffer[4];
    off_t size = 0;
    EXPECT_EQ(unset.InitCheck(), B_NO_INIT);
    EXPECT_EQ(unset.Read(buffer, 4), B_NO_INIT);
    EXPECT_EQ(unset.Write(buffer, 4), B_NO_INIT);
    EXPECT_EQ(unset.ReadAt(0, buffer, 4), B_NO_INIT);
    EXPECT_EQ(unset.WriteAt(0, buffer, 4), B_NO_INIT);
    EXPECT_EQ(unset.Seek(0, SEEK_SET), B_NO_INIT);
    // Position has no separate status, so a negative value stands for the error.
    EXPECT_LT(unset.Position(), 0);
    EXPECT_EQ(unset.GetSize(&size), B_NO_INIT);
    EXPECT_EQ(unset.SetSize(0), B_NO_INIT);
    EXPECT_FALSE(unset.IsReadable());
    EXPECT_FALSE(unset.IsWritable());

    struct OpenCase
    {
        const char* label;
        status_t status;
        BFile file;
    };
    const BEntry unset_entry;
    // Creating makes the file alone, not the folders above it: 0x601 in a missing directory still
    // answers B_ENTRY_NOT_FOUND.
    OpenCase opens[] = {
        {"null path", B_BAD_VALUE, BFile(static_cast<const char*>(nullptr), B_READ_ONLY)},
        {"null ref", B_BAD_VALUE, BFile(static_cast<const entry_ref*>(nullptr), B_READ_ONLY)},
        {"empty ref", B_BAD_VALUE,
         [] {
             // The constructor takes a pointer, so the empty ref needs a name; the lambda keeps it
             // alive for the call.
             const entry_ref empty;
             return BFile(&empty, B_READ_ONLY);
         }()},
        {"null entry", B_BAD_VALUE, BFile(static_cast<const BEntry*>(nullptr), B_READ_ONLY)},
        {"unset entry", B_BAD_VALUE, BFile(&unset_entry, B_READ_ONLY)},
        {"null directory", B_BAD_VALUE, BFile(static_cast<const BDirectory*>(nullptr), "plain", 0)},
        {"missing", B_ENTRY_NOT_FOUND, BFile((dir / "missing").c_str(), B_READ_ONLY)},
        {"missing directory", B_ENTRY_NOT_FOUND, BFile((dir / "no/file").c_str(), 0x601)},
        {"through a file", B_NOT_A_DIRECTORY, BFile((dir / "plain/x").c_str(), 0x601)},
        {"a directory", B_IS_A_DIRECTORY, BFile(dir.Path().c_str(), B_READ_ONLY)},
        {"a directory for writing", B_IS_A_DIRECTORY, BFile(dir.Path().c_str(), B_WRITE_ONLY)},
    };
    for (OpenCase& c : opens) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.file.InitCheck(), c.status) << strerror_status(c.file.InitCheck());
        EXPECT_EQ(c.file.Read(buffer, 4), B_NO_INIT);
    }

    // Opened for both reading and writing, so the refusals below are due to the arguments and not
    // to the mode.
    BFile file((dir / "plain").c_str(), B_READ_WRITE);
    ASSERT_EQ(file.InitCheck(), B_OK);
    EXPECT_EQ(file.Read(nullptr, 4), B_BAD_VALUE);
    EXPECT_EQ(file.Write(nullptr, 4), B_BAD_VALUE);
    EXPECT_EQ(file.ReadAt(-1, buffer, 4), B_BAD_VALUE);
    EXPECT_EQ(file.WriteAt(-1, buffer, 4), B_BAD_VALUE);
    EXPECT_EQ(file.GetSize(nullptr), B_BAD_VALUE);
    EXPECT_EQ(file.SetSize(-1), B_BAD_VALUE);
    // The refused calls, SetSize(-1) among them, must not have changed the file.
    EXPECT_EQ(dir.ReadFile("plain"), "x");
    // Unset brings an open file back to the state of one never opened.
    file.Unset();
    EXPECT_EQ(file.InitCheck(), B_NO_INIT);
    EXPECT_EQ(file.Read(buffer, 1), B_NO_INIT);
}

TEST(FileBadInput, UnreadableFile)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "running as root: file permissions do not stop root, so an unreadable "
                        "file cannot be made";
    TempDir dir;
    dir.WriteFile("secret", "x");
    // Mode 0 shuts out the owner too, though not root, hence the skip above.
    ASSERT_EQ(chmod((dir / "secret").c_str(), 0), 0);
    BFile file((dir / "secret").c_str(), B_READ_ONLY);
    EXPECT_EQ(file.InitCheck(), B_PERMISSION_DENIED);
}

TEST(FileMove, OwnershipMoves)
{
    TempDir dir;
    dir.WriteFile("f", "abc");
    BFile first((dir / "f").c_str(), B_READ_ONLY);
    ASSERT_EQ(first.InitCheck(), B_OK);
    BFile second(std::move(first));
    // The source gives up the file and reads as unset, so two objects cannot both hold it.
    EXPECT_EQ(first.InitCheck(), B_NO_INIT);
    char buffer[3];
    EXPECT_EQ(second.Read(buffer, 3), 3);
    BFile third;
    third = std::move(second);
    EXPECT_EQ(second.InitCheck(), B_NO_INIT);
    EXPECT_TRUE(third.IsReadable());
    // The earlier Read moved the position to the end; ReadAt from 0 gets the data wherever that
    // position is.
    EXPECT_EQ(third.ReadAt(0, buffer, 3), 3);
    EXPECT_EQ(std::string(buffer, 3), "abc");
}

// Opening never blocks: FIFOs, devices and sockets are refused as BFiles unopened, whatever
// the mode; a FIFO still opens as a node (for its attributes) without waiting for a writer.
TEST(FileNotRegular, RefusedWithoutBlocking)
{
    TempDir dir;
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0644), 0);
    // A link to the FIFO checks that the refusal goes by the target and not by the link.
    ASSERT_EQ(symlink((dir / "fifo").c_str(), (dir / "link-to-fifo").c_str()), 0);
    for (const std::string& path : {dir / "fifo", dir / "link-to-fifo", std::string("/dev/null"),
                                    std::string("/dev/zero")}) {
        // An ordinary open of a FIFO for reading waits for a writer, and one for writing waits for
        // a reader. There is neither here, so an open that blocks would hang the test instead of
        // failing it.
        for (uint32 mode : {uint32(B_READ_ONLY), uint32(B_WRITE_ONLY), uint32(B_READ_WRITE),
                            uint32(B_WRITE_ONLY | B_CREATE_FILE | B_ERASE_FILE)}) {
            SCOPED_TRACE(path + " mode " + std::to_string(mode));
            BFile file(path.c_str(), mode);
            EXPECT_EQ(file.InitCheck(), B_NOT_A_REGULAR_FILE) << strerror_status(file.InitCheck());
        }
    }
    BNode node((dir / "fifo").c_str());
    EXPECT_EQ(node.InitCheck(), B_OK);
    // A regular file opened for reading reads as it always did (blocking mode restored).
    dir.WriteFile("plain", "abc");
    BFile plain((dir / "plain").c_str(), B_READ_ONLY);
    ASSERT_EQ(plain.InitCheck(), B_OK);
    char text[4] = {};
    EXPECT_EQ(plain.Read(text, 3), 3);
    EXPECT_STREQ(text, "abc");
}
