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
#include "window/projectfile.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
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
    auto* app = new Dolmets(DolmetsWindowFactory{make_dolmets_window, make_rec_window, is_project});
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

namespace {

// What a window holds, read with it locked: per track, its clips' file names and start times.
using Contents = std::vector<std::vector<std::pair<std::string, float>>>;

Contents contents_of(DocumentWindow* document)
{
    Contents contents;
    auto* window = dynamic_cast<DolmetsWindow*>(document);
    if (window == nullptr || !BMessenger(window).LockTarget())
        return contents;
    for (int32 t = 0; t < window->CountTrackViews(); t++) {
        contents.emplace_back();
        SampleView* lane = window->GetTrackView(t)->Lane();
        for (int32 c = 0; c < lane->CountDolmets(); c++)
            contents.back().emplace_back(lane->DolmetAt(c)->GetFileName(),
                                         lane->DolmetAt(c)->GetSampleStart());
    }
    window->Unlock();
    return contents;
}

} // namespace

// A project file opens as a project wherever it reaches the application: named on the
// command line, and handed over as refs (by a later start or the desktop).
TEST(Program, ProjectFilesOpenAsProjectsFromTheCommandLineAndFromRefs)
{
    TempDir dir;
    for (const char* name : {"a.wav", "b.aiff", "c.wav"})
        ASSERT_TRUE(write_sound_file(dir.Path(name), make_samples(4410, 2, [](int32 f, int32) {
                                         return int16(f % 100 + 1);
                                     }), 2));
    const auto write_project = [&](const char* name, const std::string& lines) {
        std::ofstream(dir.Path(name)) << proj_header << header << lines;
        return dir.Path(name);
    };
    std::string first = write_project("first.dmp", format_project_line(0, 0, dir.Path("a.wav").c_str()) +
                                                       format_project_line(1, 2.5f, dir.Path("b.aiff").c_str()));
    const std::string second = write_project("second.dmp", format_project_line(0, 1, dir.Path("b.aiff").c_str()));
    std::string sound = dir.Path("c.wav");
    char program[] = "dolmets";
    char* argv[] = {program, first.data(), sound.data(), nullptr};
    BApplication::SetArgs(3, argv);
    auto* app = new Dolmets(DolmetsWindowFactory{make_dolmets_window, make_rec_window, is_project});
    std::thread thread([&] { app->Run(); });

    DocumentWindow* from_argv = nullptr;
    ASSERT_TRUE(wait_locked(app, [&] {
        from_argv = app->FirstWindowNode() != nullptr ? app->FirstWindowNode()->window : nullptr;
        return from_argv != nullptr;
    }));
    const Contents expected_first{{{"a.wav", 0.0f}}, {{"b.aiff", 2.5f}}, {{"c.wav", 0.0f}}};
    EXPECT_TRUE(wait_until([&] { return contents_of(from_argv) == expected_first; }))
        << "the project's tracks, then the sound file as a track";

    BMessage refs(B_REFS_RECEIVED);
    entry_ref ref;
    ASSERT_EQ(BEntry(second.c_str()).GetRef(&ref), B_OK);
    refs.AddRef(kFieldRefs, &ref);
    app->PostMessage(&refs);
    DocumentWindow* from_refs = nullptr;
    ASSERT_TRUE(wait_locked(app, [&] {
        const window_node* node = app->FirstWindowNode();
        from_refs = node != nullptr && node->next != nullptr ? node->next->window : nullptr;
        return from_refs != nullptr;
    }));
    const Contents expected_second{{{"b.aiff", 1.0f}}};
    EXPECT_TRUE(wait_until([&] { return contents_of(from_refs) == expected_second; }))
        << "a window of its own, the first one having tracks";
    EXPECT_EQ(contents_of(from_argv), expected_first);

    app->PostMessage(MSG_QUIT_ALL);
    thread.join();
    BApplication::SetArgs(0, nullptr);
    delete app;
}
