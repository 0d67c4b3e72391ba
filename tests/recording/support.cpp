/*
 * Lets the recording tests watch messages, freeze a thread at will and compare recorded sound with
 * a known input. MessageSink stores what its looper receives and wakes the waiting test thread.
 * ThreadHold parks a named thread in a signal handler until Release() writes a byte to a pipe;
 * pipe and flag are shared by the whole process, so one hold at a time. input_file() has sox build
 * a sound from numbered frames, and input_offset() finds where decoded samples lie in it.
 */
#include "tests/recording/support.h"

#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/codes.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>

MessageSink::MessageSink() : BLooper("message sink") { Run(); }

void MessageSink::MessageReceived(BMessage* message)
{
    {
        std::lock_guard guard(lock);
        messages.push_back(*message);
    }
    changed.notify_all();
}

std::vector<BMessage> MessageSink::All(uint32 what)
{
    std::lock_guard guard(lock);
    std::vector<BMessage> found;
    for (const BMessage& m : messages)
        if (what == 0 || m.what == what)
            found.push_back(m);
    return found;
}

int32 MessageSink::Count(uint32 what) { return int32(All(what).size()); }

// Messages that arrived before the call count too, and after 20 seconds the result is whatever
// done says then. done runs with the lock held, so it must not call All() or Count(), which take
// the same lock.
bool MessageSink::WaitUntil(const std::function<bool(const std::vector<BMessage>&)>& done)
{
    std::unique_lock guard(lock);
    return changed.wait_for(guard, std::chrono::seconds(20), [&] { return done(messages); });
}

// Counts from the sink's creation, so waiting for a second message of a kind needs count 2.
bool MessageSink::WaitFor(uint32 what, int32 count)
{
    return WaitUntil([&](const std::vector<BMessage>& all) {
        int32 n = 0;
        for (const BMessage& m : all)
            n += m.what == what;
        return n >= count;
    });
}

// Quit() needs the looper locked and deletes it, so a sink is made with new and not used after
// this.
void MessageSink::Stop()
{
    Lock();
    Quit();
}

namespace {

int hold_pipe[2] = {-1, -1};
std::atomic<bool> holding{false};

void hold_handler(int)
{
    holding = true;
    char byte;
    // Another signal may interrupt the read; trying again keeps the thread parked until the byte
    // comes.
    while (read(hold_pipe[0], &byte, 1) < 0 && errno == EINTR) {
    }
    holding = false;
}

// The id of this process's thread of that name, or -1.
pid_t thread_named(const std::string& name)
{
    // Linux keeps only 15 characters of a thread's name in comm, so a longer name finds nothing.
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string line;
        if (std::getline(comm, line) && line == name)
            return pid_t(std::stol(task.path().filename().string()));
    }
    return -1;
}

// The thread's scheduler state letter ('R' running, 'S' sleeping in a wait ...).
char thread_state(pid_t tid)
{
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The name stands in parentheses and may itself contain some, so the last one counts: in "12
    // (a) b) S 1" the state is two characters after it.
    const size_t close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() ? text[close + 2] : '?';
}

} // namespace

bool ThreadHold::Hold(const std::string& name)
{
    if (hold_pipe[0] < 0 && pipe(hold_pipe) != 0)
        return false;
    struct sigaction action = {};
    action.sa_handler = hold_handler;
    sigemptyset(&action.sa_mask);
    sigaction(SIGUSR2, &action, nullptr);
    for (int32 k = 0; k < 2000; ++k) {
        const pid_t tid = thread_named(name);
        // Signalling only a thread seen asleep stops it in a wait rather than in the middle of its
        // work.
        if (tid > 0 && thread_state(tid) == 'S') {
            if (syscall(SYS_tgkill, getpid(), tid, SIGUSR2) != 0)
                return false;
            for (int32 w = 0; w < 2000 && !holding; ++w)
                usleep(10000);
            held = holding;
            return held;
        }
        usleep(10000);
    }
    return false;
}

