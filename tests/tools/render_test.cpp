// dolmets-render as a user runs it: mixes checked against an independent computation of the
// same sum, --info on files that sox wrote, and the exit statuses.

#include "clip/dolmet.h"
#include "platform/storage/Entry.h"
#include "tests/storage/small_disk.h"
#include "tests/tracks/tempdir.h"
#include "tests/tracks/tools.h"
#include "tests/window/support.h"
#include "tracks/sampleview.h"
#include "tracks/trackview.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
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

// The grandmix computed from the clips' samples alone: floats summed, scaled by 32768,
// rounded and limited to ±32767 (so a sum of 16-bit samples that does not clip is exact).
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
        out[i] = int32(std::clamp(std::lround(double(sum[i]) * 32768), -32767L, 32767L));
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

// A 16-bit file mixed down alone comes out sample for sample as sox reads it, every value from
// −32767 to 32767 included (−32768, never written, becomes −32767); a mono file on both
// channels. Small files play from memory, larger ones stream.
TEST(Render, ASixteenBitFileAloneComesOutAsItWentIn)
{
    TempDir dir;
    struct Case {
        const char* name;
        int32 channels;
        int32 frames;
    };
    for (const Case& c : {Case{"mono.wav", 1, 65536}, Case{"stereo.wav", 2, 70001},
                          Case{"mono.aiff", 1, 20000}, Case{"stereo.aiff", 2, 65536}}) {
        SCOPED_TRACE(c.name);
        // Every 16-bit value, in a scrambled order, on each channel.
        const std::vector<int16> in = make_samples(c.frames, c.channels, [](int32 f, int32 ch) {
            return int16(uint16(uint32(f) * 40503u + uint32(ch) * 12345u));
        });
        ASSERT_TRUE(write_sound_file(dir.Path(c.name), in, c.channels));
        const Result r = render(dir, {"-o", dir.Path("alone.aiff"), dir.Path(c.name)});
        ASSERT_EQ(r.status, 0) << r.err;
        const std::vector<int32> source = sox_samples(dir.Path(c.name), 2);
        const std::vector<int32> out = sox_samples(dir.Path("alone.aiff"), 2);
        ASSERT_EQ(source.size(), size_t(c.frames) * size_t(c.channels));
        ASSERT_EQ(out.size(), size_t(c.frames) * 2);
        for (int32 f = 0; f < c.frames; f++) {
            for (int32 ch = 0; ch < 2; ch++) {
                const int32 s = source[size_t(f) * size_t(c.channels) + size_t(ch % c.channels)];
                ASSERT_EQ(out[2 * size_t(f) + size_t(ch)], std::max(s, -32767))
                    << "frame " << f << " channel " << ch;
            }
        }
    }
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

// --info keeps one line per file whatever the name holds, says which files the mix-down
// cannot play, and gives the system's reason for what cannot be read.
TEST(Render, InfoEscapesNamesAndTellsWhatCannotBePlayed)
{
    TempDir dir;
    const std::string odd_name = dir.Path("a\nb\tc\x01\\.wav");
    ASSERT_TRUE(write_sound_file(odd_name, test_pattern(100, 1), 2));
    {
        // A WAV header of 0 channels and one of 0 bits: read, but nothing to play.
        const auto wav = [](uint8 channels, uint8 bits) {
            const uint8 h[] = {'R', 'I', 'F', 'F', 44, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0,
                               1, 0, channels, 0, 0x44, 0xac, 0, 0, 0x10, 0xb1, 2, 0, 4, 0, bits, 0,
                               'd', 'a', 't', 'a', 8, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8};
            return std::string(reinterpret_cast<const char*>(h), sizeof h);
        };
        std::ofstream(dir.Path("none.wav"), std::ios::binary) << wav(0, 16);
        std::ofstream(dir.Path("zero.wav"), std::ios::binary) << wav(2, 0);
    }
    Result r = render(dir, {"--info", odd_name});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, dir.Path("a\\nb\\tc\\x01\\\\.wav") +
                         ": type=wav rate=44100 channels=2 bps=2 frames=100 offset=44\n");

    for (const char* name : {"none.wav", "zero.wav"}) {
        SCOPED_TRACE(name);
        r = render(dir, {"--info", dir.Path(name)});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(dir.Path(name) + ": cannot be played"), std::string::npos) << r.err;
        r = render(dir, {"-o", dir.Path("out.aiff"), dir.Path(name)});
        EXPECT_EQ(r.status, 1);
    }

    ASSERT_EQ(symlink("loop2", dir.Path("loop1").c_str()), 0);
    ASSERT_EQ(symlink("loop1", dir.Path("loop2").c_str()), 0);
    r = render(dir, {"--info", dir.Dir(), dir.Path("loop1")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(dir.Dir() + ": Is a directory"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("loop1: Too many levels of symbolic links"), std::string::npos) << r.err;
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


// -o never writes through a link planted under a temporary name, follows a link at the output
// to the file it names, and refuses nodes that are not regular files, leaving them as they were.
TEST(Render, OutputIsWrittenOnlyWhereItIsNamed)
{
    TempDir dir;
    ASSERT_TRUE(write_sound_file(dir.Path("a.wav"), test_pattern(1000, 1), 2));
    std::filesystem::create_directory(dir.Path("out"));
    const std::string victim = dir.Path("victim.txt");
    std::ofstream(victim) << "the user's own file";
    // Names a temporary file has had or might have, for many process ids after ours.
    std::vector<std::string> planted = {".mix.aiff.part", ".mix.aiff.tmp", "mix.aiff.tmp", "mix.aiff~"};
    for (int pid = getpid(); pid < getpid() + 300; pid++)
        planted.push_back(".mix.aiff." + std::to_string(pid) + ".part");
    for (const std::string& name : planted)
        ASSERT_EQ(symlink(victim.c_str(), dir.Path("out/" + name).c_str()), 0);
    Result r = render(dir, {"-o", dir.Path("out/mix.aiff"), dir.Path("a.wav")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(sox_info(dir.Path("out/mix.aiff")).frames, 1000u);
    for (const std::string& name : planted) {
        char text[4096] = {};
        ASSERT_GT(readlink(dir.Path("out/" + name).c_str(), text, sizeof text - 1), 0) << name;
        EXPECT_EQ(std::string(text), victim);
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path("out")),
                            std::filesystem::directory_iterator()),
              std::ptrdiff_t(planted.size() + 1));
    const std::vector<uint8> untouched = read_file_bytes(victim);
    EXPECT_EQ(std::string(untouched.begin(), untouched.end()), "the user's own file");

    // A link at the output: the file it names becomes the mix, the link stays.
    std::ofstream(dir.Path("named.aiff")) << "old";
    ASSERT_EQ(symlink("../named.aiff", dir.Path("out/link.aiff").c_str()), 0);
    r = render(dir, {"-o", dir.Path("out/link.aiff"), dir.Path("a.wav")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(std::filesystem::is_symlink(dir.Path("out/link.aiff")));
    EXPECT_EQ(sox_info(dir.Path("named.aiff")).frames, 1000u);

    ASSERT_EQ(mkfifo(dir.Path("fifo").c_str(), 0644), 0);
    std::filesystem::create_directory(dir.Path("folder"));
    struct Case {
        std::string output;
        const char* reason;
    };
    for (const Case& c : {Case{"/dev/full", "Not a regular file"}, Case{"/dev/null", "Not a regular file"},
                          Case{dir.Path("fifo"), "Not a regular file"},
                          Case{dir.Path("folder"), "Is a directory"}}) {
        SCOPED_TRACE(c.output);
        struct stat before {};
        ASSERT_EQ(lstat(c.output.c_str(), &before), 0);
        r = render(dir, {"-o", c.output, dir.Path("a.wav")});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "dolmets-render: " + c.output + ": cannot be written: " + c.reason + "\n");
        struct stat after {};
        ASSERT_EQ(lstat(c.output.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_rdev, before.st_rdev);
    }
}

// A disk that fills up while mixing: the old file stays, nothing else is left, the reason is told.
TEST(Render, FullDiskKeepsTheOldOutput)
{
    TempDir dir;
    ASSERT_TRUE(write_sound_file(dir.Path("a.wav"), test_pattern(100000, 1), 2));
    SmallDisk disk(64 * 1024);
    ASSERT_TRUE(disk.Mounted()) << disk.Why();
    std::ofstream(disk / "mix.aiff") << "old mix";
    const Result r = render(dir, {"-o", disk / "mix.aiff", dir.Path("a.wav")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("dolmets-render: " + (disk / "mix.aiff") +
                         ": cannot be written: No space left on device\n"),
              std::string::npos)
        << r.err;
    const std::vector<uint8> old = read_file_bytes(disk / "mix.aiff");
    EXPECT_EQ(std::string(old.begin(), old.end()), "old mix");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(disk.Path()),
                            std::filesystem::directory_iterator()),
              1);
}

// A FIFO given as an input or named by a project line is refused with a message, and
// nothing is written (opening it would wait for a writer that never comes).
TEST(Render, InputsThatAreNotRegularFilesAreRefused)
{
    TempDir dir;
    ASSERT_TRUE(write_sound_file(dir.Path("a.wav"), test_pattern(1000, 1), 2));
    ASSERT_EQ(mkfifo(dir.Path("pipe.wav").c_str(), 0644), 0);
    std::ofstream(dir.Path("p.dmp"), std::ios::binary)
        << "dolmets project\n0 0 " << dir.Path("a.wav") << "\n1 0 " << dir.Path("pipe.wav") << "\n";
    struct Case {
        std::string input;
        std::string message;
    };
    for (const Case& c : {Case{dir.Path("pipe.wav"), dir.Path("pipe.wav") + ": not a regular file"},
                          Case{dir.Path("p.dmp"), dir.Path("p.dmp") + ": " + dir.Path("pipe.wav") +
                                                      " is not a regular file"}}) {
        SCOPED_TRACE(c.input);
        const Result r = render(dir, {"-o", dir.Path("out.aiff"), dir.Path("a.wav"), c.input});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "dolmets-render: " + c.message + "\n");
        EXPECT_FALSE(std::filesystem::exists(dir.Path("out.aiff")));
    }
}

// The mix onto one of its own inputs, and a mix longer than an AIFF file holds: refused, the
// files as they were.
TEST(Render, RefusesItsOwnInputAndTheSizeLimit)
{
    TempDir dir;
    const std::string a = dir.Path("a.wav");
    ASSERT_TRUE(write_sound_file(a, test_pattern(1000, 1), 2));
    const std::vector<uint8> before = read_file_bytes(a);
    std::ofstream(dir.Path("long.dmp"), std::ios::binary) << "dolmets project\n0 06:46:00:000 " << a << "\n";
    struct Case {
        std::vector<std::string> args;
        std::string output;
        const char* reason;
    };
    for (const Case& c : {Case{{"-o", a, a}, a, "A clip of the arrangement plays from that file"},
                          Case{{"-o", dir.Path("out.aiff"), dir.Path("long.dmp")}, dir.Path("out.aiff"),
                               "The mix would pass the 4 GiB that an AIFF or WAV file can hold"}}) {
        SCOPED_TRACE(c.output);
        const Result r = render(dir, c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("dolmets-render: " + c.output + ": cannot be written: " + c.reason + "\n"),
                  std::string::npos)
            << r.err;
    }
    EXPECT_EQ(read_file_bytes(a), before);
    EXPECT_FALSE(std::filesystem::exists(dir.Path("out.aiff")));
}

TEST(Render, HelpAndVersion)
{
    TempDir dir;
    Result r = render(dir, {"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("Usage: dolmets-render [--bits 16|24] -o OUT INPUT..."), std::string::npos);
    EXPECT_NE(r.out.find("--bits"), std::string::npos);
    EXPECT_NE(r.out.find("--info"), std::string::npos);
    r = render(dir, {"--version"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "dolmets-render (Dolmets) 0.4.1\n");
    r = render(dir, {"-o"});
    EXPECT_EQ(r.status, 2);
    r = render(dir, {"--frobnicate"});
    EXPECT_EQ(r.status, 2);
}

// The mix does not depend on drawing: the same files give the same bytes from the headless
// tool, whose window never draws, and from a shown window that redraws its clips' loading
// as the loaders report it.
// A mix-down draws nothing, so it opens no font: a font file that cannot be opened is never
// complained about (the window's views, built hidden, still measure their text).
TEST(Render, MixesDownWithoutOpeningAFont)
{
    TempDir dir;
    const std::string input = dir.Path("in.wav");
    ASSERT_TRUE(write_sound_file(input, test_pattern(4410, 1), 2));
    setenv("DOLMETS_FONT", dir.Path("missing.ttf").c_str(), 1);
    const Result r = render(dir, {"-o", dir.Path("out.aiff"), input});
    unsetenv("DOLMETS_FONT");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("font"), std::string::npos) << r.err;
    EXPECT_EQ(read_file_bytes(dir.Path("out.aiff")).size(), 54u + 4410u * 4);
}

TEST(Render, SameBytesWithAndWithoutLoadingRedraws)
{
    TempDir dir;
    std::vector<std::string> files;
    for (int32 i = 0; i < 3; i++) {
        // 5 s of stereo: reduced from the file in several chunks, then streamed.
        files.push_back(dir.Path("t" + std::to_string(i) + ".wav"));
        ASSERT_TRUE(write_sound_file(files.back(), test_pattern(220500 + 1000 * i, i), 2));
    }
    std::vector<std::string> args = {"-o", dir.Path("headless.aiff")};
    args.insert(args.end(), files.begin(), files.end());
    const Result r = render(dir, args);
    ASSERT_EQ(r.status, 0) << r.err;

    WindowRun run;
    std::vector<Dolmet*> clips;
    run.Locked([&] {
        for (const std::string& file : files) {
            BEntry entry(file.c_str());
            run.window->AddTrack(&entry);
            TrackView* track = run.window->GetTrackView(run.window->CountTrackViews() - 1);
            clips.push_back(track->Lane()->DolmetAt(0));
        }
    });
    ASSERT_TRUE(wait_until([&] {
        bool loaded = true;
        run.Locked([&] {
            for (const Dolmet* clip : clips)
                loaded = loaded && clip->peak_count.load() > 0;
        });
        return loaded;
    }));
    run.Sync();
    const entry_ref ref = [&] {
        entry_ref out;
        BEntry(dir.Dir().c_str()).GetRef(&out);
        return out;
    }();
    bool saved = false;
    run.Locked([&] { saved = run.window->SaveGrandMix(&ref, "shown.aiff"); });
    ASSERT_TRUE(saved);

    const std::vector<uint8> headless = read_file_bytes(dir.Path("headless.aiff"));
    ASSERT_EQ(headless.size(), 54u + 222500u * 4); // the longest track
    EXPECT_TRUE(headless == read_file_bytes(dir.Path("shown.aiff")));
}

// Clips of any rate end, with their length: 100 frames at rate r are 100 × 44100 / r frames of
// the mix-down, to the nearest frame.
TEST(Render, EveryRateEndsWithItsLength)
{
    TempDir dir;
    const std::vector<int16> samples =
        make_samples(100, 1, [](int32 f, int32) { return int16(f * 300 - 15000); });
    for (int32 rate : {1, 2, 3, 5, 10, 11, 1000, 7999, 8000, 96000, 384000}) {
        SCOPED_TRACE(rate);
        const std::string in = dir.Path("r" + std::to_string(rate) + ".wav");
        ASSERT_TRUE(write_sound_file(in, samples, 1, rate));
        const Result r = render(dir, {"-o", dir.Path("out.aiff"), in});
        ASSERT_EQ(r.status, 0) << r.err;
        const SoxInfo info = sox_info(dir.Path("out.aiff"));
        ASSERT_TRUE(info.ok) << info.error;
        EXPECT_NEAR(double(info.frames), 100.0 * 44100 / rate, 1.0);
    }
}

// The mix-down's conversion of 48000 and 22050 Hz files against sox's own high-quality one:
// a swept sine and white noise correlate at 0.999 or better.
TEST(Render, ResamplingMatchesSoxHighQuality)
{
    TempDir dir;
    struct Case {
        const char* name;
        int rate;
        const char* synth;
    };
    for (const Case& c : {Case{"sweep48", 48000, "sine 20-23000"}, Case{"noise48", 48000, "whitenoise"},
                          Case{"sweep22", 22050, "sine 20-11000"}, Case{"noise22", 22050, "whitenoise"}}) {
        SCOPED_TRACE(c.name);
        const std::string in = dir.Path(std::string(c.name) + ".wav");
        const std::string ref = dir.Path(std::string(c.name) + ".ref.wav");
        ASSERT_EQ(std::system(("sox -D -n -r " + std::to_string(c.rate) + " -c 2 -b 16 " + quoted(in) +
                               " synth 3 " + c.synth + " vol 0.5 2>/dev/null")
                                  .c_str()),
                  0);
        ASSERT_EQ(std::system(("sox -D " + quoted(in) + " -b 16 " + quoted(ref) +
                               " rate -h 44100 2>/dev/null")
                                  .c_str()),
                  0);
        const Result r = render(dir, {"-o", dir.Path("out.aiff"), in});
        ASSERT_EQ(r.status, 0) << r.err;
        const std::vector<int32> ours = sox_samples(dir.Path("out.aiff"), 2);
        const std::vector<int32> theirs = sox_samples(ref, 2);
        ASSERT_NEAR(double(ours.size()), double(theirs.size()), 4.0);
        const size_t n = std::min(ours.size(), theirs.size());
        double xy = 0, xx = 0, yy = 0;
        for (size_t i = 0; i < n; i++) {
            xy += double(ours[i]) * theirs[i];
            xx += double(ours[i]) * ours[i];
            yy += double(theirs[i]) * theirs[i];
        }
        EXPECT_GE(xy / std::sqrt(xx * yy), 0.999);
    }
}

namespace {

// Every sample of a sound file as sox decodes it, at full 32-bit scale, channels interleaved.
std::vector<int32> sox_samples32(const TempDir& dir, const std::string& path)
{
    const std::string raw = dir.Path("decoded.raw");
    if (std::system(("sox -D " + quoted(path) + " -t raw -e signed-integer -b 32 -L " + quoted(raw) +
                     " 2>/dev/null")
                        .c_str()) != 0)
        return {};
    const std::vector<uint8> bytes = read_file_bytes(raw);
    std::vector<int32> samples(bytes.size() / 4);
    for (size_t i = 0; i < samples.size(); i++)
        samples[i] = int32(uint32(bytes[4 * i]) | uint32(bytes[4 * i + 1]) << 8 |
                           uint32(bytes[4 * i + 2]) << 16 | uint32(bytes[4 * i + 3]) << 24);
    return samples;
}

} // namespace

// The mix-down as AIFF, WAV or FLAC (from the output's name) in 16 or 24 bits: a file mixed
// alone comes out as it went in, a 24-bit file in 24 bits included, each read back by sox.
TEST(Render, ExportsEveryTypeAndWidthAsTheSourceIs)
{
    TempDir dir;
    constexpr int32 kFrames = 70000;
    // A 24-bit source: every 24-bit value's low bits in use, full scale at both ends.
    {
        std::vector<uint8> raw(size_t(kFrames) * 2 * 4);
        for (int32 i = 0; i < 2 * kFrames; i++) {
            int32 v = int32((uint32(i) * 2654435761u) >> 8) - 8388608;
            if (i == 10)
                v = 8388607;
            const uint32 u = uint32(v) << 8;
            for (int b = 0; b < 4; b++)
                raw[4 * size_t(i) + size_t(b)] = uint8(u >> (8 * b));
        }
        std::ofstream(dir.Path("in24.raw"), std::ios::binary)
            .write(reinterpret_cast<const char*>(raw.data()), std::streamsize(raw.size()));
        ASSERT_EQ(std::system(("sox -D -t raw -r 44100 -e signed-integer -b 32 -L -c 2 " +
                               quoted(dir.Path("in24.raw")) + " -b 24 " + quoted(dir.Path("in24.wav")) +
                               " 2>/dev/null")
                                  .c_str()),
                  0);
    }
    ASSERT_TRUE(write_sound_file(dir.Path("in16.aiff"), test_pattern(kFrames, 7), 2));
    struct Case {
        const char* input;
        const char* output;
        const char* bits;
        uint32 written_bits;
    };
    for (const Case& c : {Case{"in16.aiff", "out.wav", "16", 16}, Case{"in16.aiff", "out.flac", "16", 16},
                          Case{"in16.aiff", "out.aiff", "24", 24}, Case{"in24.wav", "out.aiff", "24", 24},
                          Case{"in24.wav", "out.wav", "24", 24}, Case{"in24.wav", "out.flac", "24", 24}}) {
        SCOPED_TRACE(testing::Message() << c.input << " → " << c.output << " in " << c.bits << " bits");
        const std::string out = dir.Path(c.output);
        const Result r = render(dir, {"--bits", c.bits, "-o", out, dir.Path(c.input)});
        ASSERT_EQ(r.status, 0) << r.err;
        const SoxInfo info = sox_info(out);
        ASSERT_TRUE(info.ok) << info.error;
        EXPECT_EQ(info.bits, c.written_bits);
        EXPECT_EQ(info.rate, 44100u);
        const std::vector<int32> source = sox_samples32(dir, dir.Path(c.input));
        const std::vector<int32> mixed = sox_samples32(dir, out);
        ASSERT_EQ(source.size(), size_t(2 * kFrames));
        ASSERT_EQ(mixed.size(), source.size());
        // Full scale negative is the one value never written: it comes out one step up.
        const int32 step = c.written_bits == 24 ? 256 : 65536;
        for (size_t i = 0; i < source.size(); i++)
            ASSERT_EQ(mixed[i], std::max(source[i], INT32_MIN + step)) << "sample " << i;
    }
    const std::string head = std::string(reinterpret_cast<const char*>(read_file_bytes(dir.Path("out.flac")).data()), 4);
    EXPECT_EQ(head, "fLaC");
    EXPECT_EQ(render(dir, {"--bits", "20", "-o", dir.Path("x.aiff"), dir.Path("in16.aiff")}).status, 2);
}
