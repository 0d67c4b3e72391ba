// The consumer node driven through its control port, as the roster and producers drive it.

#include "platform/media/BufferGroup.h"
#include "platform/media/TimeSource.h"
#include "platform/media/media_messages.h"
#include "recording/SoundConsumer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

using namespace media_protocol;

namespace {

// One call of the record hook. The sound itself is not kept, just its size and first sample, which
// a test can set to tell one buffer from another.
struct Recorded {
    bigtime_t time;
    size_t size;
    // Zero when the buffer held fewer than two bytes, so a zero here does not prove that a sample
    // was read.
    int16 first;
};

// A note as it arrived, plus an own copy of the text that a NOTE_CONNECTED points to. The copied
// note.pointer is a bare pointer and should not be followed after the hook has returned.
struct Note {
    sound_note note;
    std::string name;
};

// What the hooks saw, from the service thread.
struct HookLog {
    // Guards records, notes and swap_result. The record hook reads node, swap_in_hook and other
    // without it, so a test must set those before it posts a buffer.
    std::mutex lock;
    std::condition_variable changed;
    std::vector<Recorded> records;
    std::vector<Note> notes;
    SoundConsumer* node = nullptr;
    bool swap_in_hook = false; // the record hook installs other_hooks on its first call
    HookLog* other = nullptr;
    // 1 means that no swap was tried. It differs from B_OK, so a test can tell a successful
    // SetHooks from one that was not reached.
    status_t swap_result = 1;

    // Runs done with the lock held, so done must look at records and notes directly: calling
    // CountNotes or CountRecords in it would lock the same non-recursive mutex again. Returns
    // false if done still fails after 10 seconds.
    bool Wait(const std::function<bool()>& done)
    {
        std::unique_lock guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(10), done);
    }
    // Returns copies in order of arrival, so the caller can read them without the lock while the
    // service thread adds more.
    std::vector<Note> NotesWith(int32 code)
    {
        std::lock_guard guard(lock);
        std::vector<Note> found;
        for (const Note& n : notes)
            if (n.note.code == code)
                found.push_back(n);
        return found;
    }
    size_t CountNotes(int32 code) { return NotesWith(code).size(); }
    size_t CountRecords()
    {
        std::lock_guard guard(lock);
        return records.size();
    }
};

void record_hook(void* cookie, bigtime_t time, const void* data, size_t size,
                 const media_raw_audio_format&)
{
    auto* log = static_cast<HookLog*>(cookie);
    status_t swapped = 1;
    // The flag is cleared before the swap, so one test gets one swap even if more buffers reach
    // this log.
    if (log->swap_in_hook) {
        log->swap_in_hook = false;
        // Called before the lock is taken: notify_hook locks the same mutex, so a note given to
        // this log during SetHooks would otherwise deadlock. The buffer in hand is still logged
        // here, not in other.
        swapped = log->node->SetHooks(record_hook, nullptr, log->other);
    }
    {
        std::lock_guard guard(log->lock);
        log->records.push_back({time, size, size >= 2 ? *static_cast<const int16*>(data) : int16(0)});
        if (swapped != 1)
            log->swap_result = swapped;
    }
    log->changed.notify_all();
}

void notify_hook(void* cookie, const sound_note& note)
{
    auto* log = static_cast<HookLog*>(cookie);
    {
        std::lock_guard guard(log->lock);
        Note copy{note, {}};
        // The text is copied while the hook runs, because the note carries just a pointer to it.
        // Other codes leave name empty.
        if (note.code == NOTE_CONNECTED && note.pointer != nullptr)
            copy.name = static_cast<const char*>(note.pointer);
        log->notes.push_back(copy);
    }
    log->changed.notify_all();
}

// Stereo 16-bit sound in buffers of 4096 bytes, which is 4096 / (2 * 2) = 1024 frames. The rate is
// the one thing the tests vary to make formats clash.
media_format raw_format(float rate)
{
    media_format format;
    format.type = B_MEDIA_RAW_AUDIO;
    format.u.raw_audio = {rate, 2, B_AUDIO_SHORT, B_MEDIA_LITTLE_ENDIAN, 4096};
    return format;
}

