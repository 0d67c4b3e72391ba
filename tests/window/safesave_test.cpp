// Saves that never lose the user's sound: a clip saved over the file it plays from, full and
// read-only disks under every writer of the window, and the alerts that tell why.

#include "tests/storage/small_disk.h"
#include "tests/tracks/tempdir.h"
#include "tests/tracks/tools.h"
#include "tests/window/support.h"

#include "app/codes.h"
#include "clip/dolmet.h"
#include "platform/app/Application.h"
#include "platform/interface/Alert.h"
#include "platform/interface/FilePanel.h"
#include "platform/interface/HeadlessTesting.h"
#include "platform/storage/Entry.h"
#include "platform/storage/Node.h"
#include "platform/storage/NodeInfo.h"
#include "platform/support/Autolock.h"
#include "tracks/sampleview.h"
#include "tracks/trackview.h"
#include "playback/player.h"
#include "window/grandmix.h"
#include "window/projectfile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// GetRef's result is not checked, so the directory has to exist when this is called.
entry_ref ref_of(const std::string& dir)
{
    entry_ref ref;
    BEntry(dir.c_str()).GetRef(&ref);
    return ref;
}

// Names come without their folder and subfolders are not entered. Hidden files are listed too, so
// a leftover temporary file shows up whatever it is called.
std::set<std::string> names_in(const std::string& dir)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.insert(entry.path().filename().string());
    return names;
}

