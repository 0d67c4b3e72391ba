// Hostile files through the whole clip path: header, loader, and playback in both modes
// must end (never crash, never wait forever).

#include "clip/dolmet.h"
#include "tests/clip/soundfiles.h"
#include "tests/clip/testlane.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

namespace {

Bytes fmt(uint16 tag, uint16 channels, uint32 rate, uint16 bits) { return le_chunk("fmt ", fmt_body(tag, channels, rate, bits)); }
// The 0 is the COMM frame count, so the number of frames has to come from the sound data and not
// from this field.
Bytes comm(uint16 channels, uint16 bits, double rate) { return be_chunk("COMM", comm_body(channels, 0, bits, rate)); }

// Plays the region to its end; false if it did not end within the requests allowed.
bool plays_to_the_end(Dolmet& clip, bool real_time)
{
    clip.InitPlayAll();
    // The status is not checked, since a clip that cannot set up its buffers must still reach -1
    // in the loop below.
    clip.InitPlayBuffers();
    std::vector<float> out(2 * 4096);
    // The bound turns endless playback into a failure. It leaves ample room: 3000 frames at rate
    // 100 last 30 seconds, which is 1323000 frames at 44100 or 323 requests.
    for (int request = 0; request < 20000; request++) {
        const int32 result = clip.FillDACBuffer(out.data(), 4096, 44100, real_time);
        // -1 means the end, 0 means nothing was ready, and a positive result counts stereo frames,
        // which cannot exceed the 4096 requested.
        EXPECT_TRUE(result >= -1 && result <= 4096) << result;
        if (result == -1) {
            clip.StopPlaying();
            return true;
        }
        if (result == 0)
            snooze(200); // a late stream buffer in real-time mode
    }
    clip.StopPlaying();
    return false;
}

// Each file passes through the header, the loader and both playback modes in turn. A refused
// header does not end the case: loading and playback still have to finish.
TEST(BadInput, EveryFileEndsItsLoadingAndItsPlayback)
{
    struct Case { const char* name; Bytes bytes; };
    const Case cases[] = {
        {"truncated AIFF header", Bytes{'F', 'O', 'R', 'M', 0, 0, 0, 0, 'A', 'I', 'F', 'F', 'C', 'O'}},
        {"SSND claims 4 GiB", form("AIFF", {comm(1, 8, 8000), be_chunk_sized("SSND", 0xffffffff, Bytes(5000))})},
        {"SSND claims past the end", form("AIFF", {comm(2, 16, 44100), be_chunk_sized("SSND", 600000, Bytes(300000))})},
        {"chunk negative as signed", form("AIFF", {be_chunk_sized("JUNK", 0x80000000, Bytes(16)), comm(2, 16, 44100)})},
        {"BODY claims 2 GiB", form("8SVX", {be_chunk("VHDR", vhdr_body(8000, 0)), be_chunk_sized("BODY", 0x7fffffff, Bytes(3000))})},
        {"zero channels", riff("WAVE", {fmt(1, 0, 44100, 16), le_chunk("data", Bytes(2000))})},
        {"zero rate", riff("WAVE", {fmt(1, 2, 0, 16), le_chunk("data", Bytes(2000))})},
        {"zero bits", riff("WAVE", {fmt(1, 2, 44100, 0), le_chunk("data", Bytes(2000))})},
        {"3 channels", riff("WAVE", {fmt(1, 3, 44100, 16), le_chunk("data", Bytes(6000))})},
        {"3 channels, streamed", riff("WAVE", {fmt(1, 3, 22050, 16), le_chunk("data", Bytes(300000))})},
        {"24-bit", form("AIFF", {comm(2, 24, 48000), be_chunk("SSND", ssnd_body(Bytes(6000)))})},
        {"24-bit, streamed", form("AIFF", {comm(2, 24, 48000), be_chunk("SSND", ssnd_body(Bytes(300000)))})},
        {"odd raw", Bytes(140001, 0x33)},
        {"8-bit rate 100", riff("WAVE", {fmt(1, 1, 100, 8), le_chunk("data", Bytes(3000))})},
        {"rate 2 GHz", riff("WAVE", {fmt(1, 2, 2000000000, 16), le_chunk("data", Bytes(200000))})},
        {"empty", Bytes()},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.File("bad.snd");
        write_file(path, c.bytes);
        TestLane lane;
        BEntry entry(path.c_str());
        Dolmet clip(0.25f, &entry, &lane);
        clip.SetStartAndVisible(0, 10, 100);
        const bool header = clip.ReadFileHeader();
        // Loading must succeed even after a refused header, and the lane must hear of it exactly
        // once, so nobody waits for a clip that never reports.
        ASSERT_TRUE(clip.LoadFile());
        EXPECT_EQ(lane.FileLoadedCount(), 1);
        // The product is formed in 64 bits because it could overflow an int32 before the
        // comparison, for example with a chunk that claims 4 GiB.
        EXPECT_LE(int64(clip.frames) * clip.bps * clip.channels, int64(INT32_MAX));
        EXPECT_LE(clip.peak_count, Dolmet::kPeakPoints);
        // With no frames, playback has nothing to read from a file whose format was refused.
        if (!header) {
            EXPECT_EQ(clip.frames, 0);
        }
        // The same clip is played twice, so the second pass also checks that playback can start
        // again after StopPlaying().
        for (bool real_time : {false, true})
            EXPECT_TRUE(plays_to_the_end(clip, real_time)) << (real_time ? "real time" : "grandmix");
    }
}

TEST(BadInput, NotAFileAtAll)
{
    TempDir dir;
    TestLane lane;
    // A directory and a missing path both leave the clip without samples, and playing such a clip
    // must still end.
    for (const std::string& path : {dir.Path(), dir.File("missing")}) {
        SCOPED_TRACE(path);
        BEntry entry(path.c_str());
        Dolmet clip(0, &entry, &lane);
        EXPECT_FALSE(clip.ReadFileHeader());
        clip.LoadFile();
        EXPECT_EQ(clip.samples.load(), nullptr);
        EXPECT_TRUE(plays_to_the_end(clip, true));
    }
}

// The file is cut short while it streams: the clip plays what is left and ends.
TEST(BadInput, AFileThatShrinksWhileItStreams)
{
    for (bool real_time : {false, true}) {
        SCOPED_TRACE(real_time);
        TempDir dir;
        const std::string path = dir.File("shrinking.wav");
        // 1 << 20 bytes at 4 bytes a frame are 262144 frames.
        write_file(path, riff("WAVE", {fmt(1, 2, 44100, 16), le_chunk("data", Bytes(1 << 20, 0x21))}));
        TestLane lane;
        BEntry entry(path.c_str());
        Dolmet clip(0, &entry, &lane);
        clip.SetStartAndVisible(0, 10, 100);
        ASSERT_TRUE(clip.ReadFileHeader());
        ASSERT_TRUE(clip.LoadFile());
        clip.InitPlayAll();
        ASSERT_EQ(clip.InitPlayBuffers(), B_OK);
        // The cut comes after the header, the load and the buffer setup, so the clip still counts
        // on the full length. Of the 200000 bytes left, 44 are header, which leaves 49989 whole
        // frames.
        ASSERT_EQ(truncate(path.c_str(), 200000), 0);
        std::vector<float> out(2 * 4096);
        int32 result = 0;
        for (int request = 0; request < 20000 && result != -1; request++) {
            result = clip.FillDACBuffer(out.data(), 4096, 44100, real_time);
            if (result == 0)
                snooze(200);
        }
        EXPECT_EQ(result, -1);
        // The position must stay below 262144 frames: the clip ends early and does not run through
        // the part that was cut off.
        EXPECT_LT(clip.play_pos, (1 << 20) / 4);
        clip.StopPlaying();
    }
}

} // namespace
