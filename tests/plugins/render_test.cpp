// Plugins applied to files with dolmets-render --filter, the result read back by sox and
// compared with what the plugin's arithmetic gives.

#include "tests/tracks/tempdir.h"
#include "tests/tracks/tools.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>

namespace {

// Single quotes keep the shell from reading anything in a path or filter spec, such as spaces or
// the parts of an LV2 address. The string itself must hold no single quote, as that would end the
// quoting early.
std::string quoted(const std::string& s) { return "'" + s + "'"; }

struct Result {
    // Stays -1 unless the command exited by itself, so it can't be mistaken for one of the
    // expected statuses 0, 1 and 2.
    int status = -1;
    std::string err;
};

// dolmets-render with the arguments, the test plugins' folder before the packaged one.
Result render(const TempDir& dir, const std::vector<std::string>& args)
{
    // The assignment stands before the command, so it holds for that one process and the test's
    // own environment stays as it was. TEST_LADSPA and DOLMETS_RENDER must both be set, since a
    // std::string can't be made from a null pointer.
    std::string command = "LADSPA_PATH=" + quoted(std::string(std::getenv("TEST_LADSPA")) +
                                                  ":/usr/lib/ladspa") +
                          " " + quoted(std::getenv("DOLMETS_RENDER"));
    for (const std::string& a : args)
        command += " " + quoted(a);
    // Each call overwrites the file, so err holds the messages of this run alone even when a test
    // renders several times in one folder.
    command += " 2>" + quoted(dir.Path("stderr.txt"));
    Result result;
    const int status = std::system(command.c_str());
    // std::system returns a wait status, not the exit code: an exit with 2 has to be unpacked
    // before it can be compared with 2.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    const std::vector<uint8> err = read_file_bytes(dir.Path("stderr.txt"));
    result.err.assign(err.begin(), err.end());
    return result;
}

// Interleaved 16-bit samples, spread over the whole range.
std::vector<int32> signal(int frames, int channels)
{
    std::vector<int32> samples(size_t(frames * channels));
    // 7919 is odd, so the values run through all 65536 levels before one repeats: -32768, -24849,
    // -16930 and so on. Neighbouring samples always differ, so a result shifted by even one sample
    // fails the comparison.
    for (size_t i = 0; i < samples.size(); i++)
        samples[i] = int32((i * 7919) % 65536) - 32768;
    return samples;
}

// The samples written by sox as a file of its type `type`.
bool sox_write(const TempDir& dir, const std::string& path, const char* type, int rate,
               int channels, const std::vector<int32>& samples)
{
    const std::string raw = dir.Path("input.raw");
    {
        // The inner block closes the stream, which writes out its buffer before sox opens the
        // file.
        std::ofstream out(raw, std::ios::binary);
        for (const int32 s : samples) {
            // The bytes go out in the host's order while sox is told little-endian (-L), so the
            // host has to be little-endian too.
            const int16 v = int16(s);
            out.write(reinterpret_cast<const char*>(&v), 2);
        }
    }
    // Raw data has no header, so rate, encoding, width, byte order and channel count must all be
    // given here.
    const std::string command = "sox -t raw -r " + std::to_string(rate) +
                                " -e signed -b 16 -L -c " + std::to_string(channels) + " " +
                                quoted(raw) + " -t " + type + " " + quoted(path);
    return std::system(command.c_str()) == 0;
}

using Model = std::function<int32(const std::vector<int32>& in, size_t i, int channels)>;

// Rounds first, then limits, to match the program's 16-bit output exactly: 32767 at gain 2 is
// 65534 and becomes 32767. A half goes to the even neighbour in the default rounding mode, so
// -24849 at gain 0.5 is -12424.5 and becomes -12424.
int32 clamp16(double v) { return int32(std::clamp(std::nearbyint(v), -32768.0, 32767.0)); }

Model gain(double g)
{
    // The factor is captured by value because the model outlives this call. The channel count is
    // not needed, as every sample is scaled alike.
    return [g](const std::vector<int32>& in, size_t i, int) { return clamp16(in[i] * g); };
}

// y[n] = x[n - frames]: silence first.
Model delayed(size_t frames)
{
    return [frames](const std::vector<int32>& in, size_t i, int channels) {
        // Samples are interleaved, so a delay in frames is multiplied by the channels to stay on
        // the same side: 1000 stereo frames are 2000 samples, and sample 2001 (right) takes sample
        // 1 (right).
        const size_t back = frames * size_t(channels);
        return i >= back ? in[i - back] : 0;
    };
}

} // namespace

