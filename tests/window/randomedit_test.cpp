// Seeded random edits of a loaded arrangement through a real document window: cuts, copies,
// pastes, deletes, splits, edge trims, drags along a lane and onto other tracks, mixer and
// master gain changes, tracks added and removed, and a filter now and then. After each edit
// the views must hold the value of the history's current step, and an edit that made no step
// must have changed nothing. Then everything is undone, step by step back through the values
// seen on the way, until the project file, the grandmix and every sound file are byte for
// byte as before the first edit; then everything is redone, until they are as after the last.
//
// Each seed is a test of its own, named after it; a failure names the edit. The program run
// with DOLMETS_EDIT_SEEDS="7 8 9" tries other seeds.

#include "tests/tracks/tempdir.h"
#include "tests/tracks/tools.h"
#include "tests/window/support.h"

#include "app/codes.h"
#include "app/filterhost.h"
#include "clip/dolmet.h"
#include "platform/app/AppDefs.h"
#include "platform/interface/HeadlessTesting.h"
#include "platform/interface/Menu.h"
#include "platform/interface/MenuItem.h"
#include "platform/storage/Entry.h"
#include "tracks/sampleview.h"
#include "tracks/trackview.h"
#include "window/copybuffer.h"
#include "window/edithistory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iomanip>
#include <limits>
#include <random>
#include <sstream>

// Arrangements in failure messages: each clip's sound, region and start.
void PrintTo(const Arrangement& value, std::ostream* out)
{
    *out << "master " << value.master_db << " dB";
    for (const TrackState& track : value.tracks) {
        *out << "\n  track " << track.key << " (" << track.mix.gain_db << " dB, pan "
             << track.mix.pan << (track.mix.mute ? ", mute" : "")
             << (track.mix.solo ? ", solo" : "") << "):";
        // Starts are printed with nine digits so that two which differ past the sixth do not look
        // alike in a message; the stream then goes back to its usual six.
        for (const ClipRef& clip : track.clips) {
            *out << " [" << (clip.source.memory != nullptr ? "memory" : clip.source.file.name)
                 << " " << clip.first << "+" << clip.frames << " at ";
            *out << std::setprecision(9) << clip.start << std::setprecision(6) << "]";
        }
    }
}

namespace {

// Counts the rounds of the loop, and a round spent on undos and redos is one of them: at a chance
// of 0.03 that is about 36 of the 1200.
constexpr int32 kEditsPerSeed = 1200;
// Checked before a drop is chosen, and a drop brings one or two files, so this is the bound for
// starting one.
constexpr int32 kMaxTracks = 4;
// The edits that add clips wait while there are more than kMaxClips, those that remove clips
// or tracks while there are fewer than kMinClips.
constexpr int32 kMinClips = 12;
// Also checked before the edit: a paste of several clips that begins at 39 may end above 40, after
// which growing edits wait.
constexpr int32 kMaxClips = 40;
constexpr int32 kProjectEvery = 50;  // steps between project files kept for comparison
constexpr double kUndoChance = 0.03; // of a few undos and redos instead of an edit
constexpr int32 kTrimEdge = 4;       // the columns at a clip's edges that a press trims from

// Reads numbers up to the first text that is not one: "7 8 x 9" gives 7 and 8. With none read, the
// default three are used, so the suite is not left without tests. The seeds must differ, since
// each one names a test and googletest refuses duplicate names.
std::vector<uint32> seeds()
{
    std::vector<uint32> chosen;
    if (const char* text = std::getenv("DOLMETS_EDIT_SEEDS")) {
        std::istringstream in(text);
        for (uint32 seed = 0; in >> seed;)
            chosen.push_back(seed);
    }
    if (chosen.empty())
        chosen = {1, 2, 3};
    return chosen;
}

// A step of the history as the edits met it.
struct Step {
    Arrangement value;
    std::string action;  // what the undo item names
    std::string project; // the project file saved at this step; empty: none kept
};

// The files, the project and the grandmix of one state, byte for byte.
struct Snapshot {
    std::string project;
    std::vector<uint8> grandmix;
    std::vector<std::vector<uint8>> sounds;
};

// Where a drag begins on a clip: an edge trims it, the middle moves it.
enum class DragKind {
    // The order matters: Drag() uses the value as an index into its table of names.
    kLeftEdge,
    kRightEdge,
    kAlong,
    kToTrack
};

// Makes the edits and checks most of them. An edit reads the arrangement, works out with functions
// such as delete_range() and paste_clips() what should come of it, sends the window the command a
// user would give, and compares. It returns a text for messages, "nothing" when the arrangement
// offered no place for it. Every choice is drawn from the one generator, so the seed fixes the
// sequence; a draw added or moved changes all that follow. The run, the directory and the filter
// are only referred to and must outlive the editor.
class RandomEditor {
public:
    RandomEditor(uint32 seed, const WindowRun& run, const TempDir& dir,
                 std::vector<std::string> sounds, const filter_node* filter)
        : random(seed), run(run), dir(dir), sounds(std::move(sounds)), filter(filter)
    {
    }

