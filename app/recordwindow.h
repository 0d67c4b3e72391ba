#pragma once
// What the application asks of the record window (RecWindow implements it).

#include "platform/interface/Window.h"

class RecordWindow : public BWindow {
public:
    using BWindow::BWindow;

    // Hands over the recorder's memory recording: its buffer (allocated with new int8[]), its
    // size and how many bytes hold sound. The recorder forgets the buffer. False, with nothing
    // changed, when there is no recording in memory. Called with the window locked.
    virtual bool TakeRamRecording(int8** buffer, int32* size, int32* fill) = 0;
};
