// Unsaved changes of a real document window on the headless display: what counts as a change,
// the title, the question on closing and quitting with each of its answers, and the recovery
// folder that keeps the arrangement for the next start.

#include "tests/tracks/tempdir.h"
#include "tests/tracks/tools.h"
#include "tests/window/support.h"

#include "app/codes.h"
#include "app/recoveryfolder.h"
#include "clip/dolmet.h"
#include "clip/loaderpool.h"
#include "platform/app/Application.h"
#include "platform/interface/FilePanel.h"
#include "platform/interface/HeadlessTesting.h"
#include "platform/storage/Entry.h"
#include "platform/storage/Path.h"
#include "tracks/sampleview.h"
#include "tracks/trackview.h"
#include "window/projectfile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

// Writes a two-channel ramp that climbs from -1500 to 1499 and starts again every 3000 frames,
// with the second channel one higher. A failed write is reported but the path is still returned.
std::string sound_file(const TempDir& dir, const std::string& name, int32 frames)
{
    const std::string path = dir.Path(name);
    EXPECT_TRUE(write_sound_file(path, make_samples(frames, 2, [](int32 f, int32 c) {
                                     return int16(f % 3000 - 1500 + c);
                                 }), 2));
    return path;
}

std::string text_of(const std::string& path)
{
    const std::vector<uint8> bytes = read_file_bytes(path);
    return std::string(bytes.begin(), bytes.end());
}

entry_ref dir_ref(const TempDir& dir)
{
    entry_ref ref;
    BEntry(dir.Dir().c_str()).GetRef(&ref);
    return ref;
}

// What a saved project starts with. The tests append one line per clip to it, made of track, time
// and path, and compare the whole file.
const std::string kPrefix = std::string(proj_header) + header;

// On the status line, which leaves drops to the window.
BPoint drop_point(const WindowRun& run)
{
    BPoint point;
    run.Locked([&] { point = BPoint(100, run.window->Bounds().bottom - 5); });
    return point;
}

// Waits until every clip's loader has ended and the window has handled what they reported.
void settle(const WindowRun& run)
{
    // The first sync lets the window handle what was posted or dropped, which may start loaders;
    // waiting for the pool before that could find it idle too early. The second sync covers the
    // messages that the loaders sent while they ran.
    run.Sync();
    LoaderPool::Shared().WaitIdle();
    run.Sync();
}

void add_file_track(const WindowRun& run, const std::string& path)
{
    run.Locked([&] {
        BEntry entry(path.c_str());
        run.window->AddTrack(&entry);
    });
    settle(run);
}

// A window point on the first track's lane, at a fraction of its width.
BPoint lane_point(const WindowRun& run, float fraction)
{
    // Goes through screen coordinates, because the lane knows its place on the screen but the
    // input helpers take points relative to the window's corner. On a lane 400 wide, a fraction of
    // 0.7 gives column 280. The window needs at least one track.
    BPoint point;
    run.Locked([&] {
        SampleView* lane = run.window->GetTrackView(0)->Lane();
        const BRect bounds = lane->Bounds();
        point = lane->ConvertToScreen(BPoint(bounds.Width() * fraction, bounds.Height() / 2));
        point -= run.window->Frame().LeftTop();
    });
    return point;
}

bool has_changes(const WindowRun& run)
{
    bool changed = false;
    run.Locked([&] { changed = run.window->HasChanges(); });
    return changed;
}

std::string title(const WindowRun& run)
{
    std::string text;
    run.Locked([&] { text = run.window->Title(); });
    return text;
}

