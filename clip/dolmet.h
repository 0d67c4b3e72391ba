#pragma once
// One clip: a sound placed at a start time on a track, owned by the track's lane. It reads its
// file's header, loads small files into memory and reduces large ones into a peak picture on
// a thread of a loader pool, knows its place on the timeline, and delivers its samples on request,
// streaming large files through a four-buffer ring filled by the thread "loadplaybuf".
//
// Regions and shared sounds: a clip plays a region of its sound, frame_count frames from
// first_frame (SetRegion; the whole sound by default). Its duration, playback in every mode,
// drawing, filters and saves are the region's. Source() gives the sound as a plain value
// (clip/clipsource.h: the file, or the frames in memory shared by reference); a clip made of
// that value (the constructor taking a ClipSource, or SampleView::AddClip) plays the same
// sound, never a copy of it, so several clips may play regions of one file or one recording.

#include "clip/clipsource.h"
#include "clip/dolmetlane.h"
#include "clip/frames.h"
#include "clip/loaderpool.h"
#include "clip/loopcycles.h"
#include "clip/peaklevels.h"
#include "clip/sampleinfo.h"
#include "clip/streamfeed.h"
#include "platform/interface/GraphicsDefs.h"
#include "platform/interface/Rect.h"
#include "platform/kernel/OS.h"
#include "platform/storage/Entry.h"
#include "platform/storage/File.h"
#include "platform/support/SupportDefs.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>

class BView;
class ByteSource;
class Resampler;
class SampleSource;
struct MixPeaks;
struct FilterRun;

// Peak levels of everything played in the process since the last level report; raised by
// every delivering clip, sent and cleared by whichever clip reports next.
extern std::atomic<float> leftmax;
extern std::atomic<float> rightmax;

// Real-time deliveries on the calling thread that had nothing ready in time (a stream buffer
// not filled yet, a clip list being changed). Per thread, so the player learns whether one
// output buffer dropped by comparing the count before and after mixing it.
void count_late_delivery();
uint32 late_deliveries();

class Dolmet {
public:
    static constexpr int32 kSmallFileBytes = 131072; // up to this, samples are held in memory
    static constexpr int32 kPeakValues = 131072;     // 65536 points of min and max per channel
    static constexpr int32 kPeakPoints = 65536;
    static constexpr int32 kPlayBuffers = 4;
    static constexpr int32 kPlayBufferBytes = 65536;
    static constexpr int32 kFileNameSize = 100;

    // entry may be null (a clip made from memory); the clip keeps its own copy.
    Dolmet(float time, BEntry* entry, DolmetLane* lane);
    // A clip of source's sound with source's format, its header not read again; a file's
    // samples and picture come with StartLoadFile as an opened file's do.
    Dolmet(float time, const ClipSource& source, DolmetLane* lane);
    // Stops the loader, stream and filter threads before anything is freed.
    ~Dolmet();
    Dolmet(const Dolmet&) = delete;
    Dolmet& operator=(const Dolmet&) = delete;

    // Takes over data (allocated with new int8[]). A value holding the former buffer keeps it.
    void SetBuffer(int8* data, long bytes, long frame_count);
    // The sound as a value: the file (once named), or else the frames in memory.
    ClipSource Source() const;
    // The format fields as a header reader sets them; and setting them from one.
    SoundFormat Format() const;
    void TakeFormat(const SoundFormat& format);

    // The region played: frame_count frames from first_frame, held to the sound's frames
    // whenever they are read (the loader may still correct the frame count); a sound without
    // frames (a missing file) keeps it as set. Negative values count as 0. Until it is set,
    // the whole sound. Call CalcVisibleVars (or any geometry
    // setter) afterwards for the new duration.
    void SetRegion(int64 first_frame, int64 frame_count);
    int64 RegionFirst() const;
    int64 RegionFrames() const;
    // True when the region is all of the sound's frames.
    bool WholeRegion() const;
    void SetSampleInfo(signed char bytes_per_sample, signed char channel_count, long frame_rate);
    const char* GetFileName() const { return file_name; }

