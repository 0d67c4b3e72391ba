// The roster with the file input: a consumer connected to it receives the file's samples,
// disconnecting stops them, the selector switches the source, GetLiveNodes filters, and the
// connection errors carry their status values.

#include "platform/backend/audio_driver.h"
#include "platform/media/MediaRoster.h"
#include "platform/media/ParameterWeb.h"
#include "platform/media/TimeSource.h"
#include "tests/media/TestConsumer.h"
#include "tests/media/media_test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// One buffer of the connected format: 4096 bytes at 2 channels of 2 bytes each is 1024 frames, or
// 2048 samples in a TestConsumer record.
constexpr size_t kFramesPerBuffer = 1024;

// A consumer registered with the roster, released at the end of the test.
struct Consumer
{
    // The struct holds the reference it gives up in its destructor, so the node is released, not
    // deleted, and must not be used through this pointer afterwards.
    TestConsumer* node = new TestConsumer;
    Consumer() { EXPECT_EQ(BMediaRoster::Roster()->RegisterNode(node), B_OK); }
    ~Consumer() { node->Release(); }
};

// What connect() fills in and start() and disconnect() read. It has no destructor, so the test
// itself must disconnect it and release source. After a failed connect() only the fields reached
// so far are set.
struct Connection
{
    media_node source;
    media_output output;
    media_input input;
    media_format format;
};

// Wildcards in the audio part leave rate, channels and sample format open. Callers narrow single
// fields, as the tests with B_AUDIO_FLOAT do.
media_format raw_audio()
{
    media_format format;
    format.type = B_MEDIA_RAW_AUDIO;
    format.u.raw_audio = media_raw_audio_format::wildcard;
    return format;
}

// The default input connected to consumer the way the recorder does it; B_OK or the error.
status_t connect(TestConsumer* consumer, Connection* c)
{
    BMediaRoster* roster = BMediaRoster::Roster();
    if (status_t status = roster->GetAudioInput(&c->source); status != B_OK)
        return status;
    // A successful lookup can still find nothing, so status and count are both checked: B_OK with
    // a count of 0 becomes B_BUSY, while a real error is passed on unchanged.
    int32 count = 0;
    if (status_t status =
            roster->GetFreeOutputsFor(c->source, &c->output, 1, &count, B_MEDIA_RAW_AUDIO);
        status != B_OK || count < 1)
        return status != B_OK ? status : B_BUSY;
    if (status_t status =
            roster->GetFreeInputsFor(consumer->Node(), &c->input, 1, &count, B_MEDIA_RAW_AUDIO);
        status != B_OK || count < 1)
        return status != B_OK ? status : B_BUSY;
    c->format = raw_audio();
    // The wildcards are replaced by the output's own format, so the proposal is one the producer
    // can make. Connect then writes the outcome back into format, output and input, and
    // disconnect() needs those endpoints.
    c->format.u.raw_audio = c->output.format.u.raw_audio;
    return roster->Connect(c->output.source, c->input.destination, &c->format, &c->output,
                           &c->input);
}

status_t start(const Connection& c)
{
    BTimeSource* clock = BMediaRoster::Roster()->MakeTimeSourceFor(c.source);
    if (clock == nullptr)
        return B_MEDIA_BAD_NODE;
    // The start lies 50 ms ahead in the time source's own time, which leaves the producer time to
    // get its first buffer ready.
    const bigtime_t at = clock->Now() + 50000;
    // The clock was only needed for the reading above; the reference from MakeTimeSourceFor is
    // given back before the start is requested.
    clock->Release();
    return BMediaRoster::Roster()->StartNode(c.source, at);
}

status_t disconnect(const Connection& c)
{
    BMediaRoster* roster = BMediaRoster::Roster();
    // The producer is stopped first, so that the connection is taken down while it is idle. The
    // result of the stop is dropped; the caller sees the status of Disconnect alone.
    roster->StopNode(c.source, 0, true);
    return roster->Disconnect(c.output.node.node, c.output.source, c.input.node.node,
                              c.input.destination);
}