void add_recording(const WindowRun& run, const std::vector<int16>& samples)
{
    // AddRecording takes raw bytes, so the 16-bit samples are copied into a byte buffer of twice
    // their count. 4410 frames of two channels are 8820 samples, passed as 17640 bytes and 4410
    // frames.
    auto* data = new int8[samples.size() * 2];
    std::memcpy(data, samples.data(), samples.size() * 2);
    bool added = false;
    run.Locked([&] {
        added = run.window->AddRecording(data, int32(samples.size() * 2),
                                         int32(samples.size() / 2), 2, 44100);
    });
    // A failed ASSERT leaves just this helper; the calling test is marked as failed but goes on.
    ASSERT_TRUE(added);
    run.Sync();
}

// The alerts are found through the application's window list; each test gets a state
// folder of its own for what the windows keep.
class UnsavedChanges : public testing::Test {
protected:
    // One application serves the whole suite, since a process can have a single BApplication; the
    // windows of the tests come and go under it.
    static void SetUpTestSuite() { app = new BApplication("application/x-vnd.dolmets-changes-test"); }
    static void TearDownTestSuite()
    {
        delete app;
        app = nullptr;
    }
    // Runs before the test body opens a window, so a search for recovered folders finds those of
    // this test and not those of an earlier one or of the user.
    void SetUp() override { setenv("XDG_STATE_HOME", state.Dir().c_str(), 1); }

    TempDir files;
    TempDir state;
    static BApplication* app;
};

BApplication* UnsavedChanges::app = nullptr;

} // namespace