    // Loading.
    bool ReadFileHeader();
    // Queues LoadFile in the pool; false when the pool has no thread for it.
    bool StartLoadFile(LoaderPool& pool = LoaderPool::Shared());
    // The load is queued or under way.
    bool Loading() const;
    // Whether the loader keeps the samples in memory (a small file, or 8SVX); a larger file's
    // loader only builds the peak picture. Known once the header has been read.
    bool StaysInMemory() const;
    bool LoadFile();
    // Reads the samples of a clip held in memory again after its file changed; on the window
    // thread, the clip neither playing nor being filtered nor loading. False for a streamed
    // clip (it plays what the file holds; only its picture is old) or an unreadable file.
    bool ReloadSamples();
    // Reads the sample data from the file's position on (memory or peak picture); the bytes
    // read.
    int64 ReadFileData(BFile* file, bool whole_file);
    void Reduce(const int8* data, unsigned long frame_count, int16* dest, unsigned long points);
    // Takes the lane looper's lock for the loader thread. The window thread may be destroying
    // the clip while it holds that lock and waits for the loader, so this gives up (false)
    // once `abort` is set, or when the looper is gone.
    bool LockLane();

    // Geometry on the timeline and in the lane.
    void SetStartAndVisible(float start_time, float visible_time, float pps);
    void SetPixelsPerSec(float pps);
    void SetSampleStart(float time);
    void AdjustSampleStart(float delta);
    float GetSampleStart() const { return start; }
    void CalcVisibleVars();
    BRect GetRect() const;
    void SetRange(float a, float b);
    float TimeToCoord(float time) const;
    float CoordToTime(float column) const;
    float CoordsToTime(float columns) const;
    int32 TimeToFrame(float time) const;
    // 64 bits: a clip's delay from the timeline's start passes 2^31 frames after 13.5 h at 44.1 kHz.
    int64 TimeToFrames(float seconds) const;
    float FrameToTime(int32 frame) const;
    float FramesToTime(int32 frame_count) const;
    float FrameToCoord(int32 frame) const;
    int32 CoordToFrame(float column) const;

    // Playback: one InitPlay..., InitPlayBuffers, FillDACBuffer per output buffer, StopPlaying.
    void InitPlayAll();
    void InitPlayDisplay();
    void InitPlayRange();
    // Plays what lies on the timeline from time on.
    void InitPlayFrom(float time);
    // Plays the stretch of the timeline from `from` to `to` (seconds) over and over until
    // stopped: every repeat lasts loop_output_frames(from, to, out_rate) output frames, and
    // the frame after a repeat's last is the first of the next, the clip's sound in each at
    // the same place. A clip outside the stretch has nothing to play.
    void InitPlayLoop(float from, float to);
    // Also makes the clip's resampler when its rate is not out_rate, the rate of the output
    // the clip will be played into.
    int32 InitPlayBuffers(uint32 out_rate = kDefaultOutRate,
                          StreamFeed feed = StreamFeed::kThread);
    int32 LoadPlayBuffers();
    // Adds count stereo float frames at out_rate into out; the frames covered, 0 (a stream
    // buffer is late in real-time mode, nothing mixed) or -1 (the clip has finished).
    int32 FillDACBuffer(float* out, unsigned long count, unsigned long out_rate, bool real_time);
    // Output frames at out_rate from the start of the prepared playback to the end of the
    // region's sound (silence before it included); 0 when it has nothing to play.
    int64 PlayEndFrame(uint32 out_rate) const;
    void StopPlaying();
    // The first frame of the sound that the prepared playback covers (its count: play_left);
    // and making it cover frame_count frames from first_frame instead, held to the sound (the
    // lane gives overlapping parts of one file to one filter run).
    int64 PlayFirstFrame() const;
    void SetPlaySpan(int64 first_frame, int64 frame_count);
    int32 SetFilter(filter_init_func init, filter_process_func process);
    // Called by every stream thread before it fills a buffer; null except in tests, which
    // delay the stream with it.
    static std::atomic<void (*)()> stream_fill_hook;
    // Filter application (dolmetfilter.cpp): runs the filter set with SetFilter over the region
    // that InitPlayAll or InitPlayRange prepared, on the thread "apply_effect", writing a
    // streamed clip's result back into its file. -1, the clip unchanged, when it has no file.
    int32 StartApplyFilter();
    int32 ApplyFilter(FilterRun* run); // the thread's body; takes over run; its status

