#include "platform/app/Application.h"
#include "platform/interface/Alert.h"
#include "platform/interface/Button.h"
#include "platform/interface/Invoker.h"
#include "tests/interface_controls/harness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// Waits until the looper behind the messenger is gone (an alert deletes itself).
void wait_until_gone(const BMessenger& messenger)
{
    for (int i = 0; i < 10000 && messenger.IsValid(); i++)
        snooze(1000);
    EXPECT_FALSE(messenger.IsValid());
}

// Presses a key that makes the alert go. The key's release follows its press, and the alert
// may be deleted as soon as the press is handled: holding its lock keeps both queued first.
void last_key(BAlert* alert, const char* key)
{
    ASSERT_TRUE(alert->Lock());
    headless_key(alert, key);
    alert->Unlock();
}

// Runs Go() on its own thread, as the application or a window would.
struct GoThread
{
    BAlert* alert;
    std::atomic<int32> result{-2};
    std::thread thread;

    explicit GoThread(BAlert* a) : alert(a), thread([this] { result = alert->Go(); })
    {
        // Wait for the alert's loop (started by Go) and its first drawing.
        for (int i = 0; i < 10000 && alert->Thread() < 0; i++)
            snooze(1000);
        EXPECT_GE(alert->Thread(), 0);
        EXPECT_EQ(headless_sync(alert), B_OK);
    }
    int32 Join()
    {
        thread.join();
        return result;
    }
};

