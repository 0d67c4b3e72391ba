// Before any threaded media test: writes the input file (raw staircase frames turned into a
// WAV file by sox) and points DOLMETS_AUDIO_IN at it, so that the roster, made by the first
// test that asks for it, records from that file.

#include "tests/media/media_test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace {

class InputFileEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        const std::string dir = test_directory();
        std::ofstream raw(dir + "/input.raw", std::ios::binary);
        for (int32 i = 0; i < kInputFrames; ++i) {
            const int16 frame[2] = {input_left(i), input_right(i)};
            raw.write(reinterpret_cast<const char*>(frame), sizeof frame);
        }
        raw.close();
        ASSERT_EQ(run("sox -t raw -r 44100 -e signed -b 16 -c 2 -L " + dir + "/input.raw " + dir +
                      "/input.wav"),
                  0);
        setenv("DOLMETS_AUDIO_IN", ("file:" + dir + "/input.wav").c_str(), 1);
    }
};

[[maybe_unused]] const auto* environment =
    ::testing::AddGlobalTestEnvironment(new InputFileEnvironment);

} // namespace
