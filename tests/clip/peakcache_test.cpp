// The peak-picture cache as the loader uses it: a reopened file's picture comes from the
// cache (no sample read) and equals the one built from the samples; a changed file, a
// damaged entry or another reader version is never used. Each test has a cache folder of
// its own.

#include "clip/dolmet.h"
#include "clip/peakcache.h"
#include "tests/clip/soundfiles.h"
#include "tests/clip/testlane.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

// Points XDG_CACHE_HOME (and HOME) at folders of the test's own for its lifetime.
class CacheHome {
public:
    // The old values are read in the initializer list, before setenv replaces them. The
    // environment belongs to the whole process, so nested instances must end in reverse order, as
    // scopes make them do.
    CacheHome(const std::string& cache, const std::string& home)
        : old_cache(get("XDG_CACHE_HOME")), old_home(get("HOME"))
    {
        setenv("XDG_CACHE_HOME", cache.c_str(), 1);
        setenv("HOME", home.c_str(), 1);
    }
    ~CacheHome()
    {
        setenv("XDG_CACHE_HOME", old_cache.c_str(), 1);
        setenv("HOME", old_home.c_str(), 1);
    }

private:
    // getenv returns null for an unset variable, and a std::string must not be built from null, so
    // unset reads as empty.
    static std::string get(const char* name)
    {
        const char* v = std::getenv(name);
        return v != nullptr ? v : "";
    }
    std::string old_cache, old_home;
};

Bytes wav(uint16 channels, uint32 rate, uint16 bits, const Bytes& data)
{
    return riff("WAVE", {le_chunk("fmt ", fmt_body(1, channels, rate, bits)), le_chunk("data", data)});
}

// The same seed gives the same bytes, so runs are repeatable, while another seed gives other
// samples and so another picture. The uint32 product wraps by design, and the byte comes from bits
// 16-23 because the low bits of such a generator repeat after short periods.
Bytes noise(size_t bytes, uint32 seed)
{
    Bytes b(bytes);
    for (size_t i = 0; i < bytes; i++) {
        seed = seed * 1103515245 + 12345;
        b[i] = uint8(seed >> 16);
    }
    return b;
}

struct Loaded {
    // Minimum and maximum for each channel of each point: points × 2 × channels values.
    std::vector<int16> peaks;
    int32 points = 0;
    size_t progress_reports = 0; // 0: no chunk of samples was reduced
};

// Opens the file with a new lane and clip, as a first opening would, so only the cache folder can
// carry anything from one call to the next. The peaks are copied out because the clip ends with
// this function.
Loaded load_peaks(const std::string& path)
{
    TestLane lane;
    BEntry entry(path.c_str());
    Dolmet clip(0, &entry, &lane);
    // The lane's looper is locked around the change to the clip's place and view.
    lane.LaneLooper()->Lock();
    clip.SetStartAndVisible(0, 10, 100);
    lane.LaneLooper()->Unlock();
    EXPECT_TRUE(clip.ReadFileHeader());
    clip.StartLoadFile();
    // peak_count and peaks are read only after the lane has reported the file as loaded.
    EXPECT_TRUE(lane.WaitFileLoaded(1));
    Loaded l;
    l.points = clip.peak_count.load();
    l.peaks.assign(clip.peaks, clip.peaks + size_t(l.points) * 2 * clip.channels);
    l.progress_reports = lane.Progress().size();
    return l;
}

// The key is made from the file as it is at the time of the call, so call this after the file has
// its final content and times.
std::string entry_of(const std::string& path)
{
    BFile file(path.c_str(), B_READ_ONLY);
    PeakCacheKey key;
    EXPECT_TRUE(peak_cache_key(file, path.c_str(), &key));
    return peak_cache_file(key);
}

// 2 s of 16-bit stereo: reduced in several chunks.
constexpr size_t kBytes = 352800;

} // namespace

TEST(PeakCache, ReopeningReadsNoSamplesAndDrawsTheSamePicture)
{
    TempDir dir;
    CacheHome home(dir.File("cache"), dir.File("home"));
    const std::string path = dir.File("two.wav");
    write_file(path, wav(2, 44100, 16, noise(kBytes, 7)));

    const Loaded built = load_peaks(path);
    ASSERT_GT(built.points, 0);
    // Shows that building does report progress; without this, the 0 expected of the second load
    // would prove nothing.
    EXPECT_GT(built.progress_reports, 0u);
    // rfind with position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(entry_of(path).rfind(dir.File("cache") + "/dolmets/peaks/", 0), 0u);

    const Loaded cached = load_peaks(path);
    EXPECT_EQ(cached.progress_reports, 0u);
    EXPECT_EQ(cached.points, built.points);
    EXPECT_TRUE(cached.peaks == built.peaks);
}

