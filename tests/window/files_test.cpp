// The document window's files: project save and load, the grandmix and the clip saves, read
// back byte for byte and through sox.

#include "tests/tracks/tempdir.h"
#include "tests/tracks/tools.h"
#include "tests/window/support.h"

#include "app/codes.h"
#include "clip/dolmet.h"
#include "platform/app/Application.h"
#include "platform/interface/Alert.h"
#include "platform/support/Autolock.h"
#include "platform/interface/FilePanel.h"
#include "playback/player.h"
#include "platform/interface/Button.h"
#include "platform/interface/HeadlessTesting.h"
#include "platform/storage/Directory.h"
#include "platform/storage/Entry.h"
#include "platform/storage/File.h"
#include "platform/storage/Node.h"
#include "platform/storage/NodeInfo.h"
#include "platform/storage/Path.h"
#include "tracks/sampleview.h"
#include "tracks/trackview.h"
#include "window/projectfile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <random>

namespace {

// The tests drive a document window and compare what it writes with values worked out by hand.
// Their sources are clips of known samples, either WAV and AIFF files in a temporary folder or
// clips put straight into a track in memory. Direct calls on the window go through run.Locked,
// while menu commands are posted as messages and run.Sync comes before the result is looked at. A
// save through the panel takes three steps: post the command, hide the panel it opened, then post
// MSG_SAVE_PANEL_DONE with a folder and a name. Results are checked as raw bytes at fixed header
// offsets, as text, or as samples decoded by sox.
std::string sound_file(const TempDir& dir, const std::string& name, int32 frames,
                       int32 channels = 2)
{
    const std::string path = dir.Path(name);
    // EXPECT rather than ASSERT, because a gtest ASSERT returns without a value and cannot stand
    // in a function that returns a string. A failed write is recorded and the path is still
    // returned.
    EXPECT_TRUE(write_sound_file(path, make_samples(frames, channels, [](int32 f, int32 c) {
                                     // The ramp stays within -10000 to 9999, so it fits int16.
                                     // Frame 0 holds -10000 on the left and -9000 on the right;
                                     // frame 2857 reaches 9999 on the left and frame 2858 wraps to
                                     // -9994.
                                     return int16((f * 7 + c * 1000) % 20000 - 10000);
                                 }), channels));
    return path;
}

std::string text_of(const std::string& path)
{
    const std::vector<uint8> bytes = read_file_bytes(path);
    return std::string(bytes.begin(), bytes.end());
}

void write_text(const std::string& path, const std::string& text)
{
    // Binary mode keeps "\r\n" and lone "\r" as given. The stream is a temporary that closes at
    // the end of the statement, so the file is complete when the function returns.
    std::ofstream(path, std::ios::binary) << text;
}

// The reference stands for the folder itself. The file name is handed over separately, as
// SaveProject, SaveGrandMix and the panel's answer message expect.
entry_ref dir_ref(const TempDir& dir)
{
    entry_ref ref;
    BEntry(dir.Dir().c_str()).GetRef(&ref);
    return ref;
}

// The start of a saved project. WorkedExampleBytes compares it with exactly 142 bytes, so a change
// in the length of either part fails there.
const std::string kPrefix = std::string(proj_header) + header;

// Reads a big-endian number, the byte order of AIFF headers: 00 00 02 95 gives 661. There is no
// range check, so callers first assert the size of the file.
uint32 big32(const std::vector<uint8>& b, size_t at)
{
    return uint32(b[at]) << 24 | uint32(b[at + 1]) << 16 | uint32(b[at + 2]) << 8 | b[at + 3];
}

// The step through uint16 and int16 brings the sign back: C0 00 becomes 0xC000 and then -16384.
int16 big16(const std::vector<uint8>& b, size_t at) { return int16(uint16(b[at] << 8 | b[at + 1])); }

// A track with one clip in memory whose every left sample is `left`, right `right`.
TrackView* constant_track(const WindowRun& run, int32 frames, int16 left, int16 right)
{
    TrackView* track = nullptr;
    run.Locked([&] {
        track = run.window->AddTrackView();
        // The clip's samples do not depend on the frame number, so the expected mix at a given
        // frame is simply the sum of the constants of the tracks that still sound there.
        add_memory_clip(track, make_samples(frames, 2, [&](int32, int32 c) {
                            return c == 0 ? left : right;
                        }), 2);
    });
    return track;
}

// Calls SaveGrandMix directly, without a panel, and hands its result out through a captured
// variable. The mix has been written, or has failed, by the time this returns.
bool save_grandmix(const WindowRun& run, const TempDir& dir, const char* name)
{
    bool saved = false;
    const entry_ref ref = dir_ref(dir);
    run.Locked([&] { saved = run.window->SaveGrandMix(&ref, name); });
    return saved;
}

// Presses a button of the alert the window shows (the window waits for it on its own thread);
// the alert's first button label goes to first_label.
bool press_alert_button(int32 index, std::string* first_label)
{
    BAlert* alert = nullptr;
    const bool shown = wait_until([&] {
        // An alert found in an earlier round is kept, so later rounds skip the search and only ask
        // again whether it is ready.
        for (int32 i = 0; i < count_windows() && alert == nullptr; i++)
            alert = dynamic_cast<BAlert*>(window_at(i));
        // The order matters: the pointer is tested first, then that the alert's thread has
        // started, and only then is the alert asked to sync.
        return alert != nullptr && alert->Thread() >= 0 && headless_sync(alert) == B_OK;
    });
    if (!shown)
        return false;
    // Filled in inside the block below and used after it, so that the alert's lock is released
    // before the click is sent.
    BPoint centre;
    {
        BAutolock lock(alert);
        // Buttons are found by view name, counted from 0. The index chooses the button to press,
        // while the label handed back is that of button 0 whatever the index.
        BView* button = alert->FindView(("button" + std::to_string(index)).c_str());
        if (button == nullptr)
            return false;
        *first_label = alert->ButtonAt(0)->Label();
        const BRect bounds = button->Bounds();
        // The click is given relative to the alert, so the button's centre goes from button to
        // screen coordinates and then loses the alert's origin. A centre at (340, 212) on screen
        // in an alert at (300, 200) is clicked at (40, 12).
        centre = button->ConvertToScreen(BPoint(bounds.Width() / 2, bounds.Height() / 2));
        centre -= alert->Frame().LeftTop();
    }
    headless_click(alert, centre);
    return true;
}

// Alerts are found through the application's window list.
class WithApplication : public testing::Test {
protected:
    // gtest calls this once before the first test of the suite, so the tests of the fixture share
    // one application object.
    static void SetUpTestSuite() { app = new BApplication("application/x-vnd.dolmets-window-test"); }
    static void TearDownTestSuite()
    {
        delete app;
        // Cleared after the delete so that no dangling pointer outlives the suite.
        app = nullptr;
    }
    static BApplication* app;
};

BApplication* WithApplication::app = nullptr;

} // namespace

