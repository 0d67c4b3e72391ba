// One instance per user and display, between real processes.

#include "app/instancelink.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace {

// A started program with its standard output (and error) on a pipe.
class Process {
public:
    Process(const std::string& program, const std::vector<std::string>& args,
            const std::vector<std::string>& env)
    {
        int out[2];
        EXPECT_EQ(pipe(out), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, out[1], 2);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::vector<std::string> words{program};
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& w : words)
            argv.push_back(w.data());
        argv.push_back(nullptr);
        std::vector<std::string> environment = env;
        std::vector<char*> envp;
        for (std::string& e : environment)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        EXPECT_EQ(posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        out_ = out[0];
    }
    ~Process()
    {
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        close(out_);
    }

    // The next line of output; empty at the end or after 20 s without one.
    std::string Line()
    {
        for (;;) {
            const size_t end = buffer_.find('\n');
            if (end != std::string::npos) {
                std::string line = buffer_.substr(0, end);
                buffer_.erase(0, end + 1);
                return line;
            }
            pollfd fd{out_, POLLIN, 0};
            if (poll(&fd, 1, 20000) <= 0)
                return {};
            char chunk[256];
            const ssize_t n = read(out_, chunk, sizeof chunk);
            if (n <= 0)
                return {};
            buffer_.append(chunk, size_t(n));
        }
    }
    // The exit status, waiting up to 20 s; -1 if the program is still running then.
    int Exit()
    {
        for (int i = 0; i < 20000; i++) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                exited_ = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            usleep(1000);
        }
        return -1;
    }
    void Terminate() { kill(pid_, SIGKILL); }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    bool exited_ = false;
    std::string buffer_;
};

class Instance : public testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/dolmets-runtime-XXXXXX";
        runtime = mkdtemp(pattern);
        peer = INSTANCE_PEER;
    }
    void TearDown() override { fs::remove_all(runtime); }

    std::vector<std::string> Env(const char* display = ":77") const
    {
        return {"XDG_RUNTIME_DIR=" + runtime, std::string("DISPLAY=") + display, "DOLMETS_VIDEO=headless"};
    }
    std::string SocketFor(const char* display) const
    {
        return runtime + "/dolmets-" + std::string(display).replace(0, 1, "_") + ".sock";
    }
    std::string File(const char* name) const
    {
        const std::string path = runtime + "/" + name;
        std::ofstream(path) << "x";
        return path;
    }

    std::string runtime;
    std::string peer;
};

TEST_F(Instance, ALaterStartHandsItsFilesToTheRunningOne)
{
    Process first(peer, {}, Env());
    ASSERT_EQ(first.Line(), "ready");
    const std::string a = File("a.aiff");
    const std::string b = File("b.wav");
    Process second(peer, {a, b}, Env());
    EXPECT_EQ(second.Line(), "handed over");
    EXPECT_EQ(second.Exit(), 0);
    EXPECT_EQ(first.Line(), "ref " + a);
    EXPECT_EQ(first.Line(), "ref " + b);
    EXPECT_EQ(first.Exit(), 0);
}

TEST_F(Instance, AHandOverWithoutFilesAsksForANewWindow)
{
    Process first(peer, {}, Env());
    ASSERT_EQ(first.Line(), "ready");
    Process second(peer, {}, Env());
    EXPECT_EQ(second.Line(), "handed over");
    EXPECT_EQ(first.Line(), "new window");
}

TEST_F(Instance, TheSocketIsTheUsersOnly)
{
    Process first(peer, {}, Env());
    ASSERT_EQ(first.Line(), "ready");
    struct stat st;
    ASSERT_EQ(lstat(SocketFor(":77").c_str(), &st), 0) << SocketFor(":77");
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_uid, getuid());
}

TEST_F(Instance, EachDisplayHasItsOwnInstance)
{
    Process first(peer, {}, Env(":77"));
    ASSERT_EQ(first.Line(), "ready");
    Process second(peer, {}, Env(":78"));
    EXPECT_EQ(second.Line(), "ready");
}

TEST_F(Instance, AStaleSocketIsReplaced)
{
    {
        Process crashed(peer, {}, Env());
        ASSERT_EQ(crashed.Line(), "ready");
        crashed.Terminate(); // dies without removing its socket
        crashed.Exit();
    }
    ASSERT_TRUE(fs::exists(SocketFor(":77")));
    Process next(peer, {}, Env());
    EXPECT_EQ(next.Line(), "ready");
    const std::string a = File("a.aiff");
    Process third(peer, {a}, Env());
    EXPECT_EQ(third.Line(), "handed over");
    EXPECT_EQ(next.Line(), "ref " + a);
}

TEST_F(Instance, AnotherUserCannotHandOver)
{
    if (getuid() != 0)
        GTEST_SKIP() << "needs root to run a peer as another user";
    Process first(peer, {}, Env());
    ASSERT_EQ(first.Line(), "ready");
    const pid_t child = fork();
    if (child == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(10);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        setenv("DISPLAY", ":77", 1);
        InstanceLink link;
        _exit(link.Claim({"/etc/hostname"}) == InstanceLink::Role::kHandedOver ? 11 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(fs::exists(SocketFor(":77"))) << "the running instance's socket stays";
}

TEST(InstancePath, WithoutAPrivateRuntimeDirectoryAPrivateOneIsMadeInTmp)
{
    char pattern[] = "/tmp/dolmets-open-XXXXXX";
    const std::string open_dir = mkdtemp(pattern);
    chmod(open_dir.c_str(), 0755); // others may look in: not private
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    const std::string restore = saved != nullptr ? saved : "";
    for (const char* runtime : {static_cast<const char*>(nullptr), open_dir.c_str()}) {
        SCOPED_TRACE(runtime ? runtime : "unset");
        if (runtime != nullptr)
            setenv("XDG_RUNTIME_DIR", runtime, 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
        const std::string path = InstanceLink::SocketPath();
        const std::string fallback = "/tmp/dolmets-" + std::to_string(getuid());
        EXPECT_EQ(path.rfind(fallback + "/", 0), 0u) << path;
        struct stat st;
        ASSERT_EQ(lstat(fallback.c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0700u);
    }
    if (saved != nullptr)
        setenv("XDG_RUNTIME_DIR", restore.c_str(), 1);
    rmdir(open_dir.c_str());
}

TEST(Program, WithoutADisplaySaysSoAndEndsWithStatusOne)
{
    const char* program = DOLMETS_PROGRAM;
    Process dolmets(program, {}, {"PATH=/usr/bin:/bin"});
    const std::string line = dolmets.Line();
    EXPECT_NE(line.find("no display"), std::string::npos) << line;
    EXPECT_NE(line.find("dolmets-render"), std::string::npos) << line;
    EXPECT_EQ(dolmets.Line(), "") << "one line";
    EXPECT_EQ(dolmets.Exit(), 1);
}

TEST_F(Instance, TheProgramHandsOverToItsRunningInstance)
{
    const char* program = DOLMETS_PROGRAM;
    std::vector<std::string> env = Env();
    env.push_back("DOLMETS_AUDIO_OUT=null");
    Process first(program, {}, env);
    for (int i = 0; i < 20000 && !fs::exists(SocketFor(":77")); i++)
        usleep(1000);
    ASSERT_TRUE(fs::exists(SocketFor(":77")));
    Process second(program, {"-q", File("a.aiff")}, env);
    EXPECT_EQ(second.Exit(), 0) << "the second program handed over and ended";
    first.Terminate();
}

} // namespace
