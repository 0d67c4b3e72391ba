// A file recording ended without warning (SIGKILL) leaves a valid AIFF file holding all the
// sound but at most the last second: sox and the program's own reader read it sample for
// sample.

#include "clip/filebytesource.h"
#include "clip/soundheader.h"
#include "platform/storage/File.h"
#include "platform/support/ByteOrder.h"
#include "tests/recording/support.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

extern char** environ;

namespace {

// The samples of the file as the program's clip reader finds them: its header, then the
// big-endian sample data it locates. Empty when the header is not recognised.
std::vector<int16> own_reader_samples(const std::string& path, SoundFormat* format)
{
    BFile file(path.c_str(), B_READ_ONLY);
    FileByteSource source(file);
    if (file.InitCheck() != B_OK || !read_sound_header(source, *format))
        return {};
    std::vector<uint8> bytes(size_t(format->frames) * format->channels * format->bps);
    if (file.ReadAt(format->data_offset, bytes.data(), bytes.size()) != ssize_t(bytes.size()))
        return {};
    std::vector<int16> samples(bytes.size() / 2);
    for (size_t k = 0; k < samples.size(); ++k)
        samples[k] = int16(read_be16(&bytes[2 * k]));
    return samples;
}

TEST(RecordingCrash, KilledAfterThreeSecondsLeavesAValidFile)
{
    struct Case
    {
        int32 rate;
        int32 channels;
    };
    for (const Case& c : {Case{44100, 2}, Case{22050, 1}}) {
        SCOPED_TRACE(std::to_string(c.rate) + " Hz, " + std::to_string(c.channels) + " ch");
        const std::string input = input_file(c.rate, c.channels);
        const std::string path = test_directory() + "/killed.aiff";

        int out[2];
        ASSERT_EQ(pipe(out), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        const char* child = RECORD_CHILD;
        char* const args[] = {const_cast<char*>(child), const_cast<char*>(input.c_str()),
                              const_cast<char*>(path.c_str()), nullptr};
        pid_t pid = -1;
        ASSERT_EQ(posix_spawn(&pid, child, &actions, nullptr, args, environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        char line[32] = {};
        FILE* from_child = fdopen(out[0], "r");
        const bool started = std::fgets(line, sizeof line, from_child) != nullptr &&
                             std::string(line) == "recording\n";
        std::fclose(from_child);
        if (started)
            snooze(3000000);
        kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(started) << "the recording did not start";
        ASSERT_TRUE(WIFSIGNALED(status));

        const std::vector<int16> samples = sox_samples(path);
        EXPECT_GE(samples.size(), size_t(2 * c.rate * c.channels)) << "less than 2 s kept";
        EXPECT_GE(input_offset(samples, c.channels), 0) << "not a contiguous stretch of the input";
        EXPECT_EQ(run("test \"$(soxi -r '" + path + "')\" = " + std::to_string(c.rate) +
                      " && test \"$(soxi -c '" + path + "')\" = " + std::to_string(c.channels)),
                  0);

        SoundFormat format;
        EXPECT_EQ(own_reader_samples(path, &format), samples);
        EXPECT_EQ(format.file_type, kFileAiff);
        EXPECT_EQ(format.rate, c.rate);
        EXPECT_EQ(format.channels, c.channels);
        EXPECT_EQ(format.bps, 2);
    }
}

} // namespace
