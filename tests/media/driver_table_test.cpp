// The audio driver table: choosing drivers from the environment and the file driver's input
// device as it lists it.

#include "platform/backend/audio_driver.h"
#include "tests/media/media_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// An unset or empty variable selects the SDL driver, and an unknown name falls back to the null
// driver. For "file:" everything after the colon is the argument, spaces included.
TEST(AudioDriverChoice, FollowsTheEnvironment)
{
    struct Case
    {
        const char* value; // null: unset
        const AudioDriver* driver;
        const char* arg;
        bool complains;
    };
    // The order matters: "jack" draws the one complaint of the process, so "nul" after it must be
    // silent. The case also relies on no earlier choice having complained.
    const Case cases[] = {
        {nullptr, &sdl_audio_driver, "", false},
        {"", &sdl_audio_driver, "", false},
        {"sdl", &sdl_audio_driver, "", false},
        {"null", &null_audio_driver, "", false},
        {"file:/tmp/some dir/out.wav", &file_audio_driver, "/tmp/some dir/out.wav", false},
        {"jack", &null_audio_driver, "", true},
        {"nul", &null_audio_driver, "", false}, // reported once per process
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        if (c.value)
            setenv("DOLMETS_AUDIO_IN", c.value, 1);
        else
            unsetenv("DOLMETS_AUDIO_IN");
        testing::internal::CaptureStderr();
        const AudioDriverChoice choice = audio_input_choice();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(choice.driver, c.driver);
        EXPECT_EQ(choice.arg, c.arg);
        EXPECT_EQ(!err.empty(), c.complains) << err;
        if (c.complains) {
            EXPECT_NE(err.find("DOLMETS_AUDIO_IN"), std::string::npos) << err;
        }
    }
    // Leaves the null driver selected for tests that run later in this process, where an unset
    // variable would mean SDL.
    setenv("DOLMETS_AUDIO_IN", "null", 1);
}

TEST(FileAudioDriver, ListsOneInputWithTheFilesFormatAndTwoSources)
{
    const std::string dir = test_directory();
    // Needs the sox tool. The file's rate and channel count are what the listing has to report
    // below.
    ASSERT_EQ(run("sox -n -r 22050 -c 1 -b 16 " + dir + "/mono.wav synth 0.2 sine 300"), 0);
    AudioInputInfo info[2];
    // The array has room for two, so a result of 1 is the number of inputs and not the capacity.
    ASSERT_EQ(file_audio_driver.list_inputs(info, 2, (dir + "/mono.wav").c_str()), 1);
    EXPECT_STREQ(info[0].name, "File input");
    ASSERT_EQ(info[0].source_count, 2);
    EXPECT_STREQ(info[0].source_names[0], "File");
    EXPECT_STREQ(info[0].source_names[1], "Test tone");
    EXPECT_EQ(info[0].spec.frame_rate, 22050);
    EXPECT_EQ(info[0].spec.channels, 1);
    // 1024 frames of one 16-bit channel make 1024 * 1 * 2 = 2048 bytes.
    EXPECT_EQ(info[0].spec.buffer_bytes, 2048); // 1024 frames, as a sound card would deliver

    EXPECT_EQ(null_audio_driver.list_inputs(info, 2, ""), 0);
}

TEST(FileAudioDriver, AnUnusableInputFileMeansNoInputWithOneLine)
{
    const std::string dir = test_directory();
    ASSERT_EQ(
        run("sox -n -r 8000 -c 1 -e floating-point -b 32 " + dir + "/float.wav synth 0.1 sine 300"),
        0);
    // One file does not exist and the other holds 32-bit float samples. Both must list no input
    // and print a single line that names the path.
    for (const std::string name : {"missing.wav", "float.wav"}) {
        SCOPED_TRACE(name);
        const std::string path = dir + "/" + name;
        AudioInputInfo info[1];
        testing::internal::CaptureStderr();
        EXPECT_EQ(file_audio_driver.list_inputs(info, 1, path.c_str()), 0);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(path), std::string::npos) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    }
}

TEST(AudioTestTone, IsA440HzSineAtAQuarterOfFullScale)
{
    int16 peak = 0;
    int32 rising_zero_crossings = 0;
    // One second of samples, so the number of upward crossings is the frequency in Hz.
    for (int64 n = 0; n < 44100; ++n) {
        const int16 v = audio_test_tone_sample(n, 44100);
        peak = std::max<int16>(peak, v);
        // Adding 44100 keeps the index from going negative at n = 0. One second holds 440 whole
        // cycles, so sample 44099 equals sample -1, and the crossing at 0 is counted too.
        if (audio_test_tone_sample(n - 1 + 44100, 44100) < 0 && v >= 0)
            ++rising_zero_crossings;
    }
    EXPECT_EQ(audio_test_tone_sample(0, 44100), 0);
    // A quarter of 32767 is 8191.75, which leaves 8191 as a whole number.
    EXPECT_EQ(peak, 8191);
    EXPECT_EQ(rising_zero_crossings, 440);
}

} // namespace
