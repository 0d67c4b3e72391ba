#pragma once
// What the window benchmarks share: wall-clock timing, their scratch folders, the plain-read
// yardstick, an emptied peak-picture cache, and running a program to its end.

#include <chrono>
#include <string>
#include <vector>

using BenchClock = std::chrono::steady_clock;

// Seconds from start until now.
double since(BenchClock::time_point start);

// $TMPDIR/NAME (or /tmp/NAME): where a benchmark keeps the inputs it makes once.
std::string bench_work_dir(const char* name);

// Every file read once, one after another, in large blocks: the yardstick of loading; -1 when
// one cannot be opened.
double plain_read(const std::vector<std::string>& files);

// The process's peak-picture cache, emptied: XDG_CACHE_HOME becomes work_dir/cache.
void empty_peak_cache(const std::string& work_dir);

struct ProgramRun {
    double seconds = -1; // -1: it could not be run or did not end with status 0
    long max_rss_kib = 0;
};

// Runs args (the program first, looked up on PATH) to its end, its standard error discarded:
// wall time and the child's peak resident set.
ProgramRun run_program(const std::vector<std::string>& args);
