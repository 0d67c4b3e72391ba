// The application with real document windows: quitting asks each window with unsaved changes
// in turn, a quit by signal keeps them instead, and the next start offers them back.

#include "tests/tracks/tempdir.h"
#include "tests/window/support.h"

#include "app/codes.h"
#include "app/dolmets.h"
#include "app/recoveryfolder.h"
#include "clip/dolmet.h"
#include "platform/storage/Entry.h"
#include "recording/recwindow.h"
#include "tracks/sampleview.h"
#include "tracks/trackview.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

// The application on a thread of its own; ended by signal (which asks nothing) if a test
// leaves it running.
class ProgramRun {
public:
    // The thread starts in the constructor's body, after app and ended are initialised, because
    // its lambda uses both. The flag is set only once Run() has returned, so a test that sees it
    // true knows the message loop is over.
    ProgramRun() : app(new Dolmets(DolmetsWindowFactory{make_dolmets_window, make_rec_window}))
    {
        thread = std::thread([this] {
            app->Run();
            ended = true;
        });
    }
    ~ProgramRun()
    {
        if (!ended)
            app->PostMessage(MSG_QUIT_BY_SIGNAL);
        // The join comes before the delete because the thread is inside app->Run() until the loop
        // ends, and it writes ended after that.
        thread.join();
        delete app;
    }

    // The open window with that id, locked for fn; false when there is none.
    bool WithWindow(int32 id, const std::function<void(DolmetsWindow*)>& fn)
    {
        // The window is looked up under the application's lock but used only under its own. The
        // messenger copied from the node takes that second lock: if the window has closed in
        // between, LockTarget() fails and the result is false instead of a call through a stale
        // pointer.
        BMessenger messenger;
        DolmetsWindow* window = nullptr;
        // Windows open in answer to messages, so the node may not be listed yet and the search is
        // repeated until it is.
        const bool found = wait_until([&] {
            // A try gives up after 0.1 s when the application is busy, and the next one starts
            // over.
            if (app->LockWithTimeout(100000) != B_OK)
                return false;
            for (const window_node* node = app->FirstWindowNode(); node != nullptr;
                 node = node->next) {
                if (node->id == id) {
                    window = dynamic_cast<DolmetsWindow*>(node->window);
                    messenger = node->messenger;
                }
            }
            // Released before the window is locked, so that this thread does not hold both locks
            // at once.
            app->Unlock();
            return window != nullptr;
        });
        if (!found || !messenger.LockTarget())
            return false;
        fn(window);
        window->Unlock();
        return true;
    }
    // Looks once, without waiting, so tests that expect a change poll it. An application that
    // can't be locked counts as having no such window.
    bool Open(int32 id)
    {
        bool open = false;
        if (app->Lock()) {
            for (const window_node* node = app->FirstWindowNode(); node != nullptr;
                 node = node->next)
                open = open || (node->id == id && node->window != nullptr);
            app->Unlock();
        }
        return open;
    }

    Dolmets* app;
    std::atomic<bool> ended{false};

private:
    std::thread thread;
};

// Adds a stereo 16-bit recording, 4 bytes to the frame, which leaves the window with unsaved
// changes. The samples climb from 0 to 4999 and start again; 4410 frames make 17640 bytes, a tenth
// of a second.
void add_recording(DolmetsWindow* window, int32 frames)
{
    auto* data = new int8[size_t(frames) * 4];
    for (int32 i = 0; i < frames * 2; i++) {
        const int16 sample = int16(i % 5000);
        std::memcpy(data + i * 2, &sample, 2);
    }
    EXPECT_TRUE(window->AddRecording(data, frames * 4, frames, 2, 44100));
}

class Quitting : public testing::Test {
protected:
    // Runs before the test body creates an application, so what is kept under XDG_STATE_HOME goes
    // to this test's own directory and the folders counted are its own.
    void SetUp() override { setenv("XDG_STATE_HOME", state.Dir().c_str(), 1); }
    TempDir files;
    TempDir state;
};

} // namespace

