// One instance per user and display, between real processes.

#include "app/instancelink.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <utility>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

// Starts real processes and checks how launches by the same user on the same display find each
// other through a Unix socket. Process runs a program with its output on a pipe, the Instance
// fixture gives a test its own runtime directory for the socket, and RawClient talks to that
// socket directly. Tests that need a running instance first wait for its "ready" line or for its
// socket file, because a second process started earlier could become the primary itself. The peer
// program stands in for the application in most cases, and the last tests run the application.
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
        // Standard output and standard error share one pipe, so a complaint printed before
        // "failed" is read by Line() like any other line.
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, out[1], 2);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::vector<std::string> words{program};
        words.insert(words.end(), args.begin(), args.end());
        // posix_spawn wants arrays of writable char pointers closed by a null one. The pointers
        // lead into words and environment, so those vectors must stay unchanged until the call is
        // done. The child gets exactly the given environment and inherits nothing from the test.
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
        // The parent has to give up its copy of the writing end. As long as it stayed open, a read
        // would never report the end of the child's output.
        close(out[1]);
        out_ = out[0];
    }
    ~Process()
    {
        // Once Exit() has collected the status, the process id may belong to another process, so
        // it must not be signalled any more. Otherwise the child is killed and collected here, so
        // that a failed test leaves no process behind.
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
            // One read may bring several lines or only part of one. With "ref a\nref b\n" in the
            // buffer, this call returns "ref a" and the next returns "ref b" without reading
            // again.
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
            // At the end of the output, text without a closing newline is not returned as a line.
            if (n <= 0)
                return {};
            buffer_.append(chunk, size_t(n));
        }
    }
    // Everything the program writes until it closes its output (up to 20 s of silence).
    std::string All()
    {
        for (;;) {
            pollfd fd{out_, POLLIN, 0};
            char chunk[256];
            // Silence, the end of the output and a read error all count as zero or less and end
            // the collecting. What was gathered is handed out and the buffer is left empty.
            const ssize_t n = poll(&fd, 1, 20000) > 0 ? read(out_, chunk, sizeof chunk) : 0;
            if (n <= 0)
                return std::exchange(buffer_, {});
            buffer_.append(chunk, size_t(n));
        }
    }
    // The exit status, waiting up to 20 s; -1 if the program is still running then.
    int Exit()
    {
        for (int i = 0; i < 20000; i++) {
            int status = 0;
            // WNOHANG makes the call return at once while the program still runs, so the loop can
            // give up after 20000 steps of 1 ms. A status can be collected only once, so Exit() is
            // of use once per process.
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                exited_ = true;
                // Death by a signal is reported as a shell does it: SIGKILL, number 9, gives 137.
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            usleep(1000);
        }
        return -1;
    }
    // Only sends the signal and leaves exited_ as it is, so Exit() or the destructor still has to
    // collect the process.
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
        // mkdtemp writes the chosen name into this array, so it cannot be a string literal. The
        // directory is created with mode 0700, and InstanceLink does not accept a runtime
        // directory that others may look into.
        char pattern[] = "/tmp/dolmets-runtime-XXXXXX";
        runtime = mkdtemp(pattern);
        peer = INSTANCE_PEER;
    }
    void TearDown() override { fs::remove_all(runtime); }

    std::vector<std::string> Env(const char* display = ":77") const
    {
        // The complete environment of a child. Runtime directory and display together decide which
        // socket it uses, so processes meet only if both agree.
        return {"XDG_RUNTIME_DIR=" + runtime, std::string("DISPLAY=") + display, "DOLMETS_VIDEO=headless"};
    }
    std::string SocketFor(const char* display) const
    {
        // The colon of the display becomes an underscore: ":77" gives dolmets-_77.sock in the
        // runtime directory. This has to follow the naming in InstanceLink.
        return runtime + "/dolmets-" + std::string(display).replace(0, 1, "_") + ".sock";
    }
    std::string File(const char* name) const
    {
        const std::string path = runtime + "/" + name;
        // The file has to exist as a regular one, because an instance refuses paths to anything
        // else.
        std::ofstream(path) << "x";
        return path;
    }

    std::string runtime;
    std::string peer;
};

