// The WAV writer and reader of the file driver, checked against sox.

#include "platform/backend/wav_reader.h"
#include "platform/backend/wav_writer.h"
#include "platform/support/ByteOrder.h"
#include "tests/media/media_test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <vector>

namespace {

TEST(WavWriter, SoxReadsTheFloatsBackAndTheHeaderFollowsEachFinish)
{
    const std::string dir = test_directory();
    const std::string path = dir + "/floats.wav";
    WavWriter writer;
    ASSERT_EQ(writer.Open(path.c_str(), 48000, 2), B_OK);
    std::vector<float> samples;
    // Multiples of 1/1024 between -1000/1024 and 999/1024 are exact in a float, so the samples can
    // be compared for equality later.
    for (int i = 0; i < 2000; ++i)
        samples.push_back(float(i - 1000) / 1024.0f);
    // Append counts frames, not floats: 600 stereo frames are 1200 floats, or 4800 bytes.
    ASSERT_EQ(writer.Append(samples.data(), 600), B_OK);
    ASSERT_EQ(writer.Finish(), B_OK);
    std::vector<uint8> bytes = read_file(path);
    ASSERT_EQ(bytes.size(), WavWriter::kHeaderSize + 600 * 8);
    // The RIFF length leaves out its own tag and length field, 8 bytes together.
    EXPECT_EQ(read_le32(&bytes[4]), bytes.size() - 8);
    EXPECT_EQ(read_le32(&bytes[46]), 600u); // fact: frames
    EXPECT_EQ(read_le32(&bytes[54]), 600u * 8);

    // Finish leaves the file open for more. Writing resumes at float 1200, which is frame 600, and
    // adds the remaining 400 frames.
    ASSERT_EQ(writer.Append(samples.data() + 1200, 400), B_OK);
    // No Finish this time: Close alone must leave a header that covers all 1000 frames.
    writer.Close();
    EXPECT_EQ(read_float_wav(path), samples);

    ASSERT_EQ(run("sox " + path + " -t raw -e floating-point -b 32 -L " + dir + "/out.raw"), 0);
    const std::vector<uint8> raw = read_file(dir + "/out.raw");
    ASSERT_EQ(raw.size(), samples.size() * 4);
    EXPECT_EQ(std::memcmp(raw.data(), samples.data(), raw.size()), 0);
    EXPECT_EQ(
        run("test \"$(soxi -r " + path + ")\" = 48000 && test \"$(soxi -c " + path + ")\" = 2"), 0);
}

TEST(WavWriter, RefusesAPathItCannotCreate)
{
    WavWriter writer;
    EXPECT_NE(writer.Open("/nonexistent-dir/x.wav", 44100, 2), B_OK);
    // After a failed Open even an empty append is refused with B_NO_INIT.
    EXPECT_EQ(writer.Append(nullptr, 0), B_NO_INIT);
}

TEST(WavReader, ReadsSoxFilesInALoop)
{
    const std::string dir = test_directory();
    std::ofstream raw(dir + "/in.raw", std::ios::binary);
    for (int16 i = 0; i < 300; ++i) {
        // The right channel is the negated left, so swapped channels show up as well as a wrong
        // position.
        const int16 frame[2] = {i, int16(-i)};
        raw.write(reinterpret_cast<const char*>(frame), sizeof frame);
    }
    // Closed explicitly so that the data is on disk before sox reads it.
    raw.close();
    ASSERT_EQ(
        run("sox -t raw -r 22050 -e signed -b 16 -c 2 -L " + dir + "/in.raw " + dir + "/in.wav"),
        0);
    WavReader reader;
    ASSERT_EQ(reader.Open((dir + "/in.wav").c_str()), B_OK);
    EXPECT_EQ(reader.FrameRate(), 22050);
    EXPECT_EQ(reader.Channels(), 2);
    EXPECT_EQ(reader.Frames(), 300u);
    std::vector<int16> frames(2 * 700);
    // 700 frames from a file of 300 take two full passes and 100 frames of a third; frame 650 is
    // the file's frame 50.
    ASSERT_EQ(reader.ReadLooped(frames.data(), 700), B_OK);
    for (int i = 0; i < 700; ++i) {
        ASSERT_EQ(frames[2 * i], int16(i % 300)) << i;
        ASSERT_EQ(frames[2 * i + 1], int16(-(i % 300))) << i;
    }
}

TEST(WavReader, RejectsWhatIsNotSixteenBitPcmAndClampsTheDataLength)
{
    const std::string dir = test_directory();
    ASSERT_EQ(run("cd " + dir + " && sox -n -r 8000 -c 1 -b 8 eight.wav synth 0.1 sine 440 && " +
                  "sox -n -r 8000 -c 1 -e floating-point -b 32 float.wav synth 0.1 sine 440 && " +
                  "printf 'not a sound file' > text.wav && " +
                  "sox -n -r 8000 -c 1 -b 16 short.wav synth 0.1 sine 440"),
              0);
    WavReader reader;
    // One reader serves all the attempts, so a rejected file must not keep it from opening a good
    // one later.
    for (const char* name : {"eight.wav", "float.wav", "text.wav"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(reader.Open((dir + "/" + name).c_str()), B_BAD_DATA);
    }
    EXPECT_EQ(reader.Open((dir + "/missing.wav").c_str()), B_ENTRY_NOT_FOUND);

    // A data chunk that claims more than the file holds is read as far as the file goes.
    std::vector<uint8> bytes = read_file(dir + "/short.wav");
    ASSERT_GT(bytes.size(), 44u);
    // In the plain 44-byte header the data chunk's length is at offset 40.
    write_le32(&bytes[40], 0x7ffffff0);
    // The temporary stream is destroyed at the end of this statement, which flushes the file
    // before it is opened below.
    std::ofstream(dir + "/claims.wav", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    ASSERT_EQ(reader.Open((dir + "/claims.wav").c_str()), B_OK);
    // Mono 16-bit frames take 2 bytes: 0.1 s at 8000 Hz is 800 frames, so a file of 1644 bytes
    // gives (1644 - 44) / 2 = 800.
    EXPECT_EQ(reader.Frames(), (bytes.size() - 44) / 2);
}

} // namespace