TEST(ProjectFile, WorkedExampleBytes)
{
    TempDir dir;
    const std::string a = sound_file(dir, "a.wav", 441);
    const std::string b = sound_file(dir, "with blank.wav", 441);
    WindowRun run;
    run.Locked([&] {
        BEntry ea(a.c_str()), eb(b.c_str());
        TrackView* first = run.window->AddTrackView();
        // The later clip is added first on purpose: the saved lines must follow the clips' start
        // times, not the order in which they were added.
        first->AddDolmet(72.875f, &eb);
        first->AddDolmet(0, &ea);
        run.window->AddTrackView()->AddDolmet(1.5f, &ea);
    });
    run.Sync();
    const entry_ref ref = dir_ref(dir);
    run.Locked([&] { run.window->SaveProject(&ref, "p.dmp"); });
    const std::string text = text_of(dir.Path("p.dmp"));
    // Stops the test on a short file; substr(142) would otherwise throw when the text ends before
    // that position.
    ASSERT_GE(text.size(), 142u);
    EXPECT_EQ(text.substr(0, 142), kPrefix);
    // Times are written as hours, minutes, seconds and milliseconds, so 72.875 s becomes
    // 00:01:12:875. The path runs to the end of the line, which is why the blank in the second
    // name needs no quoting.
    EXPECT_EQ(text.substr(142), "0 00:00:00:000 " + a + "\n0 00:01:12:875 " + b +
                                    "\n1 00:00:01:500 " + a + "\n");
    run.Locked([&] { EXPECT_EQ(run.window->ProjectName(), "p.dmp"); });

    // Loaded back: the same arrangement, paths with blanks included.
    WindowRun loaded;
    BEntry project(dir.Path("p.dmp").c_str());
    loaded.Locked([&] {
        EXPECT_EQ(loaded.window->IsProject(&project), B_OK);
        // A return of 0 does not prove that anything was loaded, since an unrecognised file gives
        // 0 too; the counts that follow show it.
        EXPECT_EQ(loaded.window->LoadProject(&project), 0);
        ASSERT_EQ(loaded.window->CountTrackViews(), 2);
        SampleView* lane = loaded.window->GetTrackView(0)->Lane();
        ASSERT_EQ(lane->CountDolmets(), 2);
        EXPECT_FLOAT_EQ(lane->DolmetAt(1)->GetSampleStart(), 72.875f);
        EXPECT_STREQ(lane->DolmetAt(1)->GetFileName(), "with blank.wav");
        EXPECT_FLOAT_EQ(loaded.window->GetTrackView(1)->Lane()->DolmetAt(0)->GetSampleStart(), 1.5f);
        // Loading does not make it the current project.
        EXPECT_EQ(loaded.window->ProjectName(), "");
    });
}

TEST(ProjectFile, EmptyWindowWritesOnlyThePrefix)
{
    TempDir dir;
    WindowRun run;
    const entry_ref ref = dir_ref(dir);
    run.Locked([&] { run.window->SaveProject(&ref, "empty.dmp"); });
    EXPECT_EQ(text_of(dir.Path("empty.dmp")), kPrefix);
    WindowRun loaded;
    BEntry entry(dir.Path("empty.dmp").c_str());
    loaded.Locked([&] {
        // A project without clip lines is valid: it loads without error and leaves the window with
        // no tracks and no length.
        EXPECT_EQ(loaded.window->LoadProject(&entry), 0);
        EXPECT_EQ(loaded.window->CountTrackViews(), 0);
        EXPECT_FLOAT_EQ(loaded.window->TotalTime(), 0);
    });
}