class ConsumerTest : public ::testing::Test {
protected:
    void SetUp() override { Make("DolmetsRecorder"); }
    // A test that releases the node itself must set node to null, or it would be released twice.
    // The release also comes before log is destroyed, which the hooks write to.
    void TearDown() override
    {
        if (node != nullptr)
            node->Release();
    }

    // Overwrites node without releasing it, so a test that wants another node calls Release first.
    // The log is shared by both nodes and keeps what the first one left in it.
    void Make(const char* name, bigtime_t unit = SoundConsumer::kTimeoutUnit)
    {
        node = new SoundConsumer(name, record_hook, notify_hook, &log, unit);
        log.node = node;
    }
    port_id Port() const { return node->ControlPort(); }
    media_destination Destination() const { return {node->ControlPort(), 1}; }

    // Writes cookie and input back whatever the status is, so callers set cookie to 0 again before
    // they start a new walk over the inputs.
    status_t NextInput(int32* cookie, media_input* input)
    {
        cookie_request r{-1, *cookie};
        next_input_reply reply{};
        const status_t status = request(Port(), CONSUMER_GET_NEXT_INPUT, r, &reply);
        *cookie = reply.cookie;
        *input = reply.input;
        return status;
    }
    status_t Connect(const media_source& source, const media_destination& where,
                     const media_format& format, media_input* input = nullptr)
    {
        connected_request r{-1, source, where, format};
        connected_reply reply{};
        const status_t status = request(Port(), CONSUMER_CONNECTED, r, &reply);
        if (input)
            *input = reply.input;
        return status;
    }
    // A refusal can carry a counterproposal, so format is replaced whenever a reply of full size
    // came back, even with an error status. A shorter reply leaves the caller's format as it was.
    status_t Accept(const media_destination& where, media_format* format)
    {
        accept_format_request r{-1, where, *format};
        format_reply reply{*format};
        ssize_t length = 0;
        const status_t status = request(Port(), CONSUMER_ACCEPT_FORMAT, &r, sizeof r, &reply,
                                        sizeof reply, &r.reply, &length);
        if (length == ssize_t(sizeof reply))
            *format = reply.format;
        return status;
    }
    // Sends one buffer stamped with start and waits until the hook had it.
    void SendBuffer(BBufferGroup& group, bigtime_t start, int16 first = 0)
    {
        // Counted before the post, because the service thread may record the buffer before this
        // thread gets to wait.
        const size_t before = log.CountRecords();
        BBuffer* buffer = group.RequestBuffer(4096);
        ASSERT_NE(buffer, nullptr);
        static_cast<int16*>(buffer->Data())[0] = first;
        buffer->SetSizeUsed(4096);
        buffer->Header()->start_time = start;
        // The message carries the buffer's pointer, not its sound, so the sample, size and time
        // must all be set before the post.
        buffer_message m{buffer, Destination()};
        ASSERT_EQ(post(Port(), CONSUMER_BUFFER_RECEIVED, &m, sizeof m), B_OK);
        ASSERT_TRUE(log.Wait([&] { return log.records.size() > before; }));
    }
    // A message that every node answers, to be sure that what was sent before is handled.
    void Flush()
    {
        // The request queues behind the earlier posts on the same port, so its reply shows that
        // the service thread is done with them.
        latency_request r{-1, Destination()};
        latency_reply reply{};
        ASSERT_EQ(request(Port(), CONSUMER_GET_LATENCY_FOR, r, &reply), B_OK);
    }

    HookLog log;
    SoundConsumer* node = nullptr;
};

