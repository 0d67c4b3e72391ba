// dolmets-render of projects with mixer lines: the law over mono and stereo clips against a
// plain model of it, the defaults byte for byte as without the lines, and bad lines refused.

#include "tests/tracks/tempdir.h"
#include "tests/tracks/tools.h"
#include "tests/window/support.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>

namespace {

// dolmets-render with the arguments; its exit status, standard error in err.
int run_render(const TempDir& dir, const std::vector<std::string>& args, std::string* err)
{
    // Each argument is wrapped in single quotes so that the shell passes a path with spaces as one
    // word; an argument must not contain a single quote itself.
    std::string command = "'" + std::string(std::getenv("DOLMETS_RENDER")) + "'";
    for (const std::string& a : args)
        command += " '" + a + "'";
    const std::string err_path = dir.Path("stderr.txt");
    const int status = std::system((command + " 2>'" + err_path + "'").c_str());
    const std::vector<uint8> bytes = read_file_bytes(err_path);
    err->assign(bytes.begin(), bytes.end());
    // The -1 for a run that did not exit normally equals neither the 0 nor the 1 the tests expect.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The cases fill this by position: {6, -0.5, false, true} is +6 dB, half to the left, not muted,
// soloed. Swapping db and pan would still compile and change what they test.
struct Setting {
    double db = 0; // −∞ allowed
    double pan = 0;
    bool mute = false;
    bool solo = false;
};

struct Clip {
    std::vector<int16> samples; // interleaved
    int32 channels;
    // In frames: 4410 is the 0.1 second that Project writes for the third clip, at 44100 frames a
    // second.
    int32 start_frame;
};

// The mix as the law says, in doubles: each track's clips summed (mono on both sides), times
// 10^(dB/20) and the pan factors, silenced by mute or another's solo; the sum times the master
// gain, clamped and rounded to 16 bits.
std::vector<int32> model_mix(const std::vector<Clip>& clips, const std::vector<Setting>& settings,
                             double master_db)
{
    // The mix lasts to the end of the latest clip, silenced tracks included: the ends here are
    // 40000, 70000 and 4410 + 30000 = 34410, so 70000 frames.
    size_t frames = 0;
    for (const Clip& c : clips)
        frames = std::max(frames, size_t(c.start_frame) + c.samples.size() / size_t(c.channels));
    const bool soloed = std::any_of(settings.begin(), settings.end(),
                                    [](const Setting& s) { return s.solo; });
    std::vector<double> sum(2 * frames, 0.0);
    for (size_t t = 0; t < clips.size(); t++) {
        const Setting& s = settings[t];
        // Mute wins over solo, yet a muted track's solo still silences the tracks without one,
        // because soloed above does not look at mute.
        if (s.mute || (soloed && !s.solo))
            continue;
        // A gain of minus infinity gives a factor of exactly 0, so it needs no case of its own.
        const double gain = std::pow(10.0, s.db / 20);
        // Pan only lowers the far side and never raises the near one: 0.5 gives factors 0.5 and 1,
        // and -1 gives 1 and 0.
        const double side[2] = {gain * std::min(1.0, 1 - s.pan), gain * std::min(1.0, 1 + s.pan)};
        const Clip& c = clips[t];
        const size_t n = c.samples.size() / size_t(c.channels);
        for (size_t f = 0; f < n; f++) {
            for (size_t ch = 0; ch < 2; ch++) {
                // The remainder picks the source channel: with one channel it is 0 for both sides,
                // with two it is ch itself.
                const int16 v = c.samples[f * size_t(c.channels) + ch % size_t(c.channels)];
                sum[2 * (size_t(c.start_frame) + f) + ch] += double(v) / 32768 * side[ch];
            }
        }
    }
    const double master = std::pow(10.0, master_db / 20);
    std::vector<int32> out(sum.size());
    // The inner clamp keeps the rounded value within 32768 either way; the outer one then makes
    // the limits symmetric, so a sum of 1.0 gives 32767 and one of -1.0 gives -32767.
    for (size_t i = 0; i < sum.size(); i++)
        out[i] = std::clamp(int32(std::lround(std::clamp(sum[i] * master, -1.0, 1.0) * 32768)),
                            -32767, 32767);
    return out;
}

std::string db_text(double db) { return std::isinf(db) ? "-inf" : std::to_string(db); }

class MixerRender : public testing::Test {
protected:
    // The peaks of 8000, 10000 and 6000 add up to at most 24000, so the default mix stays below
    // the limit and can be compared exactly. The stereo clips differ between left and right, so
    // swapped sides would show.
    void SetUp() override
    {
        // A mono clip, a stereo clip streamed from its file, and a later stereo clip.
        clips.push_back({make_samples(40000, 1, [](int32 f, int32) {
                             return int16((f * 37) % 16000 - 8000);
                         }), 1, 0});
        clips.push_back({make_samples(70000, 2, [](int32 f, int32 c) {
                             return int16(c == 0 ? (f * 11) % 20000 - 10000 : 9000 - (f * 7) % 18000);
                         }), 2, 0});
        clips.push_back({make_samples(30000, 2, [](int32 f, int32 c) {
                             return int16((f * (c + 5)) % 12000 - 6000);
                         }), 2, 4410});
        for (size_t t = 0; t < clips.size(); t++)
            ASSERT_TRUE(write_sound_file(Path(t), clips[t].samples, clips[t].channels));
    }
    std::string Path(size_t t) const { return dir.Path("clip" + std::to_string(t) + ".wav"); }

    // A project of the three clips, each on its track, after the given mixer lines.
    std::string Project(const std::string& name, const std::string& mixer_lines) const
    {
        const std::string path = dir.Path(name);
        std::ofstream out(path);
        // The stream closes the file as the function returns, so the project is complete before
        // the render command starts.
        out << "dolmets project\n# mixer\n" << mixer_lines;
        out << "0 0 " << Path(0) << "\n1 0 " << Path(1) << "\n2 0.1 " << Path(2) << "\n";
        return path;
    }

    TempDir dir;
    std::vector<Clip> clips;
};

} // namespace

TEST_F(MixerRender, TheLawOverMonoAndStereoClips)
{
    // Negative despite its name: as a gain it means silence.
    const double inf = -std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        std::vector<Setting> settings;
        double master_db;
    };
    // Each case needs a setting for each of the three clips, since model_mix indexes the settings
    // by clip.
    const Case cases[] = {
        {"defaults", {{}, {}, {}}, 0},
        {"-inf", {{inf}, {}, {}}, 0},
        {"-6 and +6", {{-6}, {6}, {}}, 0},
        {"pans -1 and 1", {{0, -1}, {0, 1}, {}}, 0},
        {"pans -0.5 and 0.5", {{0, -0.5}, {-6, 0.5}, {0, 0.5}}, 0},
        {"mute", {{0, 0, true}, {}, {-6, 0, true}}, 0},
        {"solo of one", {{}, {6, -0.5, false, true}, {}}, 0},
        {"solo of two", {{-6, 0, false, true}, {}, {0, 1, false, true}}, 0},
        {"muted solo", {{0, 0, true, true}, {}, {0, 0, false, true}}, 0},
        {"master -6", {{6, 0.5}, {}, {}}, -6},
        {"master +6 clips", {{6}, {6}, {6}}, 6},
        {"master -inf", {{}, {}, {}}, inf},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string lines;
        for (size_t t = 0; t < c.settings.size(); t++) {
            const Setting& s = c.settings[t];
            // Mute is written before solo; the test of bad lines expects the reverse order to be
            // refused.
            lines += "#track " + std::to_string(t) + " gain " + db_text(s.db) + " pan " +
                     std::to_string(s.pan) + (s.mute ? " mute" : "") + (s.solo ? " solo" : "") +
                     "\n";
        }
        lines += "#master gain " + db_text(c.master_db) + "\n";
        std::string err;
        ASSERT_EQ(run_render(dir, {"-o", dir.Path("mix.aiff"), Project("song.dmp", lines)}, &err), 0)
            << err;
        const std::vector<int32> expected = model_mix(clips, c.settings, c.master_db);
        const std::vector<int32> got = sox_samples(dir.Path("mix.aiff"), 2);
        ASSERT_EQ(got.size(), expected.size());
        // The sizes were compared first, so the index fits both. One step of difference is
        // accepted because a value near a rounding boundary may fall to either side.
        for (size_t i = 0; i < got.size(); i++)
            ASSERT_NEAR(got[i], expected[i], 1) << "sample " << i;
    }
}

