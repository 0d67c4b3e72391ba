/*
 * Times work on the steady clock and prepares what a benchmark measures against. plain_read and
 * run_program both take their figure from since() and report failure as a negative time, so a
 * caller must check the sign before using it. empty_peak_cache changes the environment of the
 * whole process, which programs started later by run_program inherit.
 */
#include "bench/window/benchsupport.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

double since(BenchClock::time_point start)
{
    return std::chrono::duration<double>(BenchClock::now() - start).count();
}

std::string bench_work_dir(const char* name)
{
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp != nullptr ? tmp : "/tmp") + "/" + name;
}

double plain_read(const std::vector<std::string>& files)
{
    // The 1 MiB buffer is allocated before the clock starts, so its cost stays out of the figure.
    std::vector<char> block(1 << 20);
    const auto start = BenchClock::now();
    for (const std::string& path : files) {
        const int fd = open(path.c_str(), O_RDONLY);
        if (fd < 0)
            return -1;
        while (read(fd, block.data(), block.size()) > 0) {
        }
        close(fd);
    }
    return since(start);
}

void empty_peak_cache(const std::string& work_dir)
{
    const std::string cache = work_dir + "/cache";
    std::filesystem::remove_all(cache);
    std::filesystem::create_directories(cache);
    setenv("XDG_CACHE_HOME", cache.c_str(), 1);
}

ProgramRun run_program(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    // execvp finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    const auto start = BenchClock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        freopen("/dev/null", "w", stderr);
        execvp(argv[0], argv.data());
        // Reached only when execvp fails; the nonzero status leaves seconds at -1 in the parent.
        _exit(127);
    }
    ProgramRun result;
    if (pid < 0)
        return result;
    int status = 0;
    rusage usage{};
    // wait4 reports the usage of this one child, where getrusage would merge all children waited
    // for.
    wait4(pid, &status, 0, &usage);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        result.seconds = since(start);
        result.max_rss_kib = usage.ru_maxrss;
    }
    return result;
}
