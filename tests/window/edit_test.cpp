// Editing a real document window on the headless display: the "Edit" commands on the active
// track with their enabled states, undo and redo of every change with their labels, the
// unsaved-changes mark through undo and redo, and the copy buffer shared by two windows.

#include "tests/tracks/tempdir.h"
#include "tests/tracks/tools.h"
#include "tests/window/support.h"

#include "app/codes.h"
#include "clip/dolmet.h"
#include "platform/app/AppDefs.h"
#include "platform/interface/HeadlessTesting.h"
#include "platform/interface/Menu.h"
#include "platform/interface/MenuItem.h"
#include "platform/storage/Entry.h"
#include "tracks/sampleview.h"
#include "tracks/trackview.h"
#include "window/copybuffer.h"
#include "window/projectfile.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <utility>

namespace {

constexpr int32 kRate = 44100;

std::string sound_file(const TempDir& dir, const std::string& name, int32 frames)
{
    const std::string path = dir.Path(name);
    EXPECT_TRUE(write_sound_file(path, make_samples(frames, 2, [](int32 f, int32 c) {
                                     return int16(f % 2000 - 1000 + c);
                                 }), 2));
    return path;
}

// Files dropped on the window (not on a track): one new track holding them one after another.
void drop(const WindowRun& run, const std::vector<std::string>& paths)
{
    BMessage message(B_SIMPLE_DATA);
    for (const std::string& path : paths) {
        entry_ref ref;
        BEntry(path.c_str()).GetRef(&ref);
        message.AddRef(kFieldRefs, &ref);
    }
    run.Post(&message);
    run.Sync();
}

void command(const WindowRun& run, uint32 what)
{
    run.Post(what);
    run.Sync();
}

struct Item {
    std::string label;
    bool enabled = false;
    bool operator==(const Item&) const = default;
};

Item item(const WindowRun& run, const char* menu, uint32 what)
{
    Item seen;
    run.Locked([&] {
        BMenuItem* found = run.window->MenuNamed(menu)->FindItem(what);
        seen = {found->Label(), found->IsEnabled()};
    });
    return seen;
}

Arrangement value(const WindowRun& run)
{
    Arrangement taken;
    run.Locked([&] { taken = run.window->TakeArrangement(); });
    return taken;
}

// Each track's clips as (start in frames, first frame, frame count).
using Layout = std::vector<std::vector<std::array<int64, 3>>>;
Layout layout(const WindowRun& run)
{
    Layout tracks;
    for (const TrackState& track : value(run).tracks) {
        tracks.emplace_back();
        for (const ClipRef& clip : track.clips)
            tracks.back().push_back(
                {std::llround(double(clip.start) * kRate), clip.first, clip.frames});
    }
    return tracks;
}

void set_range(const WindowRun& run, int32 track, float start, float end)
{
    run.Locked([&] {
        TrackView* view = run.window->GetTrackView(track);
        run.window->ActivateTrackView(view);
        view->SetRange(start, end);
    });
    run.Sync();
}

void activate_clip(const WindowRun& run, int32 track, int32 clip)
{
    run.Locked([&] {
        TrackView* view = run.window->GetTrackView(track);
        run.window->ActivateTrackView(view);
        view->Lane()->ActivateDolmet(clip);
    });
    run.Sync();
}

std::string title(const WindowRun& run)
{
    std::string text;
    run.Locked([&] { text = run.window->Title(); });
    return text;
}

} // namespace