    // One random edit; what it was, for messages.
    std::string Edit();
    void WaitLoaded() const;
    Arrangement Value() const;
    std::string SaveProject(const char* name) const;
    Snapshot Take(const char* name) const;

    // Random numbers of the seed: in [lo, hi), in 0 … count - 1, true with probability p.
    double Uniform(double lo, double hi)
    {
        return std::uniform_real_distribution<>(lo, hi)(random);
    }
    // The count must be at least 1: with 0, count - 1 would wrap to the largest size_t. That is
    // why the edits test for empty tracks and lanes before they draw.
    size_t Pick(size_t count)
    {
        return std::uniform_int_distribution<size_t>(0, count - 1)(random);
    }
    bool Chance(double p) { return Uniform(0, 1) < p; }

private:

    // An equal start and end leave no range, which is how the edits set a mere insertion point.
    void SetRange(size_t track, float start, float end) const;
    // A range on the track reaching a little past its end; false when no track.
    bool RandomRange(size_t* track, float* start, float* end);
    void Command(uint32 what) const;
    std::string CutOrCopy(uint32 what);
    std::string Paste();
    std::string DeleteRange();
    std::string DeleteClip();
    std::string Split();
    // A press on a clip of a random track and a drag along the lane or onto another track.
    std::string Drag(DragKind kind);
    std::string ChangeMix();
    std::string ChangeMaster();
    std::string AddTrack();
    std::string RemoveTrack();
    std::string Filter();
    BPoint LanePoint(size_t track, float x) const;
    bool LaneShown(size_t track) const;