TEST_F(ConsumerTest, NamesAreCutToTwentyCharacters)
{
    node->Release();
    Make("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    media_input input;
    int32 cookie = 0;
    ASSERT_EQ(NextInput(&cookie, &input), B_OK);
    EXPECT_STREQ(input.name, "ABCDEFGHIJKLMNOPQRST Input");
    // The 20 letters kept and " Service" make 28 characters, which still fit a thread name; a
    // longer cut could lose the end of the suffix.
    char thread_name[B_OS_NAME_LENGTH];
    ASSERT_EQ(get_thread_name(node->ServiceThread(), thread_name), B_OK);
    EXPECT_STREQ(thread_name, "ABCDEFGHIJKLMNOPQRST Service");

    node->Release();
    // A null name gives the default one. This node also has no hooks and is released by TearDown.
    node = new SoundConsumer(nullptr, nullptr, nullptr, nullptr);
    EXPECT_STREQ(node->Name(), "SoundConsumer");
}

TEST_F(ConsumerTest, HasExactlyOneInputOnItsControlPort)
{
    media_input input;
    int32 cookie = 0;
    ASSERT_EQ(NextInput(&cookie, &input), B_OK);
    // The cookie went from 0 to 1, and passing that 1 back in below must end the walk with
    // B_BAD_INDEX.
    EXPECT_EQ(cookie, 1);
    EXPECT_EQ(input.destination.port, node->ControlPort());
    EXPECT_EQ(input.destination.id, 1);
    EXPECT_TRUE(input.source == media_source::null);
    EXPECT_EQ(input.format.type, B_MEDIA_RAW_AUDIO);
    // A rate of 0 is the wildcard: while unconnected, the input does not fix a rate.
    EXPECT_EQ(input.format.u.raw_audio.frame_rate, 0.0f);
    EXPECT_EQ(NextInput(&cookie, &input), B_BAD_INDEX);
}

TEST_F(ConsumerTest, WrongDestinationsAreRefused)
{
    // The port is right and just the id is wrong, so the messages do reach the node and it is the
    // node that must refuse them.
    const media_destination wrong{node->ControlPort(), 2};
    media_format format = raw_format(44100);
    EXPECT_EQ(Accept(wrong, &format), B_MEDIA_BAD_DESTINATION);
    latency_request r{-1, wrong};
    latency_reply reply{};
    EXPECT_EQ(request(Port(), CONSUMER_GET_LATENCY_FOR, r, &reply), B_MEDIA_BAD_DESTINATION);
    EXPECT_EQ(Connect({77, 1}, wrong, format), B_MEDIA_BAD_DESTINATION);
    EXPECT_EQ(log.CountNotes(NOTE_CONNECTED), 0u);

    latency_request good{-1, Destination()};
    ASSERT_EQ(request(Port(), CONSUMER_GET_LATENCY_FOR, good, &reply), B_OK);
    EXPECT_EQ(reply.latency, 500);
    EXPECT_EQ(reply.time_source, node->TimeSource()->ID());
}

TEST_F(ConsumerTest, FormatNegotiation)
{
    // An empty format is accepted and comes back narrowed to raw audio, since Accept copies the
    // reply into it.
    media_format any;
    ASSERT_EQ(Accept(Destination(), &any), B_OK);
    EXPECT_EQ(any.type, B_MEDIA_RAW_AUDIO);

    media_format video;
    video.type = media_type(4);
    EXPECT_EQ(Accept(Destination(), &video), B_MEDIA_BAD_FORMAT);
    // The refused format was overwritten by the proposal, which has the wildcard rate 0 as nothing
    // is connected yet.
    EXPECT_EQ(video.type, B_MEDIA_RAW_AUDIO);
    EXPECT_EQ(video.u.raw_audio.frame_rate, 0.0f);

    // Once connected at 44100 Hz, 48000 Hz is refused with the input's format as proposal.
    ASSERT_EQ(Connect({77, 1}, Destination(), raw_format(44100)), B_OK);
    media_format other = raw_format(48000);
    EXPECT_EQ(Accept(Destination(), &other), B_MEDIA_BAD_FORMAT);
    EXPECT_EQ(other.u.raw_audio.frame_rate, 44100.0f);
    media_format same = raw_format(44100);
    EXPECT_EQ(Accept(Destination(), &same), B_OK);
}

TEST_F(ConsumerTest, ConnectionLifecycle)
{
    media_input input;
    ASSERT_EQ(Connect({77, 1}, Destination(), raw_format(44100), &input), B_OK);
    EXPECT_EQ(input.source.port, 77);
    EXPECT_EQ(input.node.node, node->ID());
    ASSERT_EQ(log.CountNotes(NOTE_CONNECTED), 1u);
    EXPECT_EQ(log.NotesWith(NOTE_CONNECTED)[0].name, "DolmetsRecorder Input");

    // A second connection is refused and the first stays.
    EXPECT_EQ(Connect({88, 1}, Destination(), raw_format(44100)), B_MEDIA_BAD_DESTINATION);
    int32 cookie = 0;
    ASSERT_EQ(NextInput(&cookie, &input), B_OK);
    EXPECT_EQ(input.source.port, 77);

    // Incompatible format changes are refused while connected.
    format_changed_request change{-1, {77, 1}, Destination(), 1, raw_format(48000)};
    EXPECT_EQ(request(Port(), CONSUMER_FORMAT_CHANGED, change), B_MEDIA_BAD_FORMAT);
    EXPECT_EQ(log.CountNotes(NOTE_FORMAT_CHANGED), 0u);

    // A disconnection from another source changes nothing.
    disconnected_request other{-1, {88, 1}, Destination()};
    // A foreign source still gets B_OK, so the status says nothing here. The missing note and the
    // unchanged source 77 are what show that the connection stayed.
    ASSERT_EQ(request(Port(), CONSUMER_DISCONNECTED, other), B_OK);
    EXPECT_EQ(log.CountNotes(NOTE_DISCONNECTED), 0u);
    cookie = 0;
    ASSERT_EQ(NextInput(&cookie, &input), B_OK);
    EXPECT_EQ(input.source.port, 77);

    disconnected_request right{-1, {77, 1}, Destination()};
    ASSERT_EQ(request(Port(), CONSUMER_DISCONNECTED, right), B_OK);
    EXPECT_EQ(log.CountNotes(NOTE_DISCONNECTED), 1u);
    cookie = 0;
    ASSERT_EQ(NextInput(&cookie, &input), B_OK);
    EXPECT_TRUE(input.source == media_source::null);

    // Unconnected, any format change is taken.
    format_changed_request free_change{-1, {77, 1}, Destination(), 2, raw_format(22050)};
    EXPECT_EQ(request(Port(), CONSUMER_FORMAT_CHANGED, free_change), B_OK);
    const auto changed = log.NotesWith(NOTE_FORMAT_CHANGED);
    ASSERT_EQ(changed.size(), 1u);
}

TEST_F(ConsumerTest, SeekShiftsBufferTimes)
{
    BBufferGroup group(4096, 4);
    // Media time 5000000 is to be reached at performance time 8000000. Buffers from then on are
    // shifted by 5000000 - 8000000 = -3000000, so 8000000 becomes 5000000 and 9000000 becomes
    // 6000000, while 7000000 comes too early and stays.
    seek_request seek{5000000, 8000000};
    ASSERT_EQ(post(Port(), NODE_SEEK, &seek, sizeof seek), B_OK);
    SendBuffer(group, 7000000);
    SendBuffer(group, 8000000);
    SendBuffer(group, 9000000);
    {
        std::lock_guard guard(log.lock);
        ASSERT_EQ(log.records.size(), 3u);
        EXPECT_EQ(log.records[0].time, 7000000);
        EXPECT_EQ(log.records[1].time, 5000000);
        EXPECT_EQ(log.records[2].time, 6000000);
        EXPECT_EQ(log.records[0].size, 4096u);
    }
    const auto seeks = log.NotesWith(NOTE_SEEK);
    ASSERT_EQ(seeks.size(), 1u);
    // The note has the two times the other way round from seek_request: time is the performance
    // time, time2 the media time.
    EXPECT_EQ(seeks[0].note.time, 8000000);
    EXPECT_EQ(seeks[0].note.time2, 5000000);
    // Every buffer went back to its group.
    EXPECT_TRUE(group.ReclaimAllBuffers(5000000) == B_OK);
}

TEST_F(ConsumerTest, StartResolvesAPendingSeek)
{
    BBufferGroup group(4096, 4);
    seek_request seek{5000000, 8000000};
    ASSERT_EQ(post(Port(), NODE_SEEK, &seek, sizeof seek), B_OK);
    // The start takes over the pending seek: media time 5000000 now falls on 6000000, so 1000000
    // is subtracted at once. The buffer at 7000000, before the seek's own time, already becomes
    // 6000000, and 9000000 becomes 8000000 instead of the 6000000 that the seek alone would give.
    time_request start{6000000};
    ASSERT_EQ(post(Port(), NODE_START, &start, sizeof start), B_OK);
    SendBuffer(group, 7000000);
    SendBuffer(group, 9000000);
    std::lock_guard guard(log.lock);
    EXPECT_EQ(log.records[0].time, 7000000 - 1000000);
    EXPECT_EQ(log.records[1].time, 9000000 - 1000000);
}

TEST_F(ConsumerTest, NodeEventsReachTheNotifyHook)
{
    time_request start{111};
    stop_request stop{222, true};
    time_warp_request warp{333, 444};
    data_status_message status{Destination(), 5, 555};
    // Addressed to an id that is not the input's. It must be dropped, which is why one data status
    // note is expected below and not two.
    data_status_message elsewhere{{node->ControlPort(), 9}, 6, 666};
    ASSERT_EQ(post(Port(), NODE_START, &start, sizeof start), B_OK);
    ASSERT_EQ(post(Port(), NODE_STOP, &stop, sizeof stop), B_OK);
    ASSERT_EQ(post(Port(), NODE_TIME_WARP, &warp, sizeof warp), B_OK);
    ASSERT_EQ(post(Port(), CONSUMER_PRODUCER_DATA_STATUS, &status, sizeof status), B_OK);
    ASSERT_EQ(post(Port(), CONSUMER_PRODUCER_DATA_STATUS, &elsewhere, sizeof elsewhere), B_OK);
    // Posts return without waiting for the node, so the notes can be counted only after this.
    Flush();
    ASSERT_EQ(log.CountNotes(NOTE_START), 1u);
    EXPECT_EQ(log.NotesWith(NOTE_START)[0].note.time, 111);
    const auto stops = log.NotesWith(NOTE_STOP);
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_EQ(stops[0].note.time, 222);
    EXPECT_EQ(stops[0].note.value, 1);
    const auto warps = log.NotesWith(NOTE_TIME_WARP);
    ASSERT_EQ(warps.size(), 1u);
    EXPECT_EQ(warps[0].note.time, 333);
    EXPECT_EQ(warps[0].note.time2, 444);
    const auto statuses = log.NotesWith(NOTE_DATA_STATUS);
    ASSERT_EQ(statuses.size(), 1u);
    EXPECT_EQ(statuses[0].note.value, 5);
    EXPECT_EQ(statuses[0].note.time, 555);
    // Called directly on the test's thread, past the port, to see the status for a code that the
    // node does not know.
    EXPECT_EQ(node->HandleMessage(0x12345678, nullptr, 0), B_ERROR);
}

TEST_F(ConsumerTest, IdleTimeoutsDoubleAndRestartAfterAMessage)
{
    node->Release();
    // Drops the end note and possible timeouts of the node from SetUp, which would otherwise be
    // counted among the waits of the new one.
    log.notes.clear();
    Make("Idle", 2000); // waits of 2, 4, 8, 16 ms
    ASSERT_TRUE(log.Wait([&] {
        int n = 0;
        for (const Note& note : log.notes)
            n += note.note.code == NOTE_TIMED_OUT;
        return n >= 4;
    }));
    auto waits = log.NotesWith(NOTE_TIMED_OUT);
    EXPECT_EQ(waits[0].note.time, 2000);
    EXPECT_EQ(waits[1].note.time, 4000);
    EXPECT_EQ(waits[2].note.time, 8000);
    EXPECT_EQ(waits[3].note.time, 16000);

    // A message resets the sequence: the next idle wait is the unit again.
    {
        std::lock_guard guard(log.lock);
        log.notes.clear();
    }
    // Preroll has no data, and the test relies on it giving no note of its own: the first note
    // after the clear is taken to be a timeout.
    ASSERT_EQ(post(Port(), NODE_PREROLL, nullptr, 0), B_OK);
    ASSERT_TRUE(log.Wait([&] { return !log.notes.empty(); }));
    waits = log.NotesWith(NOTE_TIMED_OUT);
    ASSERT_FALSE(waits.empty());
    // The first wait after the message may be one still running when it arrived, so look
    // for the unit among the first two.
    bool restarted = waits[0].note.time == 2000;
    // For example, a 32000 wait may have been running already; then the second one has to be 2000.
    if (!restarted) {
        ASSERT_TRUE(log.Wait([&] { return log.notes.size() >= 2; }));
        restarted = log.NotesWith(NOTE_TIMED_OUT)[1].note.time == 2000;
    }
    EXPECT_TRUE(restarted);
}

TEST_F(ConsumerTest, FourReadErrorsInARowEndTheNode)
{
    // Capturing starts before the port goes, since the service thread may print its first error
    // right after the deletion.
    testing::internal::CaptureStderr();
    delete_port(node->ControlPort()); // every read now fails at once
    ASSERT_TRUE(log.Wait([&] {
        for (const Note& note : log.notes)
            if (note.note.code == NOTE_NODE_ENDS)
                return true;
        return false;
    }));
    const std::string printed = testing::internal::GetCapturedStderr();
    const auto ends = log.NotesWith(NOTE_NODE_ENDS);
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0].note.value, 4);
    EXPECT_EQ(ends[0].note.status, B_BAD_PORT_ID);
    EXPECT_NE(ends[0].note.pointer, nullptr);
    char line[64];
    // The width of 10 counts the "0x", leaving eight hex digits. The cast through uint32 keeps the
    // negative status from being sign-extended to 16 digits where long has 64 bits.
    std::snprintf(line, sizeof line, "SoundConsumer: error %#010lx\n",
                  (unsigned long)uint32(B_BAD_PORT_ID));
    size_t count = 0;
    for (size_t at = printed.find(line); at != std::string::npos; at = printed.find(line, at + 1))
        ++count;
    EXPECT_EQ(count, 4u);
}