// Each change is a step that undo takes back and redo does again, named in the items; a
// track removed with Escape comes back with its clips.
TEST(WindowEditing, UndoAndRedoNameAndRevertEachChange)
{
    TempDir dir;
    const std::string a = sound_file(dir, "a.wav", 4410);
    const std::string b = sound_file(dir, "b.wav", 8820);
    WindowRun run;
    EXPECT_EQ(item(run, "Edit", MSG_UNDO), (Item{"Undo", false}));
    EXPECT_EQ(item(run, "Edit", MSG_REDO), (Item{"Redo", false}));

    drop(run, {a, b});
    const Layout dropped = layout(run);
    ASSERT_EQ(dropped.size(), 1u);
    ASSERT_EQ(dropped[0].size(), 2u);
    EXPECT_EQ(item(run, "Edit", MSG_UNDO), (Item{"Undo add clips", true}));

    drop(run, {b});
    run.Locked([&] { run.window->ActivateTrackView(run.window->GetTrackView(0)); });
    run.Sync();
    headless_key(run.window, "\x1b"); // Escape on the active (first) track
    run.Sync();
    EXPECT_EQ(layout(run).size(), 1u);
    EXPECT_EQ(item(run, "Edit", MSG_UNDO), (Item{"Undo remove track", true}));

    headless_key(run.window, "z", B_COMMAND_KEY | B_CONTROL_KEY);
    run.Sync();
    const Layout back = layout(run);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0], dropped[0]);
    EXPECT_EQ(item(run, "Edit", MSG_REDO), (Item{"Redo remove track", true}));
    EXPECT_EQ(item(run, "Edit", MSG_UNDO), (Item{"Undo add clips", true}));

    headless_key(run.window, "z", B_COMMAND_KEY | B_CONTROL_KEY | B_SHIFT_KEY);
    run.Sync();
    EXPECT_EQ(layout(run).size(), 1u);
    EXPECT_EQ(item(run, "Edit", MSG_REDO), (Item{"Redo", false}));

    command(run, MSG_UNDO);
    command(run, MSG_UNDO);
    command(run, MSG_UNDO);
    EXPECT_TRUE(layout(run).empty());
    EXPECT_EQ(item(run, "Edit", MSG_UNDO), (Item{"Undo", false}));
    // A new change after undoing drops what could have been redone.
    drop(run, {a});
    EXPECT_EQ(item(run, "Edit", MSG_REDO), (Item{"Redo", false}));
}

// The title's "*" follows the history: undoing to the saved arrangement clears it, redoing
// away from it brings it back.
TEST(WindowEditing, UnsavedMarkFollowsUndoAndRedo)
{
    TempDir dir;
    const std::string a = sound_file(dir, "a.wav", 4410);
    WindowRun run;
    drop(run, {a});
    EXPECT_EQ(title(run), "*Dolmets");
    entry_ref folder;
    BEntry(dir.Dir().c_str()).GetRef(&folder);
    run.Locked([&] { run.window->SaveProject(&folder, "p.dmp"); });
    EXPECT_EQ(title(run), "p.dmp \u2014 Dolmets");

    activate_clip(run, 0, 0);
    command(run, MSG_DELETE);
    EXPECT_EQ(title(run), "*p.dmp \u2014 Dolmets");
    command(run, MSG_UNDO);
    EXPECT_EQ(title(run), "p.dmp \u2014 Dolmets");
    command(run, MSG_UNDO);
    EXPECT_EQ(title(run), "*p.dmp \u2014 Dolmets");
    command(run, MSG_REDO);
    EXPECT_EQ(title(run), "p.dmp \u2014 Dolmets");
    command(run, MSG_REDO);
    EXPECT_EQ(title(run), "*p.dmp \u2014 Dolmets");
    // Undone and changed anew: never the saved state again by chance of a count.
    command(run, MSG_UNDO);
    drop(run, {a});
    EXPECT_EQ(title(run), "*p.dmp \u2014 Dolmets");
}

// "Delete" without a range removes the active clip; the Delete key does the same.
TEST(WindowEditing, DeleteRemovesTheActiveClip)
{
    TempDir dir;
    const std::string a = sound_file(dir, "a.wav", 4410);
    const std::string b = sound_file(dir, "b.wav", 8820);
    WindowRun run;
    drop(run, {a, b});
    const Layout before = layout(run);
    EXPECT_FALSE(item(run, "Edit", MSG_DELETE).enabled);
    activate_clip(run, 0, 1);
    EXPECT_TRUE(item(run, "Edit", MSG_DELETE).enabled);
    headless_key(run.window, "\x7f");
    run.Sync();
    EXPECT_EQ(layout(run), (Layout{{before[0][0]}}));
    EXPECT_EQ(item(run, "Edit", MSG_UNDO).label, "Undo delete clip");
    command(run, MSG_UNDO);
    EXPECT_EQ(layout(run), before);
}