// Window 0 is there without being asked for; the message adds window 1. That one is saved first
// and changed afterwards, so its question names a project file.
TEST_F(Quitting, AsksEachWindowInTurnAndCancelEndsTheQuit)
{
    ProgramRun run;
    run.app->PostMessage(MSG_NEW_WINDOW);
    entry_ref folder;
    BEntry(files.Dir().c_str()).GetRef(&folder);
    ASSERT_TRUE(run.WithWindow(0, [](DolmetsWindow* w) { add_recording(w, 4410); }));
    ASSERT_TRUE(run.WithWindow(1, [&](DolmetsWindow* w) {
        w->SaveProject(&folder, "one.dmp");
        add_recording(w, 441);
    }));

    run.app->PostMessage(MSG_QUIT_ALL);
    AlertSeen seen;
    ASSERT_TRUE(answer_alert("Save changes", 0, &seen)); // the first window's: "Don't save"
    EXPECT_EQ(seen.text, "Save changes to \u201cUntitled\u201d before closing?");
    ASSERT_TRUE(answer_alert("Save changes to \u201cone.dmp\u201d", 1)); // then the second's: Cancel
    ASSERT_TRUE(wait_until([&] { return !run.Open(0); }));
    // That something does not happen can't be waited for, so a quit that wrongly went on gets 0.2
    // s to show itself.
    snooze(200000);
    EXPECT_FALSE(run.ended) << "Cancel ends the quit";
    EXPECT_TRUE(run.Open(1));
    ASSERT_TRUE(run.WithWindow(1, [](DolmetsWindow* w) { EXPECT_TRUE(w->HasChanges()); }));

    // Asked again, "Save" saves the project and the quit goes on to its end.
    run.app->PostMessage(MSG_QUIT_ALL);
    ASSERT_TRUE(answer_alert("Save changes to \u201cone.dmp\u201d", 2));
    EXPECT_TRUE(wait_until([&] { return run.ended.load(); }));
    EXPECT_TRUE(find_recovered_folders().empty());
}

// Each case runs the application twice over the same state directory: the first run leaves the
// changes, the second offers them. The inner block destroys the first run before the second
// begins.
TEST_F(Quitting, SignalKeepsTheChangesForTheNextStart)
{
    struct Case {
        const char* answer;
        int32 button;
        bool reopened;
    };
    for (const Case& c : {Case{"Reopen", 1, true}, Case{"Discard", 0, false}}) {
        SCOPED_TRACE(c.answer);
        {
            ProgramRun first;
            ASSERT_TRUE(first.WithWindow(0, [](DolmetsWindow* w) { add_recording(w, 22050); }));
            first.app->PostMessage(MSG_QUIT_BY_SIGNAL);
            ASSERT_TRUE(wait_until([&] { return first.ended.load(); })) << "asks nothing";
        }
        // Exactly one holds in the second case too, because the first ends by waiting until its
        // folder is gone.
        ASSERT_EQ(find_recovered_folders().size(), 1u);

        ProgramRun next;
        AlertSeen seen;
        ASSERT_TRUE(answer_alert("Unsaved changes of an arrangement", c.button, &seen));
        EXPECT_EQ(seen.buttons, (std::vector<std::string>{"Discard", "Reopen"}));
        ASSERT_TRUE(wait_until([&] {
            // Stays -1 when the window is not found, which matches neither expected count.
            int32 tracks = -1;
            next.WithWindow(0, [&](DolmetsWindow* w) { tracks = w->CountTrackViews(); });
            return tracks == (c.reopened ? 1 : 0);
        }));
        ASSERT_TRUE(next.WithWindow(0, [&](DolmetsWindow* w) {
            EXPECT_EQ(w->HasChanges(), c.reopened);
            EXPECT_STREQ(w->Title(), c.reopened ? "*Dolmets" : "Dolmets");
        }));
        if (c.reopened) {
            // The track appears before its sound has been read back, so the frame count is polled
            // until it is the full 22050.
            ASSERT_TRUE(wait_until([&] {
                int32 frames = 0;
                next.WithWindow(0, [&](DolmetsWindow* w) {
                    frames = w->GetTrackView(0)->Lane()->DolmetAt(0)->frames.load();
                });
                return frames == 22050;
            }));
            EXPECT_EQ(find_recovered_folders().size(), 1u) << "kept until saved or closed";
            next.app->PostMessage(MSG_QUIT_ALL);
            ASSERT_TRUE(answer_alert("Save changes", 0));
            EXPECT_TRUE(wait_until([&] { return next.ended.load(); }));
        }
        EXPECT_TRUE(wait_until([] { return find_recovered_folders().empty(); }));
    }
}

// What the application's timer posts reaches every window; those with changes keep them.
TEST_F(Quitting, KeepingReachesTheWindowsWithChanges)
{
    ProgramRun run;
    run.app->PostMessage(MSG_NEW_WINDOW);
    ASSERT_TRUE(run.WithWindow(1, [](DolmetsWindow* w) { add_recording(w, 441); }));
    // Does nothing to the window, but returns only once window 0 is open, so that the message
    // below finds both.
    ASSERT_TRUE(run.WithWindow(0, [](DolmetsWindow*) {}));
    run.app->PostMessage(MSG_WRITE_RECOVERY);
    ASSERT_TRUE(wait_until([] { return find_recovered_folders().size() == 1; }));
    ASSERT_TRUE(run.WithWindow(1, [](DolmetsWindow* w) {
        EXPECT_EQ(find_recovered_folders(), std::vector<std::string>{w->RecoveryFolder()});
    }));
    ASSERT_TRUE(run.WithWindow(0, [](DolmetsWindow* w) { EXPECT_EQ(w->RecoveryFolder(), ""); }));
}
