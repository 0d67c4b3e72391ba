// A real document window driven through the headless display: drops, menus, the timeline,
// the control panel, tracks and the close protocol.

#include "tests/tracks/tempdir.h"
#include "tests/tracks/tools.h"
#include "tests/window/support.h"

#include "app/codes.h"
#include "clip/dolmet.h"
#include "platform/interface/FilePanel.h"
#include "platform/interface/HeadlessTesting.h"
#include "platform/interface/Menu.h"
#include "platform/interface/MenuItem.h"
#include "platform/interface/PictureButton.h"
#include "platform/interface/ScrollBar.h"
#include "platform/storage/Entry.h"
#include "tracks/rangeview.h"
#include "tracks/rulerscale.h"
#include "tracks/sampleview.h"
#include "tracks/trackview.h"
#include "window/controlview.h"

#include "platform/interface/Screen.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A copy of six enabled flags taken at one moment, so a test can compare them after the window
// lock is released. The aggregate is filled by position in buttons(), so the order of the members
// has to stay the order of the values there.
struct Buttons {
    bool play_all, stop, zoom_out, zoom_in, show_all, show_range;
};

// Reads the six flags under a single lock, which keeps them consistent with one another. Call it
// after Sync() when the state depends on a posted message, or it may show the state from before
// that message.
Buttons buttons(const WindowRun& run)
{
    Buttons b{};
    run.Locked([&] {
        ControlView* c = run.window->Controls();
        // Positional: play all, stop, zoom out, zoom in, show all, show range. As all members are
        // bool, swapping two values would still compile and only make the tests check the wrong
        // button.
        b = {c->PlayAllButton()->IsEnabled(), c->StopButton()->IsEnabled(),
             c->ZoomOutButton()->IsEnabled(), c->ZoomInButton()->IsEnabled(),
             c->ShowAllButton()->IsEnabled(), c->ShowRangeButton()->IsEnabled()};
    });
    return b;
}

std::string zoom_text(const WindowRun& run)
{
    std::string text;
    // Copied into a std::string inside the lock, so the caller's text doesn't change when the
    // window redraws its label.
    run.Locked([&] { text = run.window->Controls()->ZoomText(); });
    return text;
}

// A track holding one clip of `seconds` of silence-free sound in memory.
TrackView* add_clip_track(const WindowRun& run, float seconds)
{
    TrackView* track = nullptr;
    run.Locked([&] {
        // The clip goes into a new track of its own, so calling this twice gives two tracks with
        // overlapping clips, not two clips in a row. The returned pointer outlives the lock; use
        // it inside Locked() and not after the track was removed.
        track = run.window->AddTrackView();
        // Stereo frames at 44100 per second, the fraction cut off: 4 seconds make 176400 frames.
        add_memory_clip(track, make_samples(int32(seconds * 44100), 2, [](int32, int32) {
                            return int16(1000);
                        }), 2);
        // The clip was put into the track directly, without a message to the window, so the total
        // is worked out by hand. It happens under the same lock, before another message can see
        // the track without its length.
        run.window->CalcTotalTime();
    });
    return track;
}

// The menu has to exist and hold the command, because both lookups are dereferenced at once. It
// answers for the item alone: an item may be enabled inside a disabled menu, which menu_enabled()
// tells.
bool item_enabled(const WindowRun& run, const char* menu, uint32 command)
{
    bool enabled = false;
    run.Locked([&] { enabled = run.window->MenuNamed(menu)->FindItem(command)->IsEnabled(); });
    return enabled;
}

bool menu_enabled(const WindowRun& run, const char* menu)
{
    bool enabled = false;
    run.Locked([&] { enabled = run.window->MenuNamed(menu)->IsEnabled(); });
    return enabled;
}

// Writes a stereo file whose right channel is one above the left and which repeats after 1000
// frames. A failed write is recorded as a test failure, but the path is returned all the same, so
// the test runs on.
std::string sound_file(const TempDir& dir, const std::string& name, int32 frames)
{
    const std::string path = dir.Path(name);
    EXPECT_TRUE(write_sound_file(path, make_samples(frames, 2, [](int32 f, int32 c) {
                                     return int16(f % 1000 + c);
                                 }), 2));
    return path;
}

// On the status line, which leaves drops to the window.
BPoint drop_point(const WindowRun& run)
{
    BPoint point;
    // Measured from the bottom edge under the lock, as the window's height changes with its
    // tracks; ask again after adding or removing some.
    run.Locked([&] { point = BPoint(100, run.window->Bounds().bottom - 5); });
    return point;
}

} // namespace

TEST(DocumentWindow, StartsEmptyCascadedAndFixedInHeight)
{
    WindowRun first(0);
    // The number given to WindowRun sets the place in the cascade: each step is 10 pixels right
    // and down, so window 1 stands at (90, 40) when window 0 stands at (80, 30).
    WindowRun second(1);
    first.Locked([&] {
        EXPECT_EQ(first.window->Frame().LeftTop(), BPoint(80, 30));
        EXPECT_STREQ(first.window->Title(), "Dolmets");
        EXPECT_EQ(first.window->CountTrackViews(), 0);
        float min_w, max_w, min_h, max_h;
        first.window->GetSizeLimits(&min_w, &max_w, &min_h, &max_h);
        EXPECT_EQ(min_w, 320);
        // Equal limits are what fixes the height while there are no tracks. 267 adds the reason
        // for the number: the part above the tracks plus 48 pixels below them, with nothing
        // between.
        EXPECT_EQ(min_h, max_h);
        EXPECT_EQ(first.window->Bounds().Height(), min_h);
        EXPECT_EQ(min_h, first.window->TracksTop() + 48);
        EXPECT_STREQ(first.window->StatusText(), DolmetsWindow::kStatusText);
        EXPECT_FLOAT_EQ(first.window->VisibleTime(), 10);
    });
    second.Locked([&] { EXPECT_EQ(second.window->Frame().LeftTop(), BPoint(90, 40)); });

    const Buttons b = buttons(first);
    EXPECT_FALSE(b.play_all);
    EXPECT_FALSE(b.stop);
    EXPECT_FALSE(b.show_range);
    // Before the first "Show all" the zoom buttons are enabled even though the window is empty.
    // MSG_SHOW_ALL on an empty window turns zoom in and show all off, which a later test checks.
    EXPECT_TRUE(b.zoom_out);
    EXPECT_TRUE(b.zoom_in);
    EXPECT_TRUE(b.show_all);
    EXPECT_EQ(zoom_text(first), "100%");

    // Asks for more height than the limits allow: the width is taken over, the height of 900 is
    // not.
    headless_resize(first.window, 700, 900);
    first.Sync();
    first.Locked([&] {
        EXPECT_EQ(first.window->Bounds().Width(), 700);
        EXPECT_EQ(first.window->Bounds().Height(), first.window->TracksTop() + 48);
    });
}

