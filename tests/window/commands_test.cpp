// Commands of the document window that go through its own machinery: the open panel and its
// answer, "Select all", and the second close request.

#include "tests/tracks/tempdir.h"
#include "tests/window/support.h"

#include "app/codes.h"
#include "clip/dolmet.h"
#include "platform/interface/FileListView.h"
#include "platform/interface/FilePanel.h"
#include "platform/interface/HeadlessTesting.h"
#include "platform/interface/Menu.h"
#include "platform/interface/MenuItem.h"
#include "platform/interface/PictureButton.h"
#include "platform/support/Autolock.h"
#include "tracks/sampleview.h"
#include "tracks/trackview.h"
#include "window/controlview.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

std::string sound_file(const TempDir& dir, const std::string& name, int32 frames)
{
    const std::string path = dir.Path(name);
    EXPECT_TRUE(write_sound_file(path, make_samples(frames, 2, [](int32 f, int32 c) {
                                     return int16(f % 900 + c + 1);
                                 }), 2));
    return path;
}

// Chooses the named entry of the shown open panel and confirms it with Enter.
void choose_in_open_panel(BFilePanel* panel, const std::string& directory, const char* name)
{
    panel->SetPanelDirectory(directory.c_str());
    BWindow* window = panel->Window();
    ASSERT_EQ(headless_sync(window), B_OK);
    {
        BAutolock lock(window);
        auto* list = static_cast<FileListView*>(window->FindView("list"));
        ASSERT_NE(list, nullptr);
        const int32 index = list->IndexOf(name);
        ASSERT_GE(index, 0) << name;
        list->Select(index);
    }
    headless_key(window, "\n");
    ASSERT_EQ(headless_sync(window), B_OK);
}

} // namespace

// "Dolmet" › "Open…" adds the chosen file as a new track; "Project" › "Open…" loads the chosen
// project beside the tracks already there. The panel's title tells the two answers apart.
TEST(WindowCommands, OpenPanelAnswerBecomesTracks)
{
    TempDir dir;
    const std::string a = sound_file(dir, "a.wav", 4410);
    const std::string b = sound_file(dir, "b.aiff", 2205);
    {
        FILE* f = std::fopen(dir.Path("p.dmp").c_str(), "w");
        std::fprintf(f, "dolmets project\n0 0.5 %s\n1 00:00:01:000 %s\n", a.c_str(), b.c_str());
        std::fclose(f);
    }
    struct Case {
        uint32 command;
        const char* title;
        const char* file;
        std::vector<std::string> clips; // of every track after the answer, in order
        std::vector<float> starts;
    };
    for (const Case& c : {Case{MSG_OPEN_DOLMET, "Open dolmet", "b.aiff", {"b.aiff"}, {0}},
                          Case{MSG_OPEN_PROJECT, "Open project", "p.dmp", {"a.wav", "b.aiff"},
                               {0.5f, 1}}}) {
        SCOPED_TRACE(c.title);
        WindowRun run;
        run.Post(c.command);
        run.Sync();
        BFilePanel* panel = run.window->OpenPanel();
        ASSERT_TRUE(wait_until([&] { return panel->IsShowing(); }));
        {
            BAutolock lock(panel->Window());
            EXPECT_STREQ(panel->Window()->Title(), c.title);
        }
        choose_in_open_panel(panel, dir.Dir(), c.file);
        ASSERT_TRUE(wait_until([&] { return run.window->log.Count(MSG_OPEN_PANEL_DONE) == 1; }));
        run.Sync();
        EXPECT_FALSE(panel->IsShowing());
        run.Locked([&] {
            ASSERT_EQ(run.window->CountTrackViews(), int32(c.clips.size()));
            for (size_t i = 0; i < c.clips.size(); i++) {
                SampleView* lane = run.window->GetTrackView(int32(i))->Lane();
                ASSERT_EQ(lane->CountDolmets(), 1);
                EXPECT_EQ(lane->DolmetAt(0)->GetFileName(), c.clips[i]);
                EXPECT_FLOAT_EQ(lane->DolmetAt(0)->GetSampleStart(), c.starts[i]);
            }
        });
    }
}

