// Applying a filter to a clip on the thread "apply_effect".
//
// The thread works on a copy of what the window prepared (play region, filter, format) and on
// its own file handle, so that the window may play or prepare the clip again meanwhile. The
// clip's destructor sets `abort` and waits for the thread, which stops after its current piece.

#include "clip/dolmet.h"

#include "clip/convert.h"
#include "clip/soundheader.h"

#include <algorithm>
#include <memory>
#include <new>
#include <utility>

struct FilterRun {
    Dolmet* clip = nullptr;
    BFile file;
    std::unique_ptr<int8[]> buffer; // one piece read from the file; null for a clip in memory
    int8* ptr = nullptr;            // the next piece of a clip in memory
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

} // namespace

int32 Dolmet::StartApplyFilter()
{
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
    _SampleInfo& info = run->info;
    const int32 frame_size = int32(info.bps) * info.channels;
    if (run->process == nullptr || frame_size <= 0)
        return -1;
    if (run->init != nullptr && run->init(&info) != 0)
        return -1;

    long status = 0;
    while (run->left > 0 && status == 0 && !abort) {
        int8* piece = run->ptr;
        int32 chunk = kPieceBytes;
        if (run->buffer != nullptr) {
            piece = run->buffer.get();
            const ssize_t got = run->file.ReadAt(run->file_pos, piece, kPieceBytes);
            chunk = got > 0 ? int32(got) : 0;
            convert_read(file_type, bps, piece, chunk); // its own inverse
        }
        // Only whole frames are processed; a read that brings none ends the run.
        const int32 n = std::min(chunk / frame_size, run->left);
        if (n <= 0)
            break;
        chunk = n * frame_size;
        status = run->process(piece, (unsigned long)chunk, &info);
        if (run->buffer != nullptr) {
            convert_read(file_type, bps, piece, chunk); // its own inverse
            if (run->file.WriteAt(run->file_pos, piece, size_t(chunk)) != chunk)
                break;
            run->file_pos += chunk;
        } else {
            run->ptr += chunk;
        }
        run->left -= n;
    }
    return int32(status);
}
