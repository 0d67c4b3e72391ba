// Regions in the mix-down: clips that play regions of their files (two of them of one file)
// mix down as clips of files holding those regions alone would, and a project holding them,
// loaded and saved again, keeps its region lines and mixes down the same.

#include "clip/dolmet.h"
#include "platform/storage/Entry.h"
#include "tests/tracks/tempdir.h"
#include "tests/tracks/tools.h"
#include "tests/window/support.h"
#include "tracks/sampleview.h"
#include "tracks/trackview.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// One table of clips is written out as two projects, one with region lines into whole files and
// one naming files cut beforehand to the same frames. Both go through the command-line renderer as
// separate processes, and the two mixes must agree byte for byte. The first project then passes
// through a window, whose saved copy is rendered and held against that same mix, so each stage
// needs the files of the one before.
std::string quoted(const std::string& s) { return "'" + s + "'"; }

// dolmets-render -o out project; its exit status.
int render(const std::string& out, const std::string& project)
{
    // DOLMETS_RENDER must be set in the environment. The quotes keep a path with spaces one
    // argument for the shell.
    const std::string command = quoted(std::getenv("DOLMETS_RENDER")) + " -o " + quoted(out) +
                                " " + quoted(project) + " 2>/dev/null";
    const int status = std::system(command.c_str());
    // system() gives a wait status, not an exit code; anything but a normal exit becomes -1, which
    // no check for 0 accepts.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string text_of(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Values stay within -15000 to 14999 and step by seed + 5 per frame, so a region starting one
// frame off gives other samples.
std::vector<int16> region_pattern(int32 frames, int32 seed)
{
    return make_samples(frames, 2, [seed](int32 f, int32 c) {
        return int16(((f * (seed + 5) + c * 7001 + seed * 313) % 30000) - 15000);
    });
}

// Frames become sample indexes by doubling: first 1000 and count 20000 copy samples 2000 to 41999.
// The range must lie inside the sound.
std::vector<int16> slice(const std::vector<int16>& stereo, int32 first, int32 count)
{
    return {stereo.begin() + 2 * first, stereo.begin() + 2 * (first + count)};
}

// first and count are frames at the file's own rate, so 50000 frames of c.wav last about 1.04 s.
struct Placed {
    int32 track;
    const char* start;
    std::string file;
    int32 first, count;
};

} // namespace

TEST(RenderRegions, TrimmedClipsMixAsFilesOfTheirRegionsAloneAndSurviveASave)
{
    TempDir dir;
    const std::vector<int16> a = region_pattern(30000, 1); // in memory
    const std::vector<int16> b = region_pattern(70000, 2); // streamed
    const std::vector<int16> c = region_pattern(60000, 3); // streamed, at 48 kHz
    ASSERT_TRUE(write_sound_file(dir.Path("a.wav"), a, 2));
    ASSERT_TRUE(write_sound_file(dir.Path("b.aiff"), b, 2));
    ASSERT_TRUE(write_sound_file(dir.Path("c.wav"), c, 2, 48000));
    const std::vector<Placed> clips = {
        {0, "00:00:00:000", "a.wav", 1000, 20000},
        {0, "00:00:01:000", "a.wav", 25000, 5000}, // a second region of the same file
        {1, "00:00:00:500", "b.aiff", 12345, 40000},
        {2, "00:00:00:250", "c.wav", 101, 50000},
    };
    // Runs parallel to clips by index; a clip added or moved there needs the same change here.
    const std::vector<int16>* sounds[] = {&a, &a, &b, &c};
    std::string trimmed = "dolmets project\n# trimmed\n";
    std::string alone = "dolmets project\n# the regions as files of their own\n";
    for (size_t i = 0; i < clips.size(); i++) {
        const Placed& p = clips[i];
        const std::string part = dir.Path("part" + std::to_string(i) + ".wav");
        // The cut keeps its source's rate, so both projects put the c.wav region through the same
        // conversion to the mix's rate.
        ASSERT_TRUE(write_sound_file(part, slice(*sounds[i], p.first, p.count), 2,
                                     p.file == "c.wav" ? 48000 : 44100));
        trimmed += std::to_string(p.track) + " " + p.start + " " + dir.Path(p.file) + "\n" +
                   "#region " + std::to_string(p.first) + " " + std::to_string(p.count) + "\n";
        alone += std::to_string(p.track) + " " + p.start + " " + part + "\n";
    }
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // renderer starts.
    std::ofstream(dir.Path("trimmed.dmp"), std::ios::binary) << trimmed;
    std::ofstream(dir.Path("alone.dmp"), std::ios::binary) << alone;

    ASSERT_EQ(render(dir.Path("trimmed.aiff"), dir.Path("trimmed.dmp")), 0);
    ASSERT_EQ(render(dir.Path("alone.aiff"), dir.Path("alone.dmp")), 0);
    const std::vector<uint8> mix = read_file_bytes(dir.Path("trimmed.aiff"));
    // Two empty reads would compare equal. The b.aiff clip ends last, at frame 22050 + 40000 =
    // 62050, about 248000 bytes of 16-bit stereo.
    ASSERT_GT(mix.size(), 100000u);
    EXPECT_TRUE(mix == read_file_bytes(dir.Path("alone.aiff")));

    // Loaded into a window and saved again: the same lines, the same mix.
    {
        WindowRun run;
        BEntry project(dir.Path("trimmed.dmp").c_str());
        run.Locked([&] { ASSERT_EQ(run.window->LoadProject(&project), 0); });
        run.Sync();
        run.Locked([&] {
            // A failed ASSERT leaves only this lambda, which protects the lookups below it, while
            // the test itself carries on.
            ASSERT_EQ(run.window->CountTrackViews(), 3);
            SampleView* lane = run.window->GetTrackView(0)->Lane();
            ASSERT_EQ(lane->CountDolmets(), 2);
            EXPECT_EQ(lane->DolmetAt(1)->RegionFirst(), 25000);
            EXPECT_EQ(lane->DolmetAt(1)->RegionFrames(), 5000);
            EXPECT_FLOAT_EQ(lane->DolmetAt(1)->duration, 5000 / 44100.f);
        });
        entry_ref folder;
        BEntry(dir.Dir().c_str()).GetRef(&folder);
        run.Locked([&] { run.window->SaveProject(&folder, "saved.dmp"); });
    }
    const std::string saved = text_of(dir.Path("saved.dmp"));
    for (const Placed& p : clips) {
        // The pattern leaves out track and start time; a wrong one shows up in the final
        // comparison of the mixes.
        const std::string lines = dir.Path(p.file) + "\n#region " + std::to_string(p.first) + " " +
                                  std::to_string(p.count) + "\n";
        EXPECT_NE(saved.find(lines), std::string::npos) << saved;
    }
    ASSERT_EQ(render(dir.Path("saved.aiff"), dir.Path("saved.dmp")), 0);
    EXPECT_TRUE(read_file_bytes(dir.Path("saved.aiff")) == mix);
}