// "Select all" ranges the whole of the active track, and the range commands follow.
TEST(WindowCommands, SelectAllRangesTheActiveTrack)
{
    WindowRun run;
    TrackView* first = nullptr;
    TrackView* second = nullptr;
    run.Locked([&] {
        first = run.window->AddTrackView();
        add_memory_clip(first, make_samples(22050, 2, [](int32, int32) { return int16(100); }), 2);
        second = run.window->AddTrackView();
        add_memory_clip(second, make_samples(44100, 2, [](int32, int32) { return int16(100); }), 2);
        run.window->CalcTotalTime();
        run.window->ActivateTrackView(second);
    });
    headless_key(run.window, "a", B_COMMAND_KEY | B_CONTROL_KEY);
    run.Sync();
    ASSERT_TRUE(wait_until([&] { return run.window->log.Count(MSG_RANGE_CHANGED) >= 1; }));
    run.Sync();
    run.Locked([&] {
        EXPECT_EQ(first->RangeStart(), -1) << "only the active track";
        EXPECT_FLOAT_EQ(second->RangeStart(), 0);
        EXPECT_FLOAT_EQ(second->RangeEnd(), 1);
        EXPECT_TRUE(run.window->MenuNamed("Range")->IsEnabled());
        EXPECT_TRUE(run.window->MenuNamed("Play")->FindItem(MSG_PLAY_RANGE)->IsEnabled());
        EXPECT_TRUE(run.window->MenuNamed("View")->FindItem(MSG_SHOW_RANGE)->IsEnabled());
        EXPECT_TRUE(run.window->Controls()->ShowRangeButton()->IsEnabled());
    });
}

// The first close request is refused and reported to the application; the second one, once the
// application has agreed, closes the window.
TEST(WindowCommands, SecondCloseRequestClosesTheWindow)
{
    WindowRun run(2);
    headless_close(run.window);
    ASSERT_TRUE(wait_until([&] { return run.app->log.Count(MSG_WINDOW_CLOSED) == 1; }));
    EXPECT_TRUE(run.messenger.IsValid()) << "the first request leaves the window open";
    headless_close(run.window);
    EXPECT_TRUE(wait_until([&] { return !run.messenger.IsValid(); }));
    EXPECT_EQ(run.app->log.Count(MSG_WINDOW_CLOSED), 1) << "reported once";
}

// The keys of the timeline and of playing: each press posts its command to the window, with
// the track (the focus) active. Ctrl takes "+" unshifted as "=", with or without Shift; the
// keypad's "+" and "-" arrive as plain characters.
TEST(WindowCommands, KeyTable)
{
    WindowRun run;
    run.Locked([&] {
        TrackView* track = run.window->AddTrackView();
        add_memory_clip(track, make_samples(44100, 2, [](int32, int32) { return int16(500); }), 2);
        run.window->CalcTotalTime();
    });
    run.Sync();
    constexpr uint32 kCtrl = B_COMMAND_KEY | B_CONTROL_KEY;
    struct Key {
        const char* bytes;
        uint32 modifiers;
        uint32 command;
    };
    for (const Key& k : {Key{"+", kCtrl, MSG_ZOOM_IN}, Key{"=", kCtrl, MSG_ZOOM_IN},
                         Key{"=", kCtrl | B_SHIFT_KEY, MSG_ZOOM_IN}, Key{"+", 0, MSG_ZOOM_IN},
                         Key{"-", kCtrl, MSG_ZOOM_OUT}, Key{"-", 0, MSG_ZOOM_OUT},
                         Key{"p", kCtrl, MSG_PLAY_ALL}, Key{".", kCtrl, MSG_STOP}}) {
        SCOPED_TRACE(std::string(k.bytes) + (k.modifiers ? " with Ctrl" : ""));
        run.window->log.Clear();
        ASSERT_EQ(headless_key(run.window, k.bytes, k.modifiers), B_OK);
        run.Sync();
        EXPECT_EQ(run.window->log.Count(k.command), 1);
    }
    // The menus show the shortcuts.
    run.Locked([&] {
        struct Shown {
            const char* menu;
            uint32 command;
            char shortcut;
        };
        for (const Shown& s : {Shown{"Play", MSG_PLAY_ALL, 'P'}, Shown{"Play", MSG_STOP, '.'},
                               Shown{"View", MSG_ZOOM_IN, '+'}, Shown{"View", MSG_ZOOM_OUT, '-'}}) {
            BMenuItem* item = run.window->MenuNamed(s.menu)->FindItem(s.command);
            ASSERT_NE(item, nullptr) << s.menu << " " << s.shortcut;
            EXPECT_EQ(item->Shortcut(), s.shortcut);
        }
    });
}
