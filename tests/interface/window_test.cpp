/*
 * Drives windows that run on their own threads and checks their drawing, pulses, closing, size
 * limits, PNG output and part in the application's quit. Show starts a window's loop; after that a
 * test lets the loop catch up with headless_sync, or polls a counter under the window's lock with
 * eventually. A test ends by locking the window and calling Quit, with no Unlock because the
 * window is gone afterwards, or by having the window agree to a quit request.
 */
#include "platform/app/Application.h"
#include "platform/interface/HeadlessTesting.h"
#include "platform/kernel/OS.h"
#include "tests/interface/recorder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <thread>

namespace {

// Waits (bounded) for a condition that the window's thread makes true.
template <typename Fn> bool eventually(BWindow* window, Fn&& condition)
{
    // At most 500 tries with 10 ms between them, so about 5 s. The condition is read under the
    // lock because the window's thread changes the same state, and the lock is dropped before
    // sleeping so that the thread can get on with its work.
    for (int i = 0; i < 500; i++) {
        window->Lock();
        const bool done = condition();
        window->Unlock();
        if (done)
            return true;
        snooze(10000);
    }
    return false;
}

std::string run(const std::string& command)
{
    std::string out;
    // If the command cannot be started the result is an empty string, which then fails the
    // caller's comparison. Lines longer than the buffer arrive in pieces and are joined again
    // here, and newlines are kept.
    if (std::FILE* p = popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, p))
            out += buffer;
        pclose(p);
    }
    return out;
}

} // namespace

TEST(Window, OtherThreadsDrawUnderTheLock)
{
    auto* window = new RecorderWindow(BRect(0, 0, 99, 99));
    auto* view = new RecorderView(BRect(0, 0, 99, 99), "view");
    window->AddChild(view);
    window->Show();
    ASSERT_EQ(headless_sync(window), B_OK);
    // Taken after the sync, so that the window's first drawing is not mistaken for the one
    // Invalidate asks for.
    const int draws = view->draws;

    std::thread worker([&] {
        ASSERT_TRUE(window->Lock());
        view->SetHighColor(200, 0, 0);
        view->FillRect(BRect(10, 10, 19, 19)); // outside Draw: straight to the framebuffer
        view->Invalidate(BRect(50, 50, 59, 59));
        window->Unlock();
    });
    worker.join();
    // This pixel is in the filled square and well away from the invalidated one, so it shows what
    // FillRect itself put there.
    EXPECT_EQ(headless_pixel(window, 15, 15), (rgb_color{200, 0, 0, 255}));
    EXPECT_TRUE(eventually(window, [&] { return view->draws > draws; })); // no message needed
    window->Lock();
    window->Quit();
}

// Another thread's changes wake the window once per update pass, not once per primitive: each
// later round of changes, after the loop has drawn the last one, wakes it again.
TEST(Window, EveryRoundOfChangesFromAnotherThreadIsDrawn)
{
    auto* window = new RecorderWindow(BRect(0, 0, 99, 99));
    auto* view = new RecorderView(BRect(0, 0, 99, 99), "view");
    window->AddChild(view);
    window->SetPulseRate(0); // no pulse draws for the changes
    window->Show();
    ASSERT_EQ(headless_sync(window), B_OK);
    // One round would also pass if the window could be woken only once. Waiting for the drawing at
    // the end of each round makes the next one start with changes the loop has not seen.
    for (int round = 0; round < 3; round++) {
        // The count is read under the lock and before the worker starts, so any increase belongs
        // to this round.
        window->Lock();
        const int draws = view->draws;
        window->Unlock();
        std::thread worker([&] {
            ASSERT_TRUE(window->Lock());
            view->SetHighColor(200, 0, 0);
            for (int i = 0; i < 5; i++) {
                view->FillRect(BRect(10 * i, 0, 10 * i + 5, 5));
                view->Invalidate(BRect(10 * i, 50, 10 * i + 5, 55));
            }
            window->Unlock();
        });
        worker.join();
        EXPECT_TRUE(eventually(window, [&] { return view->draws > draws; })) << "round " << round;
    }
    window->Lock();
    window->Quit();
}

// A window that gets no message after Show (a pop-up menu under a window manager that does
// not give it the focus) is drawn all the same, without waiting for a pulse.
TEST(Window, IsDrawnWhenShownWithoutAnyMessage)
{
    auto* window = new RecorderWindow(BRect(0, 0, 49, 49));
    auto* view = new RecorderView(BRect(0, 0, 49, 49), "view");
    window->AddChild(view);
    window->SetPulseRate(0);
    window->Show();
    // Polling is used here instead of headless_sync, because a sync posts a message and the point
    // is that none arrives.
    EXPECT_TRUE(eventually(window, [&] { return view->draws > 0; }));
    window->Lock();
    window->Quit();
}

TEST(Window, PulseReachesViewsThatAskForIt)
{
    auto* window = new RecorderWindow(BRect(0, 0, 99, 99));
    auto* pulsing = new RecorderView(BRect(0, 0, 9, 9), "pulsing", B_PULSE_NEEDED);
    auto* quiet = new RecorderView(BRect(10, 0, 19, 9), "quiet", 0);
    window->AddChild(pulsing);
    window->AddChild(quiet);
    // The rate is in microseconds: a pulse every 5 ms, so three of them come well within the time
    // eventually allows.
    window->SetPulseRate(5000);
    window->Show();
    EXPECT_TRUE(eventually(window, [&] { return pulsing->pulses >= 3; }));
    window->Lock();
    EXPECT_EQ(quiet->pulses, 0);
    window->SetPulseRate(0);
    window->Unlock();
    // Lets the loop finish a pulse that was already on its way before the count is taken.
    ASSERT_EQ(headless_sync(window), B_OK);
    window->Lock();
    const int pulses = pulsing->pulses;
    window->Unlock();
    // 30 ms is six of the former periods, enough for a pulse that was still running to show up in
    // the count.
    snooze(30000);
    ASSERT_EQ(headless_sync(window), B_OK);
    window->Lock();
    EXPECT_EQ(pulsing->pulses, pulses); // stopped
    window->Quit();
}