// Replaces what the file held. The stream is a temporary that closes at the end of the statement,
// so the bytes are written out before the caller goes on.
void write_bytes(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string bytes_of(const std::string& path)
{
    const std::vector<uint8> bytes = read_file_bytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// Every frame the clip plays at its own rate, as 16-bit values of each output channel.
std::vector<int32> played(Dolmet* clip)
{
    std::vector<int32> out;
    // Playback is set up in two steps, the range first and then the buffers. If the buffers fail,
    // the empty result makes the caller's size check fail.
    clip->InitPlayAll();
    if (clip->InitPlayBuffers() != 0)
        return out;
    std::vector<float> buffer(2 * 4096);
    for (;;) {
        // Cleared each round, so that samples of the round before cannot pass for new ones.
        std::fill(buffer.begin(), buffer.end(), 0.0f);
        const int32 got = clip->FillDACBuffer(buffer.data(), 4096, uint32(clip->rate), false);
        // A negative return marks the end and gives no frame count, so the rest is worked out from
        // play_frames. With 7000 frames to play and 4096 already collected, out holds 8192 values
        // and the last round adds 7000 - 4096 = 2904 frames.
        const int32 frames = got < 0 ? int32(clip->play_frames) - int32(out.size() / 2) : got;
        // The cap at 4096 keeps the loop inside the buffer should the computed rest be larger than
        // one round.
        for (int32 i = 0; i < 2 * std::min(frames, 4096); i++)
            out.push_back(int32(std::lround(buffer[size_t(i)] * 32768.0f)));
        if (got < 0)
            break;
    }
    clip->StopPlaying();
    return out;
}

// The alert the window shows, once it runs; its text, and the button pressed.
std::string answer_alert(int32 index)
{
    BAlert* alert = nullptr;
    // An alert that was found is kept between polls, and later polls just ask whether its thread
    // runs and answers. A click sent before that could be lost.
    const bool shown = wait_until([&] {
        for (int32 i = 0; i < count_windows() && alert == nullptr; i++)
            alert = dynamic_cast<BAlert*>(window_at(i));
        return alert != nullptr && alert->Thread() >= 0 && headless_sync(alert) == B_OK;
    });
    // The marker texts differ from every expected alert, so a missing alert or button fails the
    // caller's comparison and shows the cause.
    if (!shown)
        return "<no alert>";
    std::string text;
    BPoint centre;
    {
        // The lock is held for reading the text and the button's place, and let go at the end of
        // the block. The alert's own thread needs it to handle the click that follows.
        BAutolock lock(alert);
        text = alert->Text();
        BView* button = alert->FindView(("button" + std::to_string(index)).c_str());
        if (button == nullptr)
            return "<no button " + std::to_string(index) + ">";
        const BRect bounds = button->Bounds();
        // The button's middle is turned into screen coordinates, then the window's corner is taken
        // off, which leaves a point relative to the alert. A button 80 wide and 24 high starts
        // from (40, 12) in its own coordinates.
        centre = button->ConvertToScreen(BPoint(bounds.Width() / 2, bounds.Height() / 2));
        centre -= alert->Frame().LeftTop();
    }
    headless_click(alert, centre);
    // Waiting until no alert is left keeps the next call from finding this one again.
    wait_until([] {
        for (int32 i = 0; i < count_windows(); i++) {
            if (dynamic_cast<BAlert*>(window_at(i)) != nullptr)
                return false;
        }
        return true;
    });
    return text;
}

// Stands in for the user's choice in the panel by posting the message the window acts on, so the
// panel's own question about replacing a file is not asked. The message is just queued on return:
// callers must Sync or wait for an alert before they look at the result.
void answer_save_panel(const WindowRun& run, const std::string& dir, const char* name)
{
    BMessage answer(MSG_SAVE_PANEL_DONE);
    const entry_ref ref = ref_of(dir);
    answer.AddRef(kFieldDirectory, &ref);
    answer.AddString(kFieldName, name);
    run.Post(&answer);
}

// One BApplication serves the whole suite, made before its first test and deleted after its last,
// because a process can have just one at a time and the windows need it.
class SafeSave : public testing::Test {
protected:
    static void SetUpTestSuite() { app = new BApplication("application/x-vnd.dolmets-safe-save-test"); }
    static void TearDownTestSuite()
    {
        delete app;
        app = nullptr;
    }
    static BApplication* app;
};

BApplication* SafeSave::app = nullptr;

} // namespace

// Each save command writes over the very file the clip plays from: the file then holds the
// clip's sound in the new form, and the clip plays that sound from it.
TEST_F(SafeSave, ClipSavedOverItsOwnFile)
{
    TempDir dir;
    struct Source {
        const char* name;
        int32 frames;
        int32 channels;
        int32 bits;
    };
    const Source sources[] = {
        {"memory.wav", 2000, 2, 16},      // held in memory
        {"streamed.aiff", 100000, 2, 16}, // streamed from its file
        {"memory8.wav", 7000, 1, 8},      // 8-bit, in memory
        {"streamed8.wav", 200000, 1, 8},  // 8-bit, streamed
    };
    struct Form {
        uint32 command;
        const char* type;
    };
    // The order matters, as each save reads the clip from the file the save before it wrote. The
    // last one thus has to read its sound out of the headerless raw file.
    const Form forms[] = {{MSG_SAVE_DOLMET_AIFF, "audio/x-aiff"},
                          {MSG_SAVE_DOLMET_WAV, "audio/x-wav"},
                          {MSG_SAVE_DOLMET_RAW, "audio/x-raw"},
                          {MSG_SAVE_DOLMET_AS, "audio/x-aiff"}};
    for (const Source& src : sources) {
        SCOPED_TRACE(src.name);
        const std::string path = dir.Path(src.name);
        const std::vector<int16> samples =
            make_samples(src.frames, src.channels, [&](int32 f, int32 c) {
                // v lies between -125 and 125, so both products fit 16 bits: at most 32000 and
                // 26375. Multiples of 256 survive storage in 8 bits without loss. For frame 10,
                // channel 1, v is 207 - 125 = 82, giving 20992 or 17302.
                const int32 v = (f * 13 + c * 77) % 251 - 125;
                return int16(src.bits == 8 ? v * 256 : v * 211);
            });
        ASSERT_TRUE(write_sound_file(path, samples, src.channels, 44100, src.bits));
        std::vector<int32> expected; // what plays: 16-bit values, mono on both channels
        for (int32 f = 0; f < src.frames; f++) {
            for (int32 c = 0; c < 2; c++)
                expected.push_back(samples[size_t(f * src.channels + (src.channels == 2 ? c : 0))]);
        }
        WindowRun run;
        BEntry entry(path.c_str());
        run.Locked([&] { run.window->AddTrack(&entry); });
        run.Sync();
        // Sync does not cover the loading, which may go on after the window has handled its
        // messages, so the clip is polled under the window's lock.
        ASSERT_TRUE(wait_until([&] {
            bool loaded = false;
            run.Locked([&] {
                Dolmet* clip = run.window->GetTrackView(0)->Lane()->DolmetAt(0);
                loaded = !clip->Loading();
            });
            return loaded;
        }));
        for (const Form& form : forms) {
            SCOPED_TRACE(form.type);
            // The save command carries no clip, so the active one decides what is saved. It is
            // activated again for every form.
            run.Locked([&] {
                run.window->ActivateTrackView(run.window->GetTrackView(0));
                run.window->GetTrackView(0)->Lane()->ActivateDolmet(0);
            });
            // The first Sync lets the window open its panel before it is hidden; the one after the
            // answer lets the save finish before the status is read.
            run.Post(form.command);
            run.Sync();
            run.window->SavePanel()->Hide();
            answer_save_panel(run, dir.Dir(), src.name);
            run.Sync();
            run.Locked([&] {
                EXPECT_EQ(std::string(run.window->StatusText()), std::string("Dolmet saved: ") + src.name);
            });
            std::vector<int32> back;
            // Raw files have no header for sox to go by, so the bytes are paired here, low byte
            // first: 0x34, 0x12 gives 0x1234. The step through uint16 to int16 restores the sign,
            // so 0xFF, 0xFF gives -1.
            if (std::string(form.type) == "audio/x-raw") {
                const std::vector<uint8> bytes = read_file_bytes(path);
                for (size_t i = 0; i + 1 < bytes.size(); i += 2)
                    back.push_back(int16(uint16(bytes[i] | bytes[i + 1] << 8)));
            } else {
                const SoxInfo info = sox_info(path);
                ASSERT_TRUE(info.ok) << info.error;
                EXPECT_EQ(info.frames, uint32(src.frames));
                // Saves come out as 16-bit whatever went in, so the 8-bit sources change their
                // sample size with the first save.
                EXPECT_EQ(info.bits, 16u);
                back = sox_samples(path, 2);
            }
            // This has to stop the test on a mismatch, because the comparison after it takes its
            // length from back alone and would read past the end of samples.
            ASSERT_EQ(back.size(), samples.size());
            EXPECT_TRUE(std::equal(back.begin(), back.end(), samples.begin()))
                << "the file does not hold the clip's sound";
            BNode node(path.c_str());
            char type[256] = {};
            // The file keeps its name through all four forms, so memory.wav also holds AIFF and
            // raw data. The stored type is what tells them apart.
            BNodeInfo(&node).GetType(type);
            EXPECT_STREQ(type, form.type);
            std::vector<int32> heard;
            run.Locked([&] { heard = played(run.window->GetTrackView(0)->Lane()->DolmetAt(0)); });
            ASSERT_EQ(heard.size(), expected.size());
            EXPECT_TRUE(std::equal(heard.begin(), heard.end(), expected.begin()))
                << "the clip does not play its sound from the new file";
            EXPECT_EQ(names_in(dir.Dir()).count(std::string(src.name)), 1u);
        }
    }
    // All sources share the folder and each save reuses its source's name, so four names are
    // expected and a fifth would be a leftover.
    EXPECT_EQ(names_in(dir.Dir()).size(), std::size(sources)) << "temporary files were left";
}

// On a disk that fills up, each writer leaves the file it would have replaced as it was, takes
// its temporary file away, says why, and the status line claims no success.
TEST_F(SafeSave, FullDiskLeavesEveryOldFile)
{
    // The old file takes 40000 of the 98304 bytes, which leaves less than 58304. The clip and the
    // mix need about 100000 × 4 = 400000 bytes, so writing starts and then runs out of room.
    SmallDisk disk(96 * 1024);
    ASSERT_TRUE(disk.Mounted()) << disk.Why();
    TempDir sounds;
    const std::string source = sounds.Path("long.wav");
    ASSERT_TRUE(write_sound_file(source, make_samples(100000, 2, [](int32 f, int32 c) {
                                     return int16(f % 1000 + c);
                                 }), 2));
    const std::string old_bytes(40000, 'o');
    // start brings one writer to the point where its save fails. The alert and status after it are
    // compared word for word, so a change of wording in the program has to be made here too.
    struct Case {
        const char* name;
        std::function<void(WindowRun&)> start;
        const char* alert;
        const char* status;
    };
    const Case cases[] = {
        {"clip.aiff",
         [&](WindowRun& run) {
             run.Post(MSG_SAVE_DOLMET_AIFF);
             run.Sync();
             run.window->SavePanel()->Hide();
             answer_save_panel(run, disk.Path(), "clip.aiff");
         },
         "Sorry, I'm unable to save this dolmet “clip.aiff”: No space left on device.",
         "Dolmet could not be saved: clip.aiff"},
        {"mix.aiff",
         [&](WindowRun& run) {
             run.Post(MSG_SAVE_GRANDMIX);
             run.Sync();
             run.window->SavePanel()->Hide();
             answer_save_panel(run, disk.Path(), "mix.aiff");
         },
         "Sorry, I'm unable to save the grandmix “mix.aiff”: No space left on device.",
         "Grandmix could not be written: mix.aiff"},
        {"song.dmp",
         [&](WindowRun& run) {
             // A recording in memory is written beside the project first: it does not fit.
             run.Locked([&] {
                 // 30000 frames of two 16-bit channels are 120000 bytes, more than the whole disk.
                 // The track already holds the clip from long.wav, so this is its second, and the
                 // failure names song-0-1.aiff and not the project.
                 add_memory_clip(run.window->GetTrackView(0),
                                 make_samples(30000, 2, [](int32 f, int32) { return int16(f); }), 2);
             });
             run.Post(MSG_SAVE_PROJECT_AS);
             run.Sync();
             run.window->SavePanel()->Hide();
             answer_save_panel(run, disk.Path(), "song.dmp");
         },
         "Sorry, I'm unable to save your file “song-0-1.aiff”: No space left on device.",
         "Project could not be saved: song-0-1.aiff"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The old file has two parts to play: it fills the disk, and it is what the failed save
        // must leave alone.
        write_bytes(disk / c.name, old_bytes);
        WindowRun run;
        BEntry entry(source.c_str());
        run.Locked([&] {
            run.window->AddTrack(&entry);
            run.window->ActivateTrackView(run.window->GetTrackView(0));
            run.window->GetTrackView(0)->Lane()->ActivateDolmet(0);
        });
        run.Sync();
        c.start(run);
        // No Sync is needed after the answer was posted, since answer_alert itself waits for the
        // alert to come up.
        EXPECT_EQ(answer_alert(0), c.alert);
        run.Sync();
        EXPECT_EQ(bytes_of(disk / c.name), old_bytes);
        // Comparing the whole set also catches a half-written song-0-1.aiff or a temporary file
        // under any name.
        EXPECT_EQ(names_in(disk.Path()), std::set<std::string>{c.name});
        run.Locked([&] {
            EXPECT_EQ(std::string(run.window->StatusText()), c.status);
            // A failed save must not give the window a project name, or later saves would take
            // that file for the current project.
            EXPECT_EQ(run.window->ProjectName(), "");
        });
        // Makes room again, as the next case counts on its own old file being the one thing on the
        // disk.
        std::filesystem::remove(disk / c.name);
    }
}

// A project too big for what is left replaces nothing; on a read-only disk, Retry asks again.
TEST_F(SafeSave, ProjectSaveFailuresKeepTheOldProject)
{
    SmallDisk disk(24 * 1024);
    ASSERT_TRUE(disk.Mounted()) << disk.Why();
    TempDir sounds;
    // A long folder name makes each clip line long.
    const std::string folder = sounds.Dir() + "/" + std::string(200, 'f');
    std::filesystem::create_directory(folder);
    const std::string source = folder + "/a.wav";
    ASSERT_TRUE(write_sound_file(source, make_samples(100, 2, [](int32 f, int32) { return int16(f); }), 2));
    // The sizes are balanced: 24576 - 15000 leaves 9576 bytes, too few for the new project of
    // about 60 × 260 = 15600. That same project does fit once the old one is gone, which the last
    // part of the test relies on.
    const std::string old_project = std::string(15000, 'p');
    write_bytes(disk / "song.dmp", old_project);

    WindowRun run;
    BEntry entry(source.c_str());
    run.Locked([&] {
        TrackView* track = run.window->AddTrackView();
        for (int i = 0; i < 60; i++) // 60 lines of about 260 bytes: more than the 9 KB left
            track->AddDolmet(float(i), &entry);
    });
    run.Sync();
    run.Post(MSG_SAVE_PROJECT_AS);
    run.Sync();
    run.window->SavePanel()->Hide();
    answer_save_panel(run, disk.Path(), "song.dmp");
    EXPECT_EQ(answer_alert(0), "Sorry, I'm unable to save your file “song.dmp”: No space left on device.");
    run.Sync();
    EXPECT_EQ(bytes_of(disk / "song.dmp"), old_project);
    EXPECT_EQ(names_in(disk.Path()), std::set<std::string>{"song.dmp"});
    run.Locked([&] { EXPECT_EQ(run.window->ProjectName(), ""); });

    // Read-only comes after the full disk, so the window has already failed once. The answer alone
    // starts the save again, without a new save command.
    ASSERT_TRUE(disk.SetReadOnly(true));
    answer_save_panel(run, disk.Path(), "song.dmp");
    // Button 1 is Retry here, while button 0 above ended the save without asking again.
    EXPECT_EQ(answer_alert(1), "Sorry, I'm unable to save your file “song.dmp”: Read-only file system.");
    // Polled, because the window reopens the panel some time after the alert has closed.
    EXPECT_TRUE(wait_until([&] { return run.window->SavePanel()->IsShowing(); })) << "Retry asks again";
    run.window->SavePanel()->Hide();
    run.Sync();
    EXPECT_EQ(bytes_of(disk / "song.dmp"), old_project);
    // The disk must be writable again before the old project can be removed and replaced.
    ASSERT_TRUE(disk.SetReadOnly(false));

    // With room, the same save replaces the project whole.
    std::filesystem::remove(disk / "song.dmp");
    answer_save_panel(run, disk.Path(), "song.dmp");
    run.Sync();
    EXPECT_EQ(bytes_of(disk / "song.dmp").substr(0, 15), "dolmets project");
    run.Locked([&] { EXPECT_EQ(run.window->ProjectName(), "song.dmp"); });
}

// A project save killed at any moment leaves the old project or the new one, whole.
TEST(ProjectSaveKilled, LeavesOneWholeProject)
{
    TempDir dir;
    // The long folder name goes into every clip line, so a project is over 60 × 150 = 9000 bytes
    // and its writing gives the kill more to interrupt.
    const std::string folder = dir.Dir() + "/" + std::string(150, 's');
    std::filesystem::create_directory(folder);
    const std::string sound = folder + "/a.wav";
    ASSERT_TRUE(write_sound_file(sound, make_samples(100, 2, [](int32 f, int32) { return int16(f); }), 2));
    const std::string project = dir.Path("song.dmp");
    constexpr int kClips = 60;
    // Printed so that the delays of a failed run can be produced again, though not the exact
    // moment at which each kill lands.
    const unsigned seed = std::random_device{}();
    std::printf("seed %u\n", seed);
    std::mt19937 random(seed);
    // The version found on disk after the latest round. Each saver starts at last + 1, so versions
    // can only grow and an older one would show that a save was undone.
    int last = 0;
    int changed = 0;
    for (int round = 0; round < 60; round++) {
        SCOPED_TRACE(round);
        int out[2];
        ASSERT_EQ(pipe(out), 0);
        const std::string clips = std::to_string(kClips), first = std::to_string(last + 1);
        // The saver gets the project, the sound, the number of clips and the first version to
        // write. The version comes back as the start time of every clip line.
        const char* args[] = {PROJECT_SAVER, project.c_str(), sound.c_str(), clips.c_str(),
                              first.c_str(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The saver's standard output becomes the pipe, through which it reports that it is under
        // way.
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        pid_t child = -1;
        ASSERT_EQ(posix_spawn(&child, PROJECT_SAVER, &actions, nullptr,
                              const_cast<char* const*>(args), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        // With the parent's copy of the write end closed, a saver that dies silently makes the
        // read return 0. Otherwise the read would wait forever.
        close(out[1]);
        char line[16] = {};
        // Blocks until the saver reports. Round 0 begins without a project, so the checks below
        // rely on a first save being complete before the kill.
        ASSERT_GT(read(out[0], line, sizeof line - 1), 0) << "the saver did not start";
        close(out[0]);
        // Up to 40 ms, drawn anew each round, so that the kills fall at different points of a
        // save.
        usleep(std::uniform_int_distribution<useconds_t>(0, 40000)(random));
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // A saver that had ended by itself would not have been interrupted, and the round would
        // prove nothing. SIGKILL cannot be caught, so no clean-up runs in the saver either.
        ASSERT_TRUE(WIFSIGNALED(status)) << "the saver ended on its own";

        const std::string text = bytes_of(project);
        const std::string prefix = std::string(proj_header) + header;
        // An empty or missing file stops the test here, before the subtraction below could wrap
        // round to a huge size.
        ASSERT_EQ(text.substr(0, prefix.size()), prefix);
        const std::vector<ProjectLine> lines =
            parse_project_text(text.data() + kProjHeaderSize, text.size() - kProjHeaderSize);
        ASSERT_EQ(lines.size(), size_t(kClips)) << "not a whole project";
        // Catches a file that lost just its last byte, which could still parse into the full
        // number of lines.
        ASSERT_EQ(text.back(), '\n');
        // All lines of one save share one start time. If the first says 12 and another 13, the
        // file mixes two saves.
        const int version = int(lines.front().start);
        for (const ProjectLine& l : lines) {
            ASSERT_EQ(int(l.start), version) << "lines of two saves in one file";
            ASSERT_EQ(l.path, sound);
        }
        EXPECT_GE(version, last);
        // Counts the rounds that left a newer project. A version equal to last is allowed, as it
        // means the old project survived the kill.
        changed += version != last;
        last = version;
    }
    // Without this, kills that all came before a save could finish would pass every check on the
    // same old file.
    EXPECT_GT(changed, 10) << "too few rounds saved anything";
}

// The document window's save panel proposes the clip's own file: Enter asks first; Cancel
// writes nothing and goes back to the panel, Replace writes the clip over its file.
TEST_F(SafeSave, SavePanelAsksBeforeReplacingTheClipsFile)
{
    TempDir dir;
    const std::string path = dir.Path("take.wav");
    const std::vector<int16> samples = make_samples(3000, 2, [](int32 f, int32 c) { return int16(f - c); });
    ASSERT_TRUE(write_sound_file(path, samples, 2));
    const std::string before = bytes_of(path);
    WindowRun run;
    BEntry entry(path.c_str());
    run.Locked([&] {
        run.window->AddTrack(&entry);
        run.window->ActivateTrackView(run.window->GetTrackView(0));
        run.window->GetTrackView(0)->Lane()->ActivateDolmet(0);
    });
    run.Sync();
    run.Post(MSG_SAVE_DOLMET_AIFF);
    run.Sync();
    BWindow* panel = run.window->SavePanel()->Window();
    ASSERT_TRUE(run.window->SavePanel()->IsShowing());
    // The panel has to look at the clip's folder, or the proposed name would not meet an existing
    // file and no question would be asked.
    run.window->SavePanel()->SetPanelDirectory(dir.Dir().c_str());
    // No name is typed, so take.wav in the alert's text shows that the panel proposed it.
    headless_key(panel, "\n");
    EXPECT_EQ(answer_alert(0), "“take.wav” already exists. Do you want to replace it?");
    // The panel is synced before the window because a message from the panel would land in the
    // window's queue. In the other order a wrongly started write could come after the check below.
    headless_sync(panel);
    run.Sync();
    EXPECT_EQ(bytes_of(path), before) << "written before the answer";
    EXPECT_TRUE(run.window->SavePanel()->IsShowing());
    // The window still has to know which clip is being saved, since the second Enter goes on from
    // here without a new save command.
    EXPECT_NE(run.window->SaveClip(), nullptr);

    headless_key(panel, "\n");
    EXPECT_EQ(answer_alert(1), "“take.wav” already exists. Do you want to replace it?");
    headless_sync(panel);
    run.Sync();
    EXPECT_FALSE(run.window->SavePanel()->IsShowing());
    const SoxInfo info = sox_info(path);
    // An AIFF file starts with FORM and a four-byte size, so its form type is at bytes 8 to 11.
    // The name still ends in .wav and says nothing about the content.
    EXPECT_EQ(bytes_of(path).substr(8, 4), "AIFF");
    EXPECT_EQ(info.frames, 3000u);
    const std::vector<int32> back = sox_samples(path, 2);
    // Given both ends, this comparison also fails on different lengths, so no size check is needed
    // before it.
    EXPECT_TRUE(std::equal(back.begin(), back.end(), samples.begin(), samples.end()));
    run.Locked([&] { EXPECT_STREQ(run.window->StatusText(), "Dolmet saved: take.wav"); });
}

// 1073741812 × 4 + 46 is 4294967294, just within the largest 32-bit value of 4294967295; one frame
// more gives 4294967298. The 2^40 case catches a sum done in 32 bits, where the product would wrap
// to 0 and seem to fit.
TEST(GrandmixLimit, FitsTheSizeFieldsOfAiff)
{
    struct Case {
        uint64 frames;
        bool fits;
    };
    // FORM size = frames × 4 + 46 must stay within 32 bits.
    for (const Case& c : {Case{0, true}, Case{1073741812, true}, Case{1073741813, false},
                          Case{uint64(1) << 40, false}}) {
        SCOPED_TRACE(c.frames);
        EXPECT_EQ(grandmix_fits(c.frames), c.fits);
    }
}

// The grandmix refuses to replace a file that a clip plays from (also through a link), and
// an arrangement longer than an AIFF file can hold, before anything is written.
TEST_F(SafeSave, GrandmixRefusesItsSourceAndTheSizeLimit)
{
    TempDir dir;
    const std::string source = dir.Path("a.wav");
    ASSERT_TRUE(write_sound_file(source, make_samples(44100, 2, [](int32 f, int32) { return int16(f); }), 2));
    // The target is relative to the link's own folder, so the link leads to a.wav beside it.
    ASSERT_EQ(symlink("a.wav", dir.Path("link.aiff").c_str()), 0);
    const std::string before = bytes_of(source);
    struct Case {
        const char* name;
        float start;
        const char* reason;
    };
    // 6 h 46 min are 24360 s, which at 44100 frames a second is 1074276000 frames of silence
    // before the clip, already past the limit of 1073741812. A late start thus makes a mix too
    // long without a large sound file.
    for (const Case& c : {Case{"a.wav", 0, "A clip of the arrangement plays from that file"},
                          Case{"link.aiff", 0, "A clip of the arrangement plays from that file"},
                          Case{"long.aiff", 6 * 3600 + 46 * 60,
                               "The mix would pass the 4 GiB that an AIFF or WAV file can hold"}}) {
        SCOPED_TRACE(c.name);
        WindowRun run;
        BEntry entry(source.c_str());
        run.Locked([&] { run.window->AddTrackView()->AddDolmet(c.start, &entry); });
        run.Sync();
        run.Post(MSG_SAVE_GRANDMIX);
        run.Sync();
        run.window->SavePanel()->Hide();
        answer_save_panel(run, dir.Dir(), c.name);
        EXPECT_EQ(answer_alert(0), std::string("Sorry, I'm unable to save the grandmix “") + c.name +
                                       "”: " + c.reason + ".");
        run.Sync();
        run.Locked([&] {
            EXPECT_EQ(std::string(run.window->StatusText()),
                      std::string("Grandmix could not be written: ") + c.name);
            // A refusal must not leave the player running.
            EXPECT_FALSE(run.window->Player()->IsPlaying());
        });
        EXPECT_EQ(bytes_of(source), before);
        // Neither long.aiff nor a temporary file may appear, which shows that the refusal came
        // before any file was created.
        EXPECT_EQ(names_in(dir.Dir()), (std::set<std::string>{"a.wav", "link.aiff"}));
    }
}
