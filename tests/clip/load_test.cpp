// Loading: small files into memory with their conversions, large files into a peak picture,
// and the loader's reports and cancellation.

#include "app/codes.h"
#include "clip/dolmet.h"
#include "tests/clip/soundfiles.h"
#include "tests/clip/testlane.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>

namespace {

// Makes a clip of a file as the lane does and waits for its loader to report.
std::unique_ptr<Dolmet> load(TestLane& lane, const std::string& path, int reports_before = 0)
{
    BEntry entry(path.c_str());
    auto clip = std::make_unique<Dolmet>(0, &entry, &lane);
    lane.LaneLooper()->Lock();
    clip->SetStartAndVisible(0, 10, 100);
    lane.LaneLooper()->Unlock();
    clip->ReadFileHeader();
    clip->StartLoadFile();
    EXPECT_TRUE(lane.WaitFileLoaded(reports_before + 1));
    return clip;
}

Bytes held(const Dolmet& clip)
{
    const int8* s = clip.samples.load();
    return s != nullptr ? Bytes(s, s + clip.samples_size) : Bytes();
}

Bytes wav(uint16 channels, uint32 rate, uint16 bits, const Bytes& data)
{
    return riff("WAVE", {le_chunk("fmt ", fmt_body(1, channels, rate, bits)), le_chunk("data", data)});
}

// sox writes the file; its own decoding to raw samples must equal what the clip holds.
TEST(LoadFile, SmallFilesMatchSoxsOwnConversion)
{
    if (!have_sox())
        GTEST_SKIP() << "sox is not installed";
    struct Case { const char* name; const char* options; int raw_bits; };
    const Case cases[] = {
        {"s16.aiff", "-r 44100 -c 2 -b 16", 16}, {"s8.aiff", "-r 22050 -c 1 -b 8", 8},
        {"u8.wav", "-r 11025 -c 1 -b 8 -e unsigned-integer", 8}, {"s16.wav", "-r 44100 -c 2 -b 16", 16},
        {"mono.8svx", "-r 8363 -c 1 -b 8", 8}, {"stereo.8svx", "-r 16000 -c 2 -b 8", 8},
        {"s16.raw", "-r 44100 -c 2 -b 16 -e signed-integer -L", 16},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.File(c.name);
        // A rising and falling tone, so first and last samples differ from each other and from 0.
        ASSERT_TRUE(run(std::string("sox -n ") + c.options + " '" + path + "' synth 0.1 sine 300-900 gain -3 fade 0 0.1 0.03"));
        // Raw data is its own decoding: sox wrote the samples as they are.
        const bool raw = std::string(c.name).ends_with(".raw");
        const Bytes expected = raw ? read_file(path) : sox_raw(path, c.raw_bits);
        ASSERT_FALSE(expected.empty());
        TestLane lane;
        auto clip = load(lane, path);
        const Bytes got = held(*clip);
        ASSERT_EQ(got.size(), expected.size());
        EXPECT_EQ(clip->peak_count, 0);
        EXPECT_EQ(clip->data_size, int32(got.size()));
        const size_t frame = size_t(clip->bps) * clip->channels;
        EXPECT_TRUE(std::equal(got.begin(), got.begin() + frame, expected.begin())) << "first frame";
        EXPECT_TRUE(std::equal(got.end() - frame, got.end(), expected.end() - frame)) << "last frame";
        EXPECT_EQ(got, expected);
    }
}

TEST(LoadFile, TheLoaderReportsFormatAndDuration)
{
    TempDir dir;
    const std::string path = dir.File("tone.wav");
    write_file(path, wav(2, 44100, 16, staircase16_le(2 * 22050)));
    TestLane lane;
    auto clip = load(lane, path);
    lane.Flush();
    const auto info = lane.track->Messages(MSG_DOLMET_ACTIVATED);
    ASSERT_EQ(info.size(), 1u);
    bool from_file = false;
    float time = 0;
    int8 channels = 0, bps = 0;
    EXPECT_EQ(info[0].FindBool(kFieldFromFile, &from_file), B_OK);
    EXPECT_EQ(info[0].FindFloat(kFieldTime, &time), B_OK);
    EXPECT_EQ(info[0].FindInt8(kFieldChannels, &channels), B_OK);
    EXPECT_EQ(info[0].FindInt8(kFieldBps, &bps), B_OK);
    EXPECT_TRUE(from_file);
    EXPECT_FLOAT_EQ(time, 0.5f);
    EXPECT_EQ(channels, 2);
    EXPECT_EQ(bps, 2);
    EXPECT_EQ(lane.window->Messages(MSG_DOLMET_LOADED).size(), 1u);
}

TEST(LoadFile, EightBitWavBecomesSigned)
{
    TempDir dir;
    const std::string path = dir.File("u8.wav");
    write_file(path, wav(1, 8000, 8, Bytes{0x80, 0xff, 0x00, 0x7f, 0x81}));
    TestLane lane;
    auto clip = load(lane, path);
    EXPECT_EQ(held(*clip), (Bytes{0x00, 0x7f, 0x80, 0xff, 0x01}));
}

TEST(LoadFile, TheSmallFileLimitDecidesMemoryOrPeaks)
{
    TempDir dir;
    for (int32 bytes : {131072, 131073}) {
        SCOPED_TRACE(bytes);
        const std::string path = dir.File("limit.wav");
        write_file(path, wav(1, 44100, 8, Bytes(size_t(bytes), 0x90)));
        TestLane lane;
        auto clip = load(lane, path);
        if (bytes == 131072) {
            EXPECT_NE(clip->samples.load(), nullptr);
            EXPECT_EQ(clip->peak_count, 0);
        } else {
            EXPECT_EQ(clip->samples.load(), nullptr);
            EXPECT_GT(clip->peak_count, 0);
        }
    }
}

TEST(LoadFile, StereoEightSvxIsInterleavedAndHeldWhateverItsSize)
{
    TempDir dir;
    const std::string small = dir.File("lr.8svx");
    write_file(small, form("8SVX", {be_chunk("VHDR", vhdr_body(8000, 0)), be_chunk("CHAN", chan_body(6)),
                                    be_chunk("BODY", Bytes{1, 2, 0xfd, 0xfe})}));
    {
        TestLane lane;
        auto clip = load(lane, small);
        EXPECT_EQ(held(*clip), (Bytes{1, 0xfd, 2, 0xfe}));
        EXPECT_EQ(clip->frames, 2);
    }
    const std::string big = dir.File("big.8svx");
    Bytes body(1 << 20);
    for (size_t i = 0; i < body.size(); i++)
        body[i] = uint8(i * 7);
    write_file(big, form("8SVX", {be_chunk("VHDR", vhdr_body(22050, 0)), be_chunk("BODY", body)}));
    TestLane lane;
    auto clip = load(lane, big);
    EXPECT_EQ(held(*clip), body);
    EXPECT_EQ(clip->peak_count, 0);
}

// A file that shrinks between its header and its loading: the rest is silence, not stale memory.
TEST(LoadFile, ShortSmallFileIsFilledWithSilence)
{
    TempDir dir;
    const std::string path = dir.File("short.wav");
    Bytes data(4000, 0x11);
    Bytes bytes = riff("WAVE", {le_chunk("fmt ", fmt_body(1, 2, 44100, 16)), le_chunk("data", data)});
    write_file(path, bytes);
    BEntry entry(path.c_str());
    Dolmet clip(0, &entry, nullptr);
    ASSERT_TRUE(clip.ReadFileHeader());
    ASSERT_EQ(truncate(path.c_str(), off_t(bytes.size() - 4000 + 100)), 0);
    // Leave a used buffer of the same size behind, so stale bytes would show.
    delete[] static_cast<int8*>(memset(new int8[4000], 0x55, 4000));
    ASSERT_TRUE(clip.LoadFile());
    const Bytes got = held(clip);
    ASSERT_EQ(got.size(), 4000u);
    EXPECT_TRUE(std::all_of(got.begin(), got.begin() + 100, [](uint8 b) { return b == 0x11; }));
    EXPECT_TRUE(std::all_of(got.begin() + 100, got.end(), [](uint8 b) { return b == 0; }));
}

// 10 s of 16-bit stereo at 44100 Hz: 14 chunks, 13 of 2434 points and one of 1115.
TEST(LoadFile, PeakPictureOfTenSeconds)
{
    const uint32 seed = std::random_device{}();
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> sample(-32768, 32767);
    const int32 frames = 441000;
    std::vector<int16> signal(size_t(frames) * 2);
    for (int16& s : signal)
        s = int16(sample(random) / (1 + int(random() % 4)));
    Bytes data(signal.size() * 2);
    memcpy(data.data(), signal.data(), data.size());
    TempDir dir;
    const std::string path = dir.File("ten.wav");
    write_file(path, wav(2, 44100, 16, data));

    TestLane lane;
    auto clip = load(lane, path);
    ASSERT_EQ(clip->peak_count, 32757);
    EXPECT_EQ(clip->samples.load(), nullptr);
    EXPECT_EQ(clip->load_progress, -1);
    // Progress is reported without the window's lock, rising, at most once per chunk and
    // never for the last one (the loaded clip is redrawn whole).
    const std::vector<float> progress = lane.Progress();
    ASSERT_GE(progress.size(), 1u);
    EXPECT_LE(progress.size(), 13u);
    EXPECT_TRUE(lane.progress_unlocked);
    EXPECT_FLOAT_EQ(progress.front(), 131072.0f / 1764000.0f);
    EXPECT_TRUE(std::adjacent_find(progress.begin(), progress.end(),
                                   std::greater_equal<float>()) == progress.end());
    EXPECT_LT(progress.back(), 1.0f);

    // Independently: each chunk's points cover r = f/p frames each, min and max from 0.
    int32 point = 0;
    for (int32 chunk_first = 0; chunk_first < frames; chunk_first += 32768) {
        const int32 f = std::min(32768, frames - chunk_first);
        const int32 p = f == 32768 ? 2434 : 1115;
        const float r = float(f) / float(p); // the point width as the reduction defines it
        for (int32 k = 0; k < p; k++, point++) {
            const int32 a = chunk_first + int32(r * float(k)), b = chunk_first + int32(r * float(k + 1));
            int lo[2] = {0, 0}, hi[2] = {0, 0};
            for (int32 i = a; i < b; i++)
                for (int c = 0; c < 2; c++) {
                    lo[c] = std::min<int>(lo[c], signal[2 * size_t(i) + c]);
                    hi[c] = std::max<int>(hi[c], signal[2 * size_t(i) + c]);
                }
            const int16* got = clip->peaks + 4 * size_t(point);
            ASSERT_EQ(got[0], lo[0]) << point;
            ASSERT_EQ(got[1], hi[0]) << point;
            ASSERT_EQ(got[2], lo[1]) << point;
            ASSERT_EQ(got[3], hi[1]) << point;
        }
    }
    EXPECT_EQ(point, 32757);
}

TEST(LoadFile, AiffSamplesAreByteSwappedInThePeaks)
{
    TempDir dir;
    const std::string path = dir.File("big.aiff");
    // 200000 mono frames of 1000, then one of -1234 at the very end.
    Bytes data = staircase16_be(200000, 1000, 0);
    data[data.size() - 2] = uint8(uint16(-1234) >> 8);
    data[data.size() - 1] = uint8(uint16(-1234));
    write_file(path, form("AIFF", {be_chunk("COMM", comm_body(1, 200000, 16, 44100)), be_chunk("SSND", ssnd_body(data))}));
    TestLane lane;
    auto clip = load(lane, path);
    const int32 points = clip->peak_count;
    ASSERT_GT(points, 0);
    EXPECT_EQ(clip->peaks[0], 0);
    EXPECT_EQ(clip->peaks[1], 1000);
    EXPECT_EQ(clip->peaks[2 * (points - 1)], -1234);
}

TEST(LoadFile, RejectedHeaderLoadsNothing)
{
    TempDir dir;
    const std::string path = dir.File("unknown.wav");
    write_file(path, riff("WAVE", {le_chunk("fmt ", fmt_body(0x1234, 2, 44100, 32)), le_chunk("data", Bytes(800))}));
    TestLane lane;
    auto clip = load(lane, path);
    EXPECT_EQ(clip->frames, 0);
    EXPECT_EQ(clip->samples.load(), nullptr);
    EXPECT_EQ(clip->peak_count, 0);
}

// The window thread destroys a clip while holding the window's lock, as a lane does; the
// loader, waiting for that lock to report the loaded file, must give up rather than wait
// forever.
TEST(LoadFile, DestroyedWhileReducingUnderTheWindowLock)
{
    TempDir dir;
    const std::string path = dir.File("long.wav");
    write_file(path, wav(2, 44100, 16, Bytes(4 << 20, 3)));
    TestLane lane;
    BEntry entry(path.c_str());
    lane.LaneLooper()->Lock();
    auto clip = std::make_unique<Dolmet>(0, &entry, &lane);
    clip->SetStartAndVisible(0, 10, 100);
    ASSERT_TRUE(clip->ReadFileHeader());
    clip->StartLoadFile();
    while (lane.Progress().empty()) // the first chunk is reduced
        snooze(1000);
    EXPECT_GE(find_thread("loadfile"), 0); // the loader is named for the user's tools
    clip.reset();
    lane.LaneLooper()->Unlock();
    lane.Flush();
    EXPECT_EQ(lane.FileLoadedCount(), 0);
    EXPECT_TRUE(lane.track->Messages(MSG_DOLMET_ACTIVATED).empty());
    EXPECT_TRUE(lane.progress_unlocked);
}

TEST(LoadFile, NoFileNoReport)
{
    TempDir dir;
    const std::string path = dir.File("gone.wav");
    write_file(path, wav(2, 44100, 16, Bytes(400)));
    BEntry entry(path.c_str());
    TestLane lane;
    Dolmet clip(0, &entry, &lane);
    ASSERT_TRUE(clip.ReadFileHeader());
    remove(path.c_str());
    EXPECT_FALSE(clip.LoadFile());
    EXPECT_EQ(lane.FileLoadedCount(), 0);
}

} // namespace