// The mixer settings are part of the arrangement: undo and redo take them back and forth.
TEST(WindowEditing, UndoCoversMixerSettings)
{
    TempDir dir;
    const std::string a = sound_file(dir, "a.wav", 4410);
    WindowRun run;
    drop(run, {a});
    const TrackMix changed{-6, 0.5f, false, true};
    run.Locked([&] { run.window->GetTrackView(0)->ChangeMix(changed); });
    run.Sync();
    EXPECT_EQ(item(run, "Edit", MSG_UNDO).label, "Undo mixer change");
    BMessage master(MSG_MASTER_GAIN);
    master.AddFloat(kFieldGain, -3);
    run.Post(&master);
    run.Sync();
    EXPECT_EQ(item(run, "Edit", MSG_UNDO).label, "Undo master gain change");

    const auto mix = [&] {
        std::pair<TrackMix, float> seen;
        run.Locked([&] {
            seen = {run.window->GetTrackView(0)->Mix(), run.window->MasterGainDb()};
        });
        return seen;
    };
    command(run, MSG_UNDO);
    EXPECT_EQ(mix(), std::make_pair(changed, 0.0f));
    command(run, MSG_UNDO);
    EXPECT_EQ(mix(), std::make_pair(TrackMix{}, 0.0f));
    command(run, MSG_REDO);
    command(run, MSG_REDO);
    EXPECT_EQ(mix(), std::make_pair(changed, -3.0f));
}

// Copy and paste of whole clips between two windows: the buffer is the program's, and the
// pasted clips play the same files at the insert point with their spacing.
TEST(WindowEditing, CopyInOneWindowPasteInAnother)
{
    TempDir dir;
    const std::string a = sound_file(dir, "a.wav", 4410);
    const std::string b = sound_file(dir, "b.wav", 8820);
    WindowRun first(0);
    WindowRun second(1);
    drop(first, {a, b});
    drop(second, {a});
    const Layout source = layout(first);
    set_range(first, 0, 0, 3);
    EXPECT_TRUE(item(first, "Edit", MSG_COPY).enabled);
    command(first, MSG_COPY);
    EXPECT_TRUE(item(first, "Play", MSG_PLAY_COPYBUFFER).enabled);
    EXPECT_EQ(copy_buffer().clips.size(), 2u);

    set_range(second, 0, 2, 2); // the insert point at 2 s
    EXPECT_TRUE(item(second, "Edit", MSG_PASTE).enabled);
    command(second, MSG_PASTE);
    const Layout pasted = layout(second);
    ASSERT_EQ(pasted[0].size(), 3u);
    EXPECT_EQ(pasted[0][1], (std::array<int64, 3>{source[0][0][0] + 2 * kRate, 0, 4410}));
    EXPECT_EQ(pasted[0][2], (std::array<int64, 3>{source[0][1][0] + 2 * kRate, 0, 8820}));
    EXPECT_EQ(item(second, "Edit", MSG_UNDO).label, "Undo paste");
    command(second, MSG_UNDO);
    EXPECT_EQ(layout(second)[0].size(), 1u);
    EXPECT_EQ(layout(first), source); // copying changed nothing
}

// Cut, Delete and Split on a range or insert point, each with its enabled state: the sound of
// the clips outside the range stays where it was, and undo brings the whole clip back.
TEST(WindowEditing, CutDeleteAndSplitAreUndoable)
{
    TempDir dir;
    const std::string a = sound_file(dir, "a.wav", kRate); // 1 s at 0
    WindowRun run;
    drop(run, {a});
    const Layout whole = layout(run);
    EXPECT_FALSE(item(run, "Edit", MSG_SPLIT).enabled);

    set_range(run, 0, 0.25f, 0.5f);
    EXPECT_TRUE(item(run, "Edit", MSG_CUT).enabled);
    EXPECT_TRUE(item(run, "Edit", MSG_DELETE).enabled);
    EXPECT_FALSE(item(run, "Edit", MSG_SPLIT).enabled);
    headless_key(run.window, "x", B_COMMAND_KEY | B_CONTROL_KEY);
    run.Sync();
    const Layout cut = {{{0, 0, kRate / 4}, {kRate / 2, kRate / 2, kRate / 2}}};
    EXPECT_EQ(layout(run), cut);
    EXPECT_EQ(copy_buffer().clips.size(), 1u);
    EXPECT_EQ(copy_buffer().clips[0].frames, kRate / 4);
    EXPECT_EQ(item(run, "Edit", MSG_UNDO).label, "Undo cut");
    command(run, MSG_UNDO);
    EXPECT_EQ(layout(run), whole);

    set_range(run, 0, 0.75f, 2.0f);
    command(run, MSG_DELETE);
    EXPECT_EQ(layout(run), (Layout{{{0, 0, 3 * kRate / 4}}}));
    EXPECT_EQ(item(run, "Edit", MSG_UNDO).label, "Undo delete");
    command(run, MSG_UNDO);

    set_range(run, 0, 0.1f, 0.1f); // the insert point
    EXPECT_TRUE(item(run, "Edit", MSG_SPLIT).enabled);
    headless_key(run.window, "e", B_COMMAND_KEY | B_CONTROL_KEY);
    run.Sync();
    EXPECT_EQ(layout(run), (Layout{{{0, 0, kRate / 10}, {kRate / 10, kRate / 10, 9 * kRate / 10}}}));
    EXPECT_EQ(item(run, "Edit", MSG_UNDO).label, "Undo split clip");
    command(run, MSG_UNDO);
    EXPECT_EQ(layout(run), whole);
    command(run, MSG_REDO);
    EXPECT_EQ(layout(run)[0].size(), 2u);
}

