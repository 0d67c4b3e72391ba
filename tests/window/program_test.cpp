// The application with the windows the program gives it: a file named on the command line
// becomes a document window holding it as a track, the record window is the real one, and
// the filters reach the document windows' menus.

#include "tests/tracks/tempdir.h"
#include "tests/window/support.h"

#include "app/codes.h"
#include "app/dolmets.h"
#include "clip/dolmet.h"
#include "platform/interface/Menu.h"
#include "platform/kernel/OS.h"
#include "recording/recwindow.h"
#include "tracks/sampleview.h"
#include "tracks/trackview.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <thread>

namespace {

bool wait_locked(Dolmets* app, const std::function<bool()>& condition)
{
    return wait_until([&] {
        if (app->LockWithTimeout(100000) != B_OK)
            return false;
        const bool met = condition();
        app->Unlock();
        return met;
    });
}

} // namespace

TEST(Program, CommandLineFileBecomesADocumentWindowTrack)
{
    TempDir dir;
    std::string path = dir.Path("some.wav");
    ASSERT_TRUE(write_sound_file(path, make_samples(4410, 2, [](int32 f, int32) {
                                     return int16(f % 100 + 1);
                                 }), 2));
    // The record window's recorder takes the file as its sound input.
    setenv("DOLMETS_AUDIO_IN", ("file:" + path).c_str(), 1);
    char program[] = "dolmets";
    char* argv[] = {program, path.data(), nullptr};
    BApplication::SetArgs(2, argv);
    auto* app = new Dolmets(DolmetsWindowFactory{make_dolmets_window, make_rec_window});
    std::atomic<bool> ended{false};
    std::thread thread([&] {
        app->Run();
        ended = true;
    });

    DolmetsWindow* window = nullptr;
    ASSERT_TRUE(wait_locked(app, [&] {
        const window_node* node = app->FirstWindowNode();
        window = node != nullptr ? dynamic_cast<DolmetsWindow*>(node->window) : nullptr;
        return window != nullptr && node->next == nullptr;
    }));
    ASSERT_TRUE(wait_until([&] {
        bool loaded = false;
        if (BMessenger(window).LockTarget()) {
            loaded = window->CountTrackViews() == 1 &&
                     window->GetTrackView(0)->Lane()->CountDolmets() == 1 &&
                     std::string(window->GetTrackView(0)->Lane()->DolmetAt(0)->GetFileName()) ==
                         "some.wav";
            // The application's filters (the test add-ons beside the tests) make its menu.
            const std::unique_ptr<BMenu> filters(app->Filters().CreateFilterMenu());
            EXPECT_GT(filters->CountItems(), 0);
            EXPECT_EQ(window->MenuNamed("Filters")->CountItems(), filters->CountItems());
            window->Unlock();
        }
        return loaded;
    }));

    app->PostMessage(MSG_OPEN_RECORDER);
    EXPECT_TRUE(wait_locked(app, [&] {
        return dynamic_cast<RecWindow*>(app->RecordWindowShown()) != nullptr;
    }));

    app->PostMessage(MSG_QUIT_ALL);
    EXPECT_TRUE(wait_until([&] { return ended.load(); }));
    if (!ended) // leaves the loop however it stands, so that the test can end
        app->PostMessage(B_QUIT_REQUESTED);
    thread.join();
    BApplication::SetArgs(0, nullptr);
    delete app;
    setenv("DOLMETS_AUDIO_IN", "null", 1);
}