    std::mt19937 random;
    const WindowRun& run;
    const TempDir& dir;
    const std::vector<std::string> sounds;
    const filter_node* filter;
};

// Reads what the views hold, not what the history holds; StepWalk compares the two.
Arrangement RandomEditor::Value() const
{
    Arrangement taken;
    run.Locked([&] { taken = run.window->TakeArrangement(); });
    return taken;
}

// Looks at all clips under one lock in each try. An arrangement without clips counts as loaded,
// and a wait that runs out fails the test.
void RandomEditor::WaitLoaded() const
{
    EXPECT_TRUE(wait_until([&] {
        bool loaded = true;
        run.Locked([&] {
            for (int32 t = 0; t < run.window->CountTrackViews(); t++) {
                SampleView* lane = run.window->GetTrackView(t)->Lane();
                for (int32 i = 0; i < lane->CountDolmets(); i++)
                    loaded = loaded && !lane->DolmetAt(i)->Loading();
            }
        });
        return loaded;
    }));
}

// Returns the file's bytes rather than its path, because the same name is written again and again
// for different steps.
std::string RandomEditor::SaveProject(const char* name) const
{
    entry_ref folder;
    BEntry(dir.Dir().c_str()).GetRef(&folder);
    run.Locked([&] { run.window->SaveProject(&folder, name); });
    const std::vector<uint8> bytes = read_file_bytes(dir.Path(name));
    return std::string(bytes.begin(), bytes.end());
}

// Waits first, so that the mix is made from sounds that are fully there. The sound files are read
// from disk in the order of the list, since a filter works on the files and the project text alone
// would not show it.
Snapshot RandomEditor::Take(const char* name) const
{
    WaitLoaded();
    Snapshot seen;
    seen.project = SaveProject((std::string(name) + ".dmp").c_str());
    const std::string mix = dir.Path(std::string(name) + ".aiff");
    run.Locked([&] {
        uint32 frames = 0;
        EXPECT_EQ(run.window->WriteGrandMix(mix.c_str(), {}, &frames), B_OK);
    });
    seen.grandmix = read_file_bytes(mix);
    for (const std::string& sound : sounds)
        seen.sounds.push_back(read_file_bytes(sound));
    return seen;
}

// Returns after Sync(), so that the caller reads the state the command left and not the one before
// it.
void RandomEditor::Command(uint32 what) const
{
    run.Post(what);
    run.Sync();
}

// The track is activated along with the range because the commands that follow name no track.
void RandomEditor::SetRange(size_t track, float start, float end) const
{
    run.Locked([&] {
        TrackView* view = run.window->GetTrackView(int32(track));
        run.window->ActivateTrackView(view);
        view->SetRange(start, end);
    });
    run.Sync();
}

// The end of the track is the largest end of its clips, whatever their order. With a last end of
// 1.5 s the range starts between 0 and 1.7 s and is 1 ms to 0.8 s long, so it may cross clip
// edges, cover gaps or lie wholly past the sound. An empty track still gives a range; the three
// results are set only when true is returned.
bool RandomEditor::RandomRange(size_t* track, float* start, float* end)
{
    const Arrangement value = Value();
    if (value.tracks.empty())
        return false;
    *track = Pick(value.tracks.size());
    double last = 0;
    for (const ClipRef& clip : value.tracks[*track].clips)
        last = std::max(last, clip.End());
    *start = float(Uniform(0, last + 0.2));
    *end = float(*start + Uniform(0.001, 0.8));
    return true;
}

std::string RandomEditor::CutOrCopy(uint32 what)
{
    size_t t = 0;
    float start = 0;
    float end = 0;
    if (!RandomRange(&t, &start, &end))
        return "nothing";
    // The expected results are computed from this value and from the same floats that the view is
    // given, so the comparison can be exact.
    const Arrangement before = Value();
    SetRange(t, start, end);
    Command(what);
    EXPECT_EQ(copy_buffer(), copy_range(before, t, start, end)) << "the copy buffer";
    // Both commands must fill the buffer alike; only the cut may change the arrangement.
    EXPECT_EQ(Value(), what == MSG_CUT ? delete_range(before, t, start, end) : before);
    std::ostringstream text;
    text << (what == MSG_CUT ? "cut" : "copy") << " track " << t << " " << start << " … " << end;
    return text.str();
}

// Pastes what earlier cuts and copies left in the buffer, at a point up to 0.3 s past the track's
// end.
std::string RandomEditor::Paste()
{
    const Arrangement before = Value();
    if (before.tracks.empty())
        return "nothing";
    const size_t t = Pick(before.tracks.size());
    double last = 0;
    for (const ClipRef& clip : before.tracks[t].clips)
        last = std::max(last, clip.End());
    const float at = float(Uniform(0, last + 0.3));
    const float end = Chance(0.5) ? at : float(at + Uniform(0.001, 0.5)); // a range replaced
    SetRange(t, at, end);
    // Taken before the command, so that the expectation rests on what the paste was given.
    const ClipBuffer buffer = copy_buffer();
    Command(MSG_PASTE);
    Arrangement expected = before;
    // With an empty buffer nothing may change, not even a selected range be deleted. Otherwise the
    // range goes first and the clips are then placed at its start, in that order, or the deletion
    // would take away what was just pasted.
    if (!buffer.Empty()) {
        expected = end > at ? delete_range(expected, t, at, end) : expected;
        expected = paste_clips(expected, t, at, buffer);
    }
    EXPECT_EQ(Value(), expected);
    std::ostringstream text;
    text << "paste " << buffer.clips.size() << " clips on track " << t << " " << at << " … " << end;
    return text.str();
}

std::string RandomEditor::DeleteRange()
{
    size_t t = 0;
    float start = 0;
    float end = 0;
    if (!RandomRange(&t, &start, &end))
        return "nothing";
    const Arrangement before = Value();
    SetRange(t, start, end);
    // The same command as in DeleteClip(): with a range it deletes the range, without one the
    // active clip.
    Command(MSG_DELETE);
    EXPECT_EQ(Value(), delete_range(before, t, start, end));
    std::ostringstream text;
    text << "delete track " << t << " " << start << " … " << end;
    return text.str();
}

// Chooses a clip by its place in the lane, makes it the active one and deletes it with no range
// set.
std::string RandomEditor::DeleteClip()
{
    const Arrangement before = Value();
    if (before.tracks.empty())
        return "nothing";
    const size_t t = Pick(before.tracks.size());
    int32 clips = 0;
    run.Locked([&] { clips = run.window->GetTrackView(int32(t))->Lane()->CountDolmets(); });
    if (clips == 0)
        return "nothing";
    const int32 index = int32(Pick(size_t(clips)));
    SetRange(t, 0, 0); // no range: the active clip goes
    size_t which = 0;
    run.Locked([&] {
        SampleView* lane = run.window->GetTrackView(int32(t))->Lane();
        lane->ActivateDolmet(index);
        // The lane may hold its clips in another order than the arrangement. TakeArrangement()
        // also gives the views in the arrangement's order, so the chosen clip is found there by
        // its pointer: the lane's clip 2 may be the arrangement's clip 0, and 0 is then what
        // delete_clip() needs.
        std::vector<std::vector<Dolmet*>> views;
        run.window->TakeArrangement(&views);
        which = size_t(std::find(views[t].begin(), views[t].end(), lane->DolmetAt(index)) -
                       views[t].begin());
    });
    run.Sync();
    Command(MSG_DELETE);
    const Arrangement expected = delete_clip(before, t, which);
    EXPECT_EQ(Value(), expected);
    return "delete clip " + std::to_string(index) + " of track " + std::to_string(t);
}

// The point is drawn inside one clip, but the test does not insist on which clip is split. It
// checks what holds in any case: other tracks and the mixer are untouched, at most one clip is
// added, and the track's frames add up to the same sum.
std::string RandomEditor::Split()
{
    const Arrangement before = Value();
    if (before.tracks.empty())
        return "nothing";
    const size_t t = Pick(before.tracks.size());
    const auto& clips = before.tracks[t].clips;
    if (clips.empty())
        return "nothing";
    const ClipRef& clip = clips[Pick(clips.size())];
    const float at = float(Uniform(clip.start, clip.End()));
    SetRange(t, at, at);
    Command(MSG_SPLIT);
    const Arrangement after = Value();
    // One clip of the track became two, together the same frames; the rest is unchanged.
    Arrangement others = after;
    // With the old track put back into the copy, one comparison covers everything outside that
    // track.
    others.tracks[t] = before.tracks[t];
    EXPECT_EQ(others, before);
    const auto frames = [](const TrackState& track) {
        int64 sum = 0;
        for (const ClipRef& c : track.clips)
            sum += c.frames;
        return sum;
    };
    // Unsigned on purpose of the check below: if clips were lost the difference would wrap to a
    // huge number and fail it. 0 is accepted as a point at which no clip was split.
    const size_t made = after.tracks[t].clips.size() - clips.size();
    EXPECT_LE(made, 1u);
    EXPECT_EQ(frames(after.tracks[t]), frames(before.tracks[t]));
    std::ostringstream text;
    text << "split track " << t << " at " << at << (made == 1 ? "" : " (no clip split)");
    return text.str();
}

// Turns a column of the lane, at half its height, into the coordinates that headless_drag() takes,
// by converting through each parent up to the topmost view.
BPoint RandomEditor::LanePoint(size_t track, float x) const
{
    BPoint point;
    run.Locked([&] {
        SampleView* lane = run.window->GetTrackView(int32(track))->Lane();
        point = BPoint(x, lane->Bounds().Height() / 2);
        for (const BView* view = lane; view != nullptr; view = view->Parent())
            point = view->ConvertToParent(point);
    });
    return point;
}

// Whether the lane's middle row is inside the track area as shown on screen.
bool RandomEditor::LaneShown(size_t track) const
{
    // Both the point and the area's frame are carried up to the topmost view, so they can be
    // compared. Column 0 stands for the row; Drag() checks a clip's own columns against the lane's
    // width.
    const BPoint middle = LanePoint(track, 0);
    bool shown = false;
    run.Locked([&] {
        BView* area = run.window->TrackArea();
        BRect frame = area->Bounds();
        for (const BView* view = area; view != nullptr; view = view->Parent())
            frame = view->ConvertToParent(frame);
        shown = frame.Contains(middle);
    });
    return shown;
}

// Drags with the mouse from the middle row of one lane to the middle row of the same or another. A
// clip that is too narrow or out of view gives "nothing", because the press would not land where
// the kind of drag needs it.
std::string RandomEditor::Drag(DragKind kind)
{
    run.Locked([&] { run.window->ShowAll(); });
    run.Sync();
    const Arrangement before = Value();
    if (before.tracks.empty())
        return "nothing";
    const size_t t = Pick(before.tracks.size());
    size_t to = t;
    if (kind == DragKind::kToTrack) {
        if (before.tracks.size() < 2)
            return "nothing";
        // Steps 1 to n - 1 tracks onward, round the end, so the target differs from the source:
        // with 3 tracks and t = 2, Pick(2) gives 0 or 1, and 3 or 4 modulo 3 is track 0 or 1.
        to = (t + 1 + Pick(before.tracks.size() - 1)) % before.tracks.size();
    }
    int32 x = 0;
    int32 width = 0;
    bool found = false;
    run.Locked([&] {
        SampleView* lane = run.window->GetTrackView(int32(t))->Lane();
        if (lane->CountDolmets() == 0)
            return;
        const Dolmet* clip = lane->DolmetAt(int32(Pick(size_t(lane->CountDolmets()))));
        x = clip->x;
        width = clip->width_px;
        // The clip must lie wholly within the lane. For a trim it must also be at least 12 columns
        // wide, so that the 4 columns of one edge stay clear of those of the other.
        found =
            x >= 0 && x + width <= int32(lane->LaneWidth()) &&
            width >=
                (kind == DragKind::kLeftEdge || kind == DragKind::kRightEdge ? 3 * kTrimEdge : 3);
    });
    if (!found || !LaneShown(t) || !LaneShown(to))
        return "nothing";
    // For a clip at x 100 that is 20 wide, the press is at 101 for the left edge, 118 for the
    // right and 110 for a move.
    const float from_x = kind == DragKind::kLeftEdge    ? float(x + 1)
                         : kind == DragKind::kRightEdge ? float(x + width - 2)
                                                        : float(x + width / 2);
    // Up to 40 columns either way. A draw of 0 becomes 1, so that the mouse moves sideways in
    // every drag.
    float dx = float(std::uniform_int_distribution<int>(-40, 40)(random));
    if (dx == 0)
        dx = 1;
    // No result is predicted here, as it depends on how columns round to time. The step is checked
    // afterwards by StepWalk: the views against the history, and the value again on undo and redo.
    headless_drag(run.window, LanePoint(t, from_x), LanePoint(to, from_x + dx));
    run.Sync();
    static const char* const kKinds[] = {"trim left edge", "trim right edge", "drag",
                                         "drag to track"};
    std::ostringstream text;
    text << kKinds[int(kind)] << " of track " << t << " at x " << from_x << " by " << dx;
    if (to != t)
        text << " onto track " << to;
    return text.str();
}

// Changes one of gain, pan, mute and solo, with equal chances. The gain or pan drawn may be the
// one already set; such a change need not make a step, which Edited() allows for.
std::string RandomEditor::ChangeMix()
{
    // Minus infinity is silence in decibels, a value that the project file has to carry as well.
    static const float kGains[] = {
        -std::numeric_limits<float>::infinity(), -12, -6, -1.5f, 0, 3, 6};
    static const float kPans[] = {-1, -0.5f, 0, 0.25f, 1};
    const Arrangement before = Value();
    if (before.tracks.empty())
        return "nothing";
    const size_t t = Pick(before.tracks.size());
    TrackMix mix = before.tracks[t].mix;
    switch (Pick(4)) {
    case 0:
        mix.gain_db = kGains[Pick(std::size(kGains))];
        break;
    case 1:
        mix.pan = kPans[Pick(std::size(kPans))];
        break;
    case 2:
        mix.mute = !mix.mute;
        break;
    default:
        mix.solo = !mix.solo;
        break;
    }
    run.Locked([&] { run.window->GetTrackView(int32(t))->ChangeMix(mix); });
    run.Sync();
    Arrangement expected = before;
    expected.tracks[t].mix = mix;
    EXPECT_EQ(Value(), expected);
    return "mixer of track " + std::to_string(t);
}

// The gain goes through the message and comes back as the same float, so it is compared exactly.
std::string RandomEditor::ChangeMaster()
{
    static const float kGains[] = {-12, -6, -1.5f, 0, 2, 6};
    const float db = kGains[Pick(std::size(kGains))];
    BMessage master(MSG_MASTER_GAIN);
    master.AddFloat(kFieldGain, db);
    run.Post(&master);
    run.Sync();
    EXPECT_EQ(Value().master_db, db);
    return "master gain " + std::to_string(db);
}

// Sends what a drop of files from outside sends: simple data with one or two refs, perhaps the
// same file twice. It does not wait for loading, so the next edits may meet clips that are still
// being read.
std::string RandomEditor::AddTrack()
{
    BMessage message(B_SIMPLE_DATA);
    const size_t count = 1 + Pick(2);
    for (size_t i = 0; i < count; i++) {
        entry_ref ref;
        BEntry(sounds[Pick(sounds.size())].c_str()).GetRef(&ref);
        message.AddRef(kFieldRefs, &ref);
    }
    run.Post(&message);
    run.Sync();
    return "drop of " + std::to_string(count) + " files";
}

// Draws a track without testing for an empty arrangement: Edit() gives this a weight only while
// there is more than one.
std::string RandomEditor::RemoveTrack()
{
    const Arrangement before = Value();
    const size_t t = Pick(before.tracks.size());
    run.Locked([&] { run.window->ActivateTrackView(run.window->GetTrackView(int32(t))); });
    run.Sync();
    // The byte 0x1b is the Escape key, which removes the active track; hence the activation and
    // the Sync() before it.
    headless_key(run.window, "\x1b");
    run.Sync();
    Arrangement expected = before;
    expected.tracks.erase(expected.tracks.begin() + std::ptrdiff_t(t));
    EXPECT_EQ(Value(), expected);
    return "remove track " + std::to_string(t);
}

// Applies the filter to a range or, half of the time, with no range set. The arrangement must
// compare equal afterwards, since the filter alters sound and not the place of clips; whether undo
// restores the sound is shown by the snapshots.
std::string RandomEditor::Filter()
{
    size_t t = 0;
    float start = 0;
    float end = 0;
    if (!RandomRange(&t, &start, &end))
        return "nothing";
    int32 clips = 0;
    run.Locked([&] { clips = run.window->GetTrackView(int32(t))->Lane()->CountDolmets(); });
    if (clips == 0)
        return "nothing";
    const bool whole = Chance(0.5);
    SetRange(t, whole ? 0 : start, whole ? 0 : end);
    const Arrangement before = Value();
    BMessage apply(MSG_FILTER_APPLY);
    apply.AddInt32(kFieldId, filter->image);
    run.Post(&apply);
    // The message must have been handled before the menu is looked at, or an Undo item still
    // enabled from earlier would pass for the end of the work.
    run.Sync();
    // Done when undo is offered again.
    EXPECT_TRUE(wait_until([&] {
        bool idle = false;
        run.Locked([&] { idle = run.window->MenuNamed("Edit")->FindItem(MSG_UNDO)->IsEnabled(); });
        return idle;
    }));
    WaitLoaded();
    EXPECT_EQ(Value(), before);
    std::ostringstream text;
    text << "filter track " << t;
    if (!whole)
        text << " " << start << " … " << end;
    return text.str();
}

// Draws one edit by weight and runs it. The counts are taken anew in every round, so the weights
// follow the arrangement: the loaded project has 5 clips, so removing edits wait until there are
// 13.
std::string RandomEditor::Edit()
{
    int32 clips = 0;
    size_t tracks = 0;
    for (const TrackState& track : Value().tracks) {
        clips += int32(track.clips.size());
        tracks++;
    }
    const bool grow = clips < kMaxClips;
    const bool shrink = clips > kMinClips;
    // Each edit with its weight.
    const std::pair<double, std::function<std::string()>> edits[] = {
        {shrink ? 10 : 0, [&] { return CutOrCopy(MSG_CUT); }},
        {6, [&] { return CutOrCopy(MSG_COPY); }},
        {grow ? 10 : 0, [&] { return Paste(); }},
        {shrink ? 6 : 0, [&] { return DeleteRange(); }},
        {shrink ? 5 : 0, [&] { return DeleteClip(); }},
        {grow ? 6 : 0, [&] { return Split(); }},
        {5, [&] { return Drag(DragKind::kLeftEdge); }},
        {5, [&] { return Drag(DragKind::kRightEdge); }},
        {8, [&] { return Drag(DragKind::kAlong); }},
        {4, [&] { return Drag(DragKind::kToTrack); }},
        {3, [&] { return ChangeMix(); }},
        {2, [&] { return ChangeMaster(); }},
        {tracks < size_t(kMaxTracks) && grow ? 2 : 0, [&] { return AddTrack(); }},
        {tracks > 1 && shrink ? 1.5 : 0, [&] { return RemoveTrack(); }},
        {0.3, [&] { return Filter(); }},
    };
    // An edit's chance is its weight over the sum, and a weight of 0 is not drawn. With 20 clips
    // on 2 tracks the sum is 73.8, so a filter comes about once in 246 edits. Copies, drags and
    // mixer changes keep their weight, so the sum stays above 0.
    std::vector<double> weights;
    for (const auto& [weight, edit] : edits)
        weights.push_back(weight);
    std::discrete_distribution<size_t> choose(weights.begin(), weights.end());
    return edits[choose(random)].second();
}

// A sound file of sox's with its own pattern.
std::string write_sound(const TempDir& dir, const std::string& name, int32 frames, int32 channels,
                        int32 rate, int32 salt)
{
    const std::string path = dir.Path(name);
    EXPECT_TRUE(write_sound_file(path,
                                 make_samples(frames, channels,
                                              [&](int32 f, int32 c) {
                                                  // A sawtooth between -6000 and 5999 whose slope
                                                  // depends on the salt, so that files do not sound
                                                  // alike and a mix-up shows. With salt 2, frame 1000
                                                  // of channel 1 is 10000 - 6000 = 4000.
                                                  return int16((f * (7 + salt) + c * 1000) % 12000 -
                                                               6000);
                                              }),
                                 channels, rate));
    return path;
}

void expect_same(const Snapshot& seen, const Snapshot& wanted, const char* when)
{
    // The project is text and is printed when it differs; the mix and the sounds are compared
    // inside EXPECT_TRUE so that a failure does not print their bytes.
    EXPECT_EQ(seen.project, wanted.project) << "the project file " << when;
    EXPECT_TRUE(seen.grandmix == wanted.grandmix) << "the grandmix " << when;
    for (size_t i = 0; i < wanted.sounds.size(); i++)
        EXPECT_TRUE(seen.sounds[i] == wanted.sounds[i]) << "sound file " << i << " " << when;
}

// The steps met so far and the window's place among them; each undo and redo is checked
// against them.
struct StepWalk {
    // Keeps a copy of the window's history, made from the outside: steps[0] is the loaded state
    // and must be put in before the first edit, and index must equal the window's CurrentIndex()
    // between calls.
    const WindowRun& run;
    RandomEditor& editor;
    std::vector<Step> steps;
    size_t index = 0; // the window's current step

