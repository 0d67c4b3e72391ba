#include "clip/peakcache.h"

#include "platform/storage/Directory.h"
#include "platform/storage/Entry.h"
#include "platform/storage/File.h"
#include "platform/storage/FindDirectory.h"
#include "platform/storage/Path.h"
#include "platform/storage/SafeFile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

// An entry: magic, the entry version, the key, the point count, the values (16-bit little
// endian) and a 64-bit sum of everything before it.
constexpr char kMagic[8] = {'D', 'L', 'M', 'P', 'E', 'A', 'K', 'S'};
constexpr uint64 kEntryVersion = 2; // the sum is taken by words
constexpr size_t kMaxPath = 4096;
constexpr uint64 kFnvBasis = 0xcbf29ce484222325ull;
constexpr uint64 kFnvPrime = 0x100000001b3ull;

uint64 fnv1a(const uint8* data, size_t size, uint64 hash = kFnvBasis)
{
    for (size_t i = 0; i < size; i++)
        hash = (hash ^ data[i]) * kFnvPrime;
    return hash;
}

// FNV-1a steps over 64-bit words in four interleaved lanes (a damaged word changes its lane:
// each step is a bijection), folded together with the bytes left over by byte-wise FNV-1a.
// An entry of a quarter megabyte is summed in a fraction of the byte-wise time.
uint64 entry_sum(const uint8* data, size_t size)
{
    uint64 lanes[4] = {kFnvBasis, kFnvBasis + 1, kFnvBasis + 2, kFnvBasis + 3};
    size_t i = 0;
    for (; i + sizeof lanes <= size; i += sizeof lanes) {
        uint64 words[4];
        memcpy(words, data + i, sizeof words);
        for (int k = 0; k < 4; k++)
            lanes[k] = (lanes[k] ^ words[k]) * kFnvPrime;
    }
    const uint64 folded = fnv1a(reinterpret_cast<const uint8*>(lanes), sizeof lanes);
    return fnv1a(data + i, size - i, folded);
}

class Writer {
public:
    void Bytes(const void* data, size_t size)
    {
        const auto* p = static_cast<const uint8*>(data);
        out.insert(out.end(), p, p + size);
    }
    void U64(uint64 v)
    {
        for (int i = 0; i < 8; i++)
            out.push_back(uint8(v >> (8 * i)));
    }
    std::vector<uint8> out;
};

class Reader {
public:
    Reader(const uint8* data, size_t size) : at(data), end(data + size) {}
    bool Bytes(void* into, size_t size)
    {
        if (size_t(end - at) < size)
            return false;
        memcpy(into, at, size);
        at += size;
        return true;
    }
    bool U64(uint64* v)
    {
        uint8 b[8];
        if (!Bytes(b, 8))
            return false;
        *v = 0;
        for (int i = 7; i >= 0; i--)
            *v = *v << 8 | b[i];
        return true;
    }
    size_t Left() const { return size_t(end - at); }

private:
    const uint8* at;
    const uint8* end;
};

// Everything an entry says before its point count.
void write_head(Writer& w, const PeakCacheKey& key)
{
    w.Bytes(kMagic, sizeof kMagic);
    w.U64(kEntryVersion << 32 | kPeakReaderVersion);
    w.U64(key.path.size());
    w.Bytes(key.path.data(), key.path.size());
    w.U64(uint64(key.size));
    w.U64(uint64(key.modified_ns));
    w.U64(uint64(key.file_type) | uint64(key.bps) << 8 | uint64(key.channels) << 16);
    w.U64(uint64(uint32(key.frames)));
    w.U64(uint64(key.data_offset));
}

std::string cache_folder(bool create)
{
    BPath base;
    if (find_directory(B_USER_CACHE_DIRECTORY, &base, create) != B_OK)
        return "";
    const std::string dolmets = std::string(base.Path()) + "/dolmets";
    if (create) {
        BDirectory dir(base.Path());
        dir.CreateDirectory("dolmets", nullptr);
        BDirectory(dolmets.c_str()).CreateDirectory("peaks", nullptr);
    }
    return dolmets + "/peaks";
}

// Measures the folder; past the limit, removes the oldest entries until it holds no more than
// seven eighths of it (so that the next entries do not each measure it again). The bytes it
// holds then.
int64 trim(const std::string& folder)
{
    struct Entry {
        std::string path;
        int64 modified;
        off_t size;
    };
    std::vector<Entry> entries;
    int64 total = 0;
    BDirectory dir(folder.c_str());
    BEntry entry;
    while (dir.GetNextEntry(&entry) == B_OK) {
        BPath path;
        BFile file(&entry, B_READ_ONLY);
        off_t size = 0;
        int64 modified = 0;
        if (entry.GetPath(&path) != B_OK || file.InitCheck() != B_OK ||
            file.GetSize(&size) != B_OK || file.GetModificationTime(&modified) != B_OK)
            continue;
        entries.push_back({path.Path(), modified, size});
        total += size;
    }
    if (total <= kPeakCacheLimit)
        return total;
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.modified < b.modified; });
    for (const Entry& e : entries) {
        if (total <= kPeakCacheLimit / 8 * 7)
            break;
        if (BEntry(e.path.c_str()).Remove() == B_OK)
            total -= e.size;
    }
    return total;
}