    // Drawing (dolmetdraw.cpp), called by the lane's Draw on the window thread: the clip's
    // part of update, in the lane's coordinates and font.
    void Draw(BView* view, BRect update);
    void DrawText(BView* view, const char* text, float left, float top);
    // The format label: the sample depth (or a compressed file's type) and the channels.
    std::string FormatLabel() const;
    std::string ChannelsLabel() const;

    // Format and storage.
    uint8 file_type = 0;
    int32 rate = 44100;
    uint8 bps = 0;
    uint8 channels = 0;
    uint8 sample_type = kSampleInt; // integer or float samples (clip/frames.h)
    uint32 channel_mask = 0;        // speaker positions the file names; 0 when none
    bool big_endian = false;        // the file stores samples big-endian
    uint8 bits = 0;                 // bits per sample the file states (labels); 0: none
    int32 codec = 0;                // libsndfile's format of a kFileSndfile clip
    // The form of the frames in samples and in the stream buffers, which decode_stereo turns
    // into stereo floats.
    FrameFormat GetFrameFormat() const { return FrameFormat{bps, channels, sample_type, channel_mask}; }
    std::atomic<int32> frames{0}; // the loader may correct it while the window reads it
    int64 data_offset = 0;
    BEntry entry;
    entry_ref dir_ref;
    char file_name[kFileNameSize] = {};
    // Published by the loader only once complete; null for a streamed file. `memory` owns
    // what it points at (set before samples is published).
    std::atomic<int8*> samples{nullptr};
    std::shared_ptr<SampleMemory> memory;
    int32 samples_size = 0;
    int64 data_size = 0;
    int16* peaks = nullptr;
    std::atomic<int32> peak_count{0}; // 0: draw from samples
    // Raised by the loader with every picture it publishes, so that the drawing levels of an
    // earlier picture of the same size are made again.
    std::atomic<uint32> peak_version{0};
    PeakLevels peak_levels; // the window thread's, made when the clip is drawn
    std::atomic<float> load_progress{-1};
    LoaderPool* load_pool = nullptr; // the pool the load was queued in
    // The user can see the clip: its load comes before the others'. Set by the lane.
    std::atomic<bool> load_first{false};
    std::atomic<bool> abort{false};

    // Place on the timeline and in the lane's view.
    float start = 0;
    float duration = 0;
    float end = 0;
    float view_start = 0;
    float view_time = 0;
    float view_end = 0;
    float pixels_per_sec = 1;
    float offset = 0;
    float end_gap = 0;
    int32 x = 0;
    int32 width_px = 0;
    int32 end_gap_px = 0;
    int32 shown_x = 0;
    int32 shown_px = 0;
    int32 shown_last_x = 0;
    float skip_time = 0;
    float shown_time = 0;
    int32 skip_frames = 0;
    int32 shown_frames = 0;
    int32 first_shown_frame = 0;
    float range_start = -1;
    float range_end = -1;
    float insert_time = 0;

    // Relations and display.
    DolmetLane* lane = nullptr;
    bool active = false;
    rgb_color wave_back = make_color(255, 255, 255);
    rgb_color mono_color = make_color(0, 0, 0);
    rgb_color left_color = make_color(0, 0, 150);
    rgb_color right_color = make_color(150, 0, 0);

