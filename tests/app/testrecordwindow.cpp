#include "tests/app/testrecordwindow.h"

#include "app/codes.h"
#include "platform/app/Application.h"

std::atomic<int> TestRecordWindow::alive{0};

TestRecordWindow::TestRecordWindow(int32 width, int32 height)
    : RecordWindow(BRect(50, 50, 50 + float(width) - 1, 50 + float(height) - 1), "Record",
                   B_TITLED_WINDOW, 0)
{
    alive++;
    Show();
}

TestRecordWindow::~TestRecordWindow()
{
    delete[] ram_buffer;
    alive--;
}

void TestRecordWindow::Record(int32 frames)
{
    delete[] ram_buffer;
    ram_size = frames * 4 + 100; // the buffer is larger than what was recorded
    ram_fill = frames * 4;
    ram_buffer = new int8[size_t(ram_size)]();
}

bool TestRecordWindow::TakeRamRecording(int8** buffer, int32* size, int32* fill)
{
    if (ram_buffer == nullptr)
        return false;
    *buffer = ram_buffer;
    *size = ram_size;
    *fill = ram_fill;
    ram_buffer = nullptr;
    return true;
}

bool TestRecordWindow::QuitRequested()
{
    BMessage closed(MSG_WINDOW_CLOSED);
    closed.AddInt32(kFieldRec, 1);
    be_app_messenger.SendMessage(&closed);
    return true;
}

RecordWindow* TestRecordWindow::make(int32 width, int32 height)
{
    return new TestRecordWindow(width, height);
}
