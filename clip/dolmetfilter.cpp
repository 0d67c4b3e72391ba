// Applying a filter to a clip on the thread "apply_effect".
//
// The thread works on a copy of what the window prepared (play region, filter, format) and on
// its own file handle, so that the window may play or prepare the clip again meanwhile. The
// clip's destructor sets `abort` and waits for the thread, which stops after its current piece.
//
// The result always reaches the clip's file, in the file's own encoding: a streamed clip is
// read from the file and written back piece by piece, in place; a clip held in memory is
// processed there and then the file is replaced whole by one holding the result, so that what
// was heard is what a reopened project plays. Clips may share a file: runs on one file take
// turns, each opening the file as it is when its turn comes. When the run ends, the clip's picture is brought up to date and the
// window is told (MSG_FILTER_DONE).

#include "clip/dolmet.h"

#include "app/codes.h"
#include "clip/convert.h"
#include "clip/soundheader.h"
#include "platform/app/Looper.h"
#include "platform/app/Message.h"
#include "platform/storage/NodeInfo.h"
#include "platform/storage/Path.h"
#include "platform/storage/SafeFile.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <utility>
#include <vector>

struct FilterRun {
    Dolmet* clip = nullptr;
    BFile file;
    std::unique_ptr<int8[]> buffer; // one piece of a streamed clip
    int8* ptr = nullptr;            // the next piece of a clip in memory; null when streamed
    off_t file_pos = 0;             // the next piece in the file
    int32 left = 0;                 // frames still to process
    _SampleInfo info{};
    filter_init_func init = nullptr;
    filter_process_func process = nullptr;
};

namespace {

constexpr int32 kFilterPriority = 10;
constexpr int32 kPieceBytes = 65536;

int32 apply_filter(void* data)
{
    auto* run = static_cast<FilterRun*>(data);
    return run->clip->ApplyFilter(run);
}

// The files a filter run is changing now. A run on a file waits for the run before it: a clip
// in memory replaces its file whole, and two runs at once would lose one's changes.
std::mutex turn_lock;
std::condition_variable turn_changed;
std::set<std::string> busy_files;

class FileTurn {
public:
    // Waits for the file's turn, giving up once abort is set.
    FileTurn(std::string file, const std::atomic<bool>& abort) : file(std::move(file))
    {
        std::unique_lock<std::mutex> guard(turn_lock);
        while (busy_files.count(this->file) > 0 && !abort)
            turn_changed.wait_for(guard, std::chrono::milliseconds(20));
        held = !abort && busy_files.insert(this->file).second;
    }
    ~FileTurn()
    {
        if (!held)
            return;
        std::lock_guard<std::mutex> guard(turn_lock);
        busy_files.erase(file);
        turn_changed.notify_all();
    }
    FileTurn(const FileTurn&) = delete;
    FileTurn& operator=(const FileTurn&) = delete;
    bool Held() const { return held; }

private:
    std::string file;
    bool held = false;
};

bool write_at(BFile& file, off_t position, const int8* data, int32 bytes)
{
    return file.WriteAt(position, data, size_t(bytes)) == bytes;
}

} // namespace

int32 Dolmet::StartApplyFilter()
{
    // Files that libsndfile decodes cannot be written back piece by piece.
    if (file_type == kFileSndfile)
        return -1;
    auto run = std::make_unique<FilterRun>();
    if (run->file.SetTo(&entry, B_READ_WRITE) != B_OK)
        return -1; // a clip made from memory has no file
    // An earlier application of this clip must be done before this one touches the same data.
    if (filter_thread >= 0) {
        wait_for_thread(filter_thread, nullptr);
        filter_thread = -1;
    }
    run->clip = this;
    run->ptr = play_begin;
    if (play_begin == nullptr) {
        run->buffer.reset(new (std::nothrow) int8[kPieceBytes]);
        if (run->buffer == nullptr)
            return -1;
    }
    run->file_pos = off_t(data_offset) + play_offset;
    run->left = play_left;
    run->info = SampleInfo();
    run->init = filter_init;
    run->process = filter_process;

    // The region and the filter now belong to the run.
    play_left = -1;
    filter_init = nullptr;
    filter_process = nullptr;

    const thread_id thread = spawn_thread(apply_filter, "apply_effect", kFilterPriority, run.get());
    if (thread < 0)
        return -1;
    run.release(); // the thread owns it now
    filter_thread = thread;
    resume_thread(thread);
    return 0;
}

int32 Dolmet::ApplyFilter(FilterRun* owned)
{
    const std::unique_ptr<FilterRun> run(owned);
    const status_t status = RunFilter(*run);
    if (status == B_OK && run->ptr == nullptr)
        RedoPeaks(&run->file);
    else if (LockLane()) {
        lane->InvalidateStrip(x, x + width_px - 1);
        lane->LaneLooper()->Unlock();
    }
    BMessage done(MSG_FILTER_DONE);
    done.AddInt32(kFieldStatus, status);
    done.AddString(kFieldName, file_name);
    entry_ref changed;
    if (entry.GetRef(&changed) == B_OK)
        done.AddRef(kFieldRefs, &changed);
    if (BLooper* looper = lane != nullptr ? lane->LaneLooper() : nullptr)
        looper->PostMessage(&done);
    return status;
}

