// Editing a real document window on the headless display: the "Edit" commands on the active
// track with their enabled states, undo and redo of every change with their labels, the
// unsaved-changes mark through undo and redo.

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

#include <gtest/gtest.h>

#include <array>
#include <cmath>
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