    // After an edit: the step it made, if any.
    void Edited()
    {
        Step step;
        size_t now = 0;
        bool redo = false;
        // All four are read under one lock, so that they belong to the same moment.
        run.Locked([&] {
            const EditHistory& history = run.window->History();
            step.value = history.Current().value;
            step.action = history.UndoAction();
            now = history.CurrentIndex();
            redo = history.CanRedo();
        });
        EXPECT_EQ(editor.Value(), step.value) << "the views hold the history's value";
        // An edit that did nothing, such as a copy, leaves the index where it was. Then the value
        // must be unchanged too, and steps that could be redone stay in the list.
        if (now == index) {
            EXPECT_EQ(step.value, steps[index].value) << "a change without a step of its own";
            return;
        }
        EXPECT_EQ(now, index + 1);
        EXPECT_FALSE(redo) << "a new step drops those that could be redone";
        // Drops what had been undone, as the window's history does. With 10 steps and the index at
        // 6, a new edit cuts the list to 7 and adds one, so index 7 is again the last.
        steps.resize(index + 1);
        index = now;
        // The size is taken before the new step is added, so steps 50, 100 and so on carry a
        // project file. Saving at every step would be slow.
        if (steps.size() % kProjectEvery == 0)
            step.project = editor.SaveProject("step.dmp");
        steps.push_back(std::move(step));
    }

