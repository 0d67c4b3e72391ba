// The whole road of a memory recording: the application opens the record window, the RAM
// button records from the file input, and message 51 makes it a track of a document window;
// also when the record window is closed, or the application quits, while it records.

#include "app/codes.h"
#include "app/documentwindow.h"
#include "app/dolmets.h"
#include "platform/interface/HeadlessTesting.h"
#include "platform/support/Autolock.h"
#include "recording/recorder.h"
#include "recording/recscrollbar.h"
#include "recording/recview.h"
#include "recording/recwindow.h"
#include "tests/recording/support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace {

struct Recording
{
    int32 bytes;
    int32 frames;
    int32 channels;
    int32 rate;
    std::vector<int16> samples;
};

// Every recording handed to a document window; kept here, as the windows end with the run.
std::mutex recordings_lock;
std::vector<Recording> recordings;

std::vector<Recording> recordings_so_far()
{
    std::lock_guard guard(recordings_lock);
    return recordings;
}

// A document window that keeps the recordings handed to it.
class RecordingsWindow : public DocumentWindow
{
public:
    RecordingsWindow(int32 width, int32 height)
        : DocumentWindow(BRect(0, 0, width - 1, height - 1), "Dolmets", B_TITLED_WINDOW, 0)
    {
    }
    void ConfirmQuit() override {}
    int32 CountTrackViews() const override { return tracks; }
    void AddTrack(BEntry*) override {}
    bool AddRecording(int8* data, int32 bytes, int32 frames, int32 channels, int32 rate) override
    {
        const auto* samples = reinterpret_cast<const int16*>(data);
        {
            std::lock_guard guard(recordings_lock);
            recordings.push_back({bytes, frames, channels, rate,
                                  std::vector<int16>(samples, samples + frames * channels)});
        }
        delete[] data;
        tracks++;
        return true;
    }

    static DocumentWindow* make(int32 width, int32 height, int32, BEntry*)
    {
        auto* window = new RecordingsWindow(width, height);
        window->Show();
        return window;
    }

private:
    int32 tracks = 0; // window lock
};

bool wait_until(const std::function<bool()>& done)
{
    for (int32 k = 0; k < 2000; ++k) {
        if (done())
            return true;
        snooze(10000);
    }
    return false;
}

// The application with the real record window, running on a thread of its own.
class RecordingApp : public ::testing::Test
{
protected:
    void SetUp() override
    {
        {
            std::lock_guard guard(recordings_lock);
            recordings.clear();
        }
        static char program[] = "dolmets";
        static char* argv[] = {program, nullptr};
        BApplication::SetArgs(1, argv);
        app = new Dolmets(DolmetsWindowFactory{RecordingsWindow::make, make_rec_window});
        loop = std::thread([this] { app->Run(); });
    }
    void TearDown() override
    {
        if (loop.joinable()) {
            app->PostMessage(MSG_QUIT_ALL);
            loop.join();
        }
        BApplication::SetArgs(0, nullptr);
        delete app;
    }
    // Opens the record window and starts a memory recording of seconds.
    void StartRamRecording(int32 seconds)
    {
        app->PostMessage(MSG_OPEN_RECORDER);
        RecordWindow* shown = nullptr;
        ASSERT_TRUE(wait_until([&] {
            BAutolock lock(app);
            shown = app->RecordWindowShown();
            return shown != nullptr;
        }));
        rec = dynamic_cast<RecWindow*>(shown);
        ASSERT_NE(rec, nullptr);
        ASSERT_EQ(headless_sync(rec), B_OK);
        {
            BAutolock lock(rec);
            rec->View()->RamLength()->SetValue(float(seconds - 1));
        }
        headless_click(rec, BPoint(14, 161 + 44)); // the RAM button
    }
    // Waits until the running memory recording holds at least bytes.
    void WaitForBytes(uint32 bytes)
    {
        ASSERT_TRUE(wait_until([&] {
            BAutolock lock(rec);
            return rec->GetRecorder()->Written() >= bytes;
        }));
    }

    Dolmets* app = nullptr;
    std::thread loop;
    RecWindow* rec = nullptr;
};

TEST_F(RecordingApp, OneSecondInMemoryBecomesATrack)
{
    StartRamRecording(1);
    ASSERT_TRUE(wait_until([] { return !recordings_so_far().empty(); }));
    const std::vector<Recording> got = recordings_so_far();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].bytes, 176400);
    EXPECT_EQ(got[0].frames, 44100);
    EXPECT_EQ(got[0].channels, 2);
    EXPECT_EQ(got[0].rate, 44100);
    EXPECT_GE(input_offset(got[0].samples), 0);

    // Closing the record window lets the application forget it.
    headless_close(rec);
    ASSERT_TRUE(wait_until([&] {
        BAutolock lock(app);
        return app->RecordWindowShown() == nullptr;
    }));
    EXPECT_EQ(recordings_so_far().size(), 1u);
}

// Ending a memory recording with its window, or with the application, keeps what was recorded,
// exactly as the stop button does.
TEST_F(RecordingApp, ClosingTheRecordWindowKeepsTheMemoryRecording)
{
    StartRamRecording(20);
    WaitForBytes(2 * 88200);
    headless_close(rec);
    ASSERT_TRUE(wait_until([] { return !recordings_so_far().empty(); }));
    const std::vector<Recording> got = recordings_so_far();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_GE(got[0].bytes, 2 * 88200);
    EXPECT_LT(got[0].bytes, 20 * 176400);
    EXPECT_EQ(got[0].frames, got[0].bytes / 4);
    EXPECT_GE(input_offset(got[0].samples), 0);
    EXPECT_TRUE(wait_until([&] {
        BAutolock lock(app);
        return app->RecordWindowShown() == nullptr;
    }));
}

TEST_F(RecordingApp, QuittingKeepsTheMemoryRecording)
{
    StartRamRecording(20);
    WaitForBytes(2 * 88200);
    app->PostMessage(MSG_QUIT_ALL);
    loop.join();
    // The recording reached a document window before the windows were closed.
    const std::vector<Recording> got = recordings_so_far();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_GE(got[0].bytes, 2 * 88200);
    EXPECT_GE(input_offset(got[0].samples), 0);
}

} // namespace