// Runs each action in a window of its own and compares both the change flag and the star in the
// title. Several actions come in pairs that differ in one point, such as the same file opened with
// the program or dropped, to pin down where the line is drawn.
TEST_F(UnsavedChanges, WhatCountsAsAChange)
{
    const std::string a = sound_file(files, "a.wav", 44100);
    const std::string project = files.Path("p.dmp");
    // The unnamed stream closes at the end of this statement, so the file is complete before a
    // window loads it.
    std::ofstream(project) << kPrefix << "0 00:00:00:000 " << a << "\n";
    struct Case {
        const char* what;
        std::function<void(WindowRun&)> act;
        bool changes;
    };
    // The actions capture by reference, which is fine because the table is used up inside this
    // function.
    const std::vector<Case> cases = {
        {"a file opened with the program becomes a track", [&](WindowRun& run) {
             add_file_track(run, a);
         }, false},
        {"a project loaded into the empty window", [&](WindowRun& run) {
             run.Locked([&] {
                 BEntry entry(project.c_str());
                 run.window->LoadProject(&entry);
             });
         }, false},
        {"zoom, select all, play and stop", [&](WindowRun& run) {
             add_file_track(run, a);
             // These alter the view or the playback but not the arrangement, so the window must
             // stay unchanged.
             for (uint32 what : {MSG_ZOOM_OUT, MSG_ZOOM_IN, MSG_SELECT_ALL, MSG_PLAY_ALL, MSG_STOP})
                 run.Post(what);
         }, false},
        {"a drag along the lane where no clip lies", [&](WindowRun& run) {
             add_file_track(run, a);
             run.Post(MSG_ZOOM_OUT); // the clip fills the left half
             run.Sync();
             // Both ends lie right of the clip, which ends at 0.5 of the lane, so the drag has
             // nothing to move.
             headless_drag(run.window, lane_point(run, 0.7f), lane_point(run, 0.9f));
         }, false},
        {"a sound file dropped on the window", [&](WindowRun& run) {
             headless_drop_files(run.window, drop_point(run), {a});
         }, true},
        {"a project loaded beside a track", [&](WindowRun& run) {
             add_file_track(run, a);
             // The same load as in the empty window above counts as a change here, because it adds
             // to a track that was already there.
             run.Locked([&] {
                 BEntry entry(project.c_str());
                 run.window->LoadProject(&entry);
             });
         }, true},
        {"a clip dragged along its track", [&](WindowRun& run) {
             add_file_track(run, a);
             run.Post(MSG_ZOOM_OUT);
             run.Sync();
             // Starts at 0.2, inside the clip, and zooming out has left free lane to the right for
             // it to move into.
             headless_drag(run.window, lane_point(run, 0.2f), lane_point(run, 0.4f));
         }, true},
        {"a track removed with Escape", [&](WindowRun& run) {
             add_file_track(run, a);
             const BPoint on_lane = lane_point(run, 0.1f);
             headless_click(run.window, on_lane);
             // The click has to be handled before the key arrives, as Escape acts on what the
             // click chose.
             run.Sync();
             headless_key(run.window, "\x1b");
         }, true},
        {"a recording added", [&](WindowRun& run) {
             add_recording(run, make_samples(4410, 2, [](int32 f, int32) { return int16(f); }));
         }, true},
        {"a file added through the open panel", [&](WindowRun& run) {
             run.Post(MSG_OPEN_DOLMET); // titles the panel "Open dolmet"
             // The panel is fetched just below, so the message that opens it must have been
             // handled first.
             run.Sync();
             run.window->OpenPanel()->Hide();
             // Stands for the panel's own answer: the test hides the panel and posts the message
             // with the chosen file itself.
             BMessage chosen(MSG_OPEN_PANEL_DONE);
             entry_ref ref;
             BEntry(a.c_str()).GetRef(&ref);
             chosen.AddRef(kFieldRefs, &ref);
             run.Post(&chosen);
         }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WindowRun run;
        c.act(run);
        // Loaders report back after the action has returned, and a report must not turn an
        // unchanged window into a changed one, so the check waits for them.
        settle(run);
        EXPECT_EQ(has_changes(run), c.changes);
        EXPECT_EQ(title(run), c.changes ? "*Dolmets" : "Dolmets");
    }
}

// Follows one window through drop, save, second drop and second save. The star must come and go
// with the changes, while the project name stays once the first save has set it.
TEST_F(UnsavedChanges, TitleShowsTheProjectAndItsChanges)
{
    const std::string a = sound_file(files, "a.wav", 4410);
    WindowRun run;
    EXPECT_EQ(title(run), "Dolmets");
    headless_drop_files(run.window, drop_point(run), {a});
    settle(run);
    EXPECT_EQ(title(run), "*Dolmets");
    const entry_ref ref = dir_ref(files);
    run.Locked([&] { run.window->SaveProject(&ref, "song.dmp"); });
    EXPECT_EQ(title(run), "song.dmp \u2014 Dolmets");
    EXPECT_FALSE(has_changes(run));
    // The same file again makes a second track, which is why the saved text at the end has a line
    // for track 0 and one for track 1, both at time zero.
    headless_drop_files(run.window, drop_point(run), {a});
    settle(run);
    EXPECT_EQ(title(run), "*song.dmp \u2014 Dolmets");
    run.Post(MSG_SAVE_PROJECT); // the named project is saved without a panel
    run.Sync();
    EXPECT_EQ(title(run), "song.dmp \u2014 Dolmets");
    EXPECT_EQ(text_of(files.Path("song.dmp")),
              kPrefix + "0 00:00:00:000 " + a + "\n1 00:00:00:000 " + a + "\n");
}

TEST_F(UnsavedChanges, UnchangedWindowClosesWithoutAQuestion)
{
    const std::string a = sound_file(files, "a.wav", 4410);
    WindowRun run;
    add_file_track(run, a);
    headless_key(run.window, "w", B_COMMAND_KEY | B_CONTROL_KEY);
    // A question would hold the window open and the wait would run out, so the closing message
    // alone shows that none was asked.
    ASSERT_TRUE(wait_until([&] { return run.app->log.Count(MSG_WINDOW_CLOSED) == 1; }));
}

// Each answer of the question, asked by closing (Ctrl+W, the close box) or by the quit.
TEST_F(UnsavedChanges, EachAnswerOfTheQuestion)
{
    enum class Route { kCtrlW, kCloseBox, kQuit };
    struct Case {
        const char* what;
        Route route;
        bool named;      // the project was saved once before the change
        int32 answer;    // 0 don't save, 1 cancel, 2 save
        bool panel_done; // answer the save panel (a project without a name); else cancel it
        // Whether the window has closed once the question, and the panel if there is one, are
        // answered.
        bool closes;
        // Whether the project file then holds the dropped track; otherwise it must be as it was
        // before the question.
        bool saved;
    };
    const std::vector<Case> cases = {
        {"don't save", Route::kCtrlW, false, 0, false, true, false},
        {"cancel", Route::kCloseBox, true, 1, false, false, false},
        {"save the named project", Route::kCloseBox, true, 2, false, true, true},
        {"save through the panel", Route::kCtrlW, false, 2, true, true, true},
        {"save, but the panel is cancelled", Route::kCtrlW, false, 2, false, false, false},
        {"quit: don't save", Route::kQuit, false, 0, false, true, false},
        {"quit: cancel", Route::kQuit, true, 1, false, false, false},
        {"quit: save the named project", Route::kQuit, true, 2, false, true, true},
    };
    const std::string a = sound_file(files, "a.wav", 4410);
    const entry_ref ref = dir_ref(files);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The case's index in the table names its file, p0.dmp for the first, so cases that share
        // the folder don't overwrite each other.
        const std::string name = std::string("p") + std::to_string(&c - cases.data()) + ".dmp";
        const std::string path = files.Path(name);
        WindowRun run(3);
        // Saved while still empty, so the project has a name and the drop that follows is its one
        // unsaved change.
        if (c.named)
            run.Locked([&] { run.window->SaveProject(&ref, name.c_str()); });
        headless_drop_files(run.window, drop_point(run), {a});
        settle(run);
        // Kept to show later that an answer without a save wrote nothing. A case without a name
        // has made no file at this point.
        const std::string before = text_of(path);

        // All three routes must lead to the same question. AskBeforeQuit is called under the
        // window lock and returns before there is an answer, which is given further down.
        if (c.route == Route::kCtrlW)
            headless_key(run.window, "w", B_COMMAND_KEY | B_CONTROL_KEY);
        else if (c.route == Route::kCloseBox)
            headless_close(run.window);
        else
            run.Locked([&] { EXPECT_TRUE(run.window->AskBeforeQuit()); });
        AlertSeen seen;
        ASSERT_TRUE(answer_alert("Save changes", c.answer, &seen));
        // A project that was never saved is called Untitled in the question. The order of the
        // buttons checked next gives the answer numbers in the table their meaning.
        EXPECT_EQ(seen.text, "Save changes to \u201c" + (c.named ? name : std::string("Untitled")) +
                                 "\u201d before closing?");
        EXPECT_EQ(seen.buttons, (std::vector<std::string>{"Don't save", "Cancel", "Save"}));
        run.Sync();
        // Saving without a name needs one from the panel, so the close is held back until the
        // panel reports a choice or a cancel.
        if (c.answer == 2 && !c.named) {
            // The answer is handled on the window's side, so the panel may not be up yet when
            // answer_alert returns.
            ASSERT_TRUE(wait_until([&] { return run.window->SavePanel()->IsShowing(); }));
            run.window->SavePanel()->Hide();
            if (c.panel_done) {
                BMessage done(MSG_SAVE_PANEL_DONE);
                done.AddRef(kFieldDirectory, &ref);
                done.AddString(kFieldName, name.c_str());
                run.Post(&done);
            } else {
                // A file panel reports a cancel as B_CANCEL and carries the message code it was
                // set up with in old_what, which tells the window which panel was dismissed.
                BMessage cancel(B_CANCEL);
                cancel.AddInt32("old_what", int32(MSG_SAVE_PANEL_DONE));
                run.Post(&cancel);
            }
            run.Sync();
        }
        // One quit message is due when the quit route ends in a closed window. A plain close must
        // not send it, and a cancelled quit must not either.
        const int32 quits = c.closes && c.route == Route::kQuit ? 1 : 0;
        if (c.closes) {
            // Both counts are awaited together, because the closing and the quit are separate
            // messages to the application.
            ASSERT_TRUE(wait_until([&] {
                return run.app->log.Count(MSG_WINDOW_CLOSED) == 1 &&
                       run.app->log.Count(MSG_QUIT_ALL) == quits;
            }));
        }
        // Gives a message that should not have been sent the time to arrive, so that the zero
        // counts below mean something.
        run.Sync();
        EXPECT_EQ(run.app->log.Count(MSG_WINDOW_CLOSED), c.closes ? 1 : 0);
        EXPECT_EQ(run.app->log.Count(MSG_QUIT_ALL), quits)
            << "a quit goes on with the next window";
        // The window object can still be read after it has reported its closing. With "Don't save"
        // it is confirmed for quitting and yet still has its changes.
        run.Locked([&] {
            EXPECT_EQ(run.window->QuitConfirmed(), c.closes);
            EXPECT_EQ(run.window->HasChanges(), !c.saved);
        });
        if (c.saved)
            EXPECT_EQ(text_of(path), kPrefix + "0 00:00:00:000 " + a + "\n");
        else
            EXPECT_EQ(text_of(path), before) << "nothing written";
        if (!c.closes) {
            // The window stays as it was: a later save does not close it, and closing asks again.
            run.Locked([&] { run.window->SaveProject(&ref, name.c_str()); });
            // The save above has cleared the changes, so a new one is needed before closing can
            // ask again.
            headless_drop_files(run.window, drop_point(run), {a});
            settle(run);
            EXPECT_EQ(run.app->log.Count(MSG_WINDOW_CLOSED), 0);
            headless_close(run.window);
            ASSERT_TRUE(answer_alert("Save changes", 0));
            EXPECT_TRUE(wait_until([&] { return run.app->log.Count(MSG_WINDOW_CLOSED) == 1; }));
        }
    }
}