// The index of the file frame that holds (left, right), or -1.
int64 file_frame(int16 left, int16 right)
{
    // The left sample's 16 bits are the frame's index. The cast to unsigned turns -1 into 65535,
    // so the index cannot be negative and the upper bound is the one range check needed.
    const int64 frame = uint16(left);
    // The right channel confirms the guess: a sample from another source may look like a valid
    // index on the left, but it must also match the right value for that index.
    if (frame >= kInputFrames || input_right(frame) != right)
        return -1;
    return frame;
}

TEST(FileInput, ConsumerReceivesTheFileInOrderThenNothingAfterDisconnect)
{
    Consumer consumer;
    Connection c;
    ASSERT_EQ(connect(consumer.node, &c), B_OK);
    EXPECT_EQ(c.format.type, B_MEDIA_RAW_AUDIO);
    EXPECT_EQ(c.format.u.raw_audio.format, B_AUDIO_SHORT);
    EXPECT_EQ(c.format.u.raw_audio.channel_count, 2u);
    EXPECT_EQ(c.format.u.raw_audio.frame_rate, 44100.0f);
    EXPECT_EQ(c.format.u.raw_audio.buffer_size, 4096u);
    EXPECT_EQ(c.output.destination, c.input.destination);
    EXPECT_EQ(c.input.source, c.output.source);
    ASSERT_EQ(start(c), B_OK);

    // More than a loop of the file, so the wrap to its start is seen too.
    const size_t wanted = size_t(kInputFrames + 4 * kFramesPerBuffer) * 2;
    // The amount is in single samples, two per frame. The wait can come back with fewer, hence the
    // size check before anything is indexed.
    const TestConsumer::Record record = consumer.node->WaitForSamples(wanted);
    ASSERT_GE(record.samples.size(), wanted);
    EXPECT_EQ(record.format.format, B_AUDIO_SHORT);
    EXPECT_EQ(record.format.channel_count, 2u);
    EXPECT_EQ(record.lent_twice, 0);

    // The position is taken from the data, so the test accepts a stream that begins at some other
    // frame than 0, as long as it goes on in order from there.
    const int64 first = file_frame(record.samples[0], record.samples[1]);
    ASSERT_GE(first, 0);
    for (size_t i = 0; i < record.samples.size() / 2; ++i) {
        // This index runs past kInputFrames instead of being wrapped here, so input_left and
        // input_right have to give the looped value for it.
        const int64 frame = first + int64(i);
        ASSERT_EQ(record.samples[2 * i], input_left(frame)) << "frame " << i;
        ASSERT_EQ(record.samples[2 * i + 1], input_right(frame)) << "frame " << i;
    }
    for (size_t i = 0; i < record.sizes.size(); ++i)
        EXPECT_EQ(record.sizes[i], 4096u);
    for (size_t i = 1; i < record.start_times.size(); ++i) {
        // One buffer of 1024 frames later, to the microsecond (rounded down).
        const bigtime_t step = record.start_times[i] - record.start_times[i - 1];
        // 1024 frames at 44100 Hz last 23219.95 microseconds. With start times rounded down to
        // whole microseconds, neighbours differ by 23219 or 23220.
        EXPECT_GE(step, 23219) << i;
        EXPECT_LE(step, 23220) << i;
    }

    ASSERT_EQ(disconnect(c), B_OK);
    // Counted after the disconnect has returned, so buffers delivered before that are included.
    // The 150 ms that follow would hold about six more buffers if the producer were still sending.
    const int32 after = consumer.node->Snapshot().buffers;
    snooze(150000);
    const TestConsumer::Record later = consumer.node->Snapshot();
    EXPECT_EQ(later.buffers, after);
    EXPECT_EQ(later.disconnects, 1);

    // The output is free again and can be connected anew.
    int32 count = 0;
    media_output output;
    ASSERT_EQ(BMediaRoster::Roster()->GetFreeOutputsFor(c.source, &output, 1, &count), B_OK);
    EXPECT_EQ(count, 1);
    // Gives back the reference that connect() got from GetAudioInput; it is still needed for the
    // query just above.
    BMediaRoster::Roster()->ReleaseNode(c.source);
}