    // Needs an index above 0. A step's action names the edit that led to it, so it is the current
    // step's action that undo must offer, and the step before it that must come back.
    void Undo()
    {
        SCOPED_TRACE("undo of step " + std::to_string(index) + ": " + steps[index].action);
        std::string action;
        run.Locked([&] { action = run.window->History().UndoAction(); });
        EXPECT_EQ(action, steps[index].action);
        run.Post(MSG_UNDO);
        run.Sync();
        Arrive(steps[--index]);
    }

    // Needs a step after the current one, whose action is the one that redo must offer.
    void Redo()
    {
        SCOPED_TRACE("redo of step " + std::to_string(index + 1) + ": " + steps[index + 1].action);
        std::string action;
        run.Locked([&] { action = run.window->History().RedoAction(); });
        EXPECT_EQ(action, steps[index + 1].action);
        run.Post(MSG_REDO);
        run.Sync();
        // The index moves before Arrive() looks, which compares it with the window's.
        Arrive(steps[++index]);
    }

    void Arrive(const Step& step) const
    {
        size_t now = 0;
        run.Locked([&] { now = run.window->History().CurrentIndex(); });
        EXPECT_EQ(now, index);
        EXPECT_EQ(editor.Value(), step.value);
        if (!step.project.empty()) {
            // Clips brought back by an undo or redo may be loading again, so the project is saved
            // only when they are done.
            editor.WaitLoaded();
            EXPECT_EQ(editor.SaveProject("step.dmp"), step.project);
        }
    }
};

// The edits of one seed, all undone, all redone.
void edit_undo_redo(uint32 seed, const filter_node* filter, FilterHost* host)
{
    TempDir dir;
    // Backups of this test's own: other tests of this program may run beside it.
    const char* const shared_cache = std::getenv("XDG_CACHE_HOME");
    // Copied into a string because setenv() may invalidate what getenv() returned.
    const std::string previous_cache = shared_cache != nullptr ? shared_cache : "";
    setenv("XDG_CACHE_HOME", dir.Path("cache").c_str(), 1);
    // A destructor does this so that the variable is also put back when a failed ASSERT or an
    // early return leaves the function. It refers to the string above, which is destroyed after
    // it.
    struct RestoreCache {
        const std::string& value;
        ~RestoreCache() { setenv("XDG_CACHE_HOME", value.c_str(), 1); }
    } restore_cache{previous_cache};

    // Memory and streamed clips, mono and stereo, two rates.
    const std::vector<std::string> sounds = {
        write_sound(dir, "a.wav", 17640, 2, 44100, 0),
        write_sound(dir, "b.aiff", 11025, 1, 44100, 1),
        write_sound(dir, "c.wav", 6615, 2, 22050, 2),
        write_sound(dir, "d.wav", 66150, 2, 44100, 3), // streamed: over 128 KiB
    };
    // Mixer settings, a region, and a track whose clips are not in time order.
    const std::string project = dir.Path("loaded.dmp");
    {
        // On track 0 the first sound ends at 0.4 s (17640 frames at 44100) and the second begins
        // at 0.55 s, so there is a gap to cut in. Track 2 names its clip at 1.2 s before the one
        // at 0.1 s.
        std::ofstream out(project, std::ios::binary);
        out << "dolmets project\n"
               "# format: <track#> <starttime> <samplename>\n"
               "# starttime can be hh:mm:ss:mss, like 00:01:12:875\n"
               "# or just seconds, like 72.875\n"
               "#track 1 gain -3 pan 0.25\n"
               "#master gain -1.5\n"
            << "0 00:00:00:000 " << sounds[0] << "\n"
            << "0 0.55 " << sounds[1] << "\n"
            << "1 00:00:00:250 " << sounds[3] << "\n"
            << "#region 1000 30000\n"
            << "2 1.2 " << sounds[2] << "\n"
            << "2 0.1 " << sounds[0] << "\n";
    }
    // The copy buffer is shared by the whole program. Emptied here, it does not hand one seed's
    // clips to the next, and a seed does the same alone as after others.
    set_copy_buffer({});
    {
        // The block ends the window's life before the backups are looked for below.
        WindowRun run(0, nullptr, host);
        BEntry entry(project.c_str());
        ASSERT_EQ(run.window->LoadProject(&entry), 0);
        run.Sync();
        RandomEditor editor(seed, run, dir, sounds, filter);
        ASSERT_EQ(editor.Value().tracks.size(), 3u);
        const Snapshot start = editor.Take("start");
        StepWalk walk{run, editor, {}, 0};
        run.Locked([&] {
            // The loaded state: no edit led to it, so its action is empty. It carries the start's
            // project text, so each return to step 0 is compared with the file as well.
            walk.steps.push_back({run.window->History().Current().value, "", start.project});
            ASSERT_EQ(run.window->History().CurrentIndex(), 0u);
        });

        for (int32 n = 0; n < kEditsPerSeed; n++) {
            // Now and then a few steps undone and some of them redone: the next step made
            // drops the others.
            if (walk.index > 0 && editor.Chance(kUndoChance)) {
                // One to three steps, but no more than there are before the current one.
                const size_t back = 1 + editor.Pick(std::min<size_t>(walk.index, 3));
                for (size_t k = 0; k < back; k++)
                    walk.Undo();
                // Redoes none, some or all of them. With 3 undone and 1 redone, two steps can
                // still be redone, and the next edit that makes a step has to drop them.
                for (size_t k = editor.Pick(back + 1); k > 0; k--)
                    walk.Redo();
                // Stops at the first failure: from then on the list and the window may disagree,
                // and later messages would hide the first.
                if (::testing::Test::HasFailure())
                    return;
                continue;
            }
            const std::string edit = editor.Edit();
            SCOPED_TRACE("edit " + std::to_string(n) + ": " + edit);
            walk.Edited();
            if (::testing::Test::HasFailure())
                return;
        }
        // The last round may have undone steps. They are redone so that the end snapshot is of the
        // last step, the same state that the final run of redos arrives at.
        while (walk.index + 1 < walk.steps.size())
            walk.Redo();
        const Snapshot end = editor.Take("end");

        // Goes one step at a time, so that a failure names the step whose value was not restored
        // and not just the whole.
        while (walk.index > 0 && !::testing::Test::HasFailure())
            walk.Undo();
        run.Locked([&] { EXPECT_FALSE(run.window->History().CanUndo()); });
        expect_same(editor.Take("undone"), start, "after undoing every edit");

        while (walk.index + 1 < walk.steps.size() && !::testing::Test::HasFailure())
            walk.Redo();
        run.Locked([&] { EXPECT_FALSE(run.window->History().CanRedo()); });
        expect_same(editor.Take("redone"), end, "after redoing every edit");
    }
    // The window gone, so are the copies its history kept of filtered files.
    EXPECT_TRUE(wait_until([] {
        // A folder that does not exist gives an error, which counts as nothing left. The check is
        // repeated because the copies may go a little after the window.
        std::error_code error;
        return std::filesystem::is_empty(backup_folder(false), error) || error;
    })) << "backups left in " << backup_folder(false);
}

} // namespace

class WindowRandomEdits : public ::testing::TestWithParam<uint32> {};

TEST_P(WindowRandomEdits, UndoAllRestoresTheStartAndRedoAllTheEnd)
{
    // The host outlives the run, which uses it, and the filter node found in it.
    FilterHost host;
    host.LoadFilters(std::getenv("DOLMETS_TEST_FILTERS"));
    const filter_node* half = host.FindFilterNode("Half volume");
    ASSERT_NE(half, nullptr);
    edit_undo_redo(GetParam(), half, &host);
}

INSTANTIATE_TEST_SUITE_P(Seeds, WindowRandomEdits, ::testing::ValuesIn(seeds()),
                         [](const ::testing::TestParamInfo<uint32>& info) {
                             // A name of letters and digits only, as googletest requires; it lets
                             // one seed be chosen with --gtest_filter.
                             return "seed" + std::to_string(info.param);
                         });
