// Applying filters to clips on their "apply_effect" threads, with the test add-ons: the result
// is read back by sox.

#include "app/filterhost.h"
#include "clip/dolmet.h"
#include "platform/storage/Entry.h"
#include "platform/storage/FindDirectory.h"
#include "platform/storage/Path.h"
#include "tests/app/soundfile.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <sys/xattr.h>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Each test gets its own filter host, filled from the "SoundFilters" folder beside the test
// executable, and its own scratch folder. Clips are locals of the test body, so they are gone
// before the host whose filters they used and before TearDown() removes their files.
class ApplyFilter : public testing::Test {
protected:
    void SetUp() override
    {
        BPath executable, directory;
        get_executable_path(&executable);
        executable.GetParent(&directory);
        directory.Append("SoundFilters");
        host.LoadFilters(directory.Path());
        // The process id and the test name together keep runs that go on at the same time out of
        // each other's files.
        dir = fs::temp_directory_path() /
              ("dolmets-apply-" + std::to_string(getpid()) + "-" +
               testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string Path(const char* name) const { return (dir / name).string(); }

    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value; a failed lookup is reported under the filter's name and the test goes on.
    image_id Id(const char* name)
    {
        image_id id = -1;
        EXPECT_EQ(host.FindFilterId(name, &id), 0) << name;
        return id;
    }

    // Reaches a variable inside the loaded add-on, so that the test and the filter share one
    // counter or gate. T must be the variable's real type, since the cast from void* checks
    // nothing. The lookup's status is dropped, so callers test the pointer before using it.
    template <typename T> T* Symbol(const char* filter, const char* name)
    {
        void* location = nullptr;
        get_image_symbol(Id(filter), name, B_SYMBOL_TYPE_ANY, &location);
        return static_cast<T*>(location);
    }

    // A clip of the file with its header read; small files are loaded into memory.
    std::unique_ptr<Dolmet> Clip(const std::string& path, bool load)
    {
        BEntry entry(path.c_str());
        auto clip = std::make_unique<Dolmet>(0.0f, &entry, nullptr);
        EXPECT_TRUE(clip->ReadFileHeader()) << path;
        clip->SetStartAndVisible(0, 10, 100); // as the lane places it
        if (load)
            clip->LoadFile();
        return clip;
    }

    // What the document window does on 'appl': filter, whole clip (or its range), start.
    int32 Apply(const char* filter, Dolmet& clip, bool range = false)
    {
        // The order matters: playing is stopped, the filter is attached, the part to process is
        // set, and only then the thread starts. The range variant takes range_start and range_end,
        // which the test must have set before.
        clip.StopPlaying();
        EXPECT_EQ(host.InitPreviewFilter(Id(filter), &clip), 0);
        if (range)
            clip.InitPlayRange();
        else
            clip.InitPlayAll();
        // Only a result of 0 means a thread was started; waiting for it here lets the tests read
        // the file as soon as Apply() returns.
        const int32 result = clip.StartApplyFilter();
        if (result == 0)
            wait_for_thread(clip.filter_thread, nullptr);
        return result;
    }

    FilterHost host;
    fs::path dir;
};

// 40000 frames: 160000 bytes, more than a clip holds in memory, so it streams from the file.
constexpr int kStreamedFrames = 40000;

TEST_F(ApplyFilter, AStreamed16BitAiffStaysAValidAiffWithProcessedSamples)
{
    const std::string path = Path("streamed.aiff");
    const std::vector<int16_t> original = staircase(kStreamedFrames);
    ASSERT_TRUE(sox_write(path, "aiff", original));
    const std::vector<uint8_t> before = file_bytes(path);
    auto clip = Clip(path, false);
    // Null samples show that the clip works from its file; with samples in memory the test would
    // exercise another path.
    ASSERT_EQ(clip->samples.load(), nullptr);
    // Taken before the filter runs: the bytes from 0 up to data_offset are the header compared
    // below.
    const int32 header = clip->data_offset;

    ASSERT_EQ(Apply("Invert", *clip), 0);
    EXPECT_EQ(sox_read(path), inverted(original)) << "big-endian samples, every one processed";
    const std::vector<uint8_t> after = file_bytes(path);
    // Fatal on purpose: std::equal() below gets no end for the second buffer and would read past a
    // shorter one.
    ASSERT_EQ(after.size(), before.size());
    EXPECT_TRUE(std::equal(before.begin(), before.begin() + header, after.begin()))
        << "the header is untouched";
    // After the run the clip has no frames left to play and no filter attached.
    EXPECT_EQ(clip->play_left, -1);
    EXPECT_EQ(clip->filter_process, nullptr);
}

TEST_F(ApplyFilter, OnlyTheRangeIsProcessed)
{
    const std::string path = Path("range.aiff");
    const std::vector<int16_t> original = staircase(kStreamedFrames);
    ASSERT_TRUE(sox_write(path, "aiff", original));
    auto clip = Clip(path, false);
    clip->range_start = 0.25f;
    clip->range_end = 0.5f;
    // Called here only to learn which frames the clip itself picks, so that the test need not
    // repeat its rounding; Apply() sets the same range again. play_offset is in bytes, and 4 bytes
    // make a 16-bit stereo frame, while play_left is already in frames.
    clip->InitPlayRange();
    const size_t first = size_t(clip->play_offset) / 4;
    const size_t count = size_t(clip->play_left);
    // An empty range, or one that starts at the first frame, would prove nothing about the part
    // that must stay as it was.
    ASSERT_GT(first, 0u);
    ASSERT_GT(count, 0u);
    ASSERT_EQ(Apply("Invert", *clip, true), 0);

    std::vector<int16_t> expected = original;
    // Frames become interleaved samples by doubling: first 100 and count 50 would cover samples
    // 200 to 299.
    for (size_t i = first * 2; i < (first + count) * 2; i++)
        expected[i] = int16_t(~expected[i]);
    EXPECT_EQ(sox_read(path), expected);
}

TEST_F(ApplyFilter, StreamedWavFilesKeepTheirEncoding)
{
    struct Case {
        const char* name;
        int bits;
    };
    for (const Case& c : {Case{"16.wav", 16}, Case{"8.wav", 8}}) {
        SCOPED_TRACE(c.name);
        const std::string path = Path(c.name);
        // 8-bit needs twice the frames to stream.
        ASSERT_TRUE(sox_write(path, "wav", staircase(kStreamedFrames * 16 / c.bits), c.bits));
        // Read back rather than taken from staircase(), because an 8-bit file has lost the low
        // byte of each sample.
        const std::vector<int16_t> original = sox_read(path);
        auto clip = Clip(path, false);
        ASSERT_EQ(clip->samples.load(), nullptr);
        ASSERT_EQ(Apply("Invert", *clip), 0);
        std::vector<int16_t> expected = original;
        // sox_read() gives 8-bit samples in the high byte, so only that byte is inverted and the
        // low one stays zero: 1280 is 5 * 256, ~5 is -6, and the result is -1536, where a plain
        // ~1280 would give -1281.
        for (int16_t& s : expected)
            s = c.bits == 16 ? int16_t(~s) : int16_t(int8_t(~int8_t(s >> 8)) * 256);
        EXPECT_EQ(sox_read(path), expected);
    }
}

TEST_F(ApplyFilter, AFileShorterThanTheClipEndsTheRunAtItsEnd)
{
    const std::string path = Path("shrunk.aiff");
    const std::vector<int16_t> original = staircase(kStreamedFrames);
    ASSERT_TRUE(sox_write(path, "aiff", original));
    const auto size = fs::file_size(path);
    // The clip is told of 400000 frames, 1600000 bytes, while the file holds samples for 40000
    // frames, so reading runs dry after a tenth of the expected length.
    auto clip = Clip(path, false);
    clip->frames = kStreamedFrames * 10; // the file was cut short after the clip read it
    ASSERT_EQ(Apply("Invert", *clip), 0); // returns: the thread did not spin at the end
    EXPECT_EQ(fs::file_size(path), size) << "nothing written past the end";
    EXPECT_EQ(sox_read(path), inverted(original));
}

// A clip held in memory keeps its result in memory and in its file, in the file's encoding.
TEST_F(ApplyFilter, AClipInMemoryWritesItsResultIntoItsFileToo)
{
    struct Case {
        const char* name;
        const char* type;
        int bits;
        bool range;
    };
    long files = 0; // in the folder
    for (const Case& c : {Case{"16.aiff", "aiff", 16, false}, Case{"16.wav", "wav", 16, false},
                          Case{"8.wav", "wav", 8, false}, Case{"8.8svx", "8svx", 8, false},
                          Case{"range.aiff", "aiff", 16, true}, Case{"range.8svx", "8svx", 8, true}}) {
        SCOPED_TRACE(c.name);
        const std::string path = Path(c.name);
        ASSERT_TRUE(sox_write(path, c.type, staircase(2000), c.bits));
        const std::vector<int16_t> original = sox_read(path);
        ASSERT_EQ(original.size(), 4000u);
        // All bytes that are not samples are counted as header, which is right as long as the
        // samples come last in the file. 2000 stereo frames are 4000 samples of one or two bytes.
        const size_t header = file_bytes(path).size() - 4000 * size_t(c.bits / 8);
        const std::vector<uint8_t> before = file_bytes(path);
        // The attribute is stored without a terminating zero: 12 is the length of "audio/x-test",
        // and the same count is expected back after the run.
        ASSERT_EQ(setxattr(path.c_str(), "user.mime_type", "audio/x-test", 12, 0), 0);
        auto clip = Clip(path, true);
        ASSERT_NE(clip->samples.load(), nullptr);
        // A copy of the raw bytes, since the filter changes the clip's own buffer in place.
        std::vector<int8> memory(clip->samples.load(), clip->samples.load() + clip->samples_size);

        size_t first = 0, count = 2000;
        if (c.range) {
            clip->range_start = 0.01f;
            clip->range_end = 0.03f;
            clip->InitPlayRange();
            // Here the bytes in a frame depend on the case: 4 for 16 bits, 2 for 8 bits.
            first = size_t(clip->play_offset) / (size_t(c.bits / 8) * 2);
            count = size_t(clip->play_left);
            ASSERT_GT(first, 0u);
            // Together with the check above, this leaves untouched frames on both sides of the
            // range.
            ASSERT_LT(first + count, 2000u);
        }
        ASSERT_EQ(Apply("Invert", *clip, c.range), 0);

        std::vector<int16_t> expected = original;
        for (size_t i = first * 2; i < (first + count) * 2; i++)
            expected[i] = c.bits == 16 ? int16_t(~expected[i])
                                       : int16_t(int8_t(~int8_t(expected[i] >> 8)) * 256);
        EXPECT_EQ(sox_read(path), expected) << "the file holds the result";
        const std::vector<uint8_t> after = file_bytes(path);
        ASSERT_EQ(after.size(), before.size());
        EXPECT_TRUE(std::equal(before.begin(), before.begin() + long(header), after.begin()))
            << "the header is untouched";
        const size_t sample_bytes = size_t(c.bits / 8);
        // Inverting byte by byte is the same as inverting whole samples, whatever their width or
        // byte order, so one loop serves all the encodings.
        for (size_t i = first * 2 * sample_bytes; i < (first + count) * 2 * sample_bytes; i++)
            memory[i] = int8(~memory[i]);
        EXPECT_EQ(std::vector<int8>(clip->samples.load(), clip->samples.load() + clip->samples_size),
                  memory)
            << "and so does the memory";
        char type[32] = {};
        EXPECT_EQ(getxattr(path.c_str(), "user.mime_type", type, sizeof type - 1), 12);
        EXPECT_STREQ(type, "audio/x-test") << "the file keeps its type";
        files++;
        // Each case adds one file of its own, so a temporary copy left behind would raise the
        // count above the number of cases done.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), files)
            << "no file left beside it";
    }
}

// The clip has no entry, only a buffer: 1000 frames of 2 channels and 2 bytes are its 4000 bytes.
// Applying must fail before a thread starts and leave each byte as it was.
TEST_F(ApplyFilter, ARecordedClipIsLeftAlone)
{
    Dolmet clip(0, nullptr, nullptr);
    auto* data = new int8[4000];
    for (int i = 0; i < 4000; i++)
        data[i] = int8(i);
    clip.SetBuffer(data, 4000, 1000);
    clip.SetSampleInfo(2, 2, 44100);
    EXPECT_EQ(Apply("Invert", clip), -1);
    EXPECT_EQ(clip.filter_thread, -1);
    for (int i = 0; i < 4000; i++)
        ASSERT_EQ(clip.samples.load()[i], int8(i)) << i;
}

TEST_F(ApplyFilter, ARefusedInitEffectProcessesNothing)
{
    const std::string path = Path("refused.aiff");
    ASSERT_TRUE(sox_write(path, "aiff", staircase(kStreamedFrames)));
    const std::vector<uint8_t> before = file_bytes(path);
    auto clip = Clip(path, false);
    auto* pieces = Symbol<std::atomic<int>>("Refuse", "test_filter_pieces");
    ASSERT_NE(pieces, nullptr);
    // The refusal does not show in the result: the start still counts as a success, and only the
    // piece counter and the unchanged file tell that nothing was processed.
    ASSERT_EQ(Apply("Refuse", *clip), 0);
    EXPECT_EQ(*pieces, 0);
    EXPECT_EQ(file_bytes(path), before);

    // In a preview, a streamed clip refuses to start.
    EXPECT_EQ(host.InitPreviewFilter(Id("Refuse"), clip.get()), 0);
    clip->InitPlayAll();
    EXPECT_EQ(clip->InitPlayBuffers(), -1);
    clip->StopPlaying();
}

TEST_F(ApplyFilter, ANonZeroResultEndsAfterTheCurrentPiece)
{
    const std::string path = Path("stop.aiff");
    const std::vector<int16_t> original = staircase(kStreamedFrames);
    ASSERT_TRUE(sox_write(path, "aiff", original));
    auto clip = Clip(path, false);
    ASSERT_EQ(Apply("Stop early", *clip), 0);
    std::vector<int16_t> expected = original;
    // 65536 bytes are 32768 samples of 16 bits, or 16384 frames. The other 47232 of the 80000
    // samples must come out as they went in.
    for (size_t i = 0; i < 65536 / 2; i++)
        expected[i] = int16_t(~expected[i]);
    EXPECT_EQ(sox_read(path), expected) << "the first 64 KiB piece stays processed";
}

TEST_F(ApplyFilter, AClipsDestructionEndsAndWaitsForItsFilterThread)
{
    const std::string path = Path("destroyed.aiff");
    ASSERT_TRUE(sox_write(path, "aiff", staircase(kStreamedFrames)));
    auto* gate = Symbol<std::atomic<bool>>("Invert", "test_filter_gate");
    auto* active = Symbol<std::atomic<int>>("Invert", "test_filter_active");
    auto* pieces = Symbol<std::atomic<int>>("Invert", "test_filter_pieces");
    ASSERT_TRUE(gate && active && pieces);
    // The counter lives in the add-on, and other tests in the same process may have raised it, so
    // only the difference counts.
    const int pieces_before = *pieces;
    *gate = false;

    std::unique_ptr<Dolmet> clip = Clip(path, false);
    // The unique_ptr cannot be asked for the clip while another thread resets it. The plain
    // pointer stays usable until the gate opens, because the destructor is held up by the filter
    // thread until then.
    Dolmet* raw = clip.get();
    ASSERT_EQ(host.InitPreviewFilter(Id("Invert"), raw), 0);
    raw->InitPlayAll();
    ASSERT_EQ(raw->StartApplyFilter(), 0);
    while (*pieces == pieces_before)
        snooze(1000); // the thread is inside the first piece, held at the gate

    std::atomic<int> active_after_delete{-1};
    // Deletion needs a thread of its own: the destructor blocks until the filter thread ends, and
    // that thread waits for the gate this one opens. On a single thread both would wait forever.
    std::thread deleter([&] {
        clip.reset();
        active_after_delete = active->load();
    });
    while (!raw->abort.load())
        snooze(1000); // the destructor has asked the thread to end and waits for it
    *gate = true;
    deleter.join();
    EXPECT_EQ(active_after_delete, 0) << "the destructor returned only after the thread ended";
    // The one extra piece is the one held at the gate, which may finish; a second would mean the
    // abort request was not heeded.
    EXPECT_EQ(*pieces, pieces_before + 1) << "no piece after the destruction began";
}

} // namespace