// A recording kept only in memory on a track removed with Escape comes back with undo, the
// same frames shared, not copied.
TEST(WindowEditing, RemovedRecordingComesBack)
{
    WindowRun run;
    const std::vector<int16> samples = make_samples(4410, 2, [](int32 f, int32 c) {
        return int16(f * 2 + c);
    });
    auto* data = new int8[samples.size() * 2];
    std::memcpy(data, samples.data(), samples.size() * 2);
    run.Locked([&] {
        ASSERT_TRUE(run.window->AddRecording(data, int32(samples.size() * 2), 4410, 2, 44100));
    });
    run.Sync();
    const Arrangement recorded = value(run);
    ASSERT_EQ(recorded.tracks.size(), 1u);
    ASSERT_NE(recorded.tracks[0].clips[0].source.memory, nullptr);
    EXPECT_EQ(item(run, "Edit", MSG_UNDO).label, "Undo record");
    headless_key(run.window, "\x1b");
    run.Sync();
    EXPECT_TRUE(value(run).tracks.empty());
    command(run, MSG_UNDO);
    const Arrangement back = value(run);
    EXPECT_EQ(back, recorded);
    run.Locked([&] {
        const Dolmet* clip = run.window->GetTrackView(0)->Lane()->DolmetAt(0);
        EXPECT_EQ(std::memcmp(clip->samples.load(), samples.data(), samples.size() * 2), 0);
    });
}

// Dragging a clip's outer edge trims it, the sound staying in place; dragging it onto the
// track below moves it there. Each is one step of the history.
TEST(WindowEditing, EdgeDragTrimsAndVerticalDragMovesToAnotherTrack)
{
    TempDir dir;
    const std::string a = sound_file(dir, "a.wav", 4 * kRate);
    const std::string b = sound_file(dir, "b.wav", kRate);
    WindowRun run;
    drop(run, {a});
    drop(run, {b});
    run.Locked([&] { run.window->ShowAll(); });
    run.Sync();
    // Window coordinates of the first track's lane column x, in the lane's middle.
    const auto lane_point = [&](int32 track, float x) {
        BPoint point;
        run.Locked([&] {
            SampleView* lane = run.window->GetTrackView(track)->Lane();
            point = BPoint(x, lane->Bounds().Height() / 2);
            for (const BView* view = lane; view != nullptr; view = view->Parent())
                point = view->ConvertToParent(point);
        });
        return point;
    };
    float left = 0;
    float per_second = 0;
    run.Locked([&] {
        SampleView* lane = run.window->GetTrackView(0)->Lane();
        left = float(lane->DolmetAt(0)->x);
        per_second = lane->LaneWidth() / lane->VisibleTime();
    });
    ASSERT_GT(per_second, 20);
    const float shift = 20; // pixels
    headless_drag(run.window, lane_point(0, left + 1), lane_point(0, left + 1 + shift));
    run.Sync();
    const Layout trimmed = layout(run);
    ASSERT_EQ(trimmed[0].size(), 1u);
    const int64 first = trimmed[0][0][1];
    EXPECT_NEAR(double(first), shift / per_second * kRate, kRate / per_second + 1);
    EXPECT_EQ(trimmed[0][0][0], first) << "the sound stays where it was";
    EXPECT_EQ(trimmed[0][0][2], 4 * kRate - first);
    EXPECT_EQ(item(run, "Edit", MSG_UNDO).label, "Undo trim clip");

    const float middle = left + 2 * per_second;
    headless_drag(run.window, lane_point(0, middle), lane_point(1, middle));
    run.Sync();
    const Layout moved = layout(run);
    EXPECT_TRUE(moved[0].empty());
    ASSERT_EQ(moved[1].size(), 2u);
    EXPECT_EQ(item(run, "Edit", MSG_UNDO).label, "Undo move clip");
    command(run, MSG_UNDO);
    EXPECT_EQ(layout(run), trimmed);
    command(run, MSG_UNDO);
    EXPECT_EQ(layout(run)[0], (std::vector<std::array<int64, 3>>{{0, 0, 4 * kRate}}));
}

