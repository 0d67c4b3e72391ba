// A process that records from a sound file, played as the input, into a record file until it
// is killed: the crash tests kill it and look at what it left.
// Usage: record_child INPUT.wav|sdl RECORD.aiff — prints "recording" once the recording runs,
// and "input lost" when the input went away and the recording has ended.

#include "app/codes.h"
#include "platform/app/Messenger.h"
#include "recording/recorder.h"
#include "tests/recording/support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    const std::string input = argv[1];
    setenv("DOLMETS_AUDIO_IN", input == "sdl" ? "sdl" : ("file:" + input).c_str(), 1);
    auto* sink = new MessageSink; // the window and the application; ends with the process
    DolmetsRecorder recorder{BMessenger(sink), BMessenger(sink)};
    if (recorder.Init() != B_OK || recorder.StartStreaming() != B_OK ||
        recorder.OpenFile(argv[2]) != B_OK)
        return 1;
    std::printf("recording\n");
    std::fflush(stdout);
    // Told that the input went away, it stops as the record window does.
    while (!sink->WaitFor(MSG_INPUT_LOST)) {
    }
    recorder.FinishRecord();
    recorder.WaitForSaveThread();
    std::printf("input lost\n");
    std::fflush(stdout);
    return 0;
}
