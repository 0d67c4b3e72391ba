// dolmets-render as a user runs it: mixes checked against an independent computation of the
// same sum, --info on files that sox wrote, and the exit statuses.

#include "tests/tracks/tempdir.h"
#include "tests/tracks/tools.h"
#include "tests/window/support.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>

namespace {

struct Result {
    int status = -1;
    std::string out;
    std::string err;
};

std::string quoted(const std::string& s) { return "'" + s + "'"; }

// Runs dolmets-render with the arguments; standard output and error separately.
Result render(const TempDir& dir, const std::vector<std::string>& args)
{
    std::string command = quoted(std::getenv("DOLMETS_RENDER"));
    for (const std::string& a : args)
        command += " " + quoted(a);
    const std::string err_path = dir.Path("stderr.txt");
    command += " 2>" + quoted(err_path);
    Result result;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return result;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        result.out.append(buffer, n);
    const int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    const std::vector<uint8> err = read_file_bytes(err_path);
    result.err.assign(err.begin(), err.end());
    return result;
}

struct Placed {
    std::vector<int16> samples; // stereo
    int32 start_frame;
};

// The grandmix computed from the clips' samples alone: floats summed, clamped, scaled by
// 32767 and truncated.
std::vector<int32> expected_mix(const std::vector<std::vector<Placed>>& tracks)
{
    size_t frames = 0;
    for (const auto& track : tracks) {
        for (const Placed& p : track)
            frames = std::max(frames, size_t(p.start_frame) + p.samples.size() / 2);
    }
    std::vector<float> sum(2 * frames, 0.0f);
    for (const auto& track : tracks) {
        for (const Placed& p : track) {
            for (size_t i = 0; i < p.samples.size(); i++)
                sum[2 * size_t(p.start_frame) + i] += float(p.samples[i]) / 32768;
        }
    }
    std::vector<int32> out(sum.size());
    for (size_t i = 0; i < sum.size(); i++)
        out[i] = int16(std::clamp(sum[i], -1.0f, 1.0f) * 32767.0f);
    return out;
}

std::vector<int16> test_pattern(int32 frames, int32 seed)
{
    return make_samples(frames, 2, [seed](int32 f, int32 c) {
        return int16(((f * (seed + 3) + c * 5000 + seed * 911) % 40000) - 20000);
    });
}

} // namespace

TEST(Render, ProjectAndFilesMatchAnIndependentMix)
{
    TempDir dir;
    const std::vector<int16> a = test_pattern(30000, 1);  // in memory (under 128 KiB)
    const std::vector<int16> b = test_pattern(70000, 2);  // streamed from its file
    const std::vector<int16> c = test_pattern(12345, 3);
    const std::vector<int16> d = test_pattern(90001, 4);  // given directly, not in the project
    ASSERT_TRUE(write_sound_file(dir.Path("a.wav"), a, 2));
    ASSERT_TRUE(write_sound_file(dir.Path("b b.aiff"), b, 2));
    ASSERT_TRUE(write_sound_file(dir.Path("c.wav"), c, 2));
    ASSERT_TRUE(write_sound_file(dir.Path("d.aiff"), d, 2));
    {
        std::ofstream project(dir.Path("song.dmp"));
        project << "dolmets project\n# three tracks\n"
                << "0 00:00:00:000 " << dir.Path("a.wav") << "\n"
                << "0 1.5 " << dir.Path("c.wav") << "\n"
                << "1 00:00:00:500 " << dir.Path("b b.aiff") << "\n"
                << "2 0.25 " << dir.Path("a.wav") << "\n";
    }
    const Result r = render(dir, {"-o", dir.Path("mix.aiff"), dir.Path("song.dmp"),
                                  dir.Path("d.aiff")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("100%"), std::string::npos) << r.err;

    const std::vector<int32> expected = expected_mix({
        {{a, 0}, {c, 66150}},
        {{b, 22050}},
        {{a, 11025}},
        {{d, 0}},
    });
    const SoxInfo info = sox_info(dir.Path("mix.aiff"));
    ASSERT_TRUE(info.ok) << info.error;
    EXPECT_EQ(info.rate, 44100u);
    EXPECT_EQ(info.channels, 2u);
    EXPECT_EQ(info.bits, 16u);
    EXPECT_EQ(info.frames, expected.size() / 2);
    const std::vector<int32> got = sox_samples(dir.Path("mix.aiff"), 2);
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); i++)
        ASSERT_EQ(got[i], expected[i]) << "sample " << i;
}

