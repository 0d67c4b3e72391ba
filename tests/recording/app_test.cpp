// The whole road of a memory recording: the application opens the record window, the RAM
// button records one second from the file input, and message 51 makes it a track of a
// document window.

#include "app/codes.h"
#include "app/documentwindow.h"
#include "app/dolmets.h"
#include "platform/interface/HeadlessTesting.h"
#include "platform/support/Autolock.h"
#include "recording/recwindow.h"
#include "tests/recording/support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

namespace {

// A document window that keeps the recordings handed to it.
class RecordingsWindow : public DocumentWindow {
public:
    RecordingsWindow(int32 width, int32 height)
        : DocumentWindow(BRect(0, 0, width - 1, height - 1), "Dolmets", B_TITLED_WINDOW, 0)
    {
    }
    void ConfirmQuit() override {}
    int32 CountTrackViews() const override { return int32(recordings.size()); }
    void AddTrack(BEntry*) override {}
    bool AddRecording(int8* data, int32 bytes, int32 frames) override
    {
        const auto* samples = reinterpret_cast<const int16*>(data);
        recordings.push_back({bytes, frames, std::vector<int16>(samples, samples + frames * 2)});
        delete[] data;
        return true;
    }

    struct Recording {
        int32 bytes;
        int32 frames;
        std::vector<int16> samples;
    };
    std::vector<Recording> recordings; // window lock

    static std::atomic<RecordingsWindow*> last;
    static DocumentWindow* make(int32 width, int32 height, int32, BEntry*)
    {
        auto* window = new RecordingsWindow(width, height);
        window->Show();
        last = window;
        return window;
    }
};

std::atomic<RecordingsWindow*> RecordingsWindow::last{nullptr};

bool wait_until(const std::function<bool()>& done)
{
    for (int32 k = 0; k < 2000; ++k) {
        if (done())
            return true;
        snooze(10000);
    }
    return false;
}

TEST(RecordingToClip, OneSecondInMemoryBecomesATrack)
{
    static char program[] = "dolmets";
    char* argv[] = {program, nullptr};
    BApplication::SetArgs(1, argv);
    auto* app = new Dolmets(DolmetsWindowFactory{RecordingsWindow::make, make_rec_window});
    std::thread loop([app] { app->Run(); });

    app->PostMessage(MSG_OPEN_RECORDER);
    RecordWindow* shown = nullptr;
    ASSERT_TRUE(wait_until([&] {
        BAutolock lock(app);
        shown = app->RecordWindowShown();
        return shown != nullptr;
    }));
    auto* rec = dynamic_cast<RecWindow*>(shown);
    ASSERT_NE(rec, nullptr);
    ASSERT_EQ(headless_sync(rec), B_OK);
    headless_click(rec, BPoint(14, 161 + 44)); // the RAM button; its length is 1 second

    ASSERT_TRUE(wait_until([&] {
        RecordingsWindow* doc = RecordingsWindow::last.load();
        if (doc == nullptr)
            return false;
        BAutolock lock(doc);
        return !doc->recordings.empty();
    }));
    RecordingsWindow* doc = RecordingsWindow::last.load();
    {
        BAutolock lock(doc);
        ASSERT_EQ(doc->recordings.size(), 1u);
        const RecordingsWindow::Recording& r = doc->recordings[0];
        EXPECT_EQ(r.bytes, 176400);
        EXPECT_EQ(r.frames, 44100);
        EXPECT_GE(input_offset(r.samples), 0);
    }

    // Closing the record window lets the application forget it.
    headless_close(rec);
    ASSERT_TRUE(wait_until([&] {
        BAutolock lock(app);
        return app->RecordWindowShown() == nullptr;
    }));

    app->PostMessage(MSG_QUIT_ALL);
    loop.join();
    BApplication::SetArgs(0, nullptr);
    delete app;
}

} // namespace