TEST_F(ConsumerTest, QuitEndsWithANormalEnd)
{
    HookLog* watched = &log;
    node->Release();
    // Keeps TearDown from releasing the node again.
    node = nullptr;
    // Read without a wait, so the test also demands that the end note has been given by the time
    // Release returns.
    const auto ends = watched->NotesWith(NOTE_NODE_ENDS);
    ASSERT_EQ(ends.size(), 1u);
    // 0 marks an end by request, against the 4 that the node reports after four failed reads.
    EXPECT_EQ(ends[0].note.value, 0);
}

TEST_F(ConsumerTest, SetHooksFromAnotherThread)
{
    BBufferGroup group(4096, 4);
    SendBuffer(group, 1000);
    HookLog second;
    ASSERT_EQ(node->SetHooks(record_hook, notify_hook, &second), B_OK);
    // The old hooks heard of the change; no buffer reaches them any more.
    EXPECT_EQ(log.CountNotes(NOTE_HOOKS_CHANGED), 1u);
    const size_t old_records = log.CountRecords();
    // Posted by hand, because SendBuffer waits for a record in log and this one must arrive in
    // second.
    BBuffer* buffer = group.RequestBuffer(4096);
    buffer->SetSizeUsed(4096);
    buffer_message m{buffer, Destination()};
    ASSERT_EQ(post(Port(), CONSUMER_BUFFER_RECEIVED, &m, sizeof m), B_OK);
    ASSERT_TRUE(second.Wait([&] { return second.records.size() == 1; }));
    EXPECT_EQ(log.CountRecords(), old_records);
    // second goes out of scope before TearDown releases the node, so the hooks must be taken off
    // it first.
    ASSERT_EQ(node->SetHooks(nullptr, nullptr, nullptr), B_OK);
    EXPECT_EQ(second.CountNotes(NOTE_HOOKS_CHANGED), 1u);
}