TEST_F(Instance, ALaterStartHandsItsFilesToTheRunningOne)
{
    Process first(peer, {}, Env());
    // After "ready" the first process has claimed the socket and listens, so the second cannot win
    // the claim.
    ASSERT_EQ(first.Line(), "ready");
    const std::string a = File("a.aiff");
    const std::string b = File("b.wav");
    Process second(peer, {a, b}, Env());
    EXPECT_EQ(second.Line(), "handed over");
    EXPECT_EQ(second.Exit(), 0);
    // The paths arrive in the order of the command line, and the peer ends after this one
    // hand-over.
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
    // lstat looks at the entry itself, so a symbolic link to a socket would not pass.
    ASSERT_EQ(lstat(SocketFor(":77").c_str(), &st), 0) << SocketFor(":77");
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_uid, getuid());
}

TEST_F(Instance, EachDisplayHasItsOwnInstance)
{
    Process first(peer, {}, Env(":77"));
    ASSERT_EQ(first.Line(), "ready");
    // Same runtime directory but another display, hence another socket name: the second process
    // becomes a primary too.
    Process second(peer, {}, Env(":78"));
    EXPECT_EQ(second.Line(), "ready");
}

TEST_F(Instance, AStaleSocketIsReplaced)
{
    {
        Process crashed(peer, {}, Env());
        ASSERT_EQ(crashed.Line(), "ready");
        crashed.Terminate(); // dies without removing its socket
        // Waits until the process is really gone. Before that its socket could still take
        // connections and would not be stale.
        crashed.Exit();
    }
    ASSERT_TRUE(fs::exists(SocketFor(":77")));
    Process next(peer, {}, Env());
    EXPECT_EQ(next.Line(), "ready");
    const std::string a = File("a.aiff");
    // A third launch shows that the replaced socket works, not only that the claim succeeded.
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
    // The child goes on as a copy of this test program, so it leaves through _exit on both of its
    // paths. A normal return would run the destructor of its copy of first, which kills the
    // running peer, and would carry on with the remaining tests.
    const pid_t child = fork();
    if (child == 0) {
        // The group goes first, because after setuid the process no longer has the right to change
        // it. Status 10 means the switch failed, 11 that the hand-over went through, and 0 that it
        // did not, which is the wanted result.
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

// A raw client of the running instance's socket.
class RawClient {
public:
    explicit RawClient(const std::string& socket_path)
    {
        fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The structure starts out zeroed and one byte is held back, so the path is always closed
        // by a zero byte.
        std::strncpy(address.sun_path, socket_path.c_str(), sizeof address.sun_path - 1);
        EXPECT_EQ(connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    }
    ~RawClient() { close(fd_); }
    bool Send(const std::string& bytes)
    {
        // The server may already have closed the connection. MSG_NOSIGNAL turns that into a failed
        // send, where SIGPIPE would end the whole test program.
        return send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
    }
    // The answer byte, -1 when the server closed without one, -2 when nothing came in 10 s.
    int Answer()
    {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, 10000) <= 0)
            return -2;
        unsigned char answer = 0;
        // A refusal is a real byte with the value 0, so it stays distinct from -1 for a connection
        // closed without a word.
        return recv(fd_, &answer, 1, 0) == 1 ? answer : -1;
    }
    int fd() const { return fd_; }

private:
    int fd_ = -1;
};

// Clients that send garbage, trickle, send too much or name what is not a regular file get
// no window and hold up nobody: a launch made meanwhile hands over as usual.
TEST_F(Instance, HostileClientsOpenNothingAndHoldUpNobody)
{
    Process first(peer, {}, Env());
    ASSERT_EQ(first.Line(), "ready");
    const std::string socket_path = SocketFor(":77");
    const std::string fifo = runtime + "/pipe.aiff";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

    RawClient silent(socket_path); // connects, sends a little, never ends its request
    ASSERT_TRUE(silent.Send("/tm"));
    // Trickles one byte every 200 ms: the deadline counts from the start, not per byte.
    std::atomic<bool> cut_off{false};
    std::thread trickle([&] {
        RawClient slow(socket_path);
        // At most 50 rounds of 200 ms, about 10 s. If the server restarted its deadline at each
        // byte, the loop would run out with cut_off still false.
        for (int i = 0; i < 50 && !cut_off; i++) {
            usleep(200000);
            pollfd p{slow.fd(), POLLIN, 0};
            // A send can still succeed after the server has closed its end, so the socket is also
            // polled without waiting. Readable but without a byte means closed.
            if (!slow.Send("a") || (poll(&p, 1, 0) == 1 && slow.Answer() == -1))
                cut_off = true;
        }
    });

    struct Case {
        const char* what;
        std::string request;
    };
    // The lengths are given because the requests contain zero bytes, at which a string made from a
    // plain literal would stop: "a.aiff\0\0" counts 6 + 2 = 8. Each path ends with a zero byte and
    // one more ends the request, so in the last case the leading zero is already the end and the
    // rest is surplus.
    const std::string text("\x01\xff garbage\0\0", 13);
    for (const Case& c : {Case{"garbage", text}, Case{"a relative path", std::string("a.aiff\0\0", 8)},
                          Case{"a FIFO", fifo + std::string("\0\0", 2)},
                          Case{"a folder", runtime + std::string("\0\0", 2)},
                          Case{"a missing file", runtime + std::string("/none.aiff\0\0", 12)},
                          Case{"bytes after the end", std::string("\0/etc/hostname\0\0", 16)}}) {
        SCOPED_TRACE(c.what);
        RawClient client(socket_path);
        ASSERT_TRUE(client.Send(c.request));
        // These requests are complete, so the server answers them with a refusal. Incomplete or
        // oversized ones are closed without an answer.
        EXPECT_EQ(client.Answer(), 0) << "refused";
    }
    {
        SCOPED_TRACE("oversized");
        RawClient client(socket_path);
        const std::string block(65536, 'a');
        bool refused = false;
        // Up to 64 blocks of 65536 bytes, 4 MiB without a single zero byte. The cut shows either
        // as a failed send or, if the blocks still went out, as a close without an answer.
        for (int i = 0; i < 64 && !refused; i++)
            refused = !client.Send(block);
        EXPECT_TRUE(refused || client.Answer() == -1) << "cut off, unanswered";
    }

    EXPECT_EQ(silent.Answer(), -1) << "the incomplete request was dropped unanswered";
    // The thread uses cut_off and socket_path by reference, and the result is final only when it
    // has ended.
    trickle.join();
    EXPECT_TRUE(cut_off) << "the trickling client was cut off";

    RawClient holding(socket_path); // another incomplete request while a launch comes
    ASSERT_TRUE(holding.Send("/"));
    const std::string a = File("a.aiff");
    Process second(peer, {a}, Env());
    EXPECT_EQ(second.Line(), "handed over");
    // The first line after "ready" is this file, so none of the earlier clients made the instance
    // open a path or a new window.
    EXPECT_EQ(first.Line(), "ref " + a) << "the first thing the instance opened";
}

// An instance that takes connections but never answers: the launch gives up on it, says why
// and runs on its own.
TEST_F(Instance, ALaunchThatCannotHandOverSaysWhyAndRunsAlone)
{
    const int stuck = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socket_path = SocketFor(":77");
    std::strncpy(address.sun_path, socket_path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(bind(stuck, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // The test listens but never accepts. The system still completes connections up to the
    // backlog, so the launch connects and then waits for an answer that does not come.
    ASSERT_EQ(listen(stuck, 8), 0);
    Process launch(peer, {File("a.aiff")}, Env());
    const std::string said = launch.Line();
    EXPECT_NE(said.find("cannot hand over to the running instance"), std::string::npos) << said;
    EXPECT_NE(said.find("did not answer in time"), std::string::npos) << said;
    EXPECT_EQ(launch.Line(), "failed") << "the program goes on alone";
    close(stuck);
}

TEST(InstancePath, WithoutAPrivateRuntimeDirectoryAPrivateOneIsMadeInTmp)
{
    char pattern[] = "/tmp/dolmets-open-XXXXXX";
    const std::string open_dir = mkdtemp(pattern);
    chmod(open_dir.c_str(), 0755); // others may look in: not private
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    // Copied at once, because the pointer from getenv may no longer hold after the setenv calls
    // below.
    const std::string restore = saved != nullptr ? saved : "";
    for (const char* runtime : {static_cast<const char*>(nullptr), open_dir.c_str()}) {
        SCOPED_TRACE(runtime ? runtime : "unset");
        if (runtime != nullptr)
            setenv("XDG_RUNTIME_DIR", runtime, 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
        // Asking for the path also creates the fallback directory, which is why its type and mode
        // can be checked right after. Both an unset variable and a directory with mode 0755 must
        // lead there.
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
    // rmdir removes only an empty directory, which is enough as the socket path never led into
    // this one.
    rmdir(open_dir.c_str());
}

// No display, or one named that does not open: one line that says so, and status 1.
TEST(Program, WithoutADisplayThatOpensSaysSoAndEndsWithStatusOne)
{
    char pattern[] = "/tmp/dolmets-runtime-XXXXXX";
    const std::string runtime = mkdtemp(pattern);
    // Unlike Env(), these environments do not set DOLMETS_VIDEO, so the program has to find a
    // display. They cover none at all, each kind alone and both together, with names that are not
    // expected to open.
    for (const std::vector<std::string>& env : std::vector<std::vector<std::string>>{
             {"PATH=/usr/bin:/bin"},
             {"PATH=/usr/bin:/bin", "DISPLAY=:9999"},
             {"PATH=/usr/bin:/bin", "WAYLAND_DISPLAY=stale-nowhere", "XDG_RUNTIME_DIR=" + runtime},
             {"PATH=/usr/bin:/bin", "DISPLAY=:9999", "WAYLAND_DISPLAY=stale-nowhere",
              "XDG_RUNTIME_DIR=" + runtime}}) {
        SCOPED_TRACE(env.back());
        Process dolmets(DOLMETS_PROGRAM, {}, env);
        const std::string line = dolmets.Line();
        EXPECT_NE(line.find("dolmets: no display"), std::string::npos) << line;
        EXPECT_NE(line.find("dolmets-render"), std::string::npos) << line;
        // An empty result here is the end of the output, so nothing follows the first line.
        EXPECT_EQ(dolmets.Line(), "") << "one line";
        EXPECT_EQ(dolmets.Exit(), 1);
    }
    fs::remove_all(runtime);
}

// The variables of the README's Settings table, in the order it lists them.
std::vector<std::string> readme_settings()
{
    std::ifstream readme(README_PATH);
    std::vector<std::string> names;
    bool in_settings = false;
    for (std::string line; std::getline(readme, line);) {
        // Every second-level heading switches the flag, so the table rows of other sections are
        // passed over. In a row such as "| `ABC` | text |" the name starts at 3 and the closing
        // backtick is at 6, which gives 6 - 3 = 3 characters.
        if (line.rfind("## ", 0) == 0)
            in_settings = line == "## Settings";
        else if (in_settings && line.rfind("| `", 0) == 0)
            names.push_back(line.substr(3, line.find('`', 3) - 3));
    }
    return names;
}

// --help and --version answer at once, whatever the display and whether an instance runs.
TEST_F(Instance, HelpAndVersionAnswerWithoutDisplayOrInstance)
{
    const std::vector<std::string> settings = readme_settings();
    // Guards the loop below: with an empty list it would check nothing and still pass.
    ASSERT_GE(settings.size(), 5u);
    std::vector<std::string> running_env = Env();
    running_env.push_back("DOLMETS_AUDIO_OUT=null");
    for (bool running : {false, true}) {
        SCOPED_TRACE(running ? "an instance runs" : "no display, no instance");
        std::unique_ptr<Process> first;
        if (running) {
            first = std::make_unique<Process>(DOLMETS_PROGRAM, std::vector<std::string>{}, running_env);
            // The application prints no "ready", so the appearance of its socket file is the sign
            // that it runs.
            for (int i = 0; i < 20000 && !fs::exists(SocketFor(":77")); i++)
                usleep(1000);
            ASSERT_TRUE(fs::exists(SocketFor(":77")));
        }
        const std::vector<std::string> env = running ? running_env : std::vector<std::string>{};
        for (const char* option : {"--help", "-h"}) {
            // The file is given as well, to show that help goes before opening anything. All()
            // reads to the end of the output, since the text has many lines.
            Process help(DOLMETS_PROGRAM, {option, File("a.aiff")}, env);
            const std::string text = help.All();
            EXPECT_EQ(text.rfind("Usage: dolmets", 0), 0u) << text;
            for (const std::string& name : settings)
                EXPECT_NE(text.find(name), std::string::npos) << name << " is in the README";
            EXPECT_EQ(help.Exit(), 0);
        }
        Process version(DOLMETS_PROGRAM, {"--version"}, env);
        EXPECT_EQ(version.Line(), "dolmets " DOLMETS_VERSION);
        EXPECT_EQ(version.Line(), "");
        EXPECT_EQ(version.Exit(), 0);
        // The instance is ended before the next test. Its process is collected when the pointer
        // goes out of scope.
        if (first != nullptr)
            first->Terminate();
    }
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
    // A program that had not handed over would keep running, and Exit() would return -1 after 20
    // s.
    EXPECT_EQ(second.Exit(), 0) << "the second program handed over and ended";
    first.Terminate();
}

} // namespace
