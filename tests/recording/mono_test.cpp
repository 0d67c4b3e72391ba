// Recording from a source that is not 44100 Hz stereo: the file input plays a 22050 Hz mono
// file. The recordings carry that format, and the hook hands a buffer over every half second
// of that sound, not only when a ring buffer is full.

#include "tests/recording/recorder_fixture.h"

namespace {

class MonoInputEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        setenv("DOLMETS_AUDIO_IN", ("file:" + input_file(22050, 1)).c_str(), 1);
    }
};

[[maybe_unused]] const auto* environment =
    ::testing::AddGlobalTestEnvironment(new MonoInputEnvironment);

TEST_F(StreamingTest, MonoMemoryRecordingCarriesItsFormat)
{
    EXPECT_EQ(recorder->Rate(), 22050.0f);
    EXPECT_EQ(recorder->Channels(), 1);
    ASSERT_EQ(recorder->OpenBuffer(1), B_OK);
    ASSERT_TRUE(window->WaitFor(MSG_RAM_FULL));
    recorder->FinishRecord();
    ASSERT_TRUE(application->WaitFor(MSG_RECORDING_DONE));
    int32 rate = 0;
    int8 channels = 0;
    const std::vector<int16> samples = RamRecording(0, &rate, &channels);
    EXPECT_EQ(rate, 22050);
    EXPECT_EQ(channels, 1);
    EXPECT_EQ(samples.size(), 22050u); // one second
    EXPECT_GE(input_offset(samples, 1), 0);
}

TEST_F(StreamingTest, MonoFileRecordingIsWrittenEveryHalfSecond)
{
    const std::string path = dir + "/mono.aiff";
    ASSERT_EQ(recorder->OpenFile(path.c_str()), B_OK);
    ASSERT_TRUE(WaitForSize(3 * 22050)); // 1.5 s written
    recorder->FinishRecord();
    recorder->WaitForSaveThread();
    const std::vector<int16> samples = sox_samples(path);
    // The last size reported is the file's; each buffer written before held at most half a
    // second and one input chunk (1024 frames).
    EXPECT_TRUE(WaitForSize(int32(samples.size() * 2)));
    const std::vector<int32> sizes = StatusValues(kFieldSize);
    ASSERT_GE(sizes.size(), 3u);
    EXPECT_EQ(int32(samples.size() * 2), sizes.back());
    for (size_t k = 1; k < sizes.size(); ++k)
        EXPECT_LE(sizes[k] - sizes[k - 1], 22050 + 2048) << "buffer " << k;
    EXPECT_GE(input_offset(samples, 1), 0);
    EXPECT_EQ(
        run("test \"$(soxi -r '" + path + "')\" = 22050 && test \"$(soxi -c '" + path + "')\" = 1"),
        0);
}

} // namespace