TEST(PeakCache, AChangedFileIsReducedAgain)
{
    struct Case {
        const char* change;
        size_t bytes;  // of the new data
        bool same_time; // the modification time is put back as it was
    };
    // Each case leaves as much as possible unchanged, so that one difference alone must keep the
    // old picture from being used: the time, the size, or only the nanoseconds of the time.
    for (const Case& c : {Case{"same size, new time", kBytes, false},
                          Case{"new size, same time", kBytes + 4000, true},
                          Case{"same size, same time to the second", kBytes, true}}) {
        SCOPED_TRACE(c.change);
        TempDir dir;
        CacheHome home(dir.File("cache"), dir.File("home"));
        const std::string path = dir.File("song.wav");
        write_file(path, wav(2, 44100, 16, noise(kBytes, 1)));
        struct stat before{};
        // Taken before the rewrite, which sets a new modification time.
        ASSERT_EQ(stat(path.c_str(), &before), 0);
        load_peaks(path);

        write_file(path, wav(2, 44100, 16, noise(c.bytes, 2)));
        timespec times[2] = {before.st_atim, before.st_mtim};
        // times[1] is the modification time. The size case keeps it exactly; the last case moves
        // it by one nanosecond, and the modulo keeps it in range: 999999999 becomes 0.
        if (!c.same_time)
            times[1].tv_sec += 10;
        else if (c.bytes == kBytes)
            times[1].tv_nsec = (before.st_mtim.tv_nsec + 1) % 1000000000; // nanoseconds count
        // Must follow write_file, since writing would set the time again.
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);

        const Loaded changed = load_peaks(path);
        EXPECT_GT(changed.progress_reports, 0u);
        // The same as a cache that never saw the old file.
        CacheHome fresh(dir.File("fresh"), dir.File("home"));
        // Reduced from the new samples in an empty cache, this is the reference. A leftover of the
        // old picture would differ, as the two files come from different seeds.
        const Loaded expected = load_peaks(path);
        EXPECT_EQ(changed.points, expected.points);
        EXPECT_TRUE(changed.peaks == expected.peaks);
    }
}

TEST(PeakCache, ADamagedEntryIsIgnoredAndRebuilt)
{
    struct Case {
        const char* damage;
        void (*apply)(std::vector<char>& entry);
    };
    // The flipped byte keeps the entry's length, so the length alone can't reveal it; the next
    // three change the length, and the last alters byte 8 near the start.
    const Case cases[] = {
        {"a value flipped", [](std::vector<char>& e) { e[e.size() / 2] ^= 0x40; }},
        {"cut short", [](std::vector<char>& e) { e.resize(e.size() - 100); }},
        {"longer", [](std::vector<char>& e) { e.insert(e.end(), 10, 'x'); }},
        {"empty", [](std::vector<char>& e) { e.clear(); }},
        {"another version", [](std::vector<char>& e) { e[8] ^= 1; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.damage);
        TempDir dir;
        CacheHome home(dir.File("cache"), dir.File("home"));
        const std::string path = dir.File("ten.wav");
        // 1764000 bytes are 441000 frames of 4 bytes, 10 s.
        write_file(path, wav(2, 44100, 16, noise(1764000, 3))); // 32757 points
        const Loaded built = load_peaks(path);
        ASSERT_EQ(built.points, 32757);

        // The sound file isn't touched from here on, so its key stays the same and the damage is
        // the only reason to reduce it again.
        const std::string entry = entry_of(path);
        std::vector<char> bytes;
        {
            std::ifstream in(entry, std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(in), {});
        }
        // An entry that could not be read would leave nothing to damage, and the first case would
        // index an empty vector.
        ASSERT_FALSE(bytes.empty());
        c.apply(bytes);
        {
            // The inner scope closes the stream, so the damaged bytes are in the file before the
            // next load opens it.
            std::ofstream out(entry, std::ios::binary | std::ios::trunc);
            out.write(bytes.data(), std::streamsize(bytes.size()));
        }
        const Loaded again = load_peaks(path);
        EXPECT_GT(again.progress_reports, 0u);
        EXPECT_EQ(again.points, built.points);
        EXPECT_TRUE(again.peaks == built.peaks);
        // Rebuilt: the next opening reads nothing.
        EXPECT_EQ(load_peaks(path).progress_reports, 0u);
    }
}

// XDG_CACHE_HOME must be absolute; a relative one is ignored for $HOME/.cache.
TEST(PeakCache, ARelativeCacheHomeIsIgnored)
{
    TempDir dir;
    CacheHome home("relative/cache", dir.File("home"));
    const std::string path = dir.File("two.wav");
    write_file(path, wav(2, 44100, 16, noise(kBytes, 9)));
    load_peaks(path);
    EXPECT_EQ(entry_of(path).rfind(dir.File("home") + "/.cache/dolmets/peaks/", 0), 0u);
    struct stat st{};
    // The entry was really written under the home folder, not just named there, and the check
    // below shows that no folder was made relative to the working directory.
    EXPECT_EQ(stat(entry_of(path).c_str(), &st), 0);
    EXPECT_NE(stat("relative/cache", &st), 0);
}
