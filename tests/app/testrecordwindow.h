#pragma once
// A record window for the application's tests: it holds a memory recording to hand over and
// reports its closing with "rec" as the real one does.

#include "app/recordwindow.h"

#include <atomic>

class TestRecordWindow : public RecordWindow {
public:
    TestRecordWindow(int32 width, int32 height);
    ~TestRecordWindow() override;

    bool TakeRamRecording(int8** buffer, int32* size, int32* fill) override;
    bool QuitRequested() override;

    // A recording of frames stereo 16-bit frames, as the recorder leaves it.
    void Record(int32 frames);

    int8* ram_buffer = nullptr;
    int32 ram_size = 0;
    int32 ram_fill = 0;

    static std::atomic<int> alive; // record windows that exist now
    static RecordWindow* make(int32 width, int32 height);
};