// The folder is measured at the first entry a process writes; then the process counts what it
// adds, and measures again when that passes the limit.
void note_written(const std::string& folder, size_t bytes)
{
    static std::mutex lock;
    static int64 held = -1; // bytes in the folder as far as this process knows
    std::lock_guard guard(lock);
    if (held < 0 || held + int64(bytes) > kPeakCacheLimit)
        held = trim(folder);
    else
        held += int64(bytes);
}

// A picture has one or two channels: files of more are drawn folded down to stereo.
uint64 picture_channels(const PeakCacheKey& key)
{
    return std::min<uint64>(key.channels, 2);
}

} // namespace

bool peak_cache_key(BFile& file, const char* path, PeakCacheKey* key)
{
    BPath absolute(path);
    off_t size = 0;
    if (absolute.InitCheck() != B_OK || file.GetSize(&size) != B_OK ||
        file.GetModificationTime(&key->modified_ns) != B_OK)
        return false;
    key->path = absolute.Path();
    key->size = size;
    return key->path.size() <= kMaxPath;
}

std::string peak_cache_file(const PeakCacheKey& key)
{
    const std::string folder = cache_folder(false);
    if (folder.empty())
        return "";
    char name[32];
    std::snprintf(name, sizeof name, "%016llx.peaks",
                  (unsigned long long)fnv1a(reinterpret_cast<const uint8*>(key.path.data()),
                                            key.path.size()));
    return folder + "/" + name;
}

int32 read_cached_peaks(const PeakCacheKey& key, int16* peaks, int32 max_values)
{
    const std::string path = peak_cache_file(key);
    if (path.empty() || key.channels == 0)
        return 0;
    BFile file(path.c_str(), B_READ_ONLY);
    off_t size = 0;
    Writer head;
    write_head(head, key);
    const size_t most = head.out.size() + 8 + size_t(std::max(max_values, 0)) * 2 + 8;
    if (file.InitCheck() != B_OK || file.GetSize(&size) != B_OK || size < off_t(head.out.size()) ||
        size > off_t(most))
        return 0;
    std::vector<uint8> data(static_cast<size_t>(size));
    if (file.ReadAt(0, data.data(), data.size()) != ssize_t(data.size()))
        return 0;
    // The whole entry must be as this key would write it: any other file, version or damage
    // fails one of these checks.
    if (memcmp(data.data(), head.out.data(), head.out.size()) != 0)
        return 0;
    Reader r(data.data() + head.out.size(), data.size() - head.out.size());
    uint64 points = 0;
    if (!r.U64(&points) || points == 0)
        return 0;
    const uint64 values = points * 2 * picture_channels(key);
    if (values > uint64(max_values) || r.Left() != values * 2 + 8)
        return 0;
    const uint8* body = data.data() + head.out.size() + 8;
    uint64 sum = 0;
    Reader tail(body + values * 2, 8);
    tail.U64(&sum);
    if (sum != entry_sum(data.data(), data.size() - 8))
        return 0;
    for (uint64 i = 0; i < values; i++)
        peaks[i] = int16(uint16(body[2 * i] | body[2 * i + 1] << 8));
    return int32(points);
}

void write_cached_peaks(const PeakCacheKey& key, const int16* peaks, int32 points)
{
    if (points <= 0 || key.channels == 0)
        return;
    const std::string folder = cache_folder(true);
    if (folder.empty())
        return;
    Writer w;
    write_head(w, key);
    w.U64(uint64(points));
    const size_t values = size_t(points) * 2 * picture_channels(key);
    const size_t body = w.out.size();
    w.out.resize(body + values * 2);
    uint8* into = w.out.data() + body;
    for (size_t i = 0; i < values; i++) {
        const uint16 v = uint16(peaks[i]);
        into[2 * i] = uint8(v);
        into[2 * i + 1] = uint8(v >> 8);
    }
    w.U64(entry_sum(w.out.data(), w.out.size()));
    // Not flushed to the disk: an entry that a crash tears fails its checksum and is rebuilt.
    if (write_file_safely(peak_cache_file(key).c_str(), w.out.data(), w.out.size(), Flush::kNone) == B_OK)
        note_written(folder, w.out.size());
}
