#pragma once
// Running windows for the control tests: a window that records every message it receives,
// and helpers to wait for them. Input goes through the headless test interface.

#include "platform/app/Message.h"
#include "platform/interface/HeadlessTesting.h"
#include "platform/interface/Picture.h"
#include "platform/interface/View.h"
#include "platform/interface/Window.h"

#include <condition_variable>
#include <mutex>
#include <vector>

inline constexpr rgb_color kRed = {255, 0, 0, 255};
inline constexpr rgb_color kGreen = {0, 255, 0, 255};
inline constexpr rgb_color kBlue = {0, 0, 255, 255};
inline constexpr rgb_color kYellow = {255, 255, 0, 255};
inline constexpr uint32 kCtrl = B_COMMAND_KEY | B_CONTROL_KEY;

class TestWindow : public BWindow
{
public:
    explicit TestWindow(BRect frame = BRect(100, 100, 499, 399));

    void MessageReceived(BMessage* message) override;

    // Copies of the messages received with that code (every code for 0), oldest first.
    std::vector<BMessage> Received(uint32 what = 0);
    // Waits (up to 10 s) until a message with that code has arrived.
    bool WaitFor(uint32 what);

    // Adds the view under the window's lock, shows the window and waits until it is drawn.
    void Start(BView* view = nullptr);
    // Runs the window's pending work and answers when it is idle.
    void Sync();
    // Ends the window (from the test thread).
    void Close();

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<BMessage> received_;
};

// A 22 x 22 picture filled with one colour, recorded on a view of a never-run window.
BPicture make_solid_picture(rgb_color color);
