// PNG snapshots of the record window at interface scales 1 and 2, for the CI run's artefacts:
// at 2 it keeps its coordinates, its picture is twice as wide and high, and shows what it
// shows at 1.

#include "tests/interface/scaled_snapshot.h"
#include "tests/recording/support.h"

#include "platform/app/Application.h"
#include "platform/interface/HeadlessTesting.h"
#include "recording/recwindow.h"

#include <gtest/gtest.h>

#include <string>

namespace {

WindowPicture record_window(float scale)
{
    AtScale at(scale);
    auto* sink = new MessageSink;
    auto* window = new RecWindow(300, 250, BMessenger(sink));
    EXPECT_EQ(headless_sync(window), B_OK);
    save_snapshot(window, "record-window-scale" + std::to_string(int(scale)) + ".png");
    WindowPicture picture = picture_of(window);
    window->Lock();
    window->Quit();
    sink->Stop();
    return picture;
}

} // namespace

TEST(Snapshots, RecordWindow)
{
    // The application object (not running) keeps the list of windows.
    BApplication app("application/x-vnd.dolmets-record-snapshot-test");
    const WindowPicture plain = record_window(1);
    const WindowPicture scaled = record_window(2);
    expect_enlarged(scaled, plain);
}
