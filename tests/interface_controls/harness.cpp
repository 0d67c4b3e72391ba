/*
 * Gives the interface tests a window that records its messages and a helper that makes a
 * one-colour picture. The window's thread stores copies under a mutex, and the test's thread reads
 * them with Received() or blocks in WaitFor() until the condition variable wakes it.
 */
#include "tests/interface_controls/harness.h"

#include "platform/interface/Picture.h"

#include <gtest/gtest.h>

#include <chrono>

TestWindow::TestWindow(BRect frame) : BWindow(frame, "test", B_TITLED_WINDOW, 0) {}

void TestWindow::MessageReceived(BMessage* message)
{
    {
        std::lock_guard lock(mutex_);
        received_.push_back(*message);
    }
    arrived_.notify_all();
}

std::vector<BMessage> TestWindow::Received(uint32 what)
{
    std::lock_guard lock(mutex_);
    std::vector<BMessage> found;
    for (const BMessage& message : received_) {
        // 0 asks for every message, whatever its code.
        if (what == 0 || message.what == what)
            found.push_back(message);
    }
    return found;
}

bool TestWindow::WaitFor(uint32 what)
{
    std::unique_lock lock(mutex_);
    // Looks through all messages so far, so one that came before the call counts too; gives up
    // with false after ten seconds.
    return arrived_.wait_for(lock, std::chrono::seconds(10), [&] {
        for (const BMessage& message : received_) {
            if (message.what == what)
                return true;
        }
        return false;
    });
}

void TestWindow::Start(BView* view)
{
    Lock();
    if (view != nullptr)
        AddChild(view);
    Show();
    Unlock();
    Sync();
}

void TestWindow::Sync()
{
    ASSERT_EQ(headless_sync(this), B_OK);
}

void TestWindow::Close()
{
    // Quit() needs the lock and deletes the window, so the pointer is dead afterwards.
    if (Lock())
        Quit();
}

BPicture make_solid_picture(rgb_color color)
{
    BWindow* window = new BWindow(BRect(0, 0, 21, 21), "picture", B_TITLED_WINDOW, 0);
    BView* view = new BView(window->Bounds(), "surface", B_FOLLOW_ALL, B_WILL_DRAW);
    window->Lock();
    window->AddChild(view);
    BPicture picture;
    view->BeginPicture(&picture);
    view->SetHighColor(color);
    view->FillRect(BRect(0, 0, 21, 21));
    view->EndPicture();
    window->Quit(); // never run: deleted at once
    return picture;
}