    // Playback and filters.
    BFile play_file;
    int32 play_frames = 0;
    int32 play_left = -1;
    int64 play_delay = 0; // frames of silence before the region
    int64 play_offset = 0;
    uint32 vu_frames = 0;
    int32 play_first = 0;
    int32 play_pos = 0;
    int8* play_begin = nullptr; // null while the region streams from the file
    int8* play_ptr = nullptr;
    double play_delay_time = 0; // seconds of silence before the region
    int8* play_buf[kPlayBuffers] = {};
    int32 play_buf_bytes[kPlayBuffers] = {};
    bool play_buf_last[kPlayBuffers] = {}; // the stream gives no buffer after this one
    std::atomic<sem_id> write_sem[kPlayBuffers] = {-1, -1, -1, -1};
    std::atomic<sem_id> read_sem[kPlayBuffers] = {-1, -1, -1, -1};
    int32 cur_buf = -1;
    int32 cur_avail = 0;
    std::atomic<bool> stream_stop{false};
    thread_id stream_thread = -1;
    filter_init_func filter_init = nullptr;
    filter_process_func filter_process = nullptr;
    // The record a preview hands the filter, the same for InitEffect and every piece: a filter
    // may key its state for this clip by its address.
    _SampleInfo filter_info{};
    thread_id filter_thread = -1;

private:
    void TakeEntryName();
    void ConvertRead(int8* data, int64 bytes) const;
    bool PeakKey(BFile& file, struct PeakCacheKey* key) const;
    int64 ReduceFrom(ByteSource& source);
    status_t RunFilter(FilterRun& run);
    status_t WriteMemoryRegion(BFile& file, int64 offset, int64 bytes);
    void RedoPeaks(BFile* file);
    // Makes the picture's first `points` points visible to the window thread.
    void PublishPeaks(int32 points);
    // Before a playback is worked out: no position, offset or delay, and no loop.
    void ClearPlayPosition();
    void SetPlayBegin();
    _SampleInfo SampleInfo() const;
    int32 FillPass(float* out, uint32 count, bool real_time, uint32* covered);
    int32 FillResampled(float* out, uint32 count, uint32 out_rate, bool real_time);
    int32 StageSource(bool real_time);
    void PrepareResampling(uint32 out_rate);
    int32 TakeStreamBuffer(bool real_time);
    // Loop playback (InitPlayLoop): delivery at the output's rate and through the resampler,
    // both walking the repeats with WalkLoop; the stream thread's reading of the repeats.
    enum class LoopSink { kMix, kStage };
    void PrepareLoop(uint32 out_rate);
    int32 FillLoop(float* out, uint32 count, bool real_time);
    int32 FillLoopResampled(float* out, uint32 count, uint32 out_rate, bool real_time);
    int32 StageLoop(bool real_time);
    int32 WalkLoop(float* out, uint32 count, LoopSink sink, bool real_time, uint32* done);
    int32 LoadLoopBuffers();
    // The stream thread's walk of the ring until the stream stops: fill(i) reads buffer i,
    // sets its byte count and answers whether it is the last; the file is closed at the end.
    void FillRing(const std::function<bool(int32 buffer)>& fill);
    // The bytes at data as the filter being previewed gives them: a processed copy, owned by
    // copy; data itself without a filter (or without memory for the copy).
    const int8* Filtered(const int8* data, uint64 bytes, std::unique_ptr<int8[]>& copy);
    int32 NextStreamBuffer(bool real_time);
    int32 ReadStreamBuffer();
    // The buffers a streamed playback needs, made when it is prepared; the others are freed.
    bool MakePlayBuffers(int32 count);
    void FreePlayBuffers();
    // Raises leftmax and rightmax (a stereo or wider clip's) with what a delivery mixed.
    void RaiseLevels(const MixPeaks& peaks);
    void ReportLevels();
    void PostToTrack(BMessage* message) const;
    void DeleteStreamSems();
    void EndStreamThread();

    bool stream_last = false; // the buffer being played is the last the stream thread gives
    std::unique_ptr<SampleSource> play_source; // what the stream thread reads, over play_file

    // Playback at another rate than the clip's: counted in output frames at resample_rate
    // (the silence before the region, the region's sound still to come), the source frames
    // not yet handed to the resampler, and the resampler itself, made by InitPlayBuffers.
    std::unique_ptr<Resampler> resampler;
    uint32 resample_rate = 0;
    int64 out_delay = 0;
    int64 out_left = 0;
    int32 stage_left = 0;
    StreamFeed feed = StreamFeed::kThread;
    int64 stream_left = 0; // bytes of the region the caller's feed has still to read

    // Loop playback: the stretch of the timeline, and the clip's share of every repeat:
    // loop_delay frames of silence, then up to loop_sound frames of its region from
    // play_first on, then silence to the repeat's end (all in the clip's frames). The
    // delivering thread walks the repeats with cycles (cycle_pos into one of cycle_frames);
    // the stream thread reads each repeat's sound with its own copy, stream_cycles.
    bool looping = false;
    float loop_from = 0;
    float loop_to = 0;
    int64 loop_delay = 0;
    int64 loop_sound = 0;
    LoopCycles cycles;
    LoopCycles stream_cycles;
    int64 cycle_frames = 0;
    int64 cycle_pos = 0;

    int64 region_first = 0;  // as set; RegionFirst() holds it to the sound
    int64 region_count = -1; // as set; -1: to the sound's end
};