TEST(FileInput, SelectorSwitchesBetweenFileAndTestTone)
{
    BMediaRoster* roster = BMediaRoster::Roster();
    media_node input;
    ASSERT_EQ(roster->GetAudioInput(&input), B_OK);
    BParameterWeb* web = nullptr;
    ASSERT_EQ(roster->GetParameterWebFor(input, &web), B_OK);
    ASSERT_NE(web, nullptr);
    std::vector<std::string> physical;
    BParameter* selector = nullptr;
    // The names are collected in the web's order, so the comparison below fixes the order too: it
    // matches the selector's values, 0 for the file and 1 for the tone. The selector belongs to
    // the web and is valid until the web is deleted.
    for (int32 i = 0; i < web->CountParameters(); ++i) {
        BParameter* p = web->ParameterAt(i);
        if (p->Kind() == B_WEB_PHYSICAL_INPUT)
            physical.push_back(p->Name());
        if (std::strcmp(p->Kind(), B_INPUT_MUX) == 0)
            selector = p;
    }
    EXPECT_EQ(physical, (std::vector<std::string>{"File", "Test tone"}));
    ASSERT_NE(selector, nullptr);
    int32 value = -1;
    // Size goes in as the room in value and comes back as the bytes written. The -1 in value and
    // when shows that the call really stored something.
    size_t size = sizeof value;
    bigtime_t when = -1;
    ASSERT_EQ(selector->GetValue(&value, &size, &when), B_OK);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(size, sizeof value);

    Consumer consumer;
    Connection c;
    ASSERT_EQ(connect(consumer.node, &c), B_OK);
    ASSERT_EQ(start(c), B_OK);
    // Four buffers, 8192 samples, must have arrived before the switch, so that it happens in a
    // running stream and the record begins with file data.
    ASSERT_GE(consumer.node->WaitForSamples(4 * kFramesPerBuffer * 2).samples.size(),
              4 * kFramesPerBuffer * 2);

    const bigtime_t stamp = system_time();
    value = 1;
    ASSERT_EQ(selector->SetValue(&value, sizeof value, stamp), B_OK);
    // Cleared again, so that reading 1 back proves the parameter kept it and not just that the
    // variable still held it.
    value = -1;
    size = sizeof value;
    ASSERT_EQ(selector->GetValue(&value, &size, &when), B_OK);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(when, stamp);

    // Taken after the switch, so eight more buffers are awaited from here. The check further down
    // asks for four of tone, which leaves room for file buffers that were already on their way.
    const size_t before = consumer.node->Snapshot().samples.size();
    const TestConsumer::Record record =
        consumer.node->WaitForSamples(before + 8 * kFramesPerBuffer * 2);
    // Up to the switch the data is the file's; from there on the tone from its first sample.
    size_t frame = 0;
    const size_t frames = record.samples.size() / 2;
    while (frame < frames &&
           file_frame(record.samples[2 * frame], record.samples[2 * frame + 1]) >= 0)
        ++frame;
    ASSERT_LT(frame, frames) << "the tone never arrived";
    // A switch at frame 6144 is 6 whole buffers and passes; one at 6200 would leave a remainder of
    // 56 and fail.
    EXPECT_EQ(frame % kFramesPerBuffer, 0u) << "the switch fell inside a buffer";
    ASSERT_GE(frames - frame, 4 * kFramesPerBuffer);
    for (size_t n = 0; frame + n < frames; ++n) {
        // n starts at 0 at the switch, so the tone must begin at its first sample and not at the
        // stream's position. Both channels carry the same value.
        const int16 tone = audio_test_tone_sample(int64(n), 44100);
        ASSERT_EQ(record.samples[2 * (frame + n)], tone) << n;
        ASSERT_EQ(record.samples[2 * (frame + n) + 1], tone) << n;
    }

    // And back to the file.
    value = 0;
    ASSERT_EQ(selector->SetValue(&value, sizeof value, system_time()), B_OK);
    consumer.node->Clear();
    consumer.node->WaitForSamples(6 * kFramesPerBuffer * 2);
    const TestConsumer::Record back = consumer.node->WaitForSamples(6 * kFramesPerBuffer * 2);
    // Tone buffers queued before the switch may still arrive after Clear, so only the newest frame
    // is judged.
    const size_t last = back.samples.size() / 2 - 1;
    EXPECT_GE(file_frame(back.samples[2 * last], back.samples[2 * last + 1]), 0);

    ASSERT_EQ(disconnect(c), B_OK);
    delete web;
    roster->ReleaseNode(input);
}

