// The built program on the headless display: started with a sound file it comes up, takes the
// single-instance socket, and takes over the files of a later start. It cannot be quit from
// outside on this display and ends on SIGTERM only once the platform handles it, so the test
// kills it.

#include "tests/tracks/tempdir.h"
#include "tests/window/support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// The program with its output in log; the environment is exactly env.
pid_t start_program(std::vector<std::string> args, std::vector<std::string> env,
                    const std::string& log)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    args.insert(args.begin(), DOLMETS_PROGRAM);
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, DOLMETS_PROGRAM, &actions, nullptr, argv.data(), envp.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

std::string text_of(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

TEST(ProgramHeadless, StartsWithItsFileAndTakesOverALaterStart)
{
    TempDir dir;
    const std::string some = dir.Path("some.wav");
    const std::string other = dir.Path("other.aiff");
    for (const std::string& path : {some, other})
        ASSERT_TRUE(write_sound_file(path, make_samples(4410, 2, [](int32 f, int32) {
                                         return int16(f % 300);
                                     }), 2));
    const std::string runtime = dir.Path("runtime");
    ASSERT_TRUE(std::filesystem::create_directory(runtime));
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    const std::vector<std::string> env = {"DOLMETS_VIDEO=headless", "DOLMETS_AUDIO_OUT=null",
                                          "DOLMETS_AUDIO_IN=null", "XDG_RUNTIME_DIR=" + runtime,
                                          "PATH=/usr/bin:/bin"};
    const std::string log = dir.Path("first.log");
    const pid_t first = start_program({some}, env, log);
    ASSERT_GT(first, 0);
    struct Reaper {
        pid_t pid;
        ~Reaper()
        {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    } reaper{first};
    const std::string socket = runtime + "/dolmets-none.sock";
    ASSERT_TRUE(wait_until([&] { return std::filesystem::exists(socket); }));

    const pid_t second = start_program({"-q", other}, env, dir.Path("second.log"));
    ASSERT_GT(second, 0);
    int status = -1;
    ASSERT_TRUE(wait_until([&] { return waitpid(second, &status, WNOHANG) == second; }));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "handed over and ended";
    EXPECT_EQ(waitpid(first, &status, WNOHANG), 0) << "the first one still runs";
    EXPECT_EQ(text_of(log), "") << "nothing to complain about";
    EXPECT_EQ(text_of(dir.Path("second.log")), "");
}
