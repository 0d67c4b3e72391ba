// A process that records from a sound file, played as the input, into a record file until it
// is killed: the crash tests kill it and look at what it left.
// Usage: record_child INPUT.wav RECORD.aiff — prints "recording" once the recording runs.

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
    setenv("DOLMETS_AUDIO_IN", ("file:" + std::string(argv[1])).c_str(), 1);
    auto* sink = new MessageSink; // the window and the application; ends with the process
    DolmetsRecorder recorder{BMessenger(sink), BMessenger(sink)};
    if (recorder.Init() != B_OK || recorder.StartStreaming() != B_OK ||
        recorder.OpenFile(argv[2]) != B_OK)
        return 1;
    std::printf("recording\n");
    std::fflush(stdout);
    for (;;)
        pause();
}