// Checks the recovery folder over its life: absent at first, filled by a writing, brought up to
// date by the next one and removed by a save.
TEST_F(UnsavedChanges, RecoveryKeepsTheArrangementAndItsRecordings)
{
    const std::string a = sound_file(files, "a.wav", 4410);
    // The first channel climbs and the second falls, and they wrap at 20000 and 15000 frames, so
    // swapped channels or a shift in time would show in the comparison. The values fit in 16 bits.
    const std::vector<int16> recorded = make_samples(22050, 2, [](int32 f, int32 c) {
        return int16(c == 0 ? f % 20000 : -(f % 15000));
    });
    WindowRun run;
    headless_drop_files(run.window, drop_point(run), {a});
    settle(run);
    // Added after the dropped file, so the recording is on track 1 and on the second line of the
    // arrangement.
    add_recording(run, recorded);
    settle(run);
    std::string folder;
    run.Locked([&] {
        EXPECT_EQ(run.window->RecoveryFolder(), "") << "nothing is kept before it is asked for";
        run.window->WriteRecovery();
        folder = run.window->RecoveryFolder();
    });
    // rfind with position 0 tests for a prefix: it gives 0 when the folder lies under the state
    // folder and npos otherwise.
    ASSERT_EQ(folder.rfind(state.Dir() + "/dolmets/", 0), 0u) << folder;
    EXPECT_EQ(find_recovered_folders(), std::vector<std::string>{folder});

    // The arrangement names the dropped file and the recording kept beside it, whose sound sox
    // reads back sample for sample.
    const std::string text = text_of(folder + "/" + kRecoveredArrangement);
    // The parser is given the lines alone, so the header's bytes are skipped and taken off the
    // length.
    const std::vector<ProjectLine> lines =
        parse_project_text(text.data() + kProjHeaderSize, text.size() - kProjHeaderSize);
    ASSERT_EQ(lines.size(), 2u) << text;
    EXPECT_EQ(lines[0].path, a);
    EXPECT_EQ(lines[1].track, 1);
    EXPECT_EQ(lines[1].path.rfind(folder + "/", 0), 0u);
    const std::vector<int32> heard = sox_samples(lines[1].path, 2);
    // The lengths must agree before the loop indexes both; 22050 frames of two channels make 44100
    // samples.
    ASSERT_EQ(heard.size(), recorded.size());
    for (size_t i = 0; i < heard.size(); i++)
        ASSERT_EQ(heard[i], recorded[i]) << i;

    // A change is kept at the next writing, and the recording it no longer needs goes.
    BMessage remove(MSG_REMOVE_TRACK);
    remove.AddInt32(kFieldId, 1);
    run.Post(&remove);
    run.Sync();
    // Sent as a message this time, after the removal has been handled, and synced so that the file
    // is read once it is written.
    run.Post(MSG_WRITE_RECOVERY);
    run.Sync();
    EXPECT_EQ(text_of(folder + "/" + kRecoveredArrangement),
              kPrefix + "0 00:00:00:000 " + a + "\n");
    EXPECT_FALSE(std::filesystem::exists(lines[1].path));

    // A clean save removes what was kept.
    const entry_ref ref = dir_ref(files);
    run.Locked([&] { run.window->SaveProject(&ref, "saved.dmp"); });
    EXPECT_FALSE(std::filesystem::exists(folder));
    EXPECT_TRUE(find_recovered_folders().empty());
}

