// The record window, headless, streaming from the file input driver: its layout and texts,
// its buttons, menus and status squares, its file choice, and its recordings.

#include "app/codes.h"
#include "platform/app/Application.h"
#include "platform/interface/Alert.h"
#include "platform/interface/Button.h"
#include "platform/interface/CheckBox.h"
#include "platform/interface/FilePanel.h"
#include "platform/interface/HeadlessTesting.h"
#include "platform/interface/Menu.h"
#include "platform/interface/MenuBar.h"
#include "platform/interface/MenuItem.h"
#include "platform/interface/PictureButton.h"
#include "platform/interface/StringView.h"
#include "platform/support/Autolock.h"
#include "recording/adcview.h"
#include "recording/recorder.h"
#include "recording/recscrollbar.h"
#include "recording/recview.h"
#include "recording/recwindow.h"
#include "tests/recording/support.h"
#include "tests/storage/small_disk.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <string>

namespace {

// Alpha is left out of the comparison; the expected colours below write it as 255 just to complete
// the value.
bool same(rgb_color a, rgb_color b)
{
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

// Formats a colour as "(200,200,200)" for failure messages, without alpha.
std::string str(rgb_color c)
{
    return "(" + std::to_string(c.red) + "," + std::to_string(c.green) + "," +
           std::to_string(c.blue) + ")";
}

// Waits (at most 20 s) for a condition checked with the window locked.
bool eventually(BWindow* window, const std::function<bool()>& done)
{
    for (int32 k = 0; k < 2000; ++k) {
        {
            BAutolock lock(window);
            if (done())
                return true;
        }
        // The sleep comes after the inner block has released the lock. Sleeping with the window
        // locked would keep its thread from handling the very messages the condition waits for.
        snooze(10000);
    }
    return false;
}

// Returns the first alert in the application's window list without waiting, or nullptr. The alert
// may not be running yet, which is why wait_for_alert checks more before handing one out.
BAlert* find_alert()
{
    for (int32 w = 0; w < count_windows(); ++w)
        if (auto* alert = dynamic_cast<BAlert*>(window_at(w)))
            return alert;
    return nullptr;
}

BAlert* wait_for_alert()
{
    for (int32 k = 0; k < 2000; ++k) {
        BAlert* alert = find_alert();
        // A listed alert can still lack its thread, so the thread is checked before the sync. A
        // successful sync shows that its loop answers, and its text, pixels and keys can be used.
        if (alert != nullptr && alert->Thread() >= 0 && headless_sync(alert) == B_OK)
            return alert;
        snooze(10000);
    }
    return nullptr;
}

// Gives each test a fresh record window that reports to a message sink in place of the
// application. Tests act through clicks, posted messages and ChooseFile, each followed by a sync
// or a wait, and read the window's state under its lock. The window runs in its own thread, so a
// read without either could see the state from before the action.
class RecWindowTest : public ::testing::Test {
protected:
    // The application object (not running) keeps the list of windows the alert is found in.
    static void SetUpTestSuite() { be = new BApplication("application/x-vnd.dolmets-rec-test"); }
    // Runs after the last test of the suite, when the windows of the tests have been closed by
    // TearDown or by the tests themselves.
    static void TearDownTestSuite()
    {
        delete be;
        be = nullptr;
    }
    static BApplication* be;

    void SetUp() override
    {
        app = new MessageSink;
        window = new RecWindow(300, 250, BMessenger(app));
        // Waits until the window's loop answers, so that the first click or pixel read of a test
        // meets a window that is up.
        ASSERT_EQ(headless_sync(window), B_OK);
        view = window->View();
        dir = test_directory();
    }
    void TearDown() override
    {
        // A test that closes the window itself leaves the pointer null through Close, and the
        // window is not closed a second time.
        if (window != nullptr)
            Close();
        // The sink stops last, because closing the window still sends MSG_WINDOW_CLOSED to it.
        app->Stop();
    }
    // The user's close box; waits until the window has told the application and is gone.
    void Close()
    {
        // The messenger is made while the window still exists. After the close it is the means of
        // asking whether the window is gone, as the pointer may already dangle.
        BMessenger messenger(window);
        headless_close(window);
        ASSERT_TRUE(app->WaitFor(MSG_WINDOW_CLOSED));
        for (int32 k = 0; k < 2000 && messenger.IsValid(); ++k)
            snooze(10000);
        EXPECT_FALSE(messenger.IsValid());
        // Tells TearDown that there is nothing left to close.
        window = nullptr;
    }
    // PostMessage only queues the message; the sync then waits for the window's loop, so a caller
    // can check the effect on the next line.
    void Post(const BMessage& message)
    {
        window->PostMessage(&message);
        ASSERT_EQ(headless_sync(window), B_OK);
    }
    // Sends what the save panel would send: the folder as a ref and the name as a string. The
    // folder is not checked here, so tests can name one that does not exist.
    void ChooseFile(const std::string& directory, const char* name)
    {
        BMessage chosen(MSG_RECORD_FILE_CHOSEN);
        const size_t slash = directory.rfind('/');
        // Splits the folder into parent and leaf. "/tmp" has its slash at 0 and gives "/" and
        // "tmp", where a plain substr would leave the parent empty; "/a/b" gives "/a" and "b".
        const entry_ref ref(slash == 0 ? "/" : directory.substr(0, slash),
                            directory.substr(slash + 1));
        chosen.AddRef(kFieldDirectory, &ref);
        chosen.AddString(kFieldName, name);
        Post(chosen);
    }
    // A point of the record strip in window coordinates.
    BPoint Strip(float x, float y) const { return BPoint(x, 161 + y); }
    // The strip begins at row 161 of the 250-pixel window, as it is 89 pixels high; this holds
    // until a test resizes the window.
    rgb_color StripPixel(int32 x, int32 y) { return headless_pixel(window, x, 161 + y); }

    MessageSink* app = nullptr;
    RecWindow* window = nullptr;
    RecView* view = nullptr;
    std::string dir;
};

BApplication* RecWindowTest::be = nullptr;

// The alert shown now has exactly this text and one "OK" button, and is drawn as one made with
// that text is; both are answered.
void ExpectAlert(const std::string& text)
{
    // Waits for the alert, so a caller may come here straight after the click that causes it.
    BAlert* alert = wait_for_alert();
    ASSERT_NE(alert, nullptr);
    {
        BAutolock lock(alert);
        EXPECT_EQ(std::string(alert->Text()), text);
        ASSERT_EQ(alert->CountButtons(), 1);
        EXPECT_STREQ(alert->ButtonAt(0)->Label(), "OK");
    }
    // The reference alert is built from the same text, button and type, so a wrong icon or layout
    // shows up as differing pixels even when the text is right.
    auto* expected = new BAlert("", text.c_str(), "OK", nullptr, nullptr, B_WIDTH_AS_USUAL,
                                B_WARNING_ALERT);
    // With a null invoker Go returns at once instead of waiting for an answer, so both alerts are
    // open together for the comparison.
    expected->Go(nullptr);
    ASSERT_EQ(headless_sync(expected), B_OK);
    const BRect a = alert->Bounds(), b = expected->Bounds();
    EXPECT_EQ(a, b);
    int32 differing = 0;
    // A difference in size has been noted above without ending the test, so the loop keeps to the
    // area both alerts have.
    for (int32 y = 0; y <= int32(std::min(a.bottom, b.bottom)); ++y)
        for (int32 x = 0; x <= int32(std::min(a.right, b.right)); ++x)
            differing += !same(headless_pixel(alert, x, y), headless_pixel(expected, x, y));
    EXPECT_EQ(differing, 0);
    // Enter presses the default button, here the sole "OK", and closes the alert.
    for (BAlert* each : {alert, expected})
        headless_key(each, "\n");
    // Both are gone before the next alert is looked for.
    for (int32 k = 0; k < 2000 && find_alert() != nullptr; ++k)
        snooze(10000);
}

TEST_F(RecWindowTest, FreshWindowLayoutAndTexts)
{
    {
        BAutolock lock(window);
        EXPECT_STREQ(window->Title(), "Record");
        EXPECT_EQ(window->Frame().left, 80);
        EXPECT_EQ(window->Frame().top, 260);
        // A rectangle's width is right minus left, so a window 300 pixels wide measures 299, and
        // 250 rows measure 249.
        EXPECT_EQ(window->Bounds().Width(), 299);
        EXPECT_EQ(window->Bounds().Height(), 249);
        float min_w, max_w, min_h, max_h;
        window->GetSizeLimits(&min_w, &max_w, &min_h, &max_h);
        EXPECT_EQ(min_w, 230);
        EXPECT_EQ(max_w, 522);
        EXPECT_EQ(min_h, 140);
        EXPECT_EQ(max_h, 1000);

        // Menus: Source (the file input's submenu, then the disabled mixer output), Draw and
        // Delay with "timeline" and "0" marked.
        BMenuBar* bar = window->MenuBar();
        // The menus are checked by position as well as label, since each item's place is tied to
        // the message it sends, such as MSG_DELAY_3 at index 3.
        ASSERT_EQ(bar->CountItems(), 3);
        EXPECT_STREQ(bar->ItemAt(0)->Label(), "Source");
        EXPECT_STREQ(bar->ItemAt(1)->Label(), "Draw");
        EXPECT_STREQ(bar->ItemAt(2)->Label(), "Delay");
        BMenu* source = window->SourceMenu();
        EXPECT_TRUE(source->IsRadioMode());
        ASSERT_EQ(source->CountItems(), 2);
        ASSERT_NE(source->SubmenuAt(0), nullptr);
        EXPECT_EQ(source->SubmenuAt(0)->CountItems(), 2);
        EXPECT_STREQ(source->ItemAt(1)->Label(), "mixer output");
        EXPECT_FALSE(source->ItemAt(1)->IsEnabled());
        EXPECT_STREQ(window->DrawMenu()->FindMarked()->Label(), "timeline");
        EXPECT_STREQ(window->DelayMenu()->FindMarked()->Label(), "0");
        EXPECT_EQ(window->DrawMenu()->ItemAt(0)->Message()->what, uint32(MSG_DRAW_REALTIME));
        EXPECT_EQ(window->DelayMenu()->ItemAt(3)->Message()->what, uint32(MSG_DELAY_3));

        // The monitor fills the space between the menu bar and the 89-pixel strip.
        const float bar_bottom = bar->Frame().bottom;
        // The monitor starts one pixel below the menu bar and ends at row 160, directly above the
        // strip. Its top is taken from the bar, whose height is not fixed here.
        EXPECT_EQ(window->Monitor()->Frame(), BRect(0, bar_bottom + 1, 299, 160));
        EXPECT_EQ(view->Frame(), BRect(0, 161, 299, 249));
        EXPECT_EQ(view->FileRecordButton()->Frame(), BRect(4, 9, 25, 30));
        EXPECT_EQ(view->RamRecordButton()->Frame(), BRect(4, 34, 25, 55));
        // The RAM label holds its longest text ("60 seconds (10.09 Mb)", which a label of 110
        // pixels cut), at least 110 pixels at the right edge; the bar ends 5 pixels before it.
        const BRect label = view->RamLabel()->Frame();
        EXPECT_EQ(label.top, 37);
        EXPECT_EQ(label.bottom, 52);
        EXPECT_EQ(label.right, 299);
        EXPECT_GE(label.Width() + 1, 110);
        // The width depends on the font, so it is measured against the longest text with 2 pixels
        // to spare rather than compared with a constant.
        EXPECT_GE(label.Width() + 1,
                  view->RamLabel()->StringWidth("60 seconds (10.09 Mb)") + 2);
        EXPECT_EQ(view->RamLength()->Frame(), BRect(55, 38, label.left - 5, 51));
        EXPECT_EQ(view->TriggerBox()->Frame(), BRect(5, 60, 100, 80));
        EXPECT_STREQ(view->TriggerBox()->Label(), "Edge trigger");
        // This is the text before the bar is first moved. One second is 176400 bytes or 0.168 Mb,
        // and once the bar is set to 0 the label reads 0.17 instead.
        EXPECT_STREQ(view->RamLabel()->Text(), "1 second (0.16 Mb)");
        // No record file has been chosen yet, so file recording is not offered, while RAM
        // recording needs no choice.
        EXPECT_FALSE(view->FileRecordButton()->IsEnabled());
        EXPECT_TRUE(view->RamRecordButton()->IsEnabled());
        EXPECT_EQ(window->GetRamSize(), 1);
        EXPECT_FALSE(window->GetTrigger());
    }
    // The strip is grey; the disabled file button shows its pale bevel, the RAM button its
    // normal one; the monitor is black where the timeline has not reached.
    EXPECT_TRUE(same(StripPixel(290, 3), {200, 200, 200, 255})) << str(StripPixel(290, 3));
    // Points (5, 10) and (5, 35) lie one pixel inside the top left corners of the two buttons, on
    // their bevels; (4, 9) is the file button's outer corner.
    EXPECT_TRUE(same(StripPixel(5, 10), {236, 236, 236, 255})) << str(StripPixel(5, 10));
    EXPECT_TRUE(same(StripPixel(5, 35), {217, 217, 217, 255})) << str(StripPixel(5, 35));
    EXPECT_TRUE(same(StripPixel(4, 9), {112, 112, 112, 255}));
    EXPECT_TRUE(same(headless_pixel(window, 295, 150), {0, 0, 0, 255}));

    // The monitor draws the input as it streams: every timeline column reaches the middle.
    BRect monitor;
    {
        BAutolock lock(window);
        monitor = window->Monitor()->Frame();
    }
    // The middle row is worked out from the monitor's frame, read under the lock. The check then
    // accepts the line's colour in that row or the two above it, at column 0 where the timeline
    // has been drawn first.
    const int32 mid = int32(monitor.top + (monitor.Height() + 1) / 2);
    EXPECT_TRUE(eventually(window, [&] {
        for (int32 y = mid - 2; y <= mid; ++y)
            if (same(headless_pixel(window, 0, y), {30, 30, 250, 255}))
                return true;
        return false;
    }));

    // The result is ignored because the folder may exist from an earlier run; if it cannot be
    // made, the save below fails.
    mkdir("artifacts", 0755);
    ASSERT_EQ(headless_save_png(window, "artifacts/recwindow.png"), B_OK);
    struct stat st;
    ASSERT_EQ(stat("artifacts/recwindow.png", &st), 0);
    EXPECT_GT(st.st_size, 1000);
}

TEST_F(RecWindowTest, StripKeepsItsHeightAtTheBottomWhenResized)
{
    // The label's width comes from the font, so it is noted before the resize and must be the same
    // afterwards.
    float label_width = 0;
    {
        BAutolock lock(window);
        label_width = view->RamLabel()->Frame().Width();
    }
    headless_resize(window, 399, 299); // 400 x 300 pixels
    ASSERT_EQ(headless_sync(window), B_OK);
    BAutolock lock(window);
    // The strip keeps its 89 rows: 300 - 89 = 211, and the monitor takes the rest down to row 210.
    // The label moves with the right edge, the bar stretches up to 5 pixels before it, and the
    // buttons stay where they were.
    EXPECT_EQ(view->Frame(), BRect(0, 211, 399, 299));
    EXPECT_EQ(window->Monitor()->Frame().bottom, 210);
    EXPECT_EQ(window->Monitor()->Frame().right, 399);
    EXPECT_EQ(view->RamLabel()->Frame(), BRect(399 - label_width, 37, 399, 52));
    EXPECT_EQ(view->RamLength()->Frame(), BRect(55, 38, 399 - label_width - 5, 51));
    EXPECT_EQ(view->FileRecordButton()->Frame(), BRect(4, 9, 25, 30));
}

TEST_F(RecWindowTest, RamLengthLabel)
{
    {
        BAutolock lock(window);
        // The bar counts from 0 and the length from 1, so value 59 means 60 seconds: 60 * 176400
        // bytes are 10584000, or 10.09 Mb of 1048576 bytes.
        view->RamLength()->SetValue(59);
        EXPECT_STREQ(view->RamLabel()->Text(), "60 seconds (10.09 Mb)");
        EXPECT_EQ(window->GetRamSize(), 60);
        view->RamLength()->SetValue(0);
        EXPECT_STREQ(view->RamLabel()->Text(), "1 second (0.17 Mb)");
        view->RamLength()->SetValue(1);
        EXPECT_STREQ(view->RamLabel()->Text(), "2 seconds (0.34 Mb)");
        EXPECT_EQ(window->GetRamSize(), 2);
    }
}

TEST_F(RecWindowTest, StatusSquaresAndTexts)
{
    // The message imitates the recorder's progress reports. One message may carry several fields,
    // and the window must act on each one present.
    BMessage status(MSG_RECORD_STATUS);
    status.AddInt32(kFieldFull, 3);
    status.AddInt32(kFieldFill, 4);
    status.AddInt32(kFieldSize, 5000);
    status.AddInt32(kFieldDrop, 2);
    Post(status);
    // Square k has its middle column at 103 + 10 * k, so full buffer 3 is read at x 133 and
    // filling buffer 4 at 143. Orange marks filling, red full and, further down, green free.
    EXPECT_TRUE(same(StripPixel(143, 70), {250, 150, 50, 255})) << str(StripPixel(143, 70));
    EXPECT_TRUE(same(StripPixel(133, 70), {255, 0, 0, 255}));
    // Opposite corners of square 3, at columns 130 and 137; column 138 belongs to the gap before
    // the next square and keeps the grey of the strip.
    EXPECT_TRUE(same(StripPixel(130, 66), {255, 0, 0, 255}));
    EXPECT_TRUE(same(StripPixel(137, 74), {255, 0, 0, 255}));
    EXPECT_TRUE(same(StripPixel(138, 70), {200, 200, 200, 255}));
    {
        BAutolock lock(window);
        // Kilobytes are cut, not rounded: 5000 / 1024 is 4.88 and shows as 4.
        EXPECT_STREQ(view->SizeLabel()->Text(), "Size: 4 kb");
        EXPECT_STREQ(view->DroppedLabel()->Text(), "Buffers dropped: 2");
    }
    BMessage freed(MSG_RECORD_STATUS);
    freed.AddInt32(kFieldFree, 3);
    Post(freed);
    EXPECT_TRUE(same(StripPixel(133, 70), {0, 255, 0, 255}));
    // The save thread's last status ends the recording's ring: every square goes.
    BMessage done(MSG_RECORD_STATUS);
    // Without kFieldRingDone this field would turn square 4 green, as it did for square 3; the
    // flag makes the squares vanish instead.
    done.AddInt32(kFieldFree, 4);
    done.AddBool(kFieldRingDone, true);
    Post(done);
    for (int32 x : {103, 133, 143, 173})
        EXPECT_TRUE(same(StripPixel(x, 70), {200, 200, 200, 255})) << x;
    {
        BAutolock lock(window);
        // A negative size stands for nothing to show and clears the label, whereas 0 is a real
        // size.
        view->ShowSize(-1);
        EXPECT_STREQ(view->SizeLabel()->Text(), "");
    }
}

TEST_F(RecWindowTest, MenusChooseTheMonitorsDisplayAndDelay)
{
    // These are the messages of the Draw and Delay menu items, posted directly; the window has to
    // pass them on to its monitor.
    Post(BMessage(MSG_DRAW_VU));
    Post(BMessage(MSG_DELAY_2));
    BAutolock lock(window);
    EXPECT_EQ(window->Monitor()->DrawType(), int32(MSG_DRAW_VU));
    EXPECT_EQ(window->Monitor()->Delay(), 2);
}

TEST_F(RecWindowTest, SavePanelAnswerSetsTheRecordFile)
{
    ChooseFile("/tmp", "take1");
    {
        BAutolock lock(window);
        EXPECT_STREQ(window->GetFileName(), "/tmp/take1");
        EXPECT_TRUE(view->FileRecordButton()->IsEnabled());
    }
    // A refused choice keeps the earlier name but disables the file button, so the old file is not
    // recorded over by mistake.
    ChooseFile("/nonexistent-directory", "take2");
    {
        BAutolock lock(window);
        EXPECT_STREQ(window->GetFileName(), "/tmp/take1");
        EXPECT_FALSE(view->FileRecordButton()->IsEnabled());
    }
    ChooseFile("/tmp", std::string(300, 'x').c_str()); // longer than 255 characters
    BAutolock lock(window);
    EXPECT_FALSE(view->FileRecordButton()->IsEnabled());
}

// "Choose file" opens its panel centred over the record window, in the folder last chosen.
TEST_F(RecWindowTest, TheFilePanelOpensOverTheWindowInTheLastFolder)
{
    ChooseFile(dir, "take.aiff");
    Post(BMessage(MSG_CHOOSE_RECORD_FILE));
    BFilePanel* panel = window->SavePanel();
    // The panel opens in its own thread, so its showing is waited for before its folder and frame
    // are read.
    ASSERT_TRUE(eventually(window, [&] { return panel->IsShowing(); }));
    entry_ref listed;
    panel->GetPanelDirectory(&listed);
    EXPECT_EQ(listed.FullPath(), dir);
    BRect over, frame;
    {
        BAutolock lock(window);
        over = window->Frame();
    }
    {
        // The panel's window has a lock of its own; each frame is copied under the lock of its
        // window, and the two locks are never held together here.
        BAutolock lock(panel->Window());
        frame = panel->Window()->Frame();
    }
    // The centres may differ by one pixel, as halving an odd difference in size leaves half a
    // pixel to round.
    EXPECT_NEAR(frame.left + frame.Width() / 2, over.left + over.Width() / 2, 1);
    EXPECT_NEAR(frame.top + frame.Height() / 2, over.top + over.Height() / 2, 1);
    panel->Hide();
}

TEST_F(RecWindowTest, RamButtonStopsAFileRecording)
{
    ChooseFile(dir, "take.aiff");
    // Row 20 of the strip lies in the file button, which covers rows 9 to 30; row 44, used further
    // down, lies in the RAM button.
    headless_click(window, Strip(14, 20));
    ASSERT_EQ(headless_sync(window), B_OK);
    {
        BAutolock lock(window);
        EXPECT_TRUE(window->RecordActive());
        EXPECT_EQ(view->FileRecordButton()->Value(), 1);
    }
    // 88200 bytes are half a second of 44100 Hz stereo with 16-bit samples. Waiting for them makes
    // sure there is sound on disk before the stop.
    EXPECT_TRUE(eventually(window, [&] { return window->GetRecorder()->Written() >= 88200; }));
    headless_click(window, Strip(14, 44));
    ASSERT_EQ(headless_sync(window), B_OK);
    {
        BAutolock lock(window);
        EXPECT_FALSE(window->RecordActive());
        EXPECT_EQ(view->FileRecordButton()->Value(), 0);
        // The RAM button was clicked but must not stay pressed: the click ended the file recording
        // and started none in memory.
        EXPECT_EQ(view->RamRecordButton()->Value(), 0);
        // The click ends the recording, but the save thread may still be writing; the file is read
        // only after that thread has finished.
        window->GetRecorder()->WaitForSaveThread();
    }
    const std::vector<int16> samples = sox_samples(dir + "/take.aiff");
    EXPECT_GE(samples.size(), 88200u / 2);
    EXPECT_GE(input_offset(samples), 0);
}

TEST_F(RecWindowTest, FileButtonStartsAndStopsAndShowsProgress)
{
    // The pixel is the middle of the file button, read while the button is still disabled, to
    // compare with the enabled icon and the stop icon.
    const rgb_color idle = StripPixel(4 + 11, 9 + 11);
    ChooseFile(dir, "take.aiff");
    const rgb_color record_icon = StripPixel(4 + 11, 9 + 11);
    EXPECT_GT(record_icon.red, 150) << str(record_icon); // the red disc, no longer pale
    EXPECT_LT(record_icon.green, 100);
    EXPECT_FALSE(same(idle, record_icon));
    headless_click(window, Strip(14, 20));
    ASSERT_EQ(headless_sync(window), B_OK);
    const rgb_color stop_icon = StripPixel(4 + 11, 9 + 11);
    EXPECT_LT(stop_icon.red, 80) << str(stop_icon); // the black square
    EXPECT_LT(stop_icon.green, 80);
    // The ring squares and the size follow the recording.
    EXPECT_TRUE(eventually(window, [&] {
        // rfind with position 0 tests for the prefix "Size: ". Square 0 turns green once the save
        // thread has freed buffer 0, so the condition needs one buffer to have gone all the way
        // through the ring.
        return std::string(view->SizeLabel()->Text()).rfind("Size: ", 0) == 0 &&
               same(headless_pixel(window, 103, 161 + 70), {0, 255, 0, 255});
    }));
    headless_click(window, Strip(14, 20));
    ASSERT_EQ(headless_sync(window), B_OK);
    BAutolock lock(window);
    EXPECT_FALSE(window->RecordActive());
    EXPECT_EQ(view->FileRecordButton()->Value(), 0);
    EXPECT_STREQ(view->DroppedLabel()->Text(), "Buffers dropped: 0");
}

TEST_F(RecWindowTest, RamRecordingEndsInMessage51)
{
    // No second click follows: the length is the initial one second, and the recording ends by
    // itself when that memory is full.
    headless_click(window, Strip(14, 44));
    ASSERT_TRUE(app->WaitFor(MSG_RECORDING_DONE));
    // The report reaches the sink while the window works in its own thread, so the window's state
    // is waited for rather than expected at once.
    ASSERT_TRUE(eventually(window, [&] { return !window->RecordActive(); }));
    {
        BAutolock lock(window);
        EXPECT_EQ(view->RamRecordButton()->Value(), 0);
    }
    const std::vector<int16> samples = sound_of(app->All(MSG_RECORDING_DONE)[0]);
    // One second is 176400 bytes, which makes 88200 samples of two bytes, left and right counted
    // separately.
    EXPECT_EQ(samples.size(), 176400u / 2);
    EXPECT_GE(input_offset(samples), 0);
}

TEST_F(RecWindowTest, UnopenableRecordFileReleasesTheButtonAndSaysSo)
{
    const std::string gone = dir + "/gone";
    // The folder exists while the file is chosen, so the button becomes enabled, and is removed
    // before the click. The failure then comes from opening the file and not from the choice.
    ASSERT_EQ(mkdir(gone.c_str(), 0755), 0);
    ChooseFile(gone, "take.aiff");
    {
        BAutolock lock(window);
        ASSERT_EQ(window->GetFileName(), gone + "/take.aiff");
        ASSERT_TRUE(view->FileRecordButton()->IsEnabled());
    }
    ASSERT_EQ(rmdir(gone.c_str()), 0);
    headless_click(window, Strip(14, 20));
    ASSERT_EQ(headless_sync(window), B_OK);
    {
        BAutolock lock(window);
        EXPECT_FALSE(window->RecordActive());
        EXPECT_EQ(view->FileRecordButton()->Value(), 0);
        EXPECT_FALSE(window->GetRecorder()->Recording());
    }
    // The alert names the file and the reason, and looks exactly like one made with the text.
    ExpectAlert("Could not open the record file\n" + gone + "/take.aiff\n" +
                "No such file or directory\n");
    // Pressing the button again starts nothing and only releases it.
    headless_click(window, Strip(14, 20));
    ASSERT_EQ(headless_sync(window), B_OK);
    BAutolock lock(window);
    EXPECT_FALSE(window->RecordActive());
}

// A disk that fills up during a file recording, or is full at its start: the recording stops,
// the buttons are released, the size shown is the sound on disk, and an alert names the file
// and the reason.
TEST_F(RecWindowTest, AFullDiskStopsTheRecordingAndSaysSo)
{
    // Both cases use the same window, so the second one also shows that a recording can be started
    // again after the first was stopped by an error.
    for (const bool full_at_start : {false, true}) {
        SCOPED_TRACE(full_at_start ? "full at the start" : "fills up");
        // 256 kb hold less than 1.5 seconds of the 176400 bytes that come each second, so the disk
        // fills soon after the start.
        SmallDisk disk(256 * 1024);
        // Where the small disk cannot be mounted the test is skipped with the reason, not failed.
        if (!disk.Mounted())
            GTEST_SKIP() << disk.Why();
        if (full_at_start) {
            std::ofstream filler(disk / "filler", std::ios::binary);
            const std::vector<char> block(4096, 0);
            // Writes until the disk takes no more. The flush belongs to the condition because a
            // buffered write can succeed although its block no longer fits.
            while (filler.write(block.data(), std::streamsize(block.size())) && filler.flush()) {
            }
        }
        ChooseFile(disk.Path(), "take.aiff");
        headless_click(window, Strip(14, 20));
        ExpectAlert("Could not write the record file\n" + (disk / "take.aiff") +
                    "\nNo space left on device\n\nThe recording was stopped. The file holds "
                    "what was recorded until then.\n");
        const std::vector<uint8> bytes = read_file(disk / "take.aiff");
        // The header takes 54 bytes. On a disk full from the start the file may be shorter than
        // that, and the subtraction would wrap around to a huge unsigned number.
        const size_t data = bytes.size() > 54 ? bytes.size() - 54 : 0;
        EXPECT_EQ(data > 0, !full_at_start);
        // The label must agree with the bytes found on disk, cut to whole kilobytes: 200000 bytes
        // of sound give 195 kb.
        const std::string size_text = "Size: " + std::to_string(data / 1024) + " kb";
        EXPECT_TRUE(eventually(window, [&] {
            return !window->RecordActive() && view->FileRecordButton()->Value() == 0 &&
                   size_text == view->SizeLabel()->Text();
        })) << "shown: " << view->SizeLabel()->Text() << ", on disk: " << size_text;
    }
}

TEST_F(RecWindowTest, QuittingWhileRecordingFinishesTheFile)
{
    ChooseFile(dir, "quit.aiff");
    headless_click(window, Strip(14, 20));
    ASSERT_EQ(headless_sync(window), B_OK);
    // Makes sure some sound has been written before the close, so that the file must hold more
    // than its header.
    EXPECT_TRUE(eventually(window, [&] { return window->GetRecorder()->Written() >= 4096; }));
    Close();
    // The window waited for the save thread: the file is complete and its header patched.
    const std::vector<uint8> bytes = read_file(dir + "/quit.aiff");
    ASSERT_GT(bytes.size(), 54u);
    const uint32 data = uint32(bytes.size() - 54);
    // The big-endian size at offset 4 leaves out the first 8 bytes of the file: 54 + data - 8 =
    // data + 46. With 88200 bytes of sound it is 88246.
    EXPECT_EQ(uint32(bytes[4] << 24 | bytes[5] << 16 | bytes[6] << 8 | bytes[7]), data + 46);
    const std::vector<int16> samples = sox_samples(dir + "/quit.aiff");
    EXPECT_EQ(samples.size(), data / 2);
    EXPECT_GE(input_offset(samples), 0);
    int32 rec = 0;
    EXPECT_EQ(app->All(MSG_WINDOW_CLOSED)[0].FindInt32(kFieldRec, &rec), B_OK);
    EXPECT_EQ(rec, 1);
}

TEST_F(RecWindowTest, QuittingDuringARamRecordingDeliversItFirst)
{
    headless_click(window, Strip(14, 44));
    ASSERT_EQ(headless_sync(window), B_OK);
    // Half of the one second is in memory at this point, so the close comes before the recording
    // would have ended by being full.
    EXPECT_TRUE(eventually(window, [&] { return window->GetRecorder()->Written() >= 88200; }));
    Close();
    // What was recorded reached the application, before the window's closing.
    const std::vector<BMessage> all = app->All();
    // The size of the list stands for "not found". The loop keeps the first report and the last
    // closing, and a missing report fails the comparison below, since its index is then not less
    // than that of the closing.
    size_t done = all.size(), closed = all.size();
    for (size_t k = 0; k < all.size(); ++k) {
        if (all[k].what == MSG_RECORDING_DONE && done == all.size())
            done = k;
        if (all[k].what == MSG_WINDOW_CLOSED)
            closed = k;
    }
    ASSERT_LT(done, closed);
    const std::vector<int16> samples = sound_of(all[done]);
    EXPECT_GE(samples.size(), 88200u / 2);
    EXPECT_GE(input_offset(samples), 0);
}

} // namespace
