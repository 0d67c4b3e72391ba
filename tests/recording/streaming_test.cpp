// Recording from the file input driver through the media roster: the sound file stands in
// for the microphone and plays in a loop in real time.

#include "platform/interface/Menu.h"
#include "platform/interface/MenuItem.h"
#include "platform/media/Parameter.h"
#include "recording/SoundConsumer.h"
#include "tests/recording/recorder_fixture.h"

#include <cstdlib>

namespace {

TEST_F(StreamingTest, FileRecordingReadsBackSampleForSample)
{
    EXPECT_EQ(recorder->Rate(), 44100.0f);
    EXPECT_EQ(recorder->Channels(), 2);
    const std::string path = dir + "/take.aiff";
    ASSERT_EQ(recorder->OpenFile(path.c_str()), B_OK);
    ASSERT_TRUE(WaitForSize(176400)); // a second of sound written
    recorder->FinishRecord();
    recorder->WaitForSaveThread();

    const std::vector<int16> samples = sox_samples(path);
    ASSERT_GE(samples.size(), 176400u / 2);
    EXPECT_GE(input_offset(samples), 0) << "not a contiguous stretch of the input";
    const std::vector<uint8> bytes = read_file(path);
    const uint32 data = uint32(samples.size() * 2);
    // The samples start at byte 54, after the FORM header (12 bytes), the COMM chunk (26) and the
    // SSND chunk's header, offset and block size (16). The FORM size at byte 4 leaves out the
    // first 8 bytes of the file, hence data + 46. Byte 22 holds the frame count, at 4 bytes a
    // frame, and the SSND size at byte 42 counts 8 bytes besides the samples.
    ASSERT_EQ(bytes.size(), 54 + data);
    EXPECT_EQ(read_be32(&bytes[4]), data + 46);
    EXPECT_EQ(read_be32(&bytes[22]), data / 4);
    EXPECT_EQ(read_be32(&bytes[42]), data + 8);
    EXPECT_EQ(run("test \"$(soxi -r '" + path + "')\" = 44100 && test \"$(soxi -c '" + path +
                  "')\" = 2"),
              0);
}

// Lets the one-second buffer fill up before finishing: the window hears that it is full, and the
// application then gets the finished recording. The length must be exactly 44100 * 2 samples,
// where the file test can only set a lower bound.
TEST_F(StreamingTest, RamRecordingOfOneSecond)
{
    ASSERT_EQ(recorder->OpenBuffer(1), B_OK);
    ASSERT_TRUE(window->WaitFor(MSG_RAM_FULL));
    recorder->FinishRecord();
    ASSERT_TRUE(application->WaitFor(MSG_RECORDING_DONE));
    int32 rate = 0;
    int8 channels = 0;
    const std::vector<int16> samples = RamRecording(0, &rate, &channels);
    EXPECT_EQ(rate, 44100);
    EXPECT_EQ(channels, 2);
    ASSERT_EQ(samples.size(), 176400u / 2);
    EXPECT_GE(input_offset(samples), 0);
}

TEST_F(StreamingTest, MonitorShowsTheInput)
{
    EXPECT_TRUE(MonitorShows([](const int16* s, int32 n) {
        std::vector<int16> copy(s, s + n);
        // The length test has to stand beside input_offset(), which returns 0 for an empty vector
        // and would accept a buffer without sound.
        return n > 1000 && input_offset(copy) >= 0;
    }));
}

TEST_F(StreamingTest, InputSelectionWithTheFileNodesSelector)
{
    BMenu menu("Source");
    recorder->BuildInputMenu(&menu);
    ASSERT_EQ(menu.CountItems(), 1);
    BMenu* node_menu = menu.SubmenuAt(0);
    ASSERT_NE(node_menu, nullptr);
    EXPECT_TRUE(node_menu->IsRadioMode());
    ASSERT_EQ(node_menu->CountItems(), 2);
    EXPECT_STREQ(node_menu->ItemAt(0)->Label(), "File");
    EXPECT_STREQ(node_menu->ItemAt(1)->Label(), "Test tone");
    EXPECT_EQ(node_menu->FindMarked(), node_menu->ItemAt(0));

    // Choosing "Test tone" sends index 1 with the node, sets the selector and restarts
    // streaming: the monitor now shows the tone (equal channels, a quarter of full scale).
    BMessage* chosen = node_menu->ItemAt(1)->Message();
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(chosen->what, uint32(MSG_SELECT_INPUT));
    int32 index = -1;
    ASSERT_EQ(chosen->FindInt32(kFieldIndex, &index), B_OK);
    EXPECT_EQ(index, 1);
    const void* data = nullptr;
    ssize_t length = 0;
    ASSERT_EQ(chosen->FindData(kFieldNode, B_RAW_TYPE, &data, &length), B_OK);
    ASSERT_EQ(length, ssize_t(sizeof(media_node)));
    media_node node;
    std::memcpy(&node, data, sizeof node);
    EXPECT_EQ(node.node, recorder->SourceNode().node);

    BMessage copy(*chosen);
    recorder->SetInput(&copy);
    BParameter* mux = recorder->MuxParameterFor(node.node);
    ASSERT_NE(mux, nullptr);
    int32 value = -1;
    size_t size = sizeof value;
    ASSERT_EQ(mux->GetValue(&value, &size, nullptr), B_OK);
    EXPECT_EQ(value, 1);
    EXPECT_TRUE(MonitorShows([](const int16* s, int32 n) {
        int32 peak = 0;
        // Left and right samples alternate, so each step takes one frame; k + 1 < n keeps the
        // right-hand read inside the buffer if n is odd.
        for (int32 k = 0; k + 1 < n; k += 2) {
            if (s[k] != s[k + 1])
                return false;
            peak = std::max(peak, std::abs(int32(s[k])));
        }
        // Full scale is 32768, and a quarter of it is the upper bound of 8192. The lower bound of
        // 4000 rejects silence but accepts a buffer that misses the very crest of the tone.
        return n > 1000 && peak > 4000 && peak <= 8192;
    }));

    // And back to the file.
    BMessage file_input(*node_menu->ItemAt(0)->Message());
    recorder->SetInput(&file_input);
    ASSERT_EQ(mux->GetValue(&value, &size, nullptr), B_OK);
    EXPECT_EQ(value, 0);
    EXPECT_TRUE(MonitorShows([](const int16* s, int32 n) {
        std::vector<int16> copy(s, s + n);
        return n > 1000 && input_offset(copy) >= 0;
    }));
}

// Each message carries just one of the two fields that a menu item's message has, so either one
// missing must be enough to leave the input alone.
TEST_F(StreamingTest, MessagesWithoutNodeOrIndexAreIgnored)
{
    const media_node before = recorder->SourceNode();
    BMessage no_index(MSG_SELECT_INPUT);
    no_index.AddData(kFieldNode, B_RAW_TYPE, &before, sizeof before);
    recorder->SetInput(&no_index);
    BMessage no_node(MSG_SELECT_INPUT);
    no_node.AddInt32(kFieldIndex, 1);
    recorder->SetInput(&no_node);
    // Streaming was never stopped: the monitor keeps running from the same node.
    EXPECT_EQ(recorder->SourceNode().node, before.node);
    EXPECT_TRUE(MonitorShows([](const int16*, int32 n) { return n > 1000; }));
}

TEST_F(StreamingTest, MixerOutputWithoutAFreeOutputChangesNothing)
{
    const media_node before = recorder->SourceNode();
    // The message carries no fields. The source node must stay the same, and the monitor must
    // still show samples of the input file.
    BMessage mixer(MSG_SELECT_MIXER_OUTPUT);
    recorder->SetInput(&mixer);
    EXPECT_EQ(recorder->SourceNode().node, before.node);
    EXPECT_TRUE(MonitorShows([](const int16* s, int32 n) {
        std::vector<int16> copy(s, s + n);
        return n > 1000 && input_offset(copy) >= 0;
    }));
}

// Recordings started and stopped quickly, alternating file and memory, while the consumer's
// thread delivers buffers and the test thread draws monitor buffers as the window would.
TEST_F(StreamingTest, ManyStartsAndStopsWhileBuffersFlow)
{
    std::atomic<bool> done{false};
    std::thread drawer([&] {
        while (!done.load()) {
            for (int32 num = 0; num < DolmetsRecorder::kMonitorBuffers; ++num) {
                const uint8* data;
                int32 size;
                if (recorder->AcquireMonitorBuffer(num, &data, &size)) {
                    // volatile makes the compiler keep the loop, so the bytes are really read
                    // between acquire and release while the consumer's thread goes on delivering.
                    volatile int32 sum = 0;
                    for (int32 k = 0; k < size; ++k)
                        sum = sum + data[k];
                    recorder->ReleaseMonitorBuffer(num);
                }
            }
            snooze(1000);
        }
    });
    for (int32 round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        recorder->ResetBuffer();
        const std::string path = dir + "/take" + std::to_string(round) + ".aiff";
        if (round % 2 == 0)
            ASSERT_EQ(recorder->OpenFile(path.c_str()), B_OK);
        else
            ASSERT_EQ(recorder->OpenBuffer(3), B_OK);
        // The pause grows from 20 ms in round 0 to 97 ms in round 11, so the stops fall at
        // different moments, far short of the three seconds that the memory buffer has room for.
        snooze(20000 + round * 7000);
        recorder->FinishRecord();
        // The saving has to end before the result is read and before the next round resets the
        // buffer.
        recorder->WaitForSaveThread();
        if (round % 2 == 0) {
            const std::vector<int16> samples = sox_samples(path);
            EXPECT_GE(input_offset(samples), 0);
        } else {
            // This list hides the atomic flag of the same name until the end of the block; back()
            // takes its last recording.
            const std::vector<BMessage> done = application->All(MSG_RECORDING_DONE);
            if (!done.empty()) {
                EXPECT_GE(input_offset(sound_of(done.back())), 0);
            }
        }
    }
    // The flag has to be set before join(), since the drawer's loop ends on nothing else.
    done = true;
    drawer.join();
    EXPECT_EQ(recorder->Dropped(), 0);
}

} // namespace