void ThreadHold::Release()
{
    if (!held)
        return;
    // Cleared first, so a second Release() leaves no stray byte in the pipe that would end the
    // next hold at once.
    held = false;
    const char byte = 0;
    if (write(hold_pipe[1], &byte, 1) != 1)
        return;
    // Waits until the handler is finished, or the next Hold() could take the old flag for its own.
    while (holding)
        usleep(1000);
}

std::string test_directory()
{
    static std::atomic<int> counter{0};
    char name[128];
    std::snprintf(name, sizeof name, "/tmp/dolmets-rec-%d-%d", int(getpid()), counter++);
    run(std::string("rm -rf ") + name + " && mkdir -p " + name);
    return name;
}

int run(const std::string& command)
{
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<uint8> read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string input_file(int32 rate, int32 channels)
{
    static std::mutex made_lock;
    static std::map<std::pair<int32, int32>, std::string> made;
    std::lock_guard guard(made_lock);
    std::string& path = made[{rate, channels}];
    if (path.empty()) {
        const std::string dir = test_directory();
        std::ofstream raw(dir + "/input.raw", std::ios::binary);
        for (int32 i = 0; i < kInputFrames; ++i) {
            // With one channel only the first two bytes, the left sample, are written.
            const int16 frame[2] = {input_left(i), input_right(i)};
            raw.write(reinterpret_cast<const char*>(frame), std::streamsize(2 * channels));
        }
        raw.close();
        run("sox -t raw -r " + std::to_string(rate) + " -e signed -b 16 -c " +
            std::to_string(channels) + " -L " + dir + "/input.raw " + dir + "/input.wav");
        path = dir + "/input.wav";
    }
    return path;
}

void use_input_file()
{
    setenv("DOLMETS_AUDIO_IN", ("file:" + input_file(44100, 2)).c_str(), 1);
}

// Takes the first left sample as the frame number and checks each later frame against it: a stereo
// vector starting with 500 must go on with frames 501, 502 and so on. Returns that number, -1 for
// a mismatch or an incomplete frame, and 0 for an empty vector.
int64 input_offset(const std::vector<int16>& samples, int32 channels)
{
    if (samples.size() < size_t(channels))
        return samples.empty() ? 0 : -1;
    const int64 first = samples[0];
    if (first < 0 || first >= kInputFrames || samples.size() % size_t(channels) != 0)
        return -1;
    for (size_t k = 0; k < samples.size(); k += size_t(channels)) {
        const int64 frame = first + int64(k / size_t(channels));
        if (samples[k] != input_left(frame) || (channels == 2 && samples[k + 1] != input_right(frame)))
            return -1;
    }
    return first;
}

std::vector<int16> sox_samples(const std::string& path)
{
    const std::string raw = path + ".decoded.raw";
    if (run("sox '" + path + "' -t raw -e signed -b 16 -L '" + raw + "'") != 0)
        return {};
    const std::vector<uint8> bytes = read_file(raw);
    std::vector<int16> samples(bytes.size() / 2);
    // Low byte first, whatever the host's order: 0x34 0x12 gives 0x1234.
    for (size_t k = 0; k < samples.size(); ++k)
        samples[k] = int16(uint16(bytes[2 * k] | bytes[2 * k + 1] << 8));
    return samples;
}

std::vector<int16> sound_of(const BMessage& done)
{
    const void* data = nullptr;
    ssize_t bytes = 0;
    if (done.FindData(kFieldSound, B_RAW_TYPE, &data, &bytes) != B_OK)
        return {};
    std::vector<int16> samples(size_t(bytes) / 2);
    std::memcpy(samples.data(), data, samples.size() * 2);
    return samples;
}

std::vector<int16> staircase(int32 samples, int32 first)
{
    std::vector<int16> data(static_cast<size_t>(samples));
    // Wraps at 16 bits: 32767 is followed by -32768.
    for (int32 k = 0; k < samples; ++k)
        data[size_t(k)] = int16(uint16(first + k));
    return data;
}
