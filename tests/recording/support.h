#pragma once
// Shared helpers of the recording tests: a looper that keeps what it receives, the sound
// file every streaming test records from, and small file helpers.

#include "platform/app/Looper.h"
#include "platform/app/Message.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

// A running looper that keeps copies of its messages. Delete it with Stop().
class MessageSink : public BLooper {
public:
    MessageSink();
    void MessageReceived(BMessage* message) override;

    std::vector<BMessage> All(uint32 what = 0);
    int32 Count(uint32 what);
    // Waits (at most 20 s) until the predicate holds for the messages so far.
    bool WaitUntil(const std::function<bool(const std::vector<BMessage>&)>& done);
    bool WaitFor(uint32 what, int32 count = 1);
    void Stop();

private:
    std::mutex lock;
    std::condition_variable changed;
    std::vector<BMessage> messages;
};

// Holds one thread of this process, found by its name, inside a signal handler until Release
// (or the end of the hold): the thread's work stops where it waits, without a change to the
// code it runs. Hold only a thread that is blocked in a wait, so that it holds no lock.
class ThreadHold {
public:
    ThreadHold() = default;
    ~ThreadHold() { Release(); }
    ThreadHold(const ThreadHold&) = delete;
    ThreadHold& operator=(const ThreadHold&) = delete;
    // Waits (at most 20 s) until the thread sleeps in a wait, then holds it; false when
    // there is no such thread.
    bool Hold(const std::string& name);
    void Release();

private:
    bool held = false;
};

// The input file (DOLMETS_AUDIO_IN=file:): frame i of kInputFrames holds left = i and
// right = -1 - i (a mono file only the left), played in a loop.
constexpr int32 kInputFrames = 30011;
inline int16 input_left(int64 frame) { return int16(frame % kInputFrames); }
inline int16 input_right(int64 frame) { return int16(-1 - frame % kInputFrames); }
// Writes such a WAV file (once per format) with sox; answers its path.
std::string input_file(int32 rate, int32 channels);
// Points DOLMETS_AUDIO_IN at the 44100 Hz stereo input file (before any roster).
void use_input_file();

// Where in the looping input interleaved samples of channels (1 or 2) start, or -1 when they
// are not a contiguous stretch of it.
int64 input_offset(const std::vector<int16>& samples, int32 channels = 2);

std::string test_directory();
int run(const std::string& command);
std::vector<uint8> read_file(const std::string& path);
// The samples of a sound file as sox decodes them: 16-bit little-endian interleaved.
std::vector<int16> sox_samples(const std::string& path);
// The samples a MSG_RECORDING_DONE carries (empty without any).
std::vector<int16> sound_of(const BMessage& done);
// Chunks of a staircase: sample k of the whole stream is int16(first + k).
std::vector<int16> staircase(int32 samples, int32 first = 0);