BPoint button_centre(BAlert* alert, int32 index)
{
    alert->Lock();
    BButton* button = alert->ButtonAt(index);
    const BRect frame = button->ConvertToScreen(button->Bounds());
    const BPoint screen((frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2);
    const BPoint where = screen - alert->Frame().LeftTop();
    alert->Unlock();
    return where;
}

TEST(AlertGo, ReturnsTheIndexOfTheButtonPressed)
{
    for (int32 pressed = 0; pressed < 3; pressed++) {
        SCOPED_TRACE(pressed);
        BAlert* alert = new BAlert("", "Sorry, I'm unable to save your file", "Never mind", "Retry",
                                   "Third", B_WIDTH_AS_USUAL, B_WARNING_ALERT);
        GoThread go(alert);
        headless_click(alert, button_centre(alert, pressed));
        EXPECT_EQ(go.Join(), pressed);
    }
}

TEST(AlertGo, KeysChooseTheShortcutAndTheDefaultButton)
{
    const struct
    {
        const char* key;
        int32 index;
    } cases[] = {{"\x1b", 0}, {"\n", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        BAlert* alert = new BAlert("", "Sorry, I'm unable to save this range", "Too bad", "Retry");
        alert->SetShortcut(0, B_ESCAPE);
        GoThread go(alert);
        headless_key(alert, "x"); // no button has that key
        EXPECT_EQ(headless_sync(alert), B_OK);
        last_key(alert, c.key);
        EXPECT_EQ(go.Join(), c.index);
    }
}

TEST(AlertGo, CloseBoxActsAsEscapeOrIsIgnored)
{
    BAlert* alert = new BAlert("", "Close me", "Never mind", "Retry");
    GoThread go(alert);
    headless_close(alert); // no Escape button: the alert stays
    EXPECT_EQ(headless_sync(alert), B_OK);
    alert->SetShortcut(0, B_ESCAPE);
    headless_close(alert);
    EXPECT_EQ(go.Join(), 0);
}

// An alert quit from outside (as the application does when it quits) ends Go() with -1.
TEST(AlertGo, QuittingTheAlertEndsGo)
{
    BAlert* alert = new BAlert("", "Quit me", "OK");
    GoThread go(alert);
    ASSERT_TRUE(alert->Lock());
    EXPECT_TRUE(alert->QuitRequested());
    alert->Quit();
    EXPECT_EQ(go.Join(), -1);
}

TEST(AlertGo, ButtonsAreNamedAndTheRightmostIsDefault)
{
    BAlert* alert = new BAlert("", "Text\nwith two lines\n", "One", "Two", nullptr,
                               B_WIDTH_AS_USUAL, B_INFO_ALERT);
    EXPECT_EQ(alert->CountButtons(), 2);
    alert->Lock();
    EXPECT_EQ(alert->FindView("button0"), alert->ButtonAt(0));
    EXPECT_EQ(alert->FindView("button1"), alert->ButtonAt(1));
    EXPECT_EQ(alert->FindView("button2"), nullptr);
    EXPECT_TRUE(alert->ButtonAt(1)->IsDefault());
    EXPECT_FALSE(alert->ButtonAt(0)->IsDefault());
    EXPECT_EQ(alert->DefaultButton(), alert->ButtonAt(1));
    // Buttons of the usual width are at least 75 pixels wide, left to right in order.
    EXPECT_GE(alert->ButtonAt(0)->Frame().Width() + 1, 75);
    EXPECT_LT(alert->ButtonAt(0)->Frame().right, alert->ButtonAt(1)->Frame().left);
    alert->Quit(); // never run: deleted at once
}

TEST(AlertGo, InfoAndWarningIconsAreDrawn)
{
    const struct
    {
        alert_type type;
        rgb_color colour; // the icon's main colour at its centre
    } cases[] = {{B_INFO_ALERT, {40, 100, 200, 255}}, {B_STOP_ALERT, {210, 40, 40, 255}}};
    for (const auto& c : cases) {
        BAlert* alert = new BAlert("", "Icon", "OK", nullptr, nullptr, B_WIDTH_AS_USUAL, c.type);
        GoThread go(alert);
        // 12 + 15 is the icon's centre; the "i" and the bar leave a few pixels free beside it.
        EXPECT_EQ(headless_pixel(alert, 12 + 15 - 8, 12 + 15 + 6), c.colour);
        last_key(alert, "\n");
        EXPECT_EQ(go.Join(), 0);
    }
    BAlert* warning =
        new BAlert("", "Icon", "OK", nullptr, nullptr, B_WIDTH_AS_USUAL, B_WARNING_ALERT);
    GoThread go(warning);
    EXPECT_EQ(headless_pixel(warning, 12 + 15 - 4, 12 + 26), (rgb_color{250, 200, 40, 255}));
    EXPECT_EQ(headless_pixel(warning, 12 + 15, 12 + 15), (rgb_color{0, 0, 0, 255})) << "the !";
    last_key(warning, "\n");
    EXPECT_EQ(go.Join(), 0);
}

TEST(AlertGo, WithAnInvokerReturnsAtOnceAndReportsTheChoice)
{
    TestWindow* window = new TestWindow();
    window->Start();
    BAlert* alert = new BAlert("", "Have fun", "A", "B");
    const BMessenger messenger(alert);
    EXPECT_EQ(alert->Go(new BInvoker(new BMessage(90), window)), B_OK);
    ASSERT_EQ(headless_sync(alert), B_OK);
    headless_click(alert, button_centre(alert, 0));
    ASSERT_TRUE(window->WaitFor(90));
    int32 which = -1;
    EXPECT_EQ(window->Received(90)[0].FindInt32("which", &which), B_OK);
    EXPECT_EQ(which, 0);
    wait_until_gone(messenger);
    window->Close();
}

TEST(AlertGo, WithoutAnInvokerReturnsAtOnce)
{
    BAlert* alert = new BAlert("", "Have fun", "Have fun");
    const BMessenger messenger(alert);
    EXPECT_EQ(alert->Go(nullptr), B_OK);
    ASSERT_EQ(headless_sync(alert), B_OK);
    alert->Lock();
    EXPECT_FALSE(alert->IsHidden());
    alert->Unlock();
    last_key(alert, "\n"); // the alert quits itself
    wait_until_gone(messenger);
}

TEST(AlertText, AnswersTheTextAsGiven)
{
    const struct
    {
        const char* given;
        const char* text;
    } cases[] = {
        {"Sorry, I'm unable to save your file", "Sorry, I'm unable to save your file"},
        {"Text\nwith two lines\n", "Text\nwith two lines\n"},
        // Wrapped on screen, unchanged here.
        {"A text long enough to be wrapped over several lines of the alert, at the blanks "
         "between its words",
         "A text long enough to be wrapped over several lines of the alert, at the blanks "
         "between its words"},
        {nullptr, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        BAlert* alert = new BAlert("", c.given, "OK");
        EXPECT_STREQ(alert->Text(), c.text);
        alert->Lock();
        alert->Quit(); // never run: deleted at once
    }
}

// An alert deletes itself once a button is chosen; the calls that follow on its pointer touch
// nothing and answer that it has gone.
TEST(HeadlessGoneWindow, CallsAfterTheWindowDeletedItselfAnswerAnError)
{
    BAlert* alert = new BAlert("", "Gone", "OK");
    const BMessenger messenger(alert);
    ASSERT_EQ(alert->Go(nullptr), B_OK);
    ASSERT_EQ(headless_sync(alert), B_OK);
    // The press chooses the button; the release finds the alert or answers that it has gone.
    const status_t key = headless_key(alert, "\n");
    EXPECT_TRUE(key == B_OK || key == B_BAD_HANDLER) << key;
    wait_until_gone(messenger);

    const struct
    {
        const char* call;
        status_t status;
    } cases[] = {
        {"mouse_down", headless_mouse_down(alert, BPoint(5, 5))},
        {"mouse_move", headless_mouse_move(alert, BPoint(5, 5))},
        {"mouse_up", headless_mouse_up(alert, BPoint(5, 5))},
        {"click", headless_click(alert, BPoint(5, 5))},
        {"drag", headless_drag(alert, BPoint(5, 5), BPoint(40, 5))},
        {"key", headless_key(alert, "\n")},
        {"type", headless_type(alert, "ok")},
        {"drop_files", headless_drop_files(alert, BPoint(5, 5), {"/tmp/a.wav"})},
        {"close", headless_close(alert)},
        {"resize", headless_resize(alert, 200, 100)},
        {"sync", headless_sync(alert)},
        {"save_png", headless_save_png(alert, "/tmp/never-written.png")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.status, B_BAD_HANDLER) << c.call;
    EXPECT_EQ(headless_pixel(alert, 5, 5), B_TRANSPARENT_COLOR);
}

// A sync posted behind the message that makes the window go is never answered by it: the
// sync notices the window has gone instead of waiting out its time limit.
TEST(HeadlessGoneWindow, SyncOnAWindowThatGoesMeanwhileAnswersAnError)
{
    TestWindow* window = new TestWindow();
    window->Start();
    ASSERT_EQ(window->PostMessage(B_QUIT_REQUESTED), B_OK);
    EXPECT_EQ(headless_sync(window), B_BAD_HANDLER);
}

// A window that runs a waiting Go() on its own thread when asked, holding its lock meanwhile.
class AskingWindow : public TestWindow
{
public:
    static constexpr uint32 kAsk = DOLMETS_FOURCC('a', 's', 'k', '_');

    explicit AskingWindow(std::atomic<int32>* result) : result_(result) {}

    void MessageReceived(BMessage* message) override
    {
        if (message->what != kAsk) {
            TestWindow::MessageReceived(message);
            return;
        }
        auto* asked = new BAlert("", "Save the changes?", "Cancel", "Save");
        alert = asked;
        *result_ = asked->Go();
    }

    std::atomic<BAlert*> alert{nullptr};

private:
    std::atomic<int32>* result_;
};

// The application quitting while a window waits in Go() asks the alert before that window:
// Go() answers -1, the window goes on and is asked in turn.
TEST(AlertGo, TheApplicationQuittingEndsAGoOnAWindowsThread)
{
    BApplication app("application/x-vnd.test-alert");
    std::atomic<int32> result{-2};
    auto* window = new AskingWindow(&result);
    window->Start();
    const BMessenger window_messenger(window);
    ASSERT_EQ(window->PostMessage(AskingWindow::kAsk), B_OK);
    for (int i = 0; i < 10000 && window->alert.load() == nullptr; i++)
        snooze(1000);
    BAlert* alert = window->alert.load();
    ASSERT_NE(alert, nullptr);
    for (int i = 0; i < 10000 && alert->Thread() < 0; i++)
        snooze(1000);
    ASSERT_EQ(headless_sync(alert), B_OK);
    EXPECT_EQ(app.CountWindowLoopers(), 2);

    app.PostMessage(B_QUIT_REQUESTED);
    app.Run();
    EXPECT_EQ(result, -1);
    EXPECT_EQ(app.CountWindowLoopers(), 0);
    EXPECT_FALSE(window_messenger.IsValid());
}

} // namespace