TEST_F(ConsumerTest, SetHooksInsideAHookTakesEffectAtOnce)
{
    BBufferGroup group(4096, 4);
    HookLog second;
    log.other = &second;
    // Set before the buffer is posted, as the hook reads both fields without the lock.
    log.swap_in_hook = true;
    // The wait inside succeeds because the hook that makes the swap still logs its own buffer in
    // log, with first sample 1.
    SendBuffer(group, 1000, 1);
    {
        std::lock_guard guard(log.lock);
        EXPECT_EQ(log.swap_result, B_OK);
    }
    // The very next buffer goes to the new hook.
    BBuffer* buffer = group.RequestBuffer(4096);
    buffer->SetSizeUsed(4096);
    static_cast<int16*>(buffer->Data())[0] = 2;
    buffer_message m{buffer, Destination()};
    ASSERT_EQ(post(Port(), CONSUMER_BUFFER_RECEIVED, &m, sizeof m), B_OK);
    ASSERT_TRUE(second.Wait([&] { return second.records.size() == 1; }));
    EXPECT_EQ(second.records[0].first, 2);
    // Still the one buffer during which the swap was made; the second did not reach the old log.
    EXPECT_EQ(log.CountRecords(), 1u);
    node->SetHooks(nullptr, nullptr, nullptr);
}

