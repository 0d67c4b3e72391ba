/*
 * Runs the built program as a child process on an X display and drives it from outside with
 * xdotool commands. A test first takes the display lock, starts the program with the display name
 * that gives, waits for the start-up alert, and only then sends keys and clicks. Window lookups
 * poll until a title appears, and typing builds on them. The child's pid ties the start to the
 * end: once the exit has been collected it becomes -1, so the destructor leaves it alone.
 */
#include "tests/tools/program_on_x.h"

#include "tests/window/support.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <sstream>

Program::Program(const std::string& display, const std::vector<std::string>& settings,
                 std::vector<std::string> args)
    : x(std::string("DISPLAY=") + display + " ")
{
    // Everything the child needs is made before the fork: a forked copy of this threaded
    // process may only exec.
    std::vector<std::string> env = settings;
    env.push_back("DISPLAY=" + display);
    for (char** e = environ; *e != nullptr; e++) {
        const std::string entry = *e;
        bool replaced = entry.rfind("WAYLAND_DISPLAY=", 0) == 0;
        // The prefix keeps the '=', so a setting HOME=/x replaces HOME= but not HOMEDIR=. A
        // setting without '=' would give an empty prefix, which matches every inherited entry and
        // drops it.
        for (const std::string& setting : env)
            replaced = replaced || entry.rfind(setting.substr(0, setting.find('=') + 1), 0) == 0;
        if (!replaced)
            env.push_back(entry);
    }
    std::vector<char*> envp;
    // These pointers lead into the strings of env, which must not change from here until the exec.
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = DOLMETS_PROGRAM;
    args.insert(args.begin(), program);
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid = fork();
    if (pid == 0) {
        const int null_fd = open("/dev/null", O_WRONLY);
        dup2(null_fd, STDOUT_FILENO);
        execve(program.c_str(), argv.data(), envp.data());
        // Reached only if the exec failed; _exit skips the exit handlers and stream buffers copied
        // from the test process.
        _exit(127);
    }
}

Program::~Program()
{
    // The check matters: kill with pid -1 would signal every process the user may signal.
    if (pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
}

std::string Program::Window(const std::string& pattern) const
{
    std::vector<unsigned long> ids;
    wait_until([&] {
        ids = Windows(pattern);
        return !ids.empty();
    });
    // X gives a client's windows rising ids: the first the program made under the title.
    return ids.empty() ? "" : std::to_string(*std::min_element(ids.begin(), ids.end()));
}

std::vector<unsigned long> Program::Windows(const std::string& pattern) const
{
    std::vector<unsigned long> ids;
    std::istringstream list(
        run_command(x + "xdotool search --onlyvisible --name '" + pattern + "' 2>/dev/null"));
    for (unsigned long id = 0; list >> id;)
        ids.push_back(id);
    return ids;
}

bool Program::AwaitStartupAlert() const
{
    return wait_until([&] { return Windows("^Dolmets$").size() == 2; });
}

bool Program::Keys(const std::string& pattern, const std::string& keys) const
{
    const std::string id = Window(pattern);
    return !id.empty() && TypeInto(id, keys);
}

// The keys go to the focused window through the keyboard: a window they close is not written
// to afterwards (xdotool would send the key's release to the closed window and fail).
bool Program::TypeInto(const std::string& id, const std::string& keys) const
{
    // --sync waits until the window has the focus, so the keys cannot go to the one focused
    // before. keys is left to the shell to split and brings its own quotes.
    return std::system((x + "xdotool windowfocus --sync " + id).c_str()) == 0 &&
           std::system((x + "xdotool " + keys).c_str()) == 0;
}

bool Program::Click(int to_x, int to_y) const
{
    return std::system((x + "xdotool mousemove " + std::to_string(to_x) + " " +
                        std::to_string(to_y) + " click 1")
                           .c_str()) == 0;
}

int Program::Ended()
{
    int status = -1;
    // On a timeout pid is kept, so the destructor still kills and reaps the child.
    if (!wait_until([&] { return waitpid(pid, &status, WNOHANG) == pid; }))
        return -1;
    pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

DisplayLock::DisplayLock()
{
    const char* name = std::getenv("DOLMETS_TEST_DISPLAY");
    if (name == nullptr || *name == '\0')
        return;
    const std::string lock_path = std::string("/tmp/dolmets-test-display") + name + ".lock";
    fd = open(lock_path.c_str(), O_CREAT | O_RDWR, 0600);
    // Waits while another process holds the lock. The name is set only once it is held, so a
    // failure looks like having no display.
    if (fd >= 0 && flock(fd, LOCK_EX) == 0)
        display = name;
}

DisplayLock::~DisplayLock()
{
    // Closing gives up the lock, but a started program inherits the descriptor and shares it, so
    // that program must end first.
    if (fd >= 0)
        close(fd);
}