TEST(Render, InfoDescribesFilesWrittenBySox)
{
    TempDir dir;
    const std::vector<int16> stereo = test_pattern(1000, 5);
    const std::vector<int16> mono = make_samples(776, 1, // even: an IFF chunk of odd size is padded
                                                [](int32 f, int32) { return int16(f); });
    ASSERT_TRUE(write_sound_file(dir.Path("s.wav"), stereo, 2, 48000));
    ASSERT_TRUE(write_sound_file(dir.Path("m.aiff"), mono, 1, 22050));
    ASSERT_TRUE(write_sound_file(dir.Path("e.8svx"), mono, 1, 8000, 8));
    {
        std::ofstream raw(dir.Path("r.raw"), std::ios::binary);
        raw << std::string(4000, '\x01');
        std::ofstream bad(dir.Path("bad.aiff"), std::ios::binary);
        bad << "FORM" << std::string(4, '\0') << "AIFFCOMM";
    }
    struct Case {
        std::string file;
        std::string type;
        int rate, channels, bps;
    };
    const std::vector<Case> cases = {
        {"s.wav", "wav", 48000, 2, 2},
        {"m.aiff", "aiff", 22050, 1, 2},
        {"e.8svx", "8svx", 8000, 1, 1},
    };
    std::vector<std::string> args = {"--info"};
    for (const Case& c : cases)
        args.push_back(dir.Path(c.file));
    args.push_back(dir.Path("r.raw"));
    Result r = render(dir, args);
    EXPECT_EQ(r.status, 0) << r.err;
    std::string expected;
    for (const Case& c : cases) {
        const std::string path = dir.Path(c.file);
        const SoxInfo info = sox_info(path);
        ASSERT_TRUE(info.ok) << info.error;
        // The data ends each of these files, so it begins where the samples' bytes end.
        const size_t data = size_t(info.frames) * c.channels * c.bps;
        const size_t offset = read_file_bytes(path).size() - data;
        expected += path + ": type=" + c.type + " rate=" + std::to_string(c.rate) +
                    " channels=" + std::to_string(c.channels) + " bps=" + std::to_string(c.bps) +
                    " frames=" + std::to_string(info.frames) + " offset=" +
                    std::to_string(offset) + "\n";
    }
    expected += dir.Path("r.raw") + ": type=raw rate=44100 channels=2 bps=2 frames=1000 offset=0\n";
    EXPECT_EQ(r.out, expected);

    r = render(dir, {"--info", dir.Path("s.wav"), dir.Path("bad.aiff"), dir.Path("none.wav")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find(dir.Path("bad.aiff") + ": unrecognised\n"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("none.wav"), std::string::npos) << r.err;
}

TEST(Render, FailuresLeaveNoOutput)
{
    TempDir dir;
    ASSERT_TRUE(write_sound_file(dir.Path("a.wav"), test_pattern(1000, 1), 2));
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string output;
        std::string message;
    };
    std::system(("mkdir " + quoted(dir.Path("taken"))).c_str());
    const std::vector<Case> cases = {
        {"missing input", {"-o", dir.Path("out.aiff"), dir.Path("absent.wav")},
         dir.Path("out.aiff"), "absent.wav"},
        {"unreadable input", {"-o", dir.Path("out.aiff"), dir.Dir()}, dir.Path("out.aiff"),
         dir.Dir()},
        {"missing folder", {"-o", dir.Path("no/out.aiff"), dir.Path("a.wav")},
         dir.Path("no/out.aiff"), "no/out.aiff"},
        {"output is a folder", {"-o", dir.Path("taken"), dir.Path("a.wav")}, "", "taken"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result r = render(dir, c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        if (!c.output.empty()) {
            EXPECT_TRUE(read_file_bytes(c.output).empty());
        }
    }
    // Nothing half-written is left behind.
    const Result listing = render(dir, {"--info"});
    FILE* ls = popen(("ls -A " + quoted(dir.Dir())).c_str(), "r");
    char names[4096] = {};
    fread(names, 1, sizeof names - 1, ls);
    pclose(ls);
    EXPECT_EQ(std::string(names), "a.wav\nstderr.txt\ntaken\n");
    EXPECT_EQ(listing.status, 2);
}

// A project whose times cannot be held would mix down without end or as something else:
// refused before anything is written.
TEST(Render, ProjectsWithUnreadableTimesAreRefused)
{
    TempDir dir;
    const std::string a = dir.Path("a.wav");
    ASSERT_TRUE(write_sound_file(a, test_pattern(1000, 1), 2));
    const std::string prefix = "dolmets project\n0 0 " + a + "\n";
    for (const char* time : {"inf", "-inf", "nan", "1e30", "-1e30", "100:00:00:000", "360000"}) {
        SCOPED_TRACE(time);
        std::ofstream(dir.Path("p.dmp"), std::ios::binary) << prefix << "1 " << time << " " << a
                                                            << "\n";
        const Result r = render(dir, {"-o", dir.Path("out.aiff"), dir.Path("p.dmp")});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("p.dmp: 1 line of the project cannot be read"), std::string::npos)
            << r.err;
        EXPECT_TRUE(read_file_bytes(dir.Path("out.aiff")).empty());
    }
}

TEST(Render, HelpAndVersion)
{
    TempDir dir;
    Result r = render(dir, {"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("Usage: dolmets-render -o OUT.aiff INPUT..."), std::string::npos);
    EXPECT_NE(r.out.find("--info"), std::string::npos);
    r = render(dir, {"--version"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "dolmets-render (Dolmets) 0.4.1\n");
    r = render(dir, {"-o"});
    EXPECT_EQ(r.status, 2);
    r = render(dir, {"--frobnicate"});
    EXPECT_EQ(r.status, 2);
}
