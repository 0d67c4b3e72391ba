#pragma once
// A recorder whose progress goes to message sinks standing in for the record window and the
// application, with helpers that feed its record hook directly.

#include "app/codes.h"
#include "recording/recorder.h"
#include "tests/recording/support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

constexpr int32 kChunk = 4096;

inline media_raw_audio_format short_stereo()
{
    return {44100.0f, 2, B_AUDIO_SHORT, B_MEDIA_HOST_ENDIAN, size_t(kChunk)};
}

class RecorderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = new MessageSink;
        application = new MessageSink;
        recorder = std::make_unique<DolmetsRecorder>(BMessenger(window), BMessenger(application));
        ASSERT_EQ(recorder->Init(), B_OK);
        dir = test_directory();
    }
    void TearDown() override
    {
        recorder.reset();
        window->Stop();
        application->Stop();
    }

    // Hands samples to the hook in chunks of chunk bytes, as the consumer's thread would.
    void Feed(const std::vector<int16>& samples, int32 chunk = kChunk,
              media_raw_audio_format format = short_stereo())
    {
        const auto* bytes = reinterpret_cast<const uint8*>(samples.data());
        const size_t total = samples.size() * 2;
        for (size_t at = 0; at < total; at += size_t(chunk)) {
            const size_t size = std::min(total - at, size_t(chunk));
            DolmetsRecorder::adc_reader(recorder.get(), 0, bytes + at, size, format);
        }
    }
    // The values of one int32 field over every status message, in order.
    std::vector<int32> StatusValues(const char* field) { return Values(window->All(), field); }
    // Waits until count status messages carried field.
    bool WaitStatus(const char* field, size_t count)
    {
        return window->WaitUntil(
            [&](const std::vector<BMessage>& all) { return Values(all, field).size() >= count; });
    }
    static std::vector<int32> Values(const std::vector<BMessage>& all, const char* field)
    {
        std::vector<int32> values;
        for (const BMessage& m : all) {
            int32 v;
            if (m.what == MSG_RECORD_STATUS && m.FindInt32(field, &v) == B_OK)
                values.push_back(v);
        }
        return values;
    }
    // The sound of the index-th memory recording that reached the application (empty when
    // there is none), and the format it was reported with.
    std::vector<int16> RamRecording(size_t index = 0, int32* rate = nullptr,
                                    int8* channels = nullptr)
    {
        const std::vector<BMessage> done = application->All(MSG_RECORDING_DONE);
        if (index >= done.size())
            return {};
        if (rate != nullptr) {
            EXPECT_EQ(done[index].FindInt32(kFieldRate, rate), B_OK);
        }
        if (channels != nullptr) {
            EXPECT_EQ(done[index].FindInt8(kFieldChannels, channels), B_OK);
        }
        return sound_of(done[index]);
    }

    MessageSink* window = nullptr;
    MessageSink* application = nullptr;
    std::unique_ptr<DolmetsRecorder> recorder;
    std::string dir;
};

// A recorder streaming from the file input driver through the media roster.
class StreamingTest : public RecorderTest {
protected:
    void SetUp() override
    {
        RecorderTest::SetUp();
        ASSERT_EQ(recorder->StartStreaming(), B_OK);
    }
    void TearDown() override
    {
        if (recorder) {
            recorder->FinishRecord();
            recorder->StopStreaming();
            recorder->Exit();
        }
        RecorderTest::TearDown();
    }
    // Waits until the save thread reported at least bytes written.
    bool WaitForSize(int32 bytes)
    {
        return window->WaitUntil([&](const std::vector<BMessage>& all) {
            const auto sizes = Values(all, kFieldSize);
            return !sizes.empty() && sizes.back() >= bytes;
        });
    }
    // The monitor buffers published from now on hold what satisfies check.
    bool MonitorShows(const std::function<bool(const int16*, int32)>& check)
    {
        for (int32 attempt = 0; attempt < 200; ++attempt) {
            const int32 seen = window->Count(MSG_MONITOR_BUFFER);
            if (!window->WaitFor(MSG_MONITOR_BUFFER, seen + 1))
                return false;
            int32 num = -1;
            window->All(MSG_MONITOR_BUFFER).back().FindInt32(kFieldNum, &num);
            const uint8* data;
            int32 size;
            if (!recorder->AcquireMonitorBuffer(num, &data, &size))
                continue;
            const bool ok = check(reinterpret_cast<const int16*>(data), size / 2);
            recorder->ReleaseMonitorBuffer(num);
            if (ok)
                return true;
        }
        return false;
    }
};
