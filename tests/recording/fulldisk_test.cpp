// File recordings on a disk that fills up: the recording stops by itself, the header tells the
// sound that is on disk, and the window is told the file and the reason.

#include "tests/recording/recorder_fixture.h"
#include "tests/storage/small_disk.h"

#include <fstream>

namespace {

// Writes zeros into a file on the disk until nothing more fits.
void fill_up(const SmallDisk& disk)
{
    std::ofstream filler(disk / "filler", std::ios::binary);
    const std::vector<char> block(4096, 0);
    while (filler.write(block.data(), std::streamsize(block.size())) && filler.flush()) {
    }
}

TEST_F(StreamingTest, ADiskFillingUpEndsTheRecordingWithAValidFile)
{
    // Both a disk that fills during the recording and one that is full from the start.
    for (const bool full_at_start : {false, true}) {
        SCOPED_TRACE(full_at_start ? "full at the start" : "fills up");
        SmallDisk disk(256 * 1024);
        if (!disk.Mounted())
            GTEST_SKIP() << disk.Why();
        if (full_at_start)
            fill_up(disk);
        const std::string path = disk / "take.aiff";
        const int32 failures = window->Count(MSG_RECORDING_FAILED);
        recorder->ResetBuffer();
        ASSERT_EQ(recorder->OpenFile(path.c_str()), B_OK);
        ASSERT_TRUE(window->WaitFor(MSG_RECORDING_FAILED, failures + 1));
        EXPECT_FALSE(recorder->Recording());
        recorder->WaitForSaveThread();

        const BMessage failed = window->All(MSG_RECORDING_FAILED).back();
        int32 error = B_OK;
        const char* name = nullptr;
        EXPECT_EQ(failed.FindInt32(kFieldError, &error), B_OK);
        EXPECT_EQ(error, B_DEVICE_FULL);
        ASSERT_EQ(failed.FindString(kFieldName, &name), B_OK);
        EXPECT_EQ(std::string(name), path);

        const std::vector<uint8> bytes = read_file(path);
        // The last size the window was told is the sound on disk.
        const std::vector<int32> sizes = StatusValues(kFieldSize);
        ASSERT_FALSE(sizes.empty());
        if (full_at_start) {
            EXPECT_EQ(bytes.size(), 0u) << "no header fits, and none is left half written";
            EXPECT_EQ(sizes.back(), 0);
            continue;
        }
        ASSERT_GT(bytes.size(), 54u + 88200u);
        const uint32 data = uint32(bytes.size() - 54);
        EXPECT_EQ(data % 4, 0u) << "a partial frame at the end";
        EXPECT_EQ(read_be32(&bytes[4]), data + 46);
        EXPECT_EQ(read_be32(&bytes[22]), data / 4);
        EXPECT_EQ(read_be32(&bytes[42]), data + 8);
        const std::string copy = dir + "/take.aiff"; // sox decodes beside it, not on the full disk
        ASSERT_EQ(run("cp '" + path + "' '" + copy + "'"), 0);
        const std::vector<int16> samples = sox_samples(copy);
        EXPECT_EQ(samples.size(), data / 2);
        EXPECT_GE(input_offset(samples), 0);
        EXPECT_EQ(sizes.back(), int32(data));
    }
}

} // namespace
