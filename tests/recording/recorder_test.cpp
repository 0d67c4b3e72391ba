// The recorder's ring, save thread, trigger, stop and failure paths, driven through its record
// hook exactly as the consumer's service thread calls it.

#include "platform/storage/Node.h"
#include "platform/storage/NodeInfo.h"
#include "platform/support/ByteOrder.h"
#include "tests/recording/recorder_fixture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <thread>

namespace {

TEST(EdgeTrigger, WorkedExamples)
{
    struct Case {
        std::vector<int16> samples;
        int16 ref;
        int32 start;
        int16 ref_after;
    };
    std::vector<int16> at9(20, 0);
    at9[9] = 101;
    std::vector<int16> at2(20, 0);
    at2[2] = -101; // magnitudes count
    std::vector<int16> quiet(20, 100);
    quiet[0] = 0;
    std::vector<int16> negative_first(20, 0);
    negative_first[0] = -50; // reference -50: a magnitude of 51 fires
    negative_first[7] = 51;
    for (const Case& c : {Case{at9, -1, 4, 0}, Case{at2, -1, 0, 0}, Case{quiet, -1, -1, 0},
                          Case{at9, 50, -1, 50}, Case{negative_first, -1, 2, -50}}) {
        SCOPED_TRACE(testing::PrintToString(c.samples));
        int16 ref = c.ref;
        EXPECT_EQ(edge_trigger_start(c.samples.data(), int32(c.samples.size()), &ref), c.start);
        EXPECT_EQ(ref, c.ref_after);
    }
}

TEST_F(RecorderTest, StopInTheMiddleOfABufferKeepsEverything)
{
    const std::string path = dir + "/take.aiff";
    ASSERT_EQ(recorder->OpenFile(path.c_str()), B_OK);
    EXPECT_TRUE(recorder->Recording());
    // 30 chunks: buffer 0 takes 21 (86016 bytes), buffer 1 holds 9 when the stop comes.
    const std::vector<int16> input = staircase(30 * kChunk / 2);
    Feed(input);
    recorder->FinishRecord();
    recorder->WaitForSaveThread();
    EXPECT_FALSE(recorder->Recording());

    EXPECT_EQ(sox_samples(path), input);
    const std::vector<uint8> bytes = read_file(path);
    const uint32 data = 30 * kChunk;
    ASSERT_EQ(bytes.size(), 54 + data);
    EXPECT_EQ(read_be32(&bytes[4]), data + 46);
    EXPECT_EQ(read_be32(&bytes[22]), data / 4);
    EXPECT_EQ(read_be32(&bytes[42]), data + 8);
    EXPECT_EQ(bytes[21], 2);
    EXPECT_EQ(bytes[27], 16);
    BNode node(path.c_str());
    BNodeInfo info(&node);
    char type[256] = {};
    ASSERT_EQ(info.GetType(type), B_OK);
    EXPECT_STREQ(type, "audio/x-aiff");

    // The ring reported buffer 0 full and buffer 1 filling at the 22nd chunk, and the save
    // thread its sizes and freed buffers.
    ASSERT_TRUE(window->WaitUntil([&](const std::vector<BMessage>& all) {
        const auto sizes = Values(all, kFieldSize);
        return !sizes.empty() && sizes.back() == int32(data);
    }));
    EXPECT_EQ(StatusValues(kFieldFull), std::vector<int32>({0}));
    EXPECT_EQ(StatusValues(kFieldFill), std::vector<int32>({1}));
    const std::vector<int32> freed = StatusValues(kFieldFree);
    ASSERT_EQ(freed.size(), 3u);
    EXPECT_EQ(freed[0], 0);
    EXPECT_EQ(freed[1], 1);
}

TEST_F(RecorderTest, RamStopKeepsTheUnfinishedBuffer)
{
    ASSERT_EQ(recorder->OpenBuffer(2), B_OK);
    const std::vector<int16> input = staircase(30 * kChunk / 2, 7);
    Feed(input);
    recorder->FinishRecord();
    ASSERT_TRUE(application->WaitFor(MSG_RECORDING_DONE));
    recorder->WaitForSaveThread();
    int32 rate = 0;
    int8 channels = 0;
    EXPECT_EQ(RamRecording(0, &rate, &channels), input);
    EXPECT_EQ(rate, 44100);
    EXPECT_EQ(channels, 2);
    EXPECT_EQ(application->Count(MSG_RECORDING_DONE), 1); // reported once
}

TEST_F(RecorderTest, EveryRecordingCarriesItsOwnSound)
{
    ASSERT_EQ(recorder->OpenBuffer(1), B_OK);
    const std::vector<int16> first = staircase(30 * kChunk / 2);
    Feed(first);
    recorder->FinishRecord();
    // A new recording right away: the first one's report keeps its sound all the same.
    ASSERT_EQ(recorder->OpenBuffer(1), B_OK);
    EXPECT_TRUE(recorder->Recording());
    const std::vector<int16> second = staircase(kChunk / 2, 11);
    Feed(second);
    recorder->FinishRecord();
    ASSERT_TRUE(application->WaitFor(MSG_RECORDING_DONE, 2));
    EXPECT_EQ(RamRecording(0), first);
    EXPECT_EQ(RamRecording(1), second);
}

TEST_F(RecorderTest, RamFullEndsTheRecording)
{
    ASSERT_EQ(recorder->OpenBuffer(1), B_OK);
    // 70 chunks: the third ring buffer is handed over full, and does not fit.
    const std::vector<int16> input = staircase(70 * kChunk / 2);
    Feed(input);
    ASSERT_TRUE(window->WaitFor(MSG_RAM_FULL));
    recorder->FinishRecord(); // what the window does on MSG_RAM_FULL
    ASSERT_TRUE(application->WaitFor(MSG_RECORDING_DONE));
    const std::vector<int16> recorded = RamRecording();
    ASSERT_EQ(recorded.size(), 176400u / 2);
    EXPECT_TRUE(std::equal(recorded.begin(), recorded.end(), input.begin()));
}

TEST_F(RecorderTest, EmptyRamRecordingIsNotReported)
{
    ASSERT_EQ(recorder->OpenBuffer(1), B_OK);
    recorder->FinishRecord();
    recorder->WaitForSaveThread();
    // The status of the save thread arrived, and nothing went to the application.
    ASSERT_TRUE(window->WaitFor(MSG_RECORD_STATUS, 2));
    EXPECT_EQ(application->Count(MSG_RECORDING_DONE), 0);
}

TEST_F(RecorderTest, TriggerStartsFourSamplesBeforeTheEdge)
{
    recorder->ResetBuffer();
    recorder->StartAtTrigger(true);
    ASSERT_EQ(recorder->OpenBuffer(1), B_OK);
    // Two silent ring buffers (discarded), then a buffer whose sample 9 rises by 101.
    std::vector<int16> input(3 * 21 * kChunk / 2, 0);
    const size_t edge = 2 * 21 * kChunk / 2 + 9;
    for (size_t k = edge; k < input.size(); ++k)
        input[k] = int16(101 + (k - edge));
    Feed(input);
    recorder->FinishRecord();
    ASSERT_TRUE(application->WaitFor(MSG_RECORDING_DONE));
    const std::vector<int16> recorded = RamRecording();
    const std::vector<int16> expected(input.begin() + (edge - 1 - 4), input.end());
    EXPECT_EQ(recorded, expected);
    // The discarded buffers were still freed, with the size unchanged at 0.
    ASSERT_TRUE(WaitStatus(kFieldFree, 4));
    const std::vector<int32> sizes = StatusValues(kFieldSize);
    ASSERT_GE(sizes.size(), 3u);
    EXPECT_EQ(sizes[1], 0);
    EXPECT_EQ(sizes[2], 0);
}

TEST_F(RecorderTest, ArmedTriggerAndSilenceSaveNothing)
{
    const std::string path = dir + "/silence.aiff";
    recorder->StartAtTrigger(true);
    ASSERT_EQ(recorder->OpenFile(path.c_str()), B_OK);
    std::vector<int16> quiet(2 * 21 * kChunk / 2, 0);
    for (size_t k = 0; k < quiet.size(); k += 3)
        quiet[k] = 100; // within 100 of the reference 0
    Feed(quiet);
    recorder->FinishRecord();
    recorder->WaitForSaveThread();
    EXPECT_EQ(read_file(path).size(), 54u);
    EXPECT_TRUE(sox_samples(path).empty());
    ASSERT_TRUE(WaitStatus(kFieldFree, 3));
    for (int32 size : StatusValues(kFieldSize))
        EXPECT_EQ(size, 0);
}

TEST_F(RecorderTest, RingOverflowDropsAndCountsWhileTheSaveThreadIsHeldBack)
{
    const std::string path = dir + "/held.aiff";
    ASSERT_EQ(recorder->OpenFile(path.c_str()), B_OK);
    // The save thread has written the header and waits for buffer 0: hold it there.
    ASSERT_TRUE(WaitStatus(kFieldSize, 1));
    ThreadHold hold;
    ASSERT_TRUE(hold.Hold("rec_savebuf"));

    const int32 per_buffer = 88200 / kChunk; // 21 chunks
    const int32 fitting = 8 * per_buffer;
    std::vector<int16> input = staircase((fitting + 3) * kChunk / 2);
    Feed(input);
    EXPECT_EQ(recorder->Dropped(), 3);
    ASSERT_TRUE(window->WaitUntil([&](const std::vector<BMessage>& all) {
        return Values(all, kFieldDrop).size() == 3;
    }));
    EXPECT_EQ(StatusValues(kFieldDrop), std::vector<int32>({1, 2, 3}));
    EXPECT_EQ(StatusValues(kFieldFull), std::vector<int32>({0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_TRUE(StatusValues(kFieldFree).empty());

    // Let it go: buffer 0 comes free, and the hook goes on with it.
    hold.Release();
    ASSERT_TRUE(window->WaitUntil([&](const std::vector<BMessage>& all) {
        return !Values(all, kFieldFree).empty();
    }));
    const std::vector<int16> more = staircase(kChunk / 2, 30000);
    Feed(more);
    EXPECT_EQ(recorder->Dropped(), 3);
    recorder->FinishRecord();
    recorder->WaitForSaveThread();

    // Everything kept arrived in order: the first 168 chunks, then the one after the drops.
    std::vector<int16> expected(input.begin(), input.begin() + fitting * kChunk / 2);
    expected.insert(expected.end(), more.begin(), more.end());
    EXPECT_EQ(sox_samples(path), expected);
}

TEST_F(RecorderTest, OversizedChunkIsRefusedAndCounted)
{
    ASSERT_EQ(recorder->OpenBuffer(2), B_OK);
    const std::vector<int16> before = staircase(kChunk / 2);
    const std::vector<int16> huge = staircase(88204 / 2, 5000);
    const std::vector<int16> after = staircase(kChunk / 2, 9000);
    Feed(before);
    Feed(huge, 88204);
    Feed(after);
    EXPECT_EQ(recorder->Dropped(), 1);
    recorder->FinishRecord();
    ASSERT_TRUE(application->WaitFor(MSG_RECORDING_DONE));
    std::vector<int16> expected = before;
    expected.insert(expected.end(), after.begin(), after.end());
    EXPECT_EQ(RamRecording(), expected);
    ASSERT_TRUE(WaitStatus(kFieldDrop, 1));
    EXPECT_EQ(StatusValues(kFieldDrop), std::vector<int32>({1}));
}

TEST_F(RecorderTest, FloatSourcesAreNeitherRecordedNorMonitored)
{
    ASSERT_EQ(recorder->OpenBuffer(1), B_OK);
    media_raw_audio_format floats = short_stereo();
    floats.format = B_AUDIO_FLOAT;
    Feed(staircase(20 * kChunk / 2, 1), kChunk, floats);
    recorder->FinishRecord();
    recorder->WaitForSaveThread();
    EXPECT_EQ(application->Count(MSG_RECORDING_DONE), 0);
    EXPECT_EQ(window->Count(MSG_MONITOR_BUFFER), 0);
}

TEST_F(RecorderTest, UnopenableFilesStartNothing)
{
    // Nothing that is not a regular file is opened (a FIFO would block the window), and a
    // link planted where a new file is made is not followed.
    const std::string fifo = dir + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = dir + "/folder";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    const std::string dangling = dir + "/dangling";
    const std::string planted_target = dir + "/planted-target";
    ASSERT_EQ(symlink(planted_target.c_str(), dangling.c_str()), 0);
    struct Case {
        std::string path;
        status_t status;
    };
    for (const Case& c : {Case{"", B_BAD_VALUE},
                          Case{"/nonexistent-directory/take.aiff", B_ENTRY_NOT_FOUND},
                          Case{fifo, B_NOT_A_REGULAR_FILE}, Case{folder, B_IS_A_DIRECTORY},
                          Case{"/dev/null", B_NOT_A_REGULAR_FILE}, Case{dangling, B_NOT_A_REGULAR_FILE}}) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(recorder->OpenFile(c.path.c_str()), c.status);
        EXPECT_FALSE(recorder->Recording());
    }
    struct stat info;
    EXPECT_NE(lstat(planted_target.c_str(), &info), 0) << "the planted link was followed";
    EXPECT_EQ(recorder->OpenBuffer(0), B_ERROR);
    EXPECT_FALSE(recorder->Recording());
}

TEST_F(RecorderTest, MonitorNeverHandsOutABufferBeingWritten)
{
    // Two chunks fill a monitor buffer (8192 of 8820 bytes); the third publishes it.
    const std::vector<int16> first = staircase(2 * kChunk / 2, 100);
    Feed(first);
    EXPECT_EQ(window->Count(MSG_MONITOR_BUFFER), 0);
    Feed(staircase(kChunk / 2, 200));
    ASSERT_TRUE(window->WaitFor(MSG_MONITOR_BUFFER));
    int32 num = -1;
    ASSERT_EQ(window->All(MSG_MONITOR_BUFFER)[0].FindInt32(kFieldNum, &num), B_OK);
    EXPECT_EQ(num, 0);

    const uint8* data = nullptr;
    int32 size = 0;
    ASSERT_TRUE(recorder->AcquireMonitorBuffer(0, &data, &size));
    ASSERT_EQ(size, 2 * kChunk);
    // While the window draws buffer 0, many more buffers pass; none of them touches it.
    Feed(staircase(40 * kChunk / 2, 300));
    EXPECT_EQ(std::memcmp(data, first.data(), size_t(size)), 0);
    recorder->ReleaseMonitorBuffer(0);
    // One publication for buffer 0, then one every two chunks of the 40: 21 in all.
    ASSERT_TRUE(window->WaitFor(MSG_MONITOR_BUFFER, 21));
    std::vector<int32> nums;
    for (const BMessage& m : window->All(MSG_MONITOR_BUFFER)) {
        m.FindInt32(kFieldNum, &num);
        nums.push_back(num);
    }
    for (size_t k = 1; k < nums.size(); ++k)
        EXPECT_NE(nums[k], 0) << "buffer 0 was refilled while it was drawn";
    // The buffer being filled is not handed out; the last published one is, with the last
    // two chunks of the feed.
    EXPECT_FALSE(recorder->AcquireMonitorBuffer(3 - nums.back(), &data, &size));
    ASSERT_TRUE(recorder->AcquireMonitorBuffer(nums.back(), &data, &size));
    EXPECT_EQ(*reinterpret_cast<const int16*>(data), int16(uint16(300 + 37 * kChunk / 2)));
    recorder->ReleaseMonitorBuffer(nums.back());
    EXPECT_FALSE(recorder->AcquireMonitorBuffer(3, &data, &size));
}

} // namespace
