// The record window where the media services find no audio input (DOLMETS_AUDIO_IN=null): the
// alert of its construction, and a window that stays usable and records nothing.

#include "app/codes.h"
#include "platform/app/Application.h"
#include "platform/interface/Alert.h"
#include "platform/interface/HeadlessTesting.h"
#include "platform/interface/Menu.h"
#include "platform/interface/MenuItem.h"
#include "platform/support/Autolock.h"
#include "recording/recorder.h"
#include "recording/recwindow.h"
#include "tests/recording/support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// Compares red, green and blue and leaves alpha out, so two colours differing just in alpha count
// as equal.
bool same(rgb_color a, rgb_color b)
{
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

// Polls the window list up to 2000 times, 10 ms apart, so it gives up with nullptr after about 20
// s. An alert counts once its thread runs and it answers a sync, so the caller can read pixels and
// send keys at once.
BAlert* wait_for_alert(BAlert* other = nullptr)
{
    for (int32 k = 0; k < 2000; ++k) {
        for (int32 w = 0; w < count_windows(); ++w) {
            auto* alert = dynamic_cast<BAlert*>(window_at(w));
            if (alert != nullptr && alert != other && alert->Thread() >= 0 &&
                headless_sync(alert) == B_OK)
                return alert;
        }
        snooze(10000);
    }
    return nullptr;
}

TEST(NoMedia, AlertThenAWindowThatRecordsNothing)
{
    BApplication be("application/x-vnd.dolmets-rec-nomedia-test");
    MessageSink* app = new MessageSink;
    std::atomic<RecWindow*> made{nullptr};
    // The constructor does not return until its alert is answered, so it runs on a thread of its
    // own while the test plays the user.
    std::thread make([&] { made = new RecWindow(300, 250, BMessenger(app)); });

    BAlert* alert = wait_for_alert();
    ASSERT_NE(alert, nullptr);
    // It carries the text: it looks exactly like an alert made with it.
    auto* expected = new BAlert("", RecWindow::kNoMediaText, "OK", nullptr, nullptr,
                                B_WIDTH_AS_USUAL, B_INFO_ALERT);
    expected->Go(nullptr);
    ASSERT_EQ(headless_sync(expected), B_OK);
    // Equal bounds are required first, because the loop below reads the same coordinates from both
    // alerts.
    ASSERT_EQ(alert->Bounds(), expected->Bounds());
    int32 differing = 0;
    for (int32 y = 0; y <= int32(alert->Bounds().bottom); ++y)
        for (int32 x = 0; x <= int32(alert->Bounds().right); ++x)
            differing += !same(headless_pixel(alert, x, y), headless_pixel(expected, x, y));
    EXPECT_EQ(differing, 0);
    headless_key(expected, "\n");
    // The window waits for the answer.
    snooze(50000);
    // After 50 ms made is still null, so the constructor has not returned; the key sent next lets
    // it finish and the join succeed.
    EXPECT_EQ(made.load(), nullptr);
    headless_key(alert, "\n");
    make.join();
    RecWindow* window = made.load();
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(headless_sync(window), B_OK);

    {
        BAutolock lock(window);
        // With an input present the menu has a submenu before this entry; here the mixer output
        // stands alone.
        ASSERT_EQ(window->SourceMenu()->CountItems(), 1);
        EXPECT_STREQ(window->SourceMenu()->ItemAt(0)->Label(), "mixer output");
    }
    // A RAM recording starts and stops, and nothing is handed over.
    headless_click(window, BPoint(14, 161 + 44));
    ASSERT_EQ(headless_sync(window), B_OK);
    {
        BAutolock lock(window);
        EXPECT_TRUE(window->RecordActive());
    }
    // The same button starts and stops: y 44 of the strip lies inside the RAM button, which covers
    // 34 to 55.
    headless_click(window, BPoint(14, 161 + 44));
    ASSERT_EQ(headless_sync(window), B_OK);
    {
        BAutolock lock(window);
        EXPECT_FALSE(window->RecordActive());
        // Once the save thread has ended, a report it had sent would be on its way, which gives
        // the zero count below its meaning.
        window->GetRecorder()->WaitForSaveThread();
    }
    EXPECT_TRUE(same(headless_pixel(window, 150, 100), {0, 0, 0, 255}));
    EXPECT_EQ(app->Count(MSG_RECORDING_DONE), 0);

    // Taken before the close, since the window pointer must not be used afterwards; the messenger
    // turns invalid when the window is gone.
    BMessenger messenger(window);
    headless_close(window);
    ASSERT_TRUE(app->WaitFor(MSG_WINDOW_CLOSED));
    for (int32 k = 0; k < 2000 && messenger.IsValid(); ++k)
        snooze(10000);
    app->Stop();
}

} // namespace
