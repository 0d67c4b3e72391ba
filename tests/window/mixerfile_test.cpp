// The mixer settings in the project file: saved in their lines, read back into the tracks and
// saved again byte for byte; old projects load with the defaults; bad lines are counted.

#include "tests/tracks/tempdir.h"
#include "tests/tracks/tools.h"
#include "tests/window/support.h"

#include "platform/storage/Entry.h"
#include "tracks/trackview.h"
#include "window/projectfile.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

// Builds project texts, loads them into a real document window and checks the tracks' mixes, the
// master gain, the status text and the file saved back. Expected texts start with kPrefix,
// followed by the mixer lines and then the clip lines. Window state is read and changed inside
// Locked, and Sync comes between a change and the checks that depend on it.
const std::string kPrefix = std::string(proj_header) + header;

// Takes the raw bytes, so a comparison also covers line ends and the last newline.
std::string text_of(const std::string& path)
{
    const std::vector<uint8> bytes = read_file_bytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// SaveProject takes the folder and the file name apart, so this refers to the directory and not to
// a project file.
entry_ref dir_ref(const TempDir& dir)
{
    entry_ref ref;
    BEntry(dir.Dir().c_str()).GetRef(&ref);
    return ref;
}

// Copies the mixes in track order under the window's lock, so callers can compare them after it is
// released.
std::vector<TrackMix> mixes_of(WindowRun& run)
{
    std::vector<TrackMix> mixes;
    run.Locked([&] {
        for (int32 t = 0; t < run.window->CountTrackViews(); t++)
            mixes.push_back(run.window->GetTrackView(t)->Mix());
    });
    return mixes;
}

} // namespace

TEST(MixerProjectFile, SaveReloadSaveKeepsTheLines)
{
    TempDir dir;
    const std::string a = dir.Path("a.wav");
    ASSERT_TRUE(write_sound_file(a, make_samples(441, 2, [](int32 f, int32 c) { return int16(f + c); }), 2));
    // Track 0 keeps the defaults and gets no line in the saved text. The others cover minus
    // infinity, both flags, a pan at its end and a gain without flags.
    const std::vector<TrackMix> mixes = {
        {}, {kMinusInfinityDb, 0.25f, true, false}, {-6.1f, -1, false, true}, {6, 0, false, false}};
    WindowRun run;
    run.Locked([&] {
        for (const TrackMix& mix : mixes) {
            TrackView* track = run.window->AddTrackView();
            BEntry entry(a.c_str());
            track->AddDolmet(0, &entry);
            track->SetMix(mix);
        }
        run.window->SetMasterGainDb(-3.5f);
    });
    run.Sync();
    const entry_ref ref = dir_ref(dir);
    run.Locked([&] { run.window->SaveProject(&ref, "first.dmp"); });
    // Track lines come first, then the master, then the clips. Gains are written in short
    // decimals: -6.1f must read "-6.1".
    EXPECT_EQ(text_of(dir.Path("first.dmp")),
              kPrefix + "#track 1 gain -inf pan 0.25 mute\n#track 2 gain -6.1 pan -1 solo\n"
                        "#track 3 gain 6 pan 0\n#master gain -3.5\n0 00:00:00:000 " + a +
                  "\n1 00:00:00:000 " + a + "\n2 00:00:00:000 " + a + "\n3 00:00:00:000 " + a +
                  "\n");

    WindowRun loaded;
    BEntry project(dir.Path("first.dmp").c_str());
    loaded.Locked([&] { ASSERT_EQ(loaded.window->LoadProject(&project), 0); });
    loaded.Sync();
    EXPECT_EQ(mixes_of(loaded), mixes);
    loaded.Locked([&] {
        EXPECT_EQ(loaded.window->MasterGainDb(), -3.5f);
        EXPECT_FALSE(loaded.window->HasChanges()); // loaded into an empty window
        // The solo of the third track silences the others.
        EXPECT_EQ(loaded.window->GetTrackView(0)->SoundingGain(), (StereoGain{0, 0}));
        EXPECT_EQ(loaded.window->GetTrackView(3)->SoundingGain(), (StereoGain{0, 0}));
        // Pan -1 leaves the right side at 0 and the left at the full gain of -6.1 dB.
        EXPECT_EQ(loaded.window->GetTrackView(2)->SoundingGain(), (StereoGain{gain_from_db(-6.1f), 0}));
    });
    loaded.Locked([&] { loaded.window->SaveProject(&ref, "second.dmp"); });
    EXPECT_EQ(text_of(dir.Path("second.dmp")), text_of(dir.Path("first.dmp")));
}

TEST(MixerProjectFile, OldProjectsLoadWithDefaultsAndBadLinesAreCounted)
{
    TempDir dir;
    const std::string a = dir.Path("a.wav");
    ASSERT_TRUE(write_sound_file(a, make_samples(441, 1, [](int32 f, int32) { return int16(f); }), 1));
    // Two clip lines make two tracks, and they follow the mixer lines, which therefore name tracks
    // that do not exist yet.
    const std::string clips = "0 0 " + a + "\n1 0 " + a + "\n";
    struct Case {
        std::string lines;
        std::vector<TrackMix> mixes;
        float master_db;
        const char* status;
    };
    // In the third case eight of the nine lines are counted, and none of the nine changes a mix or
    // the master gain. In the last, a line ending in CR LF is accepted, and the second line for
    // track 0 replaces the first whole: mute and solo are gone too.
    const std::vector<Case> cases = {
        {"", {{}, {}}, 0, ""},
        {"#track 1 gain -3 pan 0.5\n#master gain 2\n", {{}, {-3, 0.5f, false, false}}, 2, ""},
        {"#track 0 gain +3 pan 0\n#track 1 gain 3  pan 0\n#track 2 gain 0 pan 0 mute\n"
         "#track 1 gain -3 pan 0.5 loud\n#track 0 gain nan pan 0\n#master gain -inf dB\n"
         "#track -1 gain 0 pan 0 mute\n#track\n# track 0 gain -3 pan 0\n",
         {{}, {}}, 0, "Projectfile loaded, 8 lines skipped"},
        {"#track 0 gain -inf pan -0.75 mute solo\r\n#track 0 gain 1.5 pan 1\n",
         {{1.5f, 1, false, false}, {}}, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before LoadProject reads it.
        std::ofstream(dir.Path("p.dmp"), std::ios::binary) << kPrefix << c.lines << clips;
        WindowRun run;
        BEntry entry(dir.Path("p.dmp").c_str());
        run.Locked([&] {
            // Cleared first, so the text checked below comes from the load.
            run.window->SetMessage("");
            ASSERT_EQ(run.window->LoadProject(&entry), 0);
            EXPECT_STREQ(run.window->StatusText(), c.status);
            EXPECT_EQ(run.window->MasterGainDb(), c.master_db);
        });
        EXPECT_EQ(mixes_of(run), c.mixes);
    }
}
