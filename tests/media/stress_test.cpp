// Many starts and stops of a player and of a connection while buffers flow, on threads of
// their own, for ThreadSanitizer to watch.

#include "platform/media/MediaRoster.h"
#include "platform/media/SoundPlayer.h"
#include "platform/media/TimeSource.h"
#include "platform/media/scheduler.h"
#include "tests/media/TestConsumer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

// The player's callback, run outside the test's thread. size is in bytes: a buffer of 1024 bytes
// holds 256 floats, or 128 stereo frames.
void fill_half(void* cookie, void* buffer, size_t size, const media_raw_audio_format&)
{
    auto* out = static_cast<float*>(buffer);
    for (size_t i = 0; i < size / sizeof(float); ++i)
        out[i] = 0.5f;
    // cookie is the test's counter. It is atomic because the callback raises it while another
    // thread owns the variable.
    static_cast<std::atomic<int32>*>(cookie)->fetch_add(1);
}

TEST(MediaStress, PlayerAndConnectionStartAndStopWhileBuffersFlow)
{
    // Set before the thread and the players exist, as changing the environment while another
    // thread reads it is a data race.
    setenv("DOLMETS_AUDIO_OUT", "null", 1);
    constexpr int kRounds = 25;
    std::atomic<int32> played{0};

    std::thread player_thread([&] {
        media_raw_audio_format format = media_raw_audio_format::wildcard;
        format.frame_rate = 44100.0f;
        format.channel_count = 2;
        format.format = B_AUDIO_FLOAT;
        format.buffer_size = 1024; // short buffers: many callbacks per round
        for (int i = 0; i < kRounds; ++i) {
            // A new player in each round, so construction and destruction are exercised along with
            // three starts and stops.
            BSoundPlayer player(&format, "stress", fill_half, nullptr, &played);
            for (int j = 0; j < 3; ++j) {
                EXPECT_EQ(player.Start(), B_OK);
                // The first and third start have data, the second does not, so the player also
                // runs without calling for samples.
                player.SetHasData(j % 2 == 0);
                // About one buffer: 128 frames at 44100 Hz last 2.9 ms, so Stop often falls close
                // to a callback.
                snooze(3000);
                player.Stop();
            }
        }
    });

    BMediaRoster* roster = BMediaRoster::Roster();
    auto* consumer = new TestConsumer;
    ASSERT_EQ(roster->RegisterNode(consumer), B_OK);
    media_node source;
    ASSERT_EQ(roster->GetAudioInput(&source), B_OK);
    int32 delivered_rounds = 0;
    for (int i = 0; i < kRounds; ++i) {
        media_output output;
        media_input input;
        int32 count = 0;
        ASSERT_EQ(roster->GetFreeOutputsFor(source, &output, 1, &count, B_MEDIA_RAW_AUDIO), B_OK);
        ASSERT_EQ(count, 1);
        ASSERT_EQ(roster->GetFreeInputsFor(consumer->Node(), &input, 1, &count, B_MEDIA_RAW_AUDIO),
                  B_OK);
        ASSERT_EQ(count, 1);
        // A copy, since Connect writes the agreed format through the pointer.
        media_format format = output.format;
        ASSERT_EQ(roster->Connect(output.source, input.destination, &format, &output, &input),
                  B_OK);
        BTimeSource* clock = roster->MakeTimeSourceFor(source);
        ASSERT_NE(clock, nullptr);
        ASSERT_EQ(roster->StartNode(source, clock->Now()), B_OK);
        clock->Release();
        const size_t seen = consumer->Snapshot().samples.size();
        // 2048 samples are one buffer of 1024 stereo frames. The wait may end early, so a round
        // counts as soon as anything new has arrived.
        if (consumer->WaitForSamples(seen + 2048).samples.size() > seen)
            ++delivered_rounds;
        if (i % 2 == 0) { // stop before or after disconnecting
            ASSERT_EQ(roster->StopNode(source, 0, true), B_OK);
        }
        ASSERT_EQ(
            roster->Disconnect(output.node.node, output.source, input.node.node, input.destination),
            B_OK);
        // In odd rounds this is the first stop, after the connection has already gone; in even
        // rounds it repeats the earlier one. Its status is not checked.
        roster->StopNode(source, 0, true);
        consumer->Clear();
    }
    // The thread uses played and its callbacks write to it, so it must end before the total is
    // read.
    player_thread.join();

    EXPECT_EQ(delivered_rounds, kRounds);
    EXPECT_EQ(consumer->Snapshot().lent_twice, 0);
    EXPECT_GT(played.load(), 0);
    roster->ReleaseNode(source);
    consumer->Release();
}

} // namespace

namespace {

// Blocks until the semaphore is released, which keeps the thread alive while its priority is
// changed. Its pointer refers to a local of the test, which must therefore wait for the thread.
int32 wait_on(void* sem)
{
    return acquire_sem(*static_cast<sem_id*>(sem));
}

TEST(ThreadPriority, SuggestedPrioritiesApplyToLiveThreadsOnly)
{
    sem_id go = create_sem(0, "go");
    const thread_id thread = spawn_thread(wait_on, "priority", B_NORMAL_PRIORITY, &go);
    ASSERT_GE(thread, 0);
    // spawn_thread leaves the new thread suspended, so it needs this to run at all.
    ASSERT_EQ(resume_thread(thread), B_OK);
    // 23219 microseconds is the length of a 1024-frame buffer at 44100 Hz, and 11609 is half of
    // that.
    const int32 recording = suggest_thread_priority(B_AUDIO_RECORDING, 23219, 11609, 500);
    EXPECT_EQ(set_thread_priority(thread, recording), B_OK);
    EXPECT_EQ(set_thread_priority(thread, suggest_thread_priority(B_OFFLINE_PROCESSING)), B_OK);
    release_sem(go);
    status_t result;
    ASSERT_EQ(wait_for_thread(thread, &result), B_OK);
    // Once wait_for_thread has returned, the id no longer names a thread, and the same call that
    // worked before must fail.
    EXPECT_EQ(set_thread_priority(thread, recording), B_BAD_THREAD_ID);
    delete_sem(go);
}

} // namespace