TEST_F(MixerRender, DefaultLinesGiveTheBytesOfNoLines)
{
    std::string err;
    ASSERT_EQ(run_render(dir, {"-o", dir.Path("plain.aiff"), Project("plain.dmp", "")}, &err), 0)
        << err;
    // Track 1 gets no line, and zero is written as 0, 0.0 and -0: all of these must mean the
    // default.
    const std::string defaults = "#track 0 gain 0 pan 0\n#track 2 gain 0.0 pan -0\n#master gain 0\n";
    ASSERT_EQ(run_render(dir, {"-o", dir.Path("lines.aiff"), Project("lines.dmp", defaults)}, &err),
              0)
        << err;
    const std::vector<uint8> plain = read_file_bytes(dir.Path("plain.aiff"));
    // Without this, two empty files would pass the comparison below.
    ASSERT_GT(plain.size(), 54u);
    EXPECT_TRUE(plain == read_file_bytes(dir.Path("lines.aiff")));
    // And the plain mix is the sum of the clips, exactly.
    const std::vector<int32> expected = model_mix(clips, {{}, {}, {}}, 0);
    // Equality can be asked for here: at gain 1 the model divides by 32768 and multiplies back,
    // which is exact in doubles for sums of 16-bit samples.
    EXPECT_EQ(sox_samples(dir.Path("plain.aiff"), 2), expected);
}

TEST_F(MixerRender, BadMixerLinesAreRefusedAndCounted)
{
    // Five lines are bad. The sixth only begins like a track line and must not be counted, nor
    // must the "# mixer" line that Project adds.
    const std::string bad = "#track 0 gain 7 pan 0\n"      // above +6 dB
                            "#track 1 gain -3 pan 2\n"     // pan past the right
                            "#track 5 gain -3 pan 0\n"     // no such track
                            "#master gain loud\n"
                            "#track 0 gain -3 pan 0 solo mute\n" // out of order
                            "#trackname is a comment\n";
    std::string err;
    EXPECT_EQ(run_render(dir, {"-o", dir.Path("mix.aiff"), Project("bad.dmp", bad)}, &err), 1);
    EXPECT_NE(err.find("5 lines of the project cannot be read"), std::string::npos) << err;
    // A refused project leaves no mix behind, not even a partial one.
    EXPECT_TRUE(read_file_bytes(dir.Path("mix.aiff")).empty());
}
