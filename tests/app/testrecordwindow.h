#pragma once
// A record window for the application's tests: it reports its closing with "rec" as the real
// one does.

#include "app/recordwindow.h"

#include <atomic>

class TestRecordWindow : public RecordWindow {
public:
    TestRecordWindow(int32 width, int32 height);
    ~TestRecordWindow() override;

    bool QuitRequested() override;

    static std::atomic<int> alive; // record windows that exist now
    static RecordWindow* make(int32 width, int32 height);
};