TEST_F(UnsavedChanges, RecoveredArrangementReopensAsAWindowWithChanges)
{
    const std::string a = sound_file(files, "a.wav", 4410);
    // The largest value is 8819 * 3 + 1 = 26458, so the ramp never wraps within 16 bits and a lost
    // or repeated frame would show.
    const std::vector<int16> recorded =
        make_samples(8820, 2, [](int32 f, int32 c) { return int16(f * 3 + c); });
    std::string folder;
    {
        WindowRun first;
        headless_drop_files(first.window, drop_point(first), {a});
        settle(first);
        add_recording(first, recorded);
        settle(first);
        first.Locked([&] {
            first.window->WriteRecovery();
            folder = first.window->RecoveryFolder();
        });
    } // the window ends without a save: its folder stays
    ASSERT_EQ(find_recovered_folders(), std::vector<std::string>{folder});

    WindowRun run;
    bool opened = false;
    run.Locked([&] { opened = run.window->OpenRecovered(folder.c_str()); });
    ASSERT_TRUE(opened);
    settle(run);
    // Although the window has just opened, its content is not in any project yet, so it must count
    // as changed.
    EXPECT_TRUE(has_changes(run));
    EXPECT_EQ(title(run), "*Dolmets");
    run.Locked([&] {
        // An ASSERT here leaves the lambda, which is enough to keep the lines below from reading
        // tracks that don't exist.
        ASSERT_EQ(run.window->CountTrackViews(), 2);
        EXPECT_EQ(run.window->GetTrackView(0)->Lane()->DolmetAt(0)->GetFileName(),
                  std::string("a.wav"));
        const Dolmet* clip = run.window->GetTrackView(1)->Lane()->DolmetAt(0);
        // Equal to the length recorded in the first window, so the whole sound came back.
        EXPECT_EQ(clip->frames.load(), 8820);
        EXPECT_EQ(run.window->RecoveryFolder(), folder) << "the window keeps the folder";
    });

    // Saving puts the recording beside the project, as for any recording, and the folder goes.
    const entry_ref ref = dir_ref(files);
    run.Locked([&] { run.window->SaveProject(&ref, "back.dmp"); });
    const std::string saved = text_of(files.Path("back.dmp"));
    // The recording's line must name the copy beside the project and not the one in the recovery
    // folder, because this save removes that folder.
    EXPECT_EQ(saved, kPrefix + "0 00:00:00:000 " + a + "\n1 00:00:00:000 " +
                         files.Path("back-1-0.aiff") + "\n");
    const std::vector<int32> heard = sox_samples(files.Path("back-1-0.aiff"), 2);
    ASSERT_EQ(heard.size(), recorded.size());
    for (size_t i = 0; i < heard.size(); i++)
        ASSERT_EQ(heard[i], recorded[i]) << i;
    EXPECT_FALSE(std::filesystem::exists(folder));
}