// Without hooks the virtual Record and Notify are called instead.
class CountingConsumer : public SoundConsumer {
public:
    // The service starts in the body, once the object is a CountingConsumer. A thread started by
    // the base constructor could call Record or Notify before the overrides and the counters
    // exist. BMediaNode is named here because a virtual base is constructed by the most derived
    // class.
    CountingConsumer()
        : BMediaNode("Counting"),
          SoundConsumer("Counting", nullptr, nullptr, nullptr, kTimeoutUnit, ServiceStart::kLater)
    {
        StartService();
    }
    // Atomic because the service thread counts while the test's thread reads.
    std::atomic<int32> records{0};
    std::atomic<int32> starts{0};

protected:
    void Record(bigtime_t, const void*, size_t, const media_raw_audio_format&) override { ++records; }
    // Adds 1 for a start and 0 for other notes, such as timeouts, so these do not disturb the
    // count.
    void Notify(const sound_note& note) override { starts += note.code == NOTE_START; }
};

TEST(ConsumerVirtuals, NullHooksFallBackToRecordAndNotify)
{
    auto* node = new CountingConsumer;
    BBufferGroup group(4096, 2);
    BBuffer* buffer = group.RequestBuffer(4096);
    buffer->SetSizeUsed(4096);
    buffer_message m{buffer, {node->ControlPort(), 1}};
    ASSERT_EQ(post(node->ControlPort(), CONSUMER_BUFFER_RECEIVED, &m, sizeof m), B_OK);
    time_request start{5};
    ASSERT_EQ(post(node->ControlPort(), NODE_START, &start, sizeof start), B_OK);
    ASSERT_EQ(group.ReclaimAllBuffers(5000000), B_OK); // recycled after Record
    // The answer shows that the start posted before it was handled, so both counters can be read
    // without a wait.
    latency_request r{-1, {node->ControlPort(), 1}};
    latency_reply reply{};
    ASSERT_EQ(request(node->ControlPort(), CONSUMER_GET_LATENCY_FOR, r, &reply), B_OK);
    EXPECT_EQ(node->records.load(), 1);
    EXPECT_EQ(node->starts.load(), 1);
    node->Release();
}

} // namespace