TEST(DocumentWindow, TheCascadeOfNewWindowsWrapsInsideTheWorkArea)
{
    const BRect work = BScreen().WorkArea();
    // The positions in the table are worked out for this screen size, so with another one the rest
    // of the test would mean nothing and it stops here.
    ASSERT_EQ(work, BRect(0, 0, 1919, 1079)); // the headless screen
    // 520 x 114 windows: 94 places down the diagonal before the bottom edge.
    struct Case {
        int32 id;
        BPoint at;
    };
    // Window 93 is the last on the first diagonal: 30 + 93 * 10 = 960, and 960 + 114 = 1074 is
    // still inside 1079. Window 94 would end at 1084, so it starts again at (80, 30). Window 150
    // is the 56th step of the second round: 80 + 560 and 30 + 560.
    for (const Case& c : {Case{50, BPoint(580, 530)}, Case{93, BPoint(1010, 960)},
                          Case{94, BPoint(80, 30)}, Case{150, BPoint(640, 590)}}) {
        SCOPED_TRACE(c.id);
        WindowRun run(c.id);
        run.Locked([&] {
            EXPECT_EQ(run.window->Frame().LeftTop(), c.at);
            EXPECT_TRUE(work.Contains(run.window->Frame()));
        });
    }
}

TEST(DocumentWindow, MenusStartAsBuilt)
{
    WindowRun run;
    EXPECT_TRUE(item_enabled(run, "Dolmet", MSG_OPEN_DOLMET));
    // Without an active clip there is nothing to save, so the five save commands start disabled
    // while opening one is possible.
    for (uint32 command : {MSG_SAVE_DOLMET, MSG_SAVE_DOLMET_AS, MSG_SAVE_DOLMET_AIFF,
                           MSG_SAVE_DOLMET_WAV, MSG_SAVE_DOLMET_RAW})
        EXPECT_FALSE(item_enabled(run, "Dolmet", command)) << command;
    EXPECT_FALSE(item_enabled(run, "Edit", MSG_CUT));
    EXPECT_TRUE(item_enabled(run, "Edit", MSG_SELECT_ALL));
    EXPECT_FALSE(item_enabled(run, "Play", MSG_PLAY_COPYBUFFER));
    EXPECT_TRUE(item_enabled(run, "Play", MSG_PLAY_ALL));
    // Range and Filters are disabled as whole menus, whereas in Edit single items are disabled and
    // the menu itself stays open.
    EXPECT_FALSE(menu_enabled(run, "Range"));
    EXPECT_FALSE(menu_enabled(run, "Filters"));
    EXPECT_TRUE(menu_enabled(run, "Edit"));
    run.Locked([&] {
        const char* names[] = {"Project", "Dolmet", "Edit", "Play", "Range", "View", "Filters"};
        BMenu* bar = reinterpret_cast<BMenu*>(run.window->MenuBar());
        // Stops before the loop when the count differs, since the loop dereferences the item at
        // each index.
        ASSERT_EQ(bar->CountItems(), 7);
        for (int32 i = 0; i < 7; i++)
            EXPECT_STREQ(bar->ItemAt(i)->Label(), names[i]);
        uint32 modifiers = 0;
        EXPECT_EQ(run.window->MenuNamed("View")->FindItem(MSG_ZOOM_IN)->Shortcut(&modifiers), '+');
        EXPECT_EQ(run.window->MenuNamed("Project")->FindItem(B_QUIT_REQUESTED)->Shortcut(), 'W');
    });
}