TEST_F(UnsavedChanges, DontSaveRemovesWhatWasKept)
{
    WindowRun run;
    add_recording(run, make_samples(441, 2, [](int32 f, int32) { return int16(f); }));
    std::string folder;
    run.Locked([&] {
        run.window->WriteRecovery();
        folder = run.window->RecoveryFolder();
    });
    ASSERT_TRUE(std::filesystem::exists(folder));
    headless_close(run.window);
    ASSERT_TRUE(answer_alert("Save changes", 0));
    // The folder must be gone by the time the closing is reported, so the check comes after this
    // wait.
    ASSERT_TRUE(wait_until([&] { return run.app->log.Count(MSG_WINDOW_CLOSED) == 1; }));
    EXPECT_FALSE(std::filesystem::exists(folder));
}

TEST(RecoveryFolder, StateHomeMustBeAbsolute)
{
    TempDir home;
    // HOME may be unset, and a string can't be built from a null pointer. The old value is put
    // back at the end.
    const std::string saved_home = std::getenv("HOME") != nullptr ? std::getenv("HOME") : "";
    setenv("HOME", home.Dir().c_str(), 1);
    struct Case {
        const char* state; // null: unset
        std::string base;
    };
    const std::vector<Case> cases = {
        {"/somewhere/state", "/somewhere/state/dolmets"},
        {nullptr, home.Dir() + "/.local/state/dolmets"},
        {"", home.Dir() + "/.local/state/dolmets"},
        {"relative/state", home.Dir() + "/.local/state/dolmets"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state != nullptr ? c.state : "unset");
        if (c.state != nullptr)
            setenv("XDG_STATE_HOME", c.state, 1);
        else
            unsetenv("XDG_STATE_HOME");
        BPath base;
        // Capturing starts just before the call, so what is compared below is what recovery_base
        // wrote.
        testing::internal::CaptureStderr();
        ASSERT_EQ(recovery_base(&base, false), B_OK);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(std::string(base.Path()), c.base);
        // An empty value is treated like an unset one and falls back silently; a warning is due
        // when there is a value that doesn't start with a slash.
        const bool relative = c.state != nullptr && c.state[0] != '\0' && c.state[0] != '/';
        EXPECT_EQ(said, relative ? "dolmets: XDG_STATE_HOME is not an absolute path "
                                   "(relative/state); ignored, using ~/.local/state\n"
                                 : "");
    }
    // Made on demand, one folder for each window.
    BPath first, second;
    // The loop's last case leaves XDG_STATE_HOME relative, so these folders belong under the
    // temporary home.
    ASSERT_EQ(make_recovery_folder(&first), B_OK);
    ASSERT_EQ(make_recovery_folder(&second), B_OK);
    EXPECT_NE(std::string(first.Path()), std::string(second.Path()));
    EXPECT_TRUE(find_recovered_folders().empty()) << "no arrangement in them yet";
    // A folder counts as recovered once it holds an arrangement, so the first is now listed and
    // the second, still without one, is not.
    ASSERT_EQ(write_recovery_file(first.Path(), kRecoveredArrangement, "dolmets project\n"), B_OK);
    EXPECT_EQ(find_recovered_folders(), std::vector<std::string>{first.Path()});
    EXPECT_EQ(remove_recovery_folder(first.Path()), B_OK);
    EXPECT_FALSE(std::filesystem::exists(first.Path()));
    setenv("HOME", saved_home.c_str(), 1);
}