// 40000 frames: more than one piece of an application, so that delays cross pieces.
TEST(PluginRender, KnownArithmeticAgainstAModel)
{
    struct Case {
        const char* spec;
        const char* type;
        int rate, channels;
        Model model;
    };
    // The delay rows follow from the rate: 0.125 s at 8000 Hz are 1000 frames. delayed(0) expects
    // the input back unchanged.
    const Case cases[] = {
        {"amp_mono:gain=2", "wav", 44100, 1, gain(2)},
        {"amp_mono:gain=0.5", "aiff", 44100, 2, gain(0.5)}, // once per channel
        {"amp_stereo:gain=0.25", "wav", 44100, 2, gain(0.25)},
        {"amp_stereo:gain=0.5", "wav", 22050, 1, gain(0.5)}, // a mono clip on both inputs
        {"delay_5s:delay_seconds=0.125,dry_wet_balance=1", "wav", 8000, 1, delayed(1000)},
        {"delay_5s:delay_seconds=0.125,dry_wet_balance=1", "aiff", 8000, 2, delayed(1000)},
        // With latency, reported and compensated: the sound stays in time, to its last frame.
        {"http://gareus.org/oss/lv2/nodelay:delay=100,report_latency=1", "aiff", 44100, 2,
         delayed(0)},
        {"test_lookahead:frames=333", "wav", 44100, 1, delayed(0)},
        {"test_lookahead", "wav", 44100, 2, delayed(0)},
        // The same delay, not reported: it is heard.
        {"http://gareus.org/oss/lv2/nodelay:delay=100,report_latency=0", "wav", 44100, 1,
         delayed(100)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.spec) + " " + c.type + " " + std::to_string(c.channels) + "ch");
        // A new folder for each case, so no output of an earlier case can be read as this one's.
        const TempDir dir;
        const std::vector<int32> in = signal(40000, c.channels);
        const std::string input = dir.Path(std::string("in.") + c.type);
        const std::string output = dir.Path(std::string("out.") + c.type);
        ASSERT_TRUE(sox_write(dir, input, c.type, c.rate, c.channels, in));
        const Result result = render(dir, {"--filter", c.spec, input, "-o", output});
        ASSERT_EQ(result.status, 0) << result.err;
        const SoxInfo info = sox_info(output);
        EXPECT_EQ(info.rate, uint32(c.rate));
        EXPECT_EQ(info.channels, uint32(c.channels));
        const std::vector<int32> out = sox_samples(output, 2);
        // Must hold before the loop below, which uses one index for both lists.
        ASSERT_EQ(out.size(), in.size()) << "the length stays";
        size_t wrong = 0, first_wrong = 0;
        for (size_t i = 0; i < out.size(); i++) {
            // The count goes up only on a mismatch, and the index is stored while the count is
            // still 0. One summary then replaces up to 80000 separate failures.
            if (out[i] != c.model(in, i, c.channels) && wrong++ == 0)
                first_wrong = i;
        }
        EXPECT_EQ(wrong, 0u) << "first at sample " << first_wrong << ": "
                             << out[first_wrong] << " for "
                             << c.model(in, first_wrong, c.channels);
    }
}

TEST(PluginRender, NoNumbersBecomeSilenceAndAreReported)
{
    const TempDir dir;
    const std::vector<int32> in = signal(5000, 1);
    ASSERT_TRUE(sox_write(dir, dir.Path("in.wav"), "wav", 44100, 1, in));
    const Result result =
        render(dir, {"--filter", "test_nan:bad=1", dir.Path("in.wav"), "-o", dir.Path("out.wav")});
    // Bad output from a plugin does not fail the run: the status is 0 and the plugin's name
    // appears in the messages.
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.err.find("Test no numbers"), std::string::npos) << result.err;
    const std::vector<int32> out = sox_samples(dir.Path("out.wav"), 2);
    // Also keeps the next check meaningful, since all_of is true for an empty list.
    ASSERT_EQ(out.size(), in.size());
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](int32 s) { return s == 0; }));
}

TEST(PluginRender, RefusalsNameTheProblemAndWriteNothing)
{
    const TempDir dir;
    ASSERT_TRUE(sox_write(dir, dir.Path("in.wav"), "wav", 44100, 1, signal(100, 1)));
    // The FLAC file is made from the good WAV, so it is refused for its type and not for damaged
    // contents.
    ASSERT_EQ(std::system(("sox " + quoted(dir.Path("in.wav")) + " " +
                           quoted(dir.Path("in.flac")))
                              .c_str()),
              0);
    struct Case {
        std::string spec, input;
        int status;
        const char* says;
    };
    // Status 2 goes with a control that is unknown or has no value, status 1 with a plugin that
    // isn't found or an input that can't be used.
    for (const Case& c : {Case{"no_such_plugin", "in.wav", 1, "no LADSPA or LV2 plugin"},
                          Case{"amp_mono:loudness=3", "in.wav", 2, "its controls: gain"},
                          Case{"amp_mono:gain=", "in.wav", 2, "--filter takes"},
                          Case{"amp_mono", "in.flac", 1, "AIFF, WAV"},
                          Case{"amp_mono", "missing.wav", 1, "missing.wav"}}) {
        SCOPED_TRACE(c.spec + " " + c.input);
        const Result result =
            render(dir, {"--filter", c.spec, dir.Path(c.input), "-o", dir.Path("out.wav")});
        EXPECT_EQ(result.status, c.status);
        EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
        // The cases share one folder, so an output left behind by any of them would show up here.
        EXPECT_FALSE(std::ifstream(dir.Path("out.wav")).good());
    }
}