// Runs one GetLiveNodes query and returns the names found. A null format or name, or kinds of 0,
// leaves that filter out.
std::vector<std::string> live_names(const media_format* has_input, const media_format* has_output,
                                    const char* name, uint64 kinds)
{
    live_node_info nodes[16];
    int32 count = 16;
    EXPECT_EQ(
        BMediaRoster::Roster()->GetLiveNodes(nodes, &count, has_input, has_output, name, kinds),
        B_OK);
    std::vector<std::string> names;
    // count comes back as the number of matches, which may exceed the room given: with 20 matches
    // only the first 16 entries are filled, so both bounds are needed.
    for (int32 i = 0; i < count && i < 16; ++i)
        names.push_back(nodes[i].name);
    return names;
}

TEST(MediaRoster, GetLiveNodesFilters)
{
    Consumer consumer;
    const media_format raw = raw_audio();
    media_format floats = raw_audio();
    floats.u.raw_audio.format = B_AUDIO_FLOAT;
    using Names = std::vector<std::string>;
    struct Case
    {
        const media_format* has_input;
        const media_format* has_output;
        const char* name;
        uint64 kinds;
        // Compared as a whole, so an extra node fails the case as well as a missing one. No case
        // expects more than one name, so the roster's order does not matter.
        Names expected;
    };
    const Case cases[] = {
        {nullptr, &raw, nullptr, 0x10001, Names{"File input"}},
        {nullptr, &raw, nullptr, B_BUFFER_PRODUCER | B_PHYSICAL_INPUT | B_CONTROLLABLE,
         Names{"File input"}},
        {nullptr, &floats, nullptr, 0x10001, Names{}}, // the input records 16-bit samples
        {nullptr, nullptr, nullptr, B_TIME_SOURCE, Names{"System Clock"}},
        {nullptr, nullptr, nullptr, B_SYSTEM_MIXER, Names{"System Mixer"}},
        {&raw, nullptr, nullptr, B_BUFFER_CONSUMER, Names{"TestConsumer"}}, // the mixer takes none
        {nullptr, nullptr, "Test*", 0, Names{"TestConsumer"}},
        {nullptr, nullptr, "File input", B_BUFFER_CONSUMER, Names{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.kinds << " " << (c.name ? c.name : ""));
        EXPECT_EQ(live_names(c.has_input, c.has_output, c.name, c.kinds), c.expected);
    }

    // With no room the count still tells how many match.
    int32 count = 0;
    ASSERT_EQ(BMediaRoster::Roster()->GetLiveNodes(nullptr, &count), B_OK);
    // The four are the file input, the system mixer, the system clock and the consumer registered
    // above. A node left over from an earlier test would raise this.
    EXPECT_EQ(count, 4);
}

TEST(MediaRoster, ConnectionErrorsCarryTheirStatus)
{
    BMediaRoster* roster = BMediaRoster::Roster();
    Consumer consumer, second;
    Connection c;
    // This connection stays up until the disconnect below, because the checks for a busy output
    // and a second connection depend on it.
    ASSERT_EQ(connect(consumer.node, &c), B_OK);

    // Separate results for the calls that are meant to fail, so that c keeps the endpoints
    // disconnect() needs.
    media_output output;
    media_input input;
    media_format format = raw_audio();
    EXPECT_EQ(roster->Connect(media_source::null, c.input.destination, &format, &output, &input),
              B_MEDIA_BAD_SOURCE);
    EXPECT_EQ(roster->Connect(c.output.source, media_destination::null, &format, &output, &input),
              B_MEDIA_BAD_DESTINATION);

    // The one output is taken: no free output (the recorder's B_BUSY) and no second connection.
    int32 count = -1;
    ASSERT_EQ(roster->GetFreeOutputsFor(c.source, &output, 1, &count, B_MEDIA_RAW_AUDIO), B_OK);
    EXPECT_EQ(count, 0);
    Connection refused;
    EXPECT_EQ(connect(second.node, &refused), B_BUSY);
    // connect() had already got the source when it found no free output, so the reference has to
    // be released although the connection failed.
    roster->ReleaseNode(refused.source);
    const media_input free_input = second.node->Input();
    EXPECT_EQ(roster->Connect(c.output.source, free_input.destination, &format, &output, &input),
              B_MEDIA_ALREADY_CONNECTED);
    // The refusal must come before the consumer is told of a connection.
    EXPECT_EQ(second.node->Snapshot().connects, 0);

    // Not a producer, not a node.
    EXPECT_EQ(roster->GetFreeOutputsFor(consumer.node->Node(), &output, 1, &count),
              B_MEDIA_BAD_NODE);
    media_node bogus;
    bogus.node = 999999;
    EXPECT_EQ(roster->MakeTimeSourceFor(bogus), nullptr);
    EXPECT_EQ(roster->StartNode(bogus, 0), B_MEDIA_BAD_NODE);
    EXPECT_EQ(roster->SetTimeSourceFor(consumer.node->ID(), bogus.node), B_MEDIA_BAD_NODE);
    EXPECT_EQ(
        roster->Disconnect(bogus.node, c.output.source, c.input.node.node, c.input.destination),
        B_MEDIA_BAD_NODE);
    EXPECT_EQ(roster->RegisterNode(consumer.node), B_MEDIA_NODE_ALREADY_EXISTS);
    ASSERT_EQ(disconnect(c), B_OK);

    // A format the output cannot make: B_MEDIA_BAD_FORMAT and the output's own as the answer.
    media_format floats = raw_audio();
    floats.u.raw_audio.format = B_AUDIO_FLOAT;
    // Uses the endpoints freed by the disconnect; while they were connected, the attempt would be
    // turned down for that reason and not for its format.
    EXPECT_EQ(roster->Connect(c.output.source, c.input.destination, &floats, &output, &input),
              B_MEDIA_BAD_FORMAT);
    EXPECT_EQ(floats.u.raw_audio.format, B_AUDIO_SHORT);
    // Still the one connection from the start of the test; the rejected format must not add
    // another.
    EXPECT_EQ(consumer.node->Snapshot().connects, 1);
    roster->ReleaseNode(c.source);
}

TEST(MediaRoster, UnknownMessagesAreLeftToTheNode)
{
    Consumer consumer;
    // The qualified calls go straight to the base class versions, past an override in
    // TestConsumer. A negative status tells the caller that the message was not handled.
    EXPECT_LT(consumer.node->BBufferConsumer::HandleMessage(0x12345678, nullptr, 0), 0);
    EXPECT_LT(consumer.node->BMediaNode::HandleMessage(0x12345678, nullptr, 0), 0);
}

TEST(MediaRoster, TimeSourcesAndTheirClock)
{
    BMediaRoster* roster = BMediaRoster::Roster();
    Consumer consumer;
    media_node clock_node;
    ASSERT_EQ(roster->GetSystemTimeSource(&clock_node), B_OK);
    EXPECT_EQ(clock_node.kind & B_TIME_SOURCE, uint32(B_TIME_SOURCE));
    BTimeSource* clock = roster->MakeTimeSourceFor(consumer.node->Node());
    ASSERT_NE(clock, nullptr);
    // The consumer was never given a time source, so it must have got the system's one by default.
    EXPECT_EQ(clock->ID(), clock_node.node);
    EXPECT_TRUE(clock->IsRunning());
    const bigtime_t before = system_time();
    const bigtime_t now = clock->Now();
    EXPECT_GE(now, before);
    EXPECT_LE(now, system_time());
    // The latency is taken off: 50000 ahead less 1000 is 49000 ahead. This clock's performance
    // time equals real time, so nothing else shifts the result.
    EXPECT_EQ(clock->RealTimeFor(now + 50000, 1000), now + 49000);
    EXPECT_EQ(clock->PerformanceTimeFor(now), now);
    EXPECT_EQ(roster->SetTimeSourceFor(consumer.node->ID(), clock->ID()), B_OK);
    clock->Release();
    roster->ReleaseNode(clock_node);
}

} // namespace