// A clip dragged in front of another stays behind it in the lane, but the project file lists
// the clips in time order: saved after the drag, and after undoing and redoing it, the file is
// the same.
TEST(WindowEditing, ClipDraggedPastAnotherSavesTheSameFileAfterUndoAndRedo)
{
    TempDir dir;
    const std::string a = sound_file(dir, "a.wav", 4410);
    const std::string b = sound_file(dir, "b.wav", 8820);
    const std::string c = sound_file(dir, "c.wav", 4410);
    WindowRun run;
    drop(run, {a, b, c}); // at 0, 1.1 and 2.3 s
    run.Locked([&] { run.window->ShowAll(); });
    run.Sync();
    ASSERT_EQ(layout(run)[0].size(), 3u);
    BPoint from;
    BPoint to;
    run.Locked([&] {
        SampleView* lane = run.window->GetTrackView(0)->Lane();
        const Dolmet* last = lane->DolmetAt(2);
        const float y = lane->Bounds().Height() / 2;
        from = BPoint(float(last->x + last->width_px / 2), y);
        to = BPoint(from.x - (2.3f - 0.4f) * lane->LaneWidth() / lane->VisibleTime(), y);
        for (const BView* view = lane; view != nullptr; view = view->Parent()) {
            from = view->ConvertToParent(from);
            to = view->ConvertToParent(to);
        }
    });
    headless_drag(run.window, from, to);
    run.Sync();
    ASSERT_EQ(item(run, "Edit", MSG_UNDO).label, "Undo move clip");
    const Layout moved = layout(run);
    ASSERT_LT(moved[0][1][0], kRate) << "the clip from 2.3 s now starts before the one at 1.1 s";

    entry_ref folder;
    BEntry(dir.Dir().c_str()).GetRef(&folder);
    const auto saved = [&] {
        run.Locked([&] { run.window->SaveProject(&folder, "p.dmp"); });
        const std::vector<uint8> bytes = read_file_bytes(dir.Path("p.dmp"));
        return std::string(bytes.begin(), bytes.end());
    };
    const std::string after_drag = saved();
    const std::vector<ProjectLine> lines =
        parse_project_text(after_drag.data() + kProjHeaderSize, after_drag.size() - kProjHeaderSize);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1].path, c);
    EXPECT_LT(lines[0].start, lines[1].start);
    EXPECT_LT(lines[1].start, lines[2].start);
    command(run, MSG_UNDO);
    command(run, MSG_REDO);
    EXPECT_EQ(layout(run), moved);
    EXPECT_EQ(saved(), after_drag);
}

// "Play" › "Copybuffer" plays what was copied, to its end.
TEST(WindowEditing, CopyBufferPlays)
{
    TempDir dir;
    const std::string a = sound_file(dir, "a.wav", 4410);
    WindowRun run;
    drop(run, {a});
    set_range(run, 0, 0, 0.05f);
    command(run, MSG_COPY);
    ASSERT_TRUE(item(run, "Play", MSG_PLAY_COPYBUFFER).enabled);
    command(run, MSG_PLAY_COPYBUFFER);
    EXPECT_TRUE(wait_until([&] { return run.window->log.Count(MSG_STOP) >= 1; }));
    EXPECT_EQ(value(run).tracks.size(), 1u) << "the buffer's track is none of the arrangement's";
}