status_t Dolmet::RunFilter(FilterRun& run)
{
    _SampleInfo& info = run.info;
    const int32 frame_size = int32(info.bps) * info.channels;
    if (run.process == nullptr || frame_size <= 0)
        return B_BAD_VALUE;
    BPath path;
    if (status_t status = entry.GetPath(&path); status != B_OK)
        return status;
    const FileTurn turn(path.Path(), abort);
    if (!turn.Held())
        return B_CANCELED;
    // The file as it is now: a run before this one may have put another in its place.
    if (status_t status = run.file.SetTo(&entry, B_READ_WRITE); status != B_OK)
        return status;
    if (run.init != nullptr && run.init(&info) != 0)
        return B_NOT_ALLOWED;

    const int8* const memory = samples.load();
    const int8* const first_piece = run.ptr;
    // A filter with latency gives each frame's result that many frames later: the first
    // results are dropped, every result is written that much earlier, and silence after the
    // region brings out the last ones.
    int64 drop = int64(info.latency) * frame_size;
    int64 owed = 0; // bytes of the region whose results are still to be written
    int8* out_ptr = run.ptr;
    off_t out_pos = run.file_pos;
    auto emit = [&](int8* piece, int32 chunk) {
        const int32 skip = int32(std::min<int64>(drop, chunk));
        drop -= skip;
        const int32 bytes = int32(std::min<int64>(chunk - skip, owed));
        owed -= bytes;
        if (run.ptr == nullptr) {
            convert_read(file_type, bps, big_endian, piece + skip, bytes); // its own inverse
            if (!write_at(run.file, out_pos, piece + skip, bytes))
                return false;
            out_pos += bytes;
        } else {
            memmove(out_ptr, piece + skip, size_t(bytes));
            out_ptr += bytes;
        }
        return true;
    };
    long result = 0;
    while (run.left > 0 && result == 0 && !abort) {
        int8* piece = run.ptr;
        int32 chunk = kPieceBytes;
        if (piece == nullptr) {
            piece = run.buffer.get();
            const ssize_t got = run.file.ReadAt(run.file_pos, piece, kPieceBytes);
            chunk = got > 0 ? int32(got) : 0;
            convert_read(file_type, bps, big_endian, piece, chunk); // its own inverse
        }
        // Only whole frames are processed; a read that brings none ends the run.
        const int32 n = std::min(chunk / frame_size, run.left);
        if (n <= 0)
            break;
        chunk = n * frame_size;
        result = run.process(piece, (unsigned long)chunk, &info);
        owed += chunk;
        if (!emit(piece, chunk))
            return B_IO_ERROR;
        if (run.ptr != nullptr)
            run.ptr += chunk;
        run.file_pos += chunk;
        run.left -= n;
    }
    if (owed > 0 && !abort) {
        std::vector<int8> silence(size_t(std::min<int64>(kPieceBytes, owed + drop)));
        while (owed > 0) {
            std::fill(silence.begin(), silence.end(), int8(0));
            const int32 chunk =
                int32(std::min<int64>(int64(silence.size()), owed + drop)) / frame_size * frame_size;
            run.process(silence.data(), (unsigned long)chunk, &info);
            if (!emit(silence.data(), chunk))
                return B_IO_ERROR;
        }
    }
    if (run.ptr == nullptr || run.ptr == first_piece)
        return B_OK;
    return WriteMemoryRegion(run.file, first_piece - memory, run.ptr - first_piece);
}

// Writes bytes of the clip's memory, from offset on, into a copy of its file in the file's
// encoding, and puts the copy in the file's place; the file keeps its type.
status_t Dolmet::WriteMemoryRegion(BFile& file, int64 offset, int64 bytes)
{
    off_t size = 0;
    if (status_t status = file.GetSize(&size); status != B_OK)
        return status;
    std::vector<int8> image(static_cast<size_t>(size));
    if (file.ReadAt(0, image.data(), image.size()) != ssize_t(image.size()))
        return B_IO_ERROR;
    std::vector<int8> region(samples.load() + offset, samples.load() + offset + bytes);
    convert_read(file_type, bps, big_endian, region.data(), bytes); // its own inverse
    const bool planar = file_type == kFile8svx && channels == 2;
    // A stereo 8SVX body holds all left samples, then all right ones; memory interleaves them.
    const int64 half = samples_size / 2;
    for (int64 i = 0; i < bytes; i++) {
        const int64 k = offset + i;
        const int64 at = data_offset + (planar ? (k % 2) * half + k / 2 : k);
        if (at >= size)
            return B_IO_ERROR; // the file has changed under the clip
        image[size_t(at)] = region[size_t(i)];
    }
    char type[B_MIME_TYPE_LENGTH] = {};
    const bool typed = BNodeInfo(&file).GetType(type) == B_OK;
    BPath path;
    if (status_t status = entry.GetPath(&path); status != B_OK)
        return status;
    SafeFile out(path.Path());
    if (out.InitCheck() != B_OK)
        return out.InitCheck();
    if (out.File()->Write(image.data(), image.size()) != ssize_t(image.size()))
        return B_IO_ERROR;
    if (status_t status = out.Commit(); status != B_OK)
        return status;
    if (typed)
        BNodeInfo(out.File()).SetType(type);
    return B_OK;
}

// Reduces the changed file into the clip's picture again; the clip draws as while loading
// meanwhile.
void Dolmet::RedoPeaks(BFile* file)
{
    if (data_size <= kSmallFileBytes || !LockLane())
        return;
    const bool loaded =
        peak_count.load() > 0 && !Loading();
    if (loaded)
        peak_count = 0;
    lane->LaneLooper()->Unlock();
    if (!loaded)
        return; // the loader is still at it, or the clip has no picture
    file->Seek(data_offset, SEEK_SET);
    ReadFileData(file, false);
    if (LockLane()) {
        lane->InvalidateStrip(x, x + width_px - 1);
        lane->LaneLooper()->Unlock();
    }
}
