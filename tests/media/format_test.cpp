// Media formats, parameter webs and buffer groups, without any node running.

#include "platform/media/BufferGroup.h"
#include "platform/media/MediaDefs.h"
#include "platform/media/ParameterWeb.h"
#include "platform/media/scheduler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

namespace {

TEST(MediaFormat, SampleFormatsCarryTheirSizeInTheLowBits)
{
    struct Case
    {
        uint32 format, bytes;
    };
    for (const Case c : {Case{B_AUDIO_UCHAR, 1}, Case{B_AUDIO_SHORT, 2}, Case{B_AUDIO_INT, 4},
                         Case{B_AUDIO_FLOAT, 4}}) {
        SCOPED_TRACE(c.format);
        // Masking gives the bytes per sample: 0x11 yields 1 and 0x24 yields 4. The other bits tell
        // formats of equal size apart, such as int and float.
        EXPECT_EQ(c.format & media_raw_audio_format::B_AUDIO_SIZE_MASK, c.bytes);
    }
    EXPECT_EQ(B_AUDIO_UCHAR, 0x11u);
    EXPECT_EQ(B_AUDIO_FLOAT, 0x24u);
    const media_raw_audio_format& w = media_raw_audio_format::wildcard;
    EXPECT_EQ(w.frame_rate, 0.0f);
    // The four fields are unsigned, so a single sum of 0 covers them all.
    EXPECT_EQ(w.channel_count + w.format + w.byte_order + w.buffer_size, 0u);
}

// Builds a raw-audio format in which 0 leaves a field open. The byte order is fixed at 0, so it
// never decides a comparison here.
media_format raw(float rate, uint32 channels, uint32 format, size_t buffer = 0)
{
    media_format f;
    f.type = B_MEDIA_RAW_AUDIO;
    f.u.raw_audio = {rate, channels, format, 0, buffer};
    return f;
}

TEST(MediaFormat, CompatibilityHonoursWildcards)
{
    // any keeps the default unknown type, which matches raw audio as a wildcard, while other_type
    // has a definite type that differs from it.
    media_format any;
    media_format other_type;
    other_type.type = media_type(2);
    struct Case
    {
        media_format a, b;
        bool compatible;
    };
    // Wildcards work field by field and from either side: in the third case the rate is open on
    // the left and the channel count on the right, yet the pair matches. One field set differently
    // on both sides is enough to fail, as with buffers of 4096 and 8192 bytes.
    const Case cases[] = {
        {raw(44100, 2, B_AUDIO_SHORT), raw(44100, 2, B_AUDIO_SHORT), true},
        {raw(44100, 2, B_AUDIO_SHORT), raw(0, 0, 0), true},
        {raw(0, 2, 0), raw(48000, 0, B_AUDIO_FLOAT), true},
        {raw(44100, 2, B_AUDIO_SHORT), raw(48000, 2, B_AUDIO_SHORT), false},
        {raw(44100, 2, B_AUDIO_SHORT), raw(44100, 1, B_AUDIO_SHORT), false},
        {raw(44100, 2, B_AUDIO_SHORT), raw(44100, 2, B_AUDIO_FLOAT), false},
        {raw(44100, 2, B_AUDIO_SHORT, 4096), raw(44100, 2, B_AUDIO_SHORT, 8192), false},
        {any, raw(44100, 2, B_AUDIO_FLOAT), true},
        {other_type, raw(44100, 2, B_AUDIO_FLOAT), false},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(format_is_compatible(cases[i].a, cases[i].b), cases[i].compatible);
        // Swapping the arguments must not change the answer.
        EXPECT_EQ(format_is_compatible(cases[i].b, cases[i].a), cases[i].compatible);
        EXPECT_EQ(cases[i].a.Matches(&cases[i].b), cases[i].compatible);
    }
    EXPECT_FALSE(any.Matches(nullptr));
}

TEST(MediaFormat, NullSourceAndDestinationAreNoConnectionPoint)
{
    EXPECT_EQ(media_source::null.port, -1);
    EXPECT_EQ(media_destination::null.port, -1);
    // A default-constructed input counts as unconnected, with null end points and an unknown type.
    const media_input input;
    EXPECT_EQ(input.source, media_source::null);
    EXPECT_EQ(input.destination, media_destination::null);
    EXPECT_EQ(input.format.type, B_MEDIA_UNKNOWN_TYPE);
    // Equal ports are not enough; the id has to match as well.
    EXPECT_FALSE(media_source({3, 1}) == media_source({3, 2}));
}

// The caller owns the web. The order of creation fixes the indexes 0 to 3 that the tests use, and
// the last parameter has a kind that is plain text instead of a library constant.
BParameterWeb* sample_web()
{
    auto* web = new BParameterWeb;
    web->MakeNullParameter(100, B_MEDIA_RAW_AUDIO, "Line", B_WEB_PHYSICAL_INPUT);
    web->MakeNullParameter(101, B_MEDIA_RAW_AUDIO, "Microphone", B_WEB_PHYSICAL_INPUT);
    BParameter* mux = web->MakeDiscreteParameter(1, B_MEDIA_RAW_AUDIO, "Input", B_INPUT_MUX);
    mux->AddItem(0, "Line");
    mux->AddItem(1, "Microphone");
    web->MakeNullParameter(7, B_MEDIA_RAW_AUDIO, "Own", "vendor kind");
    return web;
}

TEST(ParameterWeb, SurvivesFlatteningWithItsKinds)
{
    std::unique_ptr<BParameterWeb> web(sample_web());
    std::vector<uint8> flat(4096);
    const ssize_t size = web->Flatten(flat.data(), flat.size());
    ASSERT_GT(size, 0);
    BParameterWeb copy;
    ASSERT_EQ(copy.Unflatten(flat.data(), size_t(size)), B_OK);
    ASSERT_EQ(copy.CountParameters(), 4);
    // EXPECT_EQ compares addresses here, so unflattening has to map a known kind back to the
    // library's constant.
    EXPECT_EQ(copy.ParameterAt(0)->Kind(), B_WEB_PHYSICAL_INPUT); // the same pointer
    EXPECT_STREQ(copy.ParameterAt(1)->Name(), "Microphone");
    EXPECT_EQ(copy.ParameterAt(1)->ID(), 101);
    BParameter* mux = copy.ParameterAt(2);
    EXPECT_EQ(mux->Kind(), B_INPUT_MUX);
    EXPECT_EQ(mux->Type(), BParameter::B_DISCRETE_PARAMETER);
    ASSERT_EQ(mux->CountItems(), 2);
    EXPECT_STREQ(mux->ItemNameAt(1), "Microphone");
    EXPECT_EQ(mux->ItemValueAt(1), 1);
    // The items are numbered 0 and 1, so 2 is the first index past the end and yields null.
    EXPECT_EQ(mux->ItemNameAt(2), nullptr);
    // A custom kind has no constant to return to, so its text is compared and not its address.
    EXPECT_STREQ(copy.ParameterAt(3)->Kind(), "vendor kind");
    EXPECT_EQ(copy.ParameterAt(4), nullptr);
    EXPECT_EQ(copy.ParameterAt(-1), nullptr);
}

TEST(ParameterWeb, RejectsShortOrDamagedData)
{
    std::unique_ptr<BParameterWeb> web(sample_web());
    std::vector<uint8> flat(4096);
    const ssize_t size = web->Flatten(flat.data(), flat.size());
    ASSERT_GT(size, 0);
    // One byte less than the web needs must be reported as B_NO_MEMORY.
    EXPECT_EQ(web->Flatten(flat.data(), size_t(size) - 1), B_NO_MEMORY);
    // Cuts at nothing, inside the first four bytes, in the middle and one byte before the end. A
    // refused web must stay empty and not keep the parameters read before the cut.
    for (size_t cut : {size_t(0), size_t(3), size_t(size) / 2, size_t(size) - 1}) {
        SCOPED_TRACE(cut);
        BParameterWeb copy;
        EXPECT_EQ(copy.Unflatten(flat.data(), cut), B_BAD_DATA);
        EXPECT_EQ(copy.CountParameters(), 0);
    }
    std::vector<uint8> damaged(flat.begin(), flat.begin() + size);
    // Flips the first byte and keeps the full length, so the refusal has to come from the content.
    damaged[0] ^= 0xff;
    BParameterWeb copy;
    EXPECT_EQ(copy.Unflatten(damaged.data(), damaged.size()), B_BAD_DATA);
}

TEST(BufferGroup, LendsEachBufferOnceUntilItIsRecycled)
{
    BBufferGroup group(512, 3);
    ASSERT_EQ(group.InitCheck(), B_OK);
    EXPECT_EQ(group.RequestBuffer(513, 0), nullptr); // larger than its buffers
    std::set<BBuffer*> lent;
    for (int i = 0; i < 3; ++i) {
        BBuffer* buffer = group.RequestBuffer(512, 0);
        ASSERT_NE(buffer, nullptr);
        EXPECT_EQ(buffer->SizeAvailable(), 512u);
        lent.insert(buffer);
    }
    // A set drops duplicates, so three entries prove that three different buffers were lent.
    EXPECT_EQ(lent.size(), 3u);
    EXPECT_EQ(group.RequestBuffer(512, 0), nullptr);
    // Reclaiming needs all buffers back; with a zero timeout and three still lent it gives up at
    // once.
    EXPECT_EQ(group.ReclaimAllBuffers(0), B_TIMED_OUT);

    BBuffer* first = *lent.begin();
    first->Header()->start_time = 1234;
    first->SetSizeUsed(100000);
    EXPECT_EQ(first->SizeUsed(), 512u); // clamped to the buffer
    first->Recycle();
    first->Recycle(); // a second recycle of the same delivery changes nothing
    EXPECT_EQ(group.CountFreeBuffers(), 1);
    BBuffer* again = group.RequestBuffer(512, 0);
    // It is the one free buffer, so the group has no other to lend.
    EXPECT_EQ(again, first);
    EXPECT_EQ(again->Header()->start_time, 0); // a fresh header
    EXPECT_EQ(group.RequestBuffer(512, 0), nullptr);
    // again is the same buffer as first and already in the set, so this returns all three.
    for (BBuffer* buffer : lent)
        buffer->Recycle();
    EXPECT_EQ(group.ReclaimAllBuffers(0), B_OK);
    EXPECT_EQ(group.CountFreeBuffers(), 3);
}

TEST(Scheduler, AudioWorkGetsRealTimeAndOfflineWorkDoesNot)
{
    const int32 recording = suggest_thread_priority(B_AUDIO_RECORDING, 23219, 11609, 500);
    const int32 offline = suggest_thread_priority(B_OFFLINE_PROCESSING, 0, 0, 0);
    EXPECT_GE(recording, B_REAL_TIME_DISPLAY_PRIORITY);
    EXPECT_LT(offline, B_NORMAL_PRIORITY);
    // The smaller figures, 5000 and 2500 against 23219 and 11609, must not give playback a lower
    // priority than recording.
    EXPECT_GE(suggest_thread_priority(B_AUDIO_PLAYBACK, 5000, 2500, 500), recording);
}

} // namespace