TEST(ProjectFile, TrackNumbersGroupLinesAndMissingFoldersSkipThem)
{
    TempDir dir;
    const std::string a = sound_file(dir, "a.wav", 441);
    struct Case {
        const char* name;
        std::string body;
        std::vector<int32> clips_per_track;
    };
    // A new track starts where the number differs from that of the last accepted line. So 5 5 2
    // gives two tracks, and 0 0 1 0 gives three, the last 0 not joining the first. In "missing
    // folder" the line with 1 is skipped, so the 0 after it still joins the first track. A file
    // that is absent from an existing folder still gets its clip. The last case ends without a
    // line feed and its last line counts.
    const std::vector<Case> cases = {
        {"5 5 2", "5 0 " + a + "\n5 1.0 " + a + "\n2 00:00:03:000 " + a + "\n", {2, 1}},
        {"0 0 1 0", "0 0 " + a + "\n0 2 " + a + "\n1 0 " + a + "\n0 0 " + a + "\n", {2, 1, 1}},
        {"missing folder", "0 0 " + a + "\n1 0 " + dir.Dir() + "/nowhere/x.wav\n0 3 " + a + "\n",
         {2}},
        {"missing file", "0 0 " + dir.Path("absent.wav") + "\n", {1}},
        {"comments and junk", "# 0 0 " + a + "\nnonsense\n-1 0 " + a + "\r\n\r\n7 0.5 " + a, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first line is shorter than the prefix the window writes and carries extra words, yet
        // has to be accepted as a project.
        write_text(dir.Path("p.dmp"), "dolmets project and more\n" + c.body);
        WindowRun run;
        BEntry entry(dir.Path("p.dmp").c_str());
        run.Locked([&] {
            // A failed ASSERT leaves just the lambda, which is enough here: it keeps the loop
            // below from asking for tracks that were not made.
            ASSERT_EQ(run.window->LoadProject(&entry), 0);
            ASSERT_EQ(run.window->CountTrackViews(), int32(c.clips_per_track.size()));
            for (size_t t = 0; t < c.clips_per_track.size(); t++)
                EXPECT_EQ(run.window->GetTrackView(int32(t))->Lane()->CountDolmets(),
                          c.clips_per_track[t]);
        });
    }
}

namespace {

// Every clip of the window as (track, start, path), tracks top to bottom, clips in lane order.
std::vector<ProjectLine> arrangement_of(const WindowRun& run)
{
    // The result is compared with == by its caller, so start times have to match as exact floats,
    // not nearly.
    std::vector<ProjectLine> clips;
    run.Locked([&] {
        for (int32 t = 0; t < run.window->CountTrackViews(); t++) {
            SampleView* lane = run.window->GetTrackView(t)->Lane();
            for (int32 i = 0; i < lane->CountDolmets(); i++)
                clips.push_back({t, lane->DolmetAt(i)->GetSampleStart(),
                                 BPath(&lane->DolmetAt(i)->entry).Path()});
        }
    });
    return clips;
}

} // namespace

// Clips at random sample positions of several rates and dragged to arbitrary times, one of
// them in a file whose name holds a line feed: saved, loaded and saved again, the arrangement
// is the same to the sample and the two files are the same bytes.
TEST(ProjectFile, SavedArrangementsReloadExactly)
{
    TempDir dir;
    // The line feed, the backslash and the carriage return would each break or alter a line of the
    // project unless the writer and the reader agree on how to escape them.
    const std::string files[] = {sound_file(dir, "a.wav", 441), sound_file(dir, "two\nlines.wav", 441),
                                 sound_file(dir, "back\\slash\r.wav", 441)};
    // A new seed for each run; the trace prints it on failure, and putting that number here
    // repeats the same arrangement.
    const uint32 seed = std::random_device{}();
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 random(seed);
    WindowRun run;
    run.Locked([&] {
        for (int32 t = 0; t < 3; t++) {
            TrackView* track = run.window->AddTrackView();
            for (int32 i = 0; i < 40; i++) {
                const int32 rate = i % 2 ? 44100 : 48000;
                const int64 frame =
                    std::uniform_int_distribution<int64>(0, int64(rate) * 7200)(random);
                // Two thirds of the clips start on a sample of their rate, up to two hours in; the
                // others at an arbitrary time in the first ten minutes. Few of these are whole
                // milliseconds, so the hh:mm:ss:mmm form alone could not bring them back.
                const float start = i % 3 == 0
                                        ? std::uniform_real_distribution<float>(0, 600)(random)
                                        : float(double(frame) / rate);
                BEntry entry(files[(t + i) % 3].c_str());
                track->AddDolmet(start, &entry);
            }
        }
        BEntry entry(files[0].c_str());
        // One fixed start time that is tested whatever the seed.
        run.window->GetTrackView(0)->AddDolmet(0.438388646f, &entry);
    });
    run.Sync();
    const entry_ref ref = dir_ref(dir);
    run.Locked([&] { run.window->SaveProject(&ref, "first.dmp"); });
    const std::vector<ProjectLine> saved = arrangement_of(run);

    WindowRun loaded;
    BEntry project(dir.Path("first.dmp").c_str());
    loaded.Locked([&] { ASSERT_EQ(loaded.window->LoadProject(&project), 0); });
    loaded.Sync();
    // This comparison catches a start or path changed by saving and loading; the byte comparison
    // below catches text that drifts from one save to the next.
    EXPECT_EQ(arrangement_of(loaded), saved);
    loaded.Locked([&] { loaded.window->SaveProject(&ref, "second.dmp"); });
    EXPECT_EQ(text_of(dir.Path("second.dmp")), text_of(dir.Path("first.dmp")));
}

// Times that are not finite or lie outside 0 ... 99:59:59.999, and paths in folders that do
// not exist, are skipped and counted; the rest of the project loads and mixes down to its
// own length.
TEST(ProjectFile, UnreadableLinesAreSkippedAndCounted)
{
    TempDir dir;
    const std::string a = sound_file(dir, "a.wav", 441);
    struct Case {
        std::string bad_lines;
        const char* status;
    };
    // 360000 s is exactly 100 hours and so just past the range, and 00:00:00:0000 has one digit
    // too many; with "rubbish" that makes three skipped lines. A comment line is not counted, so
    // it leaves the status line as it was.
    const std::vector<Case> cases = {
        {"0 inf " + a + "\n", "Projectfile loaded, 1 line skipped"},
        {"0 -inf " + a + "\n", "Projectfile loaded, 1 line skipped"},
        {"0 nan " + a + "\n", "Projectfile loaded, 1 line skipped"},
        {"0 1e30 " + a + "\n0 -1e30 " + a + "\n", "Projectfile loaded, 2 lines skipped"},
        {"0 100:00:00:000 " + a + "\n", "Projectfile loaded, 1 line skipped"},
        {"0 360000 " + a + "\n0 00:00:00:0000 " + a + "\nrubbish\n",
         "Projectfile loaded, 3 lines skipped"},
        {"0 1 " + dir.Dir() + "/nowhere/x.wav\n", "Projectfile loaded, 1 line skipped"},
        {"# only a comment\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bad_lines);
        write_text(dir.Path("p.dmp"), kPrefix + "0 00:00:00:005 " + a + "\n" + c.bad_lines);
        WindowRun run;
        BEntry entry(dir.Path("p.dmp").c_str());
        run.Locked([&] {
            // Emptied first, so that the case expecting no message cannot meet text left from
            // before.
            run.window->SetMessage("");
            ASSERT_EQ(run.window->LoadProject(&entry), 0);
            ASSERT_EQ(run.window->CountTrackViews(), 1);
            EXPECT_EQ(run.window->GetTrackView(0)->Lane()->CountDolmets(), 1);
            EXPECT_STREQ(run.window->StatusText(), c.status);
        });
        run.Sync();
        ASSERT_TRUE(save_grandmix(run, dir, "mix.aiff"));
        const std::vector<uint8> mix = read_file_bytes(dir.Path("mix.aiff"));
        ASSERT_GE(mix.size(), 54u);
        // Offset 22 is the frame count in the AIFF header. 0.005 s × 44100 is 220.5, cut to 220,
        // and 441 frames of clip make 661. The line with time 1 would have made the mix more than
        // a second long had it left a clip behind.
        EXPECT_EQ(big32(mix, 22), uint32(441 + 220)); // 5 ms of silence, then the clip
    }
}

TEST(ProjectFile, UnrecognisedFilesReportInTheStatusLine)
{
    TempDir dir;
    WindowRun run;
    write_text(dir.Path("upper.dmp"), "Dolmets project\n0 0 /x\n");
    BEntry upper(dir.Path("upper.dmp").c_str());
    BEntry missing(dir.Path("missing.dmp").c_str());
    run.Locked([&] {
        EXPECT_EQ(run.window->IsProject(&upper), -1);
        // An unrecognised file is reported through the status line while the call returns 0; a
        // file that cannot be read returns a negative value.
        EXPECT_EQ(run.window->LoadProject(&upper), 0);
        EXPECT_STREQ(run.window->StatusText(), "Projectfile is not recognized");
        EXPECT_NE(run.window->IsProject(&missing), B_OK);
        EXPECT_LT(run.window->LoadProject(&missing), 0);
        EXPECT_EQ(run.window->CountTrackViews(), 0);
    });
}

TEST(ProjectFile, SaveWritesTheCurrentProjectWithoutAPanel)
{
    TempDir dir;
    const std::string a = sound_file(dir, "a.wav", 441);
    WindowRun run;
    const entry_ref ref = dir_ref(dir);
    // Saving under a name makes that file the current project, which the save command below then
    // writes without asking.
    run.Locked([&] { run.window->SaveProject(&ref, "cur.dmp"); });
    EXPECT_EQ(text_of(dir.Path("cur.dmp")), kPrefix);
    run.Locked([&] {
        BEntry entry(a.c_str());
        run.window->AddTrack(&entry);
    });
    run.Post(MSG_SAVE_PROJECT);
    run.Sync();
    EXPECT_EQ(text_of(dir.Path("cur.dmp")), kPrefix + "0 00:00:00:000 " + a + "\n");
    // The panel staying closed shows that the command took the current project's path.
    EXPECT_FALSE(run.window->SavePanel()->IsShowing());
}

TEST_F(WithApplication, FailedProjectSaveOffersRetry)
{
    TempDir dir;
    WindowRun run;
    BMessage answer(MSG_SAVE_PANEL_DONE);
    {
        // Title the save panel as "Save as…" does, then answer with a folder that is not there.
        run.Post(MSG_SAVE_PROJECT_AS);
        run.Sync();
        // Hidden here so that a panel seen showing later must have been opened by Retry.
        run.window->SavePanel()->Hide();
        // The parent folder does not exist either, so the save cannot succeed by creating the last
        // folder.
        entry_ref ref(dir.Dir() + "/missing", "sub");
        answer.AddRef(kFieldDirectory, &ref);
        answer.AddString(kFieldName, "p.dmp");
    }
    // No Sync follows, because the window's thread is held by the alert until a button is pressed.
    run.Post(&answer);
    std::string first_button;
    ASSERT_TRUE(press_alert_button(1, &first_button));
    EXPECT_EQ(first_button, "Never mind");
    // Retry posts "Save as…", which shows the panel again.
    EXPECT_TRUE(wait_until([&] { return run.window->SavePanel()->IsShowing(); }));
    run.Sync();
    // A failed save must not make its name the current project; otherwise a later plain save would
    // aim at a file that was not written.
    run.Locked([&] { EXPECT_EQ(run.window->ProjectName(), ""); });
    run.window->SavePanel()->Hide();
}

// A clip that cannot be written shows its alert; Retry asks for a place again with the same
// command, and the save panel then knows the same clip.
TEST_F(WithApplication, FailedClipSaveOffersRetry)
{
    TempDir dir;
    WindowRun run;
    TrackView* track = constant_track(run, 3000, 100, -100);
    // The clip saves work on the active clip of the active track, so both are chosen before the
    // command is posted.
    run.Locked([&] {
        run.window->ActivateTrackView(track);
        track->Lane()->ActivateDolmet(0);
    });
    run.Post(MSG_SAVE_DOLMET_WAV);
    run.Sync();
    run.window->SavePanel()->Hide();
    // Kept to compare after Retry: the failed save must not lose track of which clip was being
    // saved.
    Dolmet* clip = run.window->SaveClip();
    ASSERT_NE(clip, nullptr);
    BMessage answer(MSG_SAVE_PANEL_DONE);
    entry_ref missing(dir.Dir() + "/missing", "sub");
    answer.AddRef(kFieldDirectory, &missing);
    answer.AddString(kFieldName, "clip.wav");
    run.Post(&answer);
    std::string first_button;
    ASSERT_TRUE(press_alert_button(1, &first_button));
    EXPECT_EQ(first_button, "Too bad");
    EXPECT_TRUE(wait_until([&] { return run.window->SavePanel()->IsShowing(); }));
    run.Sync();
    EXPECT_EQ(run.window->SaveClip(), clip);
    {
        // The title belongs to the panel's own window, so that window is locked to read it. "Save
        // WAV" shows that Retry repeated the WAV command rather than a general one.
        BAutolock lock(run.window->SavePanel()->Window());
        EXPECT_STREQ(run.window->SavePanel()->Window()->Title(), "Save WAV");
    }
    run.window->SavePanel()->Hide();
    // Answered with a real folder this time, the clip is written.
    BMessage again(MSG_SAVE_PANEL_DONE);
    const entry_ref ref = dir_ref(dir);
    again.AddRef(kFieldDirectory, &ref);
    again.AddString(kFieldName, "clip.wav");
    run.Post(&again);
    run.Sync();
    const SoxInfo info = sox_info(dir.Path("clip.wav"));
    ASSERT_TRUE(info.ok) << info.error;
    EXPECT_EQ(info.frames, 3000u);
}

TEST(ProjectFile, ClipsInMemoryAreSavedBesideTheProject)
{
    TempDir dir;
    // The right channel is the negative of the left, so swapped channels would show from frame 1
    // on.
    const std::vector<int16> samples =
        make_samples(3000, 2, [](int32 f, int32 c) { return int16(c == 0 ? f : -f); });
    // Takes the name the project would derive for its first clip: project name, track number, clip
    // number. The save then has to move on to song-0-0-2.aiff.
    write_text(dir.Path("song-0-0.aiff"), "taken");
    WindowRun run;
    run.Locked([&] {
        TrackView* track = run.window->AddTrackView();
        add_memory_clip(track, samples, 2);
    });
    const entry_ref ref = dir_ref(dir);
    run.Locked([&] { run.window->SaveProject(&ref, "song.dmp"); });
    // An existing file of the derived name is left alone.
    EXPECT_EQ(text_of(dir.Path("song-0-0.aiff")), "taken");
    const std::string clip_path = dir.Path("song-0-0-2.aiff");
    EXPECT_EQ(text_of(dir.Path("song.dmp")), kPrefix + "0 00:00:00:000 " + clip_path + "\n");
    const SoxInfo info = sox_info(clip_path);
    ASSERT_TRUE(info.ok) << info.error;
    EXPECT_EQ(info.rate, 44100u);
    EXPECT_EQ(info.channels, 2u);
    EXPECT_EQ(info.bits, 16u);
    EXPECT_EQ(info.frames, 3000u);
    const std::vector<int32> back = sox_samples(clip_path, 2);
    ASSERT_EQ(back.size(), samples.size());
    for (size_t i = 0; i < samples.size(); i++)
        ASSERT_EQ(back[i], samples[i]) << i;

    // The project brings the recording back.
    WindowRun loaded;
    BEntry project(dir.Path("song.dmp").c_str());
    loaded.Locked([&] {
        loaded.window->LoadProject(&project);
        ASSERT_EQ(loaded.window->CountTrackViews(), 1);
        // Read straight after LoadProject with no Sync between, so the clip's length has to be
        // known when the call returns.
        EXPECT_EQ(loaded.window->GetTrackView(0)->Lane()->DolmetAt(0)->frames.load(), 3000);
    });
    // Saving again reuses the clip's file rather than making another.
    run.Locked([&] { run.window->SaveProject(nullptr, nullptr); });
    EXPECT_EQ(text_of(dir.Path("song.dmp")), kPrefix + "0 00:00:00:000 " + clip_path + "\n");
    // Would be the next free name if the second save wrote the clip again instead of using the
    // file it already has.
    EXPECT_FALSE(BEntry(dir.Path("song-0-0-3.aiff").c_str()).Exists());
}

TEST(Grandmix, HeaderSizesAndLengths)
{
    struct Case {
        const char* name;
        std::vector<int32> track_frames; // -1: a track without clips
        uint32 frames;
    };
    // The mix is written in chunks of 8192 frames. The lengths cover no frames, less than one
    // chunk, an exact multiple, and tracks of different length, where the longest decides.
    const std::vector<Case> cases = {
        {"no clips", {-1, -1}, 0},
        {"one second", {44100}, 44100},
        {"3 s and 5 s", {3 * 44100, 5 * 44100}, 5 * 44100},
        {"shorter than a chunk", {100}, 100},
        {"exact chunks", {2 * 8192}, 2 * 8192},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        WindowRun run;
        for (int32 frames : c.track_frames) {
            if (frames < 0)
                run.Locked([&] { run.window->AddTrackView(); });
            else
                constant_track(run, frames, 1000, -1000);
        }
        ASSERT_TRUE(save_grandmix(run, dir, "mix.aiff"));
        const std::vector<uint8> b = read_file_bytes(dir.Path("mix.aiff"));
        // 54 bytes of header, then 4 bytes a frame: two channels of 16 bits. One second gives
        // 176454 bytes.
        ASSERT_EQ(b.size(), 54 + size_t(c.frames) * 4);
        // The FORM size leaves out its own 8-byte chunk head, hence 54 - 8 = 46 on top of the
        // samples.
        EXPECT_EQ(big32(b, 4), c.frames * 4 + 46);
        EXPECT_EQ(big32(b, 22), c.frames);
        // The sound chunk's size counts the two 4-byte fields, offset and block size, that stand
        // before the samples.
        EXPECT_EQ(big32(b, 42), c.frames * 4 + 8);
        if (c.frames == 0)
            continue; // sox refuses an AIFF without sound data
        const SoxInfo info = sox_info(dir.Path("mix.aiff"));
        ASSERT_TRUE(info.ok) << info.error;
        EXPECT_EQ(info.rate, 44100u);
        EXPECT_EQ(info.channels, 2u);
        EXPECT_EQ(info.bits, 16u);
        EXPECT_EQ(info.frames, c.frames);
    }
}

TEST(Grandmix, SumsClipsAndClipsAtFullScale)
{
    TempDir dir;
    WindowRun run;
    // 0.75 + 0.75 on the left, -0.75 - 0.75 on the right; a third track of 0.5 that ends
    // earlier leaves the sum clipped as long as the first two play.
    constant_track(run, 3 * 44100, 24576, -24576);
    constant_track(run, 5 * 44100, 24576, -24576);
    constant_track(run, 44100, 16384, 16384);
    ASSERT_TRUE(save_grandmix(run, dir, "mix.aiff"));
    // Samples are interleaved, so frame f is at 2 * f on the left and 2 * f + 1 on the right.
    const std::vector<int32> s = sox_samples(dir.Path("mix.aiff"), 2);
    ASSERT_EQ(s.size(), size_t(5 * 44100 * 2));
    EXPECT_EQ(s[0], 32767);
    EXPECT_EQ(s[1], -32767); // -0.75 - 0.75 + 0.5
    // Frame 50000 lies after the third track's 44100 frames, so the right side is now -1.5 rather
    // than -1.0 and still comes out as -32767.
    EXPECT_EQ(s[2 * 50000], 32767);
    EXPECT_EQ(s[2 * 50000 + 1], -32767);
    // After 3 s only the second track sounds: 0.75 (24576 / 32768) is written back as 24576.
    EXPECT_EQ(s[2 * (3 * 44100 + 10)], 24576);
    EXPECT_EQ(s[2 * (3 * 44100 + 10) + 1], -24576);
    // The very last frame: the longest track must sound to its end, with no part of the final
    // chunk lost.
    EXPECT_EQ(s[2 * (5 * 44100 - 1)], 24576);
    const std::vector<uint8> b = read_file_bytes(dir.Path("mix.aiff"));
    // Read from the file itself, which checks the byte order and that the sound starts right after
    // the header, without relying on sox.
    EXPECT_EQ(big16(b, 54), 32767);
}

// The name given in the save panel chooses the type: .wav and .flac as named, AIFF for any
// other; sox reads each back with the samples mixed.
TEST(Grandmix, TheNamesExtensionChoosesTheType)
{
    TempDir dir;
    WindowRun run;
    // Two unlike values, so that swapped channels or swapped bytes cannot pass.
    constant_track(run, 5000, 1234, -4321);
    struct Case {
        const char* name;
        const char* sox_type;
        const char* file_type; // empty: not checked
    };
    for (const Case& c : {Case{"mix.wav", "wav", "audio/x-wav"}, Case{"mix.flac", "flac", ""},
                          Case{"mix.aiff", "aiff", "audio/x-aiff"}, Case{"mix.mixdown", "aiff", "audio/x-aiff"}}) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(save_grandmix(run, dir, c.name));
        const std::string path = dir.Path(c.name);
        // The type is told to sox by -t because it would otherwise go by the name, and .mixdown
        // tells it nothing. The output is raw 16-bit little-endian, which the loop below puts
        // together by hand.
        ASSERT_EQ(std::system(("sox -t " + std::string(c.sox_type) + " '" + path + "' -t raw -b 16 -e signed -L '" +
                               path + ".raw' 2>/dev/null")
                                  .c_str()),
                  0);
        const std::vector<uint8> raw = read_file_bytes(path + ".raw");
        ASSERT_EQ(raw.size(), 5000u * 4);
        for (size_t f = 0; f < 5000; f++) {
            ASSERT_EQ(int16(uint16(raw[4 * f] | raw[4 * f + 1] << 8)), 1234) << f;
            ASSERT_EQ(int16(uint16(raw[4 * f + 2] | raw[4 * f + 3] << 8)), -4321) << f;
        }
        if (c.file_type[0] != '\0') {
            BNode node(path.c_str());
            BNodeInfo node_info(&node);
            char type[256] = {};
            node_info.GetType(type);
            EXPECT_STREQ(type, c.file_type);
        }
    }
}

// Half scale (16384 / 32768) is written back as 16384: the sum is scaled by 32768 and rounded.
TEST(Grandmix, HalfScaleIsWrittenAsItCameIn)
{
    TempDir dir;
    WindowRun run;
    constant_track(run, 10, 16384, -16384);
    ASSERT_TRUE(save_grandmix(run, dir, "half.aiff"));
    const std::vector<uint8> b = read_file_bytes(dir.Path("half.aiff"));
    // The header's 54 bytes and 10 frames of 4 bytes.
    ASSERT_EQ(b.size(), 54u + 40u);
    BNode node(dir.Path("half.aiff").c_str());
    BNodeInfo node_info(&node);
    char type[256] = {};
    EXPECT_EQ(node_info.GetType(type), B_OK);
    EXPECT_STREQ(type, "audio/x-aiff");
    // 16384 is 0x4000. Scaling by 32767 and cutting off the fraction would give 16383, or 3F FF,
    // and fail here.
    EXPECT_EQ(b[54], 0x40);
    EXPECT_EQ(b[55], 0x00);
    EXPECT_EQ(big16(b, 56), -16384);
    run.Locked([&] {
        EXPECT_STREQ(run.window->StatusText(), "Grandmix saved: half.aiff, 0:00");
    });
}

// The status line counts the samples the mix limited at full scale; −32768 alone (written as
// −32767) is no clipping.
TEST(Grandmix, EndTextCountsClippedSamples)
{
    struct Case {
        std::vector<std::pair<int16, int16>> tracks; // each track's constant left, right
        int32 frames;
        const char* text;
    };
    // Samples are counted, not frames. In the second case 60000 on the left is limited in 4000
    // frames while the right cancels to 0, so 4000 are counted. In the third, one frame is limited
    // on both sides, at -40000 and 40000, and counts as 2.
    for (const Case& c : {Case{{{-32768, 100}}, 4000, "Grandmix saved: mix.aiff, 0:00"},
                          Case{{{30000, 1000}, {30000, -1000}}, 4000,
                               "Grandmix saved: mix.aiff, 0:00 — 4 000 samples clipped"},
                          Case{{{-20000, 20000}, {-20000, 20000}}, 1,
                               "Grandmix saved: mix.aiff, 0:00 — 2 samples clipped"}}) {
        SCOPED_TRACE(c.text);
        TempDir dir;
        WindowRun run;
        for (const auto& [left, right] : c.tracks)
            constant_track(run, c.frames, left, right);
        ASSERT_TRUE(save_grandmix(run, dir, "mix.aiff"));
        run.Locked([&] { EXPECT_STREQ(run.window->StatusText(), c.text); });
    }
}

TEST(Grandmix, StopsLivePlaybackAndFailsCleanly)
{
    TempDir dir;
    WindowRun run;
    constant_track(run, 10 * 44100, 100, 100);
    run.Post(MSG_PLAY_ALL);
    run.Sync();
    // Makes sure that something was playing, or the check after the save would prove nothing.
    run.Locked([&] { EXPECT_TRUE(run.window->Player()->IsPlaying()); });
    ASSERT_TRUE(save_grandmix(run, dir, "mix.aiff"));
    run.Locked([&] {
        // No stop command was sent: SaveGrandMix itself has to end the playback and release the
        // player's views.
        EXPECT_FALSE(run.window->Player()->IsPlaying());
        EXPECT_EQ(run.window->Player()->CountViews(), 0);
    });
    const entry_ref missing(dir.Dir() + "/none", "x");
    run.Locked([&] { EXPECT_FALSE(run.window->SaveGrandMix(&missing, "mix.aiff")); });
}

TEST(ClipSave, WritesTheActiveClipInEachForm)
{
    TempDir dir;
    // A small clip (held in memory) and a large one (streamed from its file), mono and stereo.
    struct Source {
        const char* name;
        int32 frames;
        int32 channels;
    };
    for (const Source& src : {Source{"small.wav", 2000, 2}, Source{"large.aiff", 100000, 2},
                              Source{"mono.wav", 70000, 1}}) {
        SCOPED_TRACE(src.name);
        const std::string path = sound_file(dir, src.name, src.frames, src.channels);
        // The source as sox decodes it is the reference, so the saved forms are compared through
        // the same decoder as the original.
        const std::vector<int32> original = sox_samples(path, 2);
        WindowRun run;
        BEntry entry(path.c_str());
        run.Locked([&] { run.window->AddTrack(&entry); });
        run.Sync();
        struct Form {
            uint32 command;
            const char* file;
            const char* type;
        };
        for (const Form& form : {Form{MSG_SAVE_DOLMET_AIFF, "out.aiff", "audio/x-aiff"},
                                 Form{MSG_SAVE_DOLMET_WAV, "out.wav", "audio/x-wav"},
                                 Form{MSG_SAVE_DOLMET_AS, "out2.aiff", "audio/x-aiff"},
                                 Form{MSG_SAVE_DOLMET_RAW, "out.raw", "audio/x-raw"}}) {
            SCOPED_TRACE(form.file);
            run.Locked([&] { run.window->ActivateTrackView(run.window->GetTrackView(0)); });
            run.Locked([&] { run.window->GetTrackView(0)->Lane()->ActivateDolmet(0); });
            run.Post(form.command);
            run.Sync();
            run.window->SavePanel()->Hide();
            // The window holds on to the clip while the panel is open and lets go of it once the
            // answer has been handled, as the check after the answer shows.
            ASSERT_NE(run.window->SaveClip(), nullptr);
            BMessage answer(MSG_SAVE_PANEL_DONE);
            const entry_ref ref = dir_ref(dir);
            answer.AddRef(kFieldDirectory, &ref);
            answer.AddString(kFieldName, form.file);
            run.Post(&answer);
            run.Sync();
            EXPECT_EQ(run.window->SaveClip(), nullptr);
            const std::string out = dir.Path(form.file);
            std::vector<int32> back;
            // A raw file has no header to tell sox its form, so the bytes are joined here as
            // 16-bit little-endian samples with the channels interleaved.
            if (std::string(form.file).ends_with(".raw")) {
                const std::vector<uint8> bytes = read_file_bytes(out);
                for (size_t i = 0; i + 1 < bytes.size(); i += 2)
                    back.push_back(int16(uint16(bytes[i] | bytes[i + 1] << 8)));
            } else {
                const SoxInfo info = sox_info(out);
                ASSERT_TRUE(info.ok) << info.error;
                EXPECT_EQ(info.channels, uint32(src.channels));
                EXPECT_EQ(info.frames, uint32(src.frames));
                back = sox_samples(out, 2);
            }
            EXPECT_EQ(back, original);
            BNode node(out.c_str());
            BNodeInfo node_info(&node);
            char type[256] = {};
            node_info.GetType(type);
            EXPECT_STREQ(type, form.type);
        }
    }
}

TEST(Grandmix, ReportsProgressAndItsEnd)
{
    TempDir dir;
    WindowRun run;
    // 88700 frames: ten chunks of 8192 make 81920, and the remaining 6780 frames are the eleventh
    // report.
    constant_track(run, 2 * 44100 + 500, 100, 100);
    std::vector<float> seen;
    std::vector<std::string> texts;
    const entry_ref ref = dir_ref(dir);
    bool saved = false;
    run.Locked([&] {
        // The callback runs inside SaveGrandMix, within the same Locked call, so it reads the
        // status line directly. The text for the new value must already be set when it is called.
        saved = run.window->SaveGrandMix(&ref, "long.aiff", [&](float done) {
            seen.push_back(done);
            texts.emplace_back(run.window->StatusText());
        });
    });
    ASSERT_TRUE(saved);
    ASSERT_EQ(seen.size(), 11u); // ten full chunks and the last part
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_FLOAT_EQ(seen.back(), 1.0f);
    EXPECT_EQ(texts.back(), "Saving grandmix… 100 %");
    // The end message replaces the progress text once the file is done; 88700 frames are a little
    // over 2 seconds, shown as 0:02.
    run.Locked([&] { EXPECT_STREQ(run.window->StatusText(), "Grandmix saved: long.aiff, 0:02"); });
}
