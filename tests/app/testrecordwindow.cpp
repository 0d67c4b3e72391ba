/*
 * Counts the record windows alive and has each one tell the application of its closing.
 */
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

TestRecordWindow::~TestRecordWindow() { alive--; }

bool TestRecordWindow::QuitRequested()
{
    // Sent before agreeing, while the window still exists; the application frees its record window
    // slot on this message.
    BMessage closed(MSG_WINDOW_CLOSED);
    closed.AddInt32(kFieldRec, 1);
    be_app_messenger.SendMessage(&closed);
    return true;
}

RecordWindow* TestRecordWindow::make(int32 width, int32 height)
{
    return new TestRecordWindow(width, height);
}
