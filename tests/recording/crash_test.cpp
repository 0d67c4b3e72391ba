// A file recording ended without warning (SIGKILL) leaves a valid AIFF file holding all the
// sound but at most the last second: sox and the program's own reader read it sample for
// sample.

#include "clip/filebytesource.h"
#include "clip/soundheader.h"
#include "platform/storage/File.h"
#include "platform/support/ByteOrder.h"
#include "tests/recording/support.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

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

// record_child recording from input into path, its standard output readable from the
// returned stream; extra is added to its environment.
FILE* start_child(const std::string& input, const std::string& path, pid_t* pid,
                  const std::vector<std::string>& extra = {})
{
    int out[2];
    if (pipe(out) != 0)
        return nullptr;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const char* child = RECORD_CHILD;
    char* const args[] = {const_cast<char*>(child), const_cast<char*>(input.c_str()),
                          const_cast<char*>(path.c_str()), nullptr};
    std::vector<char*> env;
    for (char** e = environ; *e != nullptr; ++e)
        env.push_back(*e);
    for (const std::string& setting : extra)
        env.push_back(const_cast<char*>(setting.c_str()));
    env.push_back(nullptr);
    const int spawned = posix_spawn(pid, child, &actions, nullptr, args, env.data());
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        return nullptr;
    }
    return fdopen(out[0], "r");
}

// The next line the child prints, or "" when it ends or prints nothing within 20 s.
std::string next_line(FILE* from_child)
{
    pollfd ready{fileno(from_child), POLLIN, 0};
    char line[64] = {};
    if (poll(&ready, 1, 20000) != 1 || std::fgets(line, sizeof line, from_child) == nullptr)
        return "";
    return line;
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

        pid_t pid = -1;
        FILE* from_child = start_child(input, path, &pid);
        ASSERT_NE(from_child, nullptr);
        const bool started = next_line(from_child) == "recording\n";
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

// The sound server dies during a recording from it: SDL then feeds silence, which is not
// passed on, so the recording ends as with an unplugged input, its file whole.
TEST(RecordingCrash, TheSoundServerDyingEndsTheRecordingCleanly)
{
    if (run("command -v pulseaudio >/dev/null") != 0)
        GTEST_SKIP() << "no pulseaudio";
    const std::string work = test_directory();
    const std::string socket = work + "/pulse/native";
    ASSERT_EQ(run("mkdir -p '" + work + "/pulse' && chmod 700 '" + work + "'"), 0);
    const std::string native =
        "--load=module-native-protocol-unix socket=" + socket + " auth-anonymous=1";
    const std::vector<std::string> settings = {"pulseaudio",
                                               "-n",
                                               "--daemonize=no",
                                               "--exit-idle-time=-1",
                                               "--disallow-exit",
                                               native,
                                               "--load=module-null-sink sink_name=dolmets_lost",
                                               "--log-target=stderr"};
    std::vector<char*> args;
    for (const std::string& a : settings)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const std::string runtime = "PULSE_RUNTIME_PATH=" + work + "/pulse";
    const std::string xdg = "XDG_RUNTIME_DIR=" + work;
    const std::string home = "HOME=" + work;
    char* const env[] = {const_cast<char*>(runtime.c_str()), const_cast<char*>(xdg.c_str()),
                         const_cast<char*>(home.c_str()), nullptr};
    pid_t server = -1;
    ASSERT_EQ(posix_spawnp(&server, "pulseaudio", nullptr, nullptr, args.data(), env), 0);
    for (int32 k = 0; k < 100 && access(socket.c_str(), F_OK) != 0; ++k)
        snooze(100000);
    ASSERT_EQ(access(socket.c_str(), F_OK), 0) << "the server did not start";

    const std::string path = work + "/take.aiff";
    pid_t pid = -1;
    FILE* from_child = start_child("sdl", path, &pid, {"PULSE_SERVER=unix:" + socket});
    ASSERT_NE(from_child, nullptr);
    const bool started = next_line(from_child) == "recording\n";
    // Some sound has arrived before the server goes.
    for (int32 k = 0; started && k < 200 && read_file(path).size() <= 54 + 4096; ++k)
        snooze(50000);
    kill(server, SIGKILL);
    waitpid(server, nullptr, 0);
    const std::string after = started ? next_line(from_child) : "";
    std::fclose(from_child);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    ASSERT_TRUE(started) << "the recording did not start";
    EXPECT_EQ(after, "input lost\n");

    const std::vector<uint8> bytes = read_file(path);
    ASSERT_GT(bytes.size(), 54u + 4096u);
    const uint32 data = uint32(bytes.size() - 54);
    EXPECT_EQ(read_be32(&bytes[4]), data + 46);
    EXPECT_EQ(read_be32(&bytes[22]), data / 4);
    EXPECT_EQ(read_be32(&bytes[42]), data + 8);
    EXPECT_EQ(sox_samples(path).size(), data / 2);
}

} // namespace