TEST(DocumentWindow, NotificationsSetMenuStates)
{
    // One notification to the window: its code, the flags it carries and an optional time. Leaving
    // a flag out differs from sending false, and the cases below use both.
    struct Step {
        uint32 what;
        std::vector<std::pair<const char*, bool>> bools;
        float time; // -2: no "time" field
    };
    // One flag may stand for several widgets: cut also for copy, range_menu also for saving the
    // range, view_range also for the control panel's button, and save_as for the four commands
    // that save in a chosen form.
    struct Expect {
        bool cut, paste, range_menu, play_range, view_range, filters, edit, save, save_as;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        Expect expect;
    };
    // "insert point only" first turns the range commands on and then sends an insert point, so it
    // proves that they go off again while paste stays on. "zero duration" leaves out the from-file
    // flag and still expects Save enabled, but the time of 0 turns off the whole Edit menu, which
    // starts enabled.
    const std::vector<Case> cases = {
        {"range", {{MSG_RANGE_CHANGED, {{kFieldIsRange, true}}, 2}},
         {true, true, true, true, true, true, true, false, false}},
        {"insert point only",
         {{MSG_RANGE_CHANGED, {{kFieldIsRange, true}}, -2},
          {MSG_RANGE_CHANGED, {{kFieldIsRange, false}, {kFieldIsInsert, true}}, -2}},
         {false, true, false, false, false, false, true, false, false}},
        {"clip in memory", {{MSG_DOLMET_ACTIVATED, {{kFieldActive, true}, {kFieldFromFile, false}}, 3}},
         {false, false, false, false, false, true, true, false, true}},
        {"clip from file", {{MSG_DOLMET_ACTIVATED, {{kFieldActive, true}, {kFieldFromFile, true}}, 3}},
         {false, false, false, false, false, true, true, true, true}},
        {"zero duration", {{MSG_DOLMET_ACTIVATED, {{kFieldActive, true}}, 0}},
         {false, false, false, false, false, false, false, true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new window for each case, because the menu states last: a range set by one case would
        // still enable its commands in the next.
        WindowRun run;
        for (const Step& step : c.steps) {
            BMessage message(step.what);
            for (const auto& [name, value] : step.bools)
                message.AddBool(name, value);
            // -2 is the table's mark for a message without the field; 0 is a real value that has
            // to be sent.
            if (step.time != -2)
                message.AddFloat(kFieldTime, step.time);
            // The steps are posted in order and one Sync() after the last covers them, so only the
            // final state is compared.
            run.Post(&message);
        }
        run.Sync();
        const Expect& e = c.expect;
        EXPECT_EQ(item_enabled(run, "Edit", MSG_CUT), e.cut);
        EXPECT_EQ(item_enabled(run, "Edit", MSG_COPY), e.cut);
        EXPECT_EQ(item_enabled(run, "Edit", MSG_PASTE), e.paste);
        EXPECT_EQ(menu_enabled(run, "Range"), e.range_menu);
        EXPECT_EQ(item_enabled(run, "Range", MSG_SAVE_RANGE), e.range_menu);
        EXPECT_EQ(item_enabled(run, "Play", MSG_PLAY_RANGE), e.play_range);
        EXPECT_EQ(item_enabled(run, "View", MSG_SHOW_RANGE), e.view_range);
        EXPECT_EQ(buttons(run).show_range, e.view_range);
        EXPECT_EQ(menu_enabled(run, "Filters"), e.filters);
        EXPECT_EQ(menu_enabled(run, "Edit"), e.edit);
        EXPECT_EQ(item_enabled(run, "Dolmet", MSG_SAVE_DOLMET), e.save);
        for (uint32 command : {MSG_SAVE_DOLMET_AS, MSG_SAVE_DOLMET_AIFF, MSG_SAVE_DOLMET_WAV,
                               MSG_SAVE_DOLMET_RAW})
            EXPECT_EQ(item_enabled(run, "Dolmet", command), e.save_as) << command;
    }
}

TEST(DocumentWindow, DroppedSoundFilesMakeOneTrack)
{
    TempDir dir;
    const std::vector<std::string> files = {sound_file(dir, "a.wav", 4410),
                                            sound_file(dir, "b.aiff", 8820),
                                            sound_file(dir, "c.wav", 2205)};
    WindowRun run;
    // The files go in one drop, and that is what puts them into one track in the order of the
    // list.
    headless_drop_files(run.window, drop_point(run), files);
    run.Sync();
    // Handling the drop isn't enough: the total stays 0 until the lengths of the loaded clips are
    // counted, so this polls for it. The Sync() after it lets messages that followed from loading
    // be handled before the clips are read.
    ASSERT_TRUE(wait_until([&] {
        float total = 0;
        run.Locked([&] { total = run.window->TotalTime(); });
        return total > 0;
    }));
    run.Sync();
    run.Locked([&] {
        // A failed ASSERT inside a lambda leaves the lambda, not the test. Here it keeps the lines
        // below from using a track or clip that isn't there; the checks after the lock still run.
        ASSERT_EQ(run.window->CountTrackViews(), 1);
        SampleView* lane = run.window->GetTrackView(0)->Lane();
        ASSERT_EQ(lane->CountDolmets(), 3);
        // Each clip follows the one before, one second after its end.
        EXPECT_FLOAT_EQ(lane->DolmetAt(0)->GetSampleStart(), 0);
        EXPECT_FLOAT_EQ(lane->DolmetAt(1)->GetSampleStart(), 1.1f);
        // The files last 0.1, 0.2 and 0.05 seconds. The second starts at 0.1 + 1 = 1.1, the third
        // at 1.1 + 0.2 + 1 = 2.3, and the total is 2.3 + 0.05 = 2.35, with no gap counted after
        // the last clip.
        EXPECT_FLOAT_EQ(lane->DolmetAt(2)->GetSampleStart(), 1.1f + 0.2f + 1);
        EXPECT_STREQ(lane->DolmetAt(1)->GetFileName(), "b.aiff");
        EXPECT_NEAR(run.window->TotalTime(), 2.35f, 1e-4);
    });
    // The loaded clips made the window show the whole arrangement.
    EXPECT_EQ(zoom_text(run), "100%");
    EXPECT_TRUE(buttons(run).play_all);
}

TEST(DocumentWindow, DroppedProjectBringsItsTracksBesideTheSoundFiles)
{
    TempDir dir;
    const std::string a = sound_file(dir, "a.wav", 4410);
    const std::string b = sound_file(dir, "b.wav", 4410);
    const std::string c = sound_file(dir, "c.wav", 4410);
    const std::string project = dir.Path("p.dmp");
    {
        // A scope of its own closes the file before the drop, so that the buffered text is on disk
        // when the window reads it.
        FILE* f = std::fopen(project.c_str(), "w");
        // Uses both ways of writing a start time, the clock form and plain seconds, in one
        // project. The second line's 2.5 is checked below as the clip's start on its track.
        std::fprintf(f, "dolmets project\n0 00:00:00:000 %s\n1 2.5 %s\n", a.c_str(), b.c_str());
        std::fclose(f);
    }
    WindowRun run;
    // The project stands between two sound files on purpose: it must neither split them into two
    // tracks nor put its own tracks before theirs. File b is also both dropped and named by the
    // project, and appears in both places.
    headless_drop_files(run.window, drop_point(run), {b, project, c});
    run.Sync();
    run.Locked([&] {
        ASSERT_EQ(run.window->CountTrackViews(), 3);
        // The drop's own track comes first, the project's two after it.
        SampleView* drop = run.window->GetTrackView(0)->Lane();
        ASSERT_EQ(drop->CountDolmets(), 2);
        EXPECT_STREQ(drop->DolmetAt(0)->GetFileName(), "b.wav");
        EXPECT_STREQ(drop->DolmetAt(1)->GetFileName(), "c.wav");
        EXPECT_STREQ(run.window->GetTrackView(1)->Lane()->DolmetAt(0)->GetFileName(), "a.wav");
        EXPECT_FLOAT_EQ(run.window->GetTrackView(2)->Lane()->DolmetAt(0)->GetSampleStart(), 2.5f);
    });
}

TEST(DocumentWindow, ZoomAndShowAllDriveLabelAndButtons)
{
    WindowRun run;
    add_clip_track(run, 4);
    // A new window shows 10 seconds. This sets the view to the 4 seconds of the clip, so that the
    // percentages below are the visible time over 4.
    run.Post(MSG_SHOW_ALL);
    run.Sync();
    EXPECT_EQ(zoom_text(run), "100%");
    // Button() takes the horizontal place in the row of the control panel: 70 is zoom out, 96 zoom
    // in, 122 show all and 148 show range, 26 pixels apart.
    const BPoint zoom_out = run.Button(70);
    const BPoint zoom_in = run.Button(96);

    struct Step {
        BPoint click;
        float visible;
        const char* label;
        bool zoom_out_enabled;
    };
    // The steps build on one another, each doubling or halving the visible time: 8 of 4 seconds is
    // 200%. At 800% a further doubling is still allowed and ends at 1600%, where the button goes
    // off; zooming in once turns it on again.
    for (const Step& s : {Step{zoom_out, 8, "200%", true}, Step{zoom_out, 16, "400%", true},
                          Step{zoom_out, 32, "800%", true}, Step{zoom_out, 64, "1600%", false},
                          Step{zoom_in, 32, "800%", true}}) {
        SCOPED_TRACE(s.label);
        // Ends the loop if a zoom-out click would meet a disabled button. In this table the button
        // goes off after the 64-second step, and the next step clicks zoom in, so the loop runs to
        // its end.
        if (!buttons(run).zoom_out && s.click == zoom_out)
            break;
        headless_click(run.window, s.click);
        run.Sync();
        run.Locked([&] {
            EXPECT_FLOAT_EQ(run.window->VisibleTime(), s.visible);
            EXPECT_FLOAT_EQ(run.window->ViewStart(), 0);
        });
        EXPECT_EQ(zoom_text(run), s.label);
        EXPECT_EQ(buttons(run).zoom_out, s.zoom_out_enabled);
    }
    // The View menu's "Zoom out" stops where the button does, and is disabled there too.
    EXPECT_TRUE(item_enabled(run, "View", MSG_ZOOM_OUT));
    // The view is at 800% here. The first command reaches 1600% and the second must change
    // nothing, though it is posted straight to the window and no disabled item holds it back.
    run.Post(MSG_ZOOM_OUT);
    run.Post(MSG_ZOOM_OUT);
    run.Sync();
    EXPECT_EQ(zoom_text(run), "1600%");
    EXPECT_FALSE(item_enabled(run, "View", MSG_ZOOM_OUT));
    headless_click(run.window, run.Button(122));
    run.Sync();
    EXPECT_EQ(zoom_text(run), "100%");
    EXPECT_TRUE(buttons(run).zoom_out);
    EXPECT_TRUE(item_enabled(run, "View", MSG_ZOOM_OUT));
}

// The zoom label follows a change of the arrangement's length, and the ruler's time under a
// resting pointer follows a zoom.
TEST(DocumentWindow, TimelineTextsFollowTheContentAndTheView)
{
    WindowRun run;
    TrackView* track = add_clip_track(run, 4);
    run.Post(MSG_SHOW_ALL);
    run.Sync();
    EXPECT_EQ(zoom_text(run), "100%");
    // This puts an 8-second clip beside the 4-second one. With 4 seconds still visible the label
    // goes to 4 / 8 = 50% without a zoom command.
    add_clip_track(run, 8); // the arrangement is twice as long; the view is as it was
    run.Sync();
    EXPECT_EQ(zoom_text(run), "50%");

    BPoint over_lane;
    run.Locked([&] {
        // The headless pointer functions take window coordinates, so the lane's point goes to the
        // screen first and then has the window's corner taken off.
        over_lane = track->Lane()->ConvertToScreen(BPoint(100, 20)) - run.window->Frame().LeftTop();
    });
    headless_mouse_move(run.window, over_lane);
    run.Sync();
    // Reads the ruler's text and works out the expected one under the same lock, so both belong to
    // the same view. The 100 has to match the x of over_lane, where the pointer rests.
    const auto hover_text = [&] {
        std::string shown, wanted;
        run.Locked([&] {
            shown = track->Ruler()->PosText();
            char text[32];
            format_time_text(track->Lane()->CoordToTime(100), text, sizeof text);
            wanted = text;
        });
        return std::make_pair(shown, wanted);
    };
    const auto before = hover_text();
    EXPECT_EQ(before.first, before.second);
    run.Post(MSG_ZOOM_IN);
    run.Sync();
    const auto after = hover_text();
    // Makes sure that the zoom really changed the time at this place; otherwise a text left over
    // from before would pass the next check.
    EXPECT_NE(after.second, before.second);
    EXPECT_EQ(after.first, after.second);
}

TEST(DocumentWindow, ZoomInHalvesAroundTheCentreAndTheScrollBarCountsMilliseconds)
{
    WindowRun run;
    TrackView* track = add_clip_track(run, 8);
    run.Post(MSG_SHOW_ALL);
    // The view is 0 to 8 seconds with its centre at 4. Half of it is 4 seconds wide, so it runs
    // from 2 to 6.
    run.Post(MSG_ZOOM_IN);
    run.Sync();
    run.Locked([&] {
        EXPECT_FLOAT_EQ(run.window->ViewStart(), 2);
        EXPECT_FLOAT_EQ(run.window->VisibleTime(), 4);
        float min = 0, max = 0;
        run.window->ScrollBar()->GetRange(&min, &max);
        // In milliseconds, the furthest start that still fills the view: 8 seconds less the 4
        // visible. The value is the start, and the proportion the visible part, 4 / 8.
        EXPECT_FLOAT_EQ(max, 4000);
        EXPECT_FLOAT_EQ(run.window->ScrollBar()->Value(), 2000);
        EXPECT_FLOAT_EQ(run.window->ScrollBar()->Proportion(), 0.5f);
        EXPECT_FLOAT_EQ(track->Lane()->StartTime(), 2);
        EXPECT_FLOAT_EQ(track->Lane()->VisibleTime(), 4);
        float small = 0, large = 0;
        run.window->ScrollBar()->GetSteps(&small, &large);
        // A large step is half the visible time and a small one a twentieth of it: 2 and 0.2
        // seconds of 4.
        EXPECT_FLOAT_EQ(large, 2000);
        EXPECT_FLOAT_EQ(small, 200);
        // Moving the bar moves every track's view.
        run.window->ScrollBar()->SetValue(3500);
        EXPECT_FLOAT_EQ(run.window->ViewStart(), 3.5f);
        EXPECT_FLOAT_EQ(track->Lane()->StartTime(), 3.5f);
    });
    EXPECT_EQ(zoom_text(run), "50%");
    // Six more halvings leave 4 / 64 = 0.0625 seconds visible. That is 0.78% of 8 seconds, and the
    // label shows 0%, so the percentage is cut down and not rounded.
    for (int i = 0; i < 6; i++)
        run.Post(MSG_ZOOM_IN);
    run.Sync();
    EXPECT_EQ(zoom_text(run), "0%"); // 1/128 of the arrangement
}

TEST(DocumentWindow, TheWheelScrollsTheTimelineAndCtrlWheelZoomsAroundThePointer)
{
    WindowRun run;
    TrackView* track = add_clip_track(run, 8);
    run.Post(MSG_SHOW_ALL);
    run.Post(MSG_ZOOM_IN); // 2 … 6 s shown; the bar's small step is 0.2 s
    run.Sync();
    BPoint over_lane;
    float lane_width = 0;
    run.Locked([&] {
        lane_width = track->Lane()->Bounds().Width();
        over_lane = track->Lane()->ConvertToScreen(BPoint(100, 20)) -
                    run.window->Frame().LeftTop();
    });
    const auto view = [&] {
        std::pair<float, float> v;
        run.Locked([&] { v = {run.window->ViewStart(), run.window->VisibleTime()}; });
        return v;
    };
    struct Turn {
        float dx, dy;
        float start; // after the turn
    };
    // A notch towards the user moves the view later; the sideways wheel moves it as well.
    for (const Turn& t : {Turn{0, 1, 2.2f}, Turn{0, -0.5f, 2.1f}, Turn{-2, 0, 1.7f}}) {
        SCOPED_TRACE(t.start);
        headless_wheel(run.window, over_lane, t.dx, t.dy);
        run.Sync();
        EXPECT_NEAR(view().first, t.start, 1e-4);
        EXPECT_FLOAT_EQ(view().second, 4);
    }
    // Ctrl + two notches away from the user: twice the detail, the time under the pointer
    // stays under it.
    const float fraction = 100 / lane_width;
    const float anchor = view().first + fraction * view().second;
    headless_wheel(run.window, over_lane, 0, -2, B_COMMAND_KEY | B_CONTROL_KEY);
    run.Sync();
    EXPECT_FLOAT_EQ(view().second, 2);
    EXPECT_NEAR(view().first + fraction * view().second, anchor, 1e-4);
    run.Locked([&] { EXPECT_FLOAT_EQ(track->Lane()->VisibleTime(), 2); });
    // Zooming out by wheel stops at ten times the arrangement, like the button.
    headless_wheel(run.window, over_lane, 0, 40, B_COMMAND_KEY | B_CONTROL_KEY);
    run.Sync();
    EXPECT_FLOAT_EQ(view().second, 80);
    EXPECT_FALSE(buttons(run).zoom_out);
    EXPECT_EQ(zoom_text(run), "1000%");
}

TEST(DocumentWindow, ZoomDoesNothingWithoutTracksAndShowAllResetsButtons)
{
    WindowRun run;
    // Both directions are sent, but as they could cancel each other, the start is checked as well
    // as the visible time: both must be those of a new window.
    run.Post(MSG_ZOOM_IN);
    run.Post(MSG_ZOOM_OUT);
    run.Sync();
    run.Locked([&] {
        EXPECT_FLOAT_EQ(run.window->VisibleTime(), 10);
        EXPECT_FLOAT_EQ(run.window->ViewStart(), 0);
    });
    run.Post(MSG_SHOW_ALL);
    run.Sync();
    const Buttons b = buttons(run);
    EXPECT_FALSE(b.play_all);
    EXPECT_FALSE(b.stop);
    // After "Show all" with nothing to show, zoom in and show all are off, while zoom out stays
    // on.
    EXPECT_FALSE(b.zoom_in);
    EXPECT_FALSE(b.show_all);
    EXPECT_TRUE(b.zoom_out);
}

TEST(DocumentWindow, TotalTimeMovesEverythingPastZero)
{
    TempDir dir;
    const std::string file = sound_file(dir, "five.wav", 5 * 44100);
    const std::string other = sound_file(dir, "four.wav", int32(4.5 * 44100));
    WindowRun run;
    run.Locked([&] {
        BEntry a(file.c_str()), b(other.c_str());
        run.window->AddTrackView()->AddDolmet(2, &a);
        // A start before zero is accepted at first. CalcTotalTime() then moves the clips of both
        // tracks by the same 1.5 seconds, which keeps their distance.
        run.window->AddTrackView()->AddDolmet(-1.5f, &b);
        run.window->CalcTotalTime();
        // The first clip goes from 2 to 3.5 and lasts 5 seconds, so it ends at 8.5. The second
        // goes from -1.5 to 0 and ends at 4.5, so the first one sets the total.
        EXPECT_FLOAT_EQ(run.window->TotalTime(), 8.5f);
        EXPECT_FLOAT_EQ(run.window->GetTrackView(0)->Lane()->DolmetAt(0)->GetSampleStart(), 3.5f);
        EXPECT_FLOAT_EQ(run.window->GetTrackView(1)->Lane()->DolmetAt(0)->GetSampleStart(), 0);
    });
}

TEST(DocumentWindow, RemovingTheMiddleTrackRenumbersAndShrinks)
{
    WindowRun run;
    TrackView* tracks[3];
    // By reference, so that the loop fills the array itself. The pointers tell later which tracks
    // were kept, whatever their numbers are by then.
    for (TrackView*& t : tracks)
        t = add_clip_track(run, 1);
    run.Sync();
    float before = 0, removed_height = 0;
    run.Locked([&] {
        before = run.window->Bounds().Height();
        // Taken now, since tracks[1] must not be used once the track is removed.
        removed_height = tracks[1]->Frame().Height();
        // Makes the track that is about to go the active one, so the test can show that the window
        // forgets it instead of keeping a pointer to it.
        run.window->ActivateTrackView(tracks[1]);
        // All three share the track area equally (frames in the area's coordinates).
        EXPECT_FLOAT_EQ(tracks[0]->Frame().Height(), DolmetsWindow::kTrackHeight);
        EXPECT_FLOAT_EQ(tracks[2]->Frame().top, 2 * DolmetsWindow::kTrackHeight);
        EXPECT_EQ(run.window->TrackArea()->Frame().top, run.window->TracksTop());
    });
    BMessage remove(MSG_REMOVE_TRACK);
    // The number is the track's present index, which changes with removals: the third track has
    // index 2 now and 1 afterwards.
    remove.AddInt32(kFieldId, 1);
    run.Post(&remove);
    run.Sync();
    run.Locked([&] {
        ASSERT_EQ(run.window->CountTrackViews(), 2);
        EXPECT_EQ(run.window->GetTrackView(0), tracks[0]);
        EXPECT_EQ(run.window->GetTrackView(1), tracks[2]);
        EXPECT_EQ(tracks[2]->ID(), 1);
        EXPECT_EQ(run.window->ActiveTrackView(), nullptr);
        EXPECT_FLOAT_EQ(run.window->Bounds().Height(), before - removed_height);
        // An index outside the list, too large or negative, answers null, so callers can ask
        // without checking the count first.
        EXPECT_EQ(run.window->GetTrackView(2), nullptr);
        EXPECT_EQ(run.window->GetTrackView(-1), nullptr);
    });
    EXPECT_TRUE(buttons(run).play_all);
}

TEST(DocumentWindow, TracksShareTheGrownWindow)
{
    WindowRun run;
    add_clip_track(run, 1);
    add_clip_track(run, 1);
    float top = 0;
    run.Locked([&] { top = run.window->TracksTop(); });
    // Leaves exactly 300 pixels for the tracks after the part above them and the 48 below, so two
    // tracks get 150 each.
    headless_resize(run.window, 600, top + 48 + 300);
    run.Sync();
    run.Locked([&] {
        EXPECT_FLOAT_EQ(run.window->GetTrackView(0)->Frame().Height(), 150);
        EXPECT_FLOAT_EQ(run.window->GetTrackView(1)->Frame().top, 150);
        EXPECT_FLOAT_EQ(run.window->GetTrackView(1)->Frame().Width(), 600);
        float min_w, max_w, min_h, max_h;
        run.window->GetSizeLimits(&min_w, &max_w, &min_h, &max_h);
        // Made shorter than its tracks, the window scrolls them: it keeps room for one.
        EXPECT_FLOAT_EQ(min_h, top + 48 + DolmetsWindow::kTrackHeight);
        EXPECT_FLOAT_EQ(max_h, 100000);
    });
}

// Thirty tracks do not fit the screen: the window stops at the work area's bottom, a vertical
// scroll bar appears beside the tracks, and the tracks scroll under it with the bar, the wheel
// with Shift, and as a new track is added.
TEST(DocumentWindow, ThirtyTracksScrollInsideTheWorkArea)
{
    WindowRun run;
    for (int i = 0; i < 30; i++)
        add_clip_track(run, 1);
    run.Sync();
    float area_height = 0, top = 0;
    BScrollBar* bar = nullptr;
    run.Locked([&] {
        const BRect work = BScreen().WorkArea();
        EXPECT_EQ(run.window->Frame().bottom, work.bottom);
        top = run.window->TracksTop();
        area_height = run.window->TrackArea()->Bounds().Height();
        EXPECT_FLOAT_EQ(area_height, run.window->Bounds().Height() - top - 48);
        bar = run.window->TrackBar();
        EXPECT_FALSE(bar->IsHidden());
        float min = -1, max = -1;
        bar->GetRange(&min, &max);
        // The bar's range is the part of the tracks that doesn't fit: their full height less the
        // visible area.
        EXPECT_FLOAT_EQ(max, 30 * DolmetsWindow::kTrackHeight - area_height);
        // Added last, the active track was scrolled into view: the bar is at its end.
        EXPECT_FLOAT_EQ(bar->Value(), max);
        EXPECT_EQ(run.window->ActiveTrackView(), run.window->GetTrackView(29));
        // Track frames are in the area's coordinates and already include the scroll, so a track
        // that ends at the area's height touches its bottom edge.
        EXPECT_FLOAT_EQ(run.window->GetTrackView(29)->Frame().bottom, area_height);
        // Every track keeps its height; the bar stands right of them.
        for (int32 i = 0; i < 30; i++) {
            EXPECT_FLOAT_EQ(run.window->GetTrackView(i)->Frame().Height(), DolmetsWindow::kTrackHeight);
            // The tracks give up the width of the bar while it is shown, ending one pixel left of
            // it.
            EXPECT_FLOAT_EQ(run.window->GetTrackView(i)->Frame().right,
                            bar->Frame().left - 1);
        }
        // Back to the top, so the wheel steps below count from 0 and track 1 is in view when its
        // screen position is read.
        bar->SetValue(0);
        EXPECT_FLOAT_EQ(run.window->GetTrackView(0)->Frame().top, 0);
        EXPECT_FLOAT_EQ(run.window->GetTrackView(3)->Frame().top, 3 * DolmetsWindow::kTrackHeight);
    });
    // Shift and the wheel over a track scroll the tracks, a notch a step; the plain wheel
    // over the bar does the same.
    BPoint over_track;
    run.Locked([&] {
        over_track = run.window->GetTrackView(1)->Lane()->ConvertToScreen(BPoint(100, 12)) -
                     run.window->Frame().LeftTop();
    });
    headless_wheel(run.window, over_track, 0, 2, B_SHIFT_KEY);
    run.Sync();
    run.Locked([&] {
        EXPECT_FLOAT_EQ(run.window->TrackScroll(), 2 * DolmetsWindow::kTrackScrollStep);
        EXPECT_FLOAT_EQ(run.window->GetTrackView(0)->Frame().top,
                        -2 * DolmetsWindow::kTrackScrollStep);
    });
    // A click lands on the track now under the pointer: track 1 has moved up by 48 pixels.
    const BPoint on_track_2 = over_track + BPoint(0, DolmetsWindow::kTrackHeight - 2 * 24);
    headless_click(run.window, on_track_2 + BPoint(0, 10));
    run.Sync();
    run.Locked([&] { EXPECT_EQ(run.window->ActiveTrackView(), run.window->GetTrackView(2)); });
    // Removing tracks until they fit again takes the bar away and shrinks the window.
    for (int i = 0; i < 27; i++) {
        BMessage remove(MSG_REMOVE_TRACK);
        // Index 0 is right for all 27 messages, because the remaining tracks are renumbered after
        // each removal. Three tracks are left.
        remove.AddInt32(kFieldId, 0);
        run.Post(&remove);
    }
    run.Sync();
    run.Locked([&] {
        EXPECT_TRUE(run.window->TrackBar()->IsHidden());
        // Once the tracks fit, the scroll goes back to 0; a leftover offset would hide the first
        // track with no bar to bring it back.
        EXPECT_FLOAT_EQ(run.window->GetTrackView(0)->Frame().top, 0);
        EXPECT_FLOAT_EQ(run.window->Bounds().Height(), top + 48 + 3 * DolmetsWindow::kTrackHeight);
    });
}

// A track's height follows its bottom edge dragged with the pointer and the "View" menu's
// "Taller tracks" and "Shorter tracks"; the window grows and shrinks with the tracks.
TEST(DocumentWindow, TrackHeightFollowsTheDragAndTheViewMenu)
{
    WindowRun run;
    add_clip_track(run, 1);
    add_clip_track(run, 1);
    run.Sync();
    const auto heights = [&] {
        std::vector<float> h;
        run.Locked([&] {
            for (int32 i = 0; i < run.window->CountTrackViews(); i++)
                h.push_back(run.window->GetTrackView(i)->Frame().Height());
        });
        return h;
    };
    float window_height = 0;
    BPoint edge;
    run.Locked([&] {
        window_height = run.window->Bounds().Height();
        TrackView* first = run.window->GetTrackView(0);
        // One pixel above the bottom edge, inside the strip that starts a height change. It lies
        // at y = 63 of a track 64 high.
        edge = first->ConvertToScreen(BPoint(200, first->Bounds().Height() - 1)) -
               run.window->Frame().LeftTop();
    });
    EXPECT_EQ(heights(), (std::vector<float>{64, 64}));
    // The new height is the pointer's y in the track, 63 + 36 = 99, so the track grows by 35 and
    // not by the 36 dragged. The second track keeps its height, and the window grows by the same
    // 35.
    headless_drag(run.window, edge, edge + BPoint(0, 36));
    run.Sync();
    EXPECT_EQ(heights(), (std::vector<float>{99, 64}));
    run.Locked([&] { EXPECT_FLOAT_EQ(run.window->Bounds().Height(), window_height + 35); });
    // Dragged up past the smallest height, the track stops there.
    headless_drag(run.window, edge + BPoint(0, 35), edge + BPoint(0, -80));
    run.Sync();
    EXPECT_EQ(heights(), (std::vector<float>{DolmetsWindow::kMinTrackHeight, 64}));

    // A step is 16 pixels for each track, counted from its own height: 40 becomes 56 and 64
    // becomes 80, so different heights stay different.
    run.Post(MSG_TALLER_TRACKS);
    run.Sync();
    EXPECT_EQ(heights(), (std::vector<float>{56, 80}));
    // Three steps would take off 48 pixels, giving 8 and 32. Both stop at the smallest height of
    // 40, and the difference between the tracks is lost.
    for (int i = 0; i < 3; i++)
        run.Post(MSG_SHORTER_TRACKS);
    run.Sync();
    EXPECT_EQ(heights(), (std::vector<float>{40, 40}));
    run.Locked([&] {
        EXPECT_FLOAT_EQ(run.window->Bounds().Height(), run.window->TracksTop() + 48 + 80);
    });
    // A press on a track away from its bottom edge changes no height.
    headless_drag(run.window, edge + BPoint(0, -30), edge + BPoint(0, 10));
    run.Sync();
    EXPECT_EQ(heights(), (std::vector<float>{40, 40}));
}

TEST(DocumentWindow, CloseAsksTheApplicationFirst)
{
    WindowRun run(4);
    headless_close(run.window);
    run.Sync();
    // The notice goes to the application, which Sync() on the window doesn't wait for, so the log
    // is polled. The ASSERT also protects the access to its first entry below.
    ASSERT_TRUE(wait_until([&] { return run.app->log.Count(MSG_WINDOW_CLOSED) == 1; }));
    int32 id = -1;
    run.app->log.All(MSG_WINDOW_CLOSED)[0].FindInt32(kFieldId, &id);
    EXPECT_EQ(id, 4);
    run.Locked([&] {
        // The window has agreed to close but is still open and visible: it waits for the
        // application after sending its number.
        EXPECT_TRUE(run.window->QuitConfirmed());
        EXPECT_FALSE(run.window->IsHidden());
    });
    EXPECT_EQ(run.app->log.Count(MSG_WINDOW_CLOSED), 1);
}

TEST(DocumentWindow, MenuItemsForTheApplicationGoThere)
{
    WindowRun run;
    headless_key(run.window, "n", B_COMMAND_KEY | B_CONTROL_KEY);
    headless_key(run.window, "q", B_COMMAND_KEY | B_CONTROL_KEY);
    run.Sync();
    // Waits for the second key's message. The first was sent earlier to the same application, so
    // it must be in the log by then and can be counted without waiting.
    EXPECT_TRUE(wait_until([&] { return run.app->log.Count(MSG_QUIT_ALL) == 1; }));
    EXPECT_EQ(run.app->log.Count(MSG_NEW_WINDOW), 1);
}

TEST(DocumentWindow, SaveWithoutProjectNameOpensThePanel)
{
    WindowRun run;
    run.Post(MSG_SAVE_PROJECT);
    run.Sync();
    BFilePanel* panel = run.window->SavePanel();
    EXPECT_TRUE(wait_until([&] { return panel->IsShowing(); }));
    BWindow* panel_window = panel->Window();
    // The panel has a window of its own, with its own lock; holding the document window's lock
    // wouldn't protect this title.
    panel_window->Lock();
    EXPECT_STREQ(panel_window->Title(), "Save project");
    panel_window->Unlock();
    // Closes the panel again so that it isn't left showing when the test's window goes.
    panel->Hide();
}

TEST(DocumentWindow, SaveGrandmixNeedsATrack)
{
    WindowRun run;
    run.Post(MSG_SAVE_GRANDMIX);
    run.Sync();
    // Valid after the Sync() above, as the command has been handled by then and would have asked
    // for the panel. The same command is then repeated with one track, which shows that the track
    // makes the difference.
    EXPECT_FALSE(run.window->SavePanel()->IsShowing());
    add_clip_track(run, 1);
    run.Post(MSG_SAVE_GRANDMIX);
    run.Sync();
    EXPECT_TRUE(wait_until([&] { return run.window->SavePanel()->IsShowing(); }));
    run.window->SavePanel()->Hide();
}

TEST(DocumentWindow, ColourDroppedOnTheControlPanel)
{
    WindowRun run;
    BMessage paste(B_PASTE);
    paste.AddColor(kFieldRgbColor, make_color(100, 150, 200));
    BPoint corner;
    run.Locked([&] {
        ControlView* panel = run.window->Controls();
        corner = BPoint(300, panel->Frame().top + 10);
        // Sent with the control panel as its target, so the panel handles the colour and not the
        // window, which has other uses for a paste.
        run.window->PostMessage(&paste, panel);
    });
    run.Sync();
    const rgb_color back = headless_pixel(run.window, int32(corner.x), int32(corner.y));
    EXPECT_EQ(back.red, 100);
    EXPECT_EQ(back.green, 150);
    EXPECT_EQ(back.blue, 200);
    float bottom = 0;
    run.Locked([&] { bottom = run.window->Controls()->Frame().bottom; });
    // The panel's bottom row is a line in half the dropped colour: 100, 150 and 200 become 50, 75
    // and 100. It has to be worked out anew from the new colour.
    const rgb_color line = headless_pixel(run.window, 300, int32(bottom));
    EXPECT_EQ(line.red, 50);
    EXPECT_EQ(line.green, 75);
    EXPECT_EQ(line.blue, 100);
}

TEST(DocumentWindow, RangeCommandsFollowTheActiveTracksRange)
{
    TempDir dir;
    WindowRun run;
    TrackView* track = add_clip_track(run, 8);
    run.Post(MSG_SHOW_ALL);
    run.Sync();
    EXPECT_FALSE(item_enabled(run, "Range", MSG_SAVE_RANGE));
    // The range is set on the track directly; the window learns of it through a message, so the
    // Sync() is needed before its menus and buttons are read.
    run.Locked([&] { track->SetRange(1, 3); });
    run.Sync();
    EXPECT_TRUE(menu_enabled(run, "Range"));
    EXPECT_TRUE(item_enabled(run, "Range", MSG_SAVE_RANGE));
    EXPECT_TRUE(buttons(run).show_range);

    // The show-range button sets the view to the range.
    headless_click(run.window, run.Button(148));
    run.Sync();
    run.Locked([&] {
        EXPECT_FLOAT_EQ(run.window->ViewStart(), 1);
        EXPECT_FLOAT_EQ(run.window->VisibleTime(), 2);
        EXPECT_FLOAT_EQ(track->Lane()->StartTime(), 1);
    });
    EXPECT_EQ(zoom_text(run), "25%");

    // "Range" › "Save…" shows the range panel, whose answer saves the range.
    run.Post(MSG_SAVE_RANGE);
    run.Sync();
    EXPECT_TRUE(wait_until([&] { return run.window->RangePanel()->IsShowing(); }));
    // Plays the panel's part: the answer carries the folder as a ref and the file name apart from
    // it, and the window joins the two.
    BMessage answer(MSG_SAVE_RANGE_PANEL_DONE);
    entry_ref ref;
    BEntry(dir.Dir().c_str()).GetRef(&ref);
    answer.AddRef(kFieldDirectory, &ref);
    answer.AddString(kFieldName, "range.aiff");
    run.Post(&answer);
    run.Sync();
    EXPECT_FALSE(run.window->RangePanel()->IsShowing());
    const SoxInfo info = sox_info(dir.Path("range.aiff"));
    ASSERT_TRUE(info.ok) << info.error;
    // The file holds the 2 seconds of the range, not the 8 of the clip.
    EXPECT_EQ(info.frames, 2u * 44100);
}

TEST(DocumentWindow, RecordingsBecomeTracks)
{
    // Each recording is a clip of the format it was recorded in; the window's length follows.
    struct Case {
        int32 frames;
        int32 channels;
        int32 rate;
        float total_time;
    };
    WindowRun run;
    int32 tracks = 0;
    // The clips grow longer from case to case, so the newest one sets the total each time: 22050 /
    // 44100 = 0.5, 22050 / 22050 = 1 and 96000 / 48000 = 2 seconds. The same frame count gives two
    // lengths, which shows that the clip's own rate is used.
    for (const Case& c : {Case{22050, 2, 44100, 0.5f}, Case{22050, 1, 22050, 1.0f},
                          Case{96000, 2, 48000, 2.0f}}) {
        SCOPED_TRACE(c.rate);
        // Two bytes a sample: the recordings are 16-bit.
        const int32 bytes = c.frames * c.channels * 2;
        // On success the window takes over the array, so the test must not delete it; a refused
        // one stays with the caller, as the loop further down shows.
        auto* data = new int8[size_t(bytes)]();
        bool added = false;
        run.Locked([&] { added = run.window->AddRecording(data, bytes, c.frames, c.channels, c.rate); });
        ASSERT_TRUE(added);
        run.Locked([&] {
            ASSERT_EQ(run.window->CountTrackViews(), ++tracks);
            Dolmet* clip = run.window->GetTrackView(tracks - 1)->Lane()->DolmetAt(0);
            ASSERT_NE(clip, nullptr);
            EXPECT_EQ(clip->frames.load(), c.frames);
            EXPECT_EQ(clip->channels, c.channels);
            EXPECT_EQ(clip->rate, c.rate);
            EXPECT_FLOAT_EQ(run.window->TotalTime(), c.total_time);
        });
    }
    // Recordings that cannot be are refused and make no track.
    struct Bad {
        int32 bytes, frames, channels, rate;
    };
    // One reason for refusal in each: no frames, no channels, no rate, and 399 bytes where 100
    // frames of two 16-bit channels need 400.
    for (const Bad& b : {Bad{0, 0, 2, 44100}, Bad{400, 100, 0, 44100}, Bad{400, 100, 2, 0},
                         Bad{399, 100, 2, 44100}}) {
        SCOPED_TRACE(b.bytes);
        auto* data = new int8[size_t(std::max(b.bytes, 1))]();
        bool added = true;
        run.Locked([&] { added = run.window->AddRecording(data, b.bytes, b.frames, b.channels, b.rate); });
        EXPECT_FALSE(added);
        // A refused array is still the test's own. Had it been accepted against expectation, the
        // window would own it and deleting it here would free it twice.
        if (!added)
            delete[] data;
    }
    run.Locked([&] {
        EXPECT_FALSE(run.window->AddRecording(nullptr, 0, 0, 2, 44100));
        EXPECT_EQ(run.window->CountTrackViews(), tracks);
    });
}

// Every picture button names its command once the pointer has rested on it, and only then;
// the tip goes when the pointer moves off or presses.
TEST(DocumentWindow, PictureButtonsShowTheirNamesAfterARest)
{
    WindowRun run;
    TrackView* track = add_clip_track(run, 1);
    run.Sync();
    struct Tip {
        BView* button;
        const char* text;
    };
    std::vector<Tip> tips;
    // The texts are compared with the tips word for word. "Stop" stands for two buttons, but they
    // aren't neighbours in the list, so a tip left from the button before can't pass for the next
    // one.
    run.Locked([&] {
        ControlView* c = run.window->Controls();
        tips = {{c->PlayAllButton(), "Play all"},     {c->StopButton(), "Stop"},
                {c->ZoomOutButton(), "Zoom out"},     {c->ZoomInButton(), "Zoom in"},
                {c->ShowAllButton(), "Show all"},     {c->ShowRangeButton(), "Show range"},
                {track->PlayAllButton(), "Play the track"}, {track->PlayButton(), "Play the range"},
                {track->StopButton(), "Stop"}};
    });
    const auto shown = [&] {
        std::string text;
        run.Locked([&] { text = run.window->ShownToolTip(); });
        return text;
    };
    const auto centre = [&](BView* view) {
        BPoint p;
        run.Locked([&] {
            p = view->ConvertToScreen(BPoint(10, 10)) - run.window->Frame().LeftTop();
        });
        return p;
    };
    for (const Tip& t : tips) {
        SCOPED_TRACE(t.text);
        // Taken before the move, so the time measured is at least as long as the pointer has
        // rested.
        const bigtime_t moved = system_time();
        headless_mouse_move(run.window, centre(t.button));
        run.Sync();
        // On a slow machine the rest may be over by now and a tip would be right, so its absence
        // is checked only within the first 0.4 seconds. From the second button on, this also shows
        // that the former tip has gone.
        if (system_time() - moved < 400000) {
            EXPECT_EQ(shown(), "") << "shown before the pointer rested";
        }
        EXPECT_TRUE(wait_until([&] { return shown() == t.text; })) << shown();
        // Moving within the button keeps the tip.
        headless_mouse_move(run.window, centre(t.button) + BPoint(3, 2));
        run.Sync();
        EXPECT_EQ(shown(), t.text);
    }
    headless_mouse_move(run.window, BPoint(300, 2)); // the menu bar has no tip
    run.Sync();
    EXPECT_EQ(shown(), "");
    // Brings a tip back first, so that its absence after the press proves something. The pointer
    // doesn't leave the button, which makes the press the cause.
    headless_mouse_move(run.window, centre(tips[3].button));
    ASSERT_TRUE(wait_until([&] { return shown() == "Zoom in"; }));
    headless_mouse_down(run.window, centre(tips[3].button));
    headless_mouse_up(run.window, centre(tips[3].button));
    run.Sync();
    EXPECT_EQ(shown(), "");
}