TEST(Window, CloseBoxAsksQuitRequested)
{
    // The window is handed a pointer to this local flag, so it must be gone before the test
    // returns; waiting for its thread below ensures that.
    std::atomic<bool> deleted{false};
    auto* window = new RecorderWindow(BRect(0, 0, 99, 99), &deleted);
    window->Show();
    headless_close(window);
    ASSERT_EQ(headless_sync(window), B_OK);
    window->Lock();
    // The first request was asked and refused, so the window is still there and can be told to
    // agree next time.
    EXPECT_EQ(window->quit_asks, 1);
    window->allow_quit = true;
    window->Unlock();
    EXPECT_FALSE(deleted);
    // The id must be read before the second close: from then on the window may delete itself at
    // any moment, and its pointer can no longer be used.
    const thread_id thread = window->Thread();
    headless_close(window);
    wait_for_thread(thread, nullptr);
    EXPECT_TRUE(deleted);
}

TEST(Window, UserResizingIsBoundedByTheSizeLimits)
{
    auto* window = new RecorderWindow(BRect(0, 0, 99, 99));
    auto* stretchy = new RecorderView(BRect(0, 90, 99, 99), "stretchy");
    stretchy->SetResizingMode(B_FOLLOW_LEFT_RIGHT | B_FOLLOW_BOTTOM);
    window->AddChild(stretchy);
    window->SetSizeLimits(50, 300, 50, 200);
    window->Show();
    // Only the first request is within the limits. 999 x 999 is cut to 300 x 200 and 10 x 10
    // raised to 50 x 50, and the window's hook reports the bounded sizes, not the requested ones.
    headless_resize(window, 199, 149);
    headless_resize(window, 999, 999);
    headless_resize(window, 10, 10);
    ASSERT_EQ(headless_sync(window), B_OK);
    window->Lock();
    EXPECT_EQ(window->resizes, (std::vector<BPoint>{BPoint(199, 149), BPoint(300, 200), BPoint(50, 50)}));
    EXPECT_EQ(window->Bounds(), BRect(0, 0, 50, 50));
    // The view keeps its height of 9 and stays on the bottom edge: 50 - 9 = 41. Its right edge has
    // followed the window from 99 to 50.
    EXPECT_EQ(stretchy->Frame(), BRect(0, 41, 50, 50));
    window->Quit();
}

TEST(Window, SavesItsFramebufferAsPng)
{
    // Edges are inclusive, so columns 0 to 39 and rows 0 to 29 make the 40 by 30 image expected
    // below.
    auto* window = new RecorderWindow(BRect(0, 0, 39, 29));
    auto* view = new BView(BRect(0, 0, 39, 29), "v", B_FOLLOW_ALL, 0);
    view->SetViewColor(10, 20, 30);
    // Covers 3 by 3 pixels with (6, 7) in the middle, which is the pixel read back from the file.
    auto* spot = new BView(BRect(5, 6, 7, 8), "spot", B_FOLLOW_NONE, 0);
    spot->SetViewColor(250, 128, 1);
    view->AddChild(spot);
    window->AddChild(view);
    window->Show();
    ASSERT_EQ(headless_sync(window), B_OK);
    const std::string path = testing::TempDir() + "iface_window.png";
    ASSERT_EQ(headless_save_png(window, path.c_str()), B_OK);
    // The image is already on disk, so the window can go before the file is examined.
    window->Lock();
    window->Quit();

    // ImageMagick reads it back independently.
    EXPECT_EQ(run("identify -format '%w %h' '" + path + "'"), "40 30");
    EXPECT_EQ(run("convert '" + path + "' -format '%[pixel:p{6,7}]' info:"), "srgb(250,128,1)");
    EXPECT_EQ(run("convert '" + path + "' -format '%[pixel:p{0,0}]' info:"), "srgb(10,20,30)");
    std::filesystem::remove(path);
    EXPECT_EQ(headless_save_png(nullptr, path.c_str()), B_BAD_VALUE);
}

TEST(Window, TheApplicationKnowsItsWindowsAndAsksThemToQuit)
{
    BApplication app("application/x-vnd.dolmets-interface-test");
    std::atomic<bool> deleted_a{false}, deleted_b{false};
    auto* a = new RecorderWindow(BRect(0, 0, 49, 49), &deleted_a, "a");
    auto* b = new RecorderWindow(BRect(60, 0, 109, 49), &deleted_b, "b");
    a->allow_quit = true;
    b->allow_quit = true;
    a->Show();
    b->Show();
    EXPECT_EQ(count_windows(), 2);
    // Compared as sets, so the test does not depend on the order in which the windows are listed.
    EXPECT_EQ((std::set<BWindow*>{window_at(0), window_at(1)}), (std::set<BWindow*>{a, b}));
    EXPECT_EQ(window_at(2), nullptr);
    // Run blocks this thread until the application quits, so the request has to come from another
    // one. Both windows are synced first, so that their loops are running when they are asked.
    std::thread quitter([&] {
        EXPECT_EQ(headless_sync(a), B_OK);
        EXPECT_EQ(headless_sync(b), B_OK);
        be_app->PostMessage(B_QUIT_REQUESTED);
    });
    app.Run();
    quitter.join();
    EXPECT_TRUE(deleted_a); // each window agreed and is gone
    EXPECT_TRUE(deleted_b);
    EXPECT_EQ(count_windows(), 0);
}
