// Header bytes of the AIFF and WAV writers, files they start read back by sox, and type tags.

#include "tracks/soundwriters.h"

#include "platform/storage/File.h"
#include "platform/storage/NodeInfo.h"
#include "platform/support/ByteOrder.h"
#include "tests/tracks/tempdir.h"
#include "tests/tracks/tools.h"

#include <gtest/gtest.h>

#include <sys/xattr.h>

#include <array>
#include <string>
#include <vector>

namespace {

// Writes one header to a file of its own and returns the file's bytes. The name is the same on
// each call, and B_ERASE_FILE empties the file first, so no bytes of an earlier case remain behind
// a shorter result.
std::vector<uint8> written_header(bool aiff, uint32 frames, uint8 bps, uint8 channels, uint32 rate,
                                  const TempDir& dir)
{
    const std::string path = dir.Path("header");
    BFile file(path.c_str(), B_WRITE_ONLY | B_CREATE_FILE | B_ERASE_FILE);
    EXPECT_EQ(file.InitCheck(), B_OK);
    if (aiff)
        write_aiff_header(&file, frames, bps, channels, rate);
    else
        write_wav_header(&file, frames, bps, channels, rate);
    // Closes the file before it is opened again for reading by path.
    file.Unset();
    return read_file_bytes(path);
}

} // namespace

// Both sizes follow from the sample bytes, frames × bps × channels. The FORM size is 46 more, the
// 54 header bytes less the 8 of the FORM id and size field; the SSND size is 8 more, for its
// offset and block size fields. 1000 frames of 2 × 2 bytes are 4000, so 4046 and 4008.
TEST(AiffHeader, FieldsForFrameCounts)
{
    TempDir dir;
    struct Case
    {
        uint32 frames;
        uint8 bps, channels;
        uint32 form, ssnd;
        uint8 bits;
    };
    for (const Case& c :
         {Case{0, 2, 2, 46, 8, 16}, Case{1000, 2, 2, 4046, 4008, 16}, Case{10, 1, 1, 56, 18, 8},
          Case{10, 4, 2, 126, 88, 32}, Case{44100, 2, 1, 88246, 88208, 16}}) {
        SCOPED_TRACE(testing::Message() << c.frames << " frames, " << int(c.bps) << " bps, "
                                        << int(c.channels) << " channels");
        const auto h = written_header(true, c.frames, c.bps, c.channels, 44100, dir);
        // 12 bytes of FORM and AIFF, 26 of the COMM chunk (8 + 18) and 16 of SSND before the
        // samples. ASSERT, because the checks below index into the bytes.
        ASSERT_EQ(h.size(), 54u);
        EXPECT_EQ(std::string(h.begin(), h.begin() + 4), "FORM");
        EXPECT_EQ(read_be32(&h[4]), c.form);
        EXPECT_EQ(std::string(h.begin() + 8, h.begin() + 16), "AIFFCOMM");
        EXPECT_EQ(read_be32(&h[16]), 18u);
        EXPECT_EQ(read_be16(&h[20]), c.channels);
        EXPECT_EQ(read_be32(&h[22]), c.frames);
        EXPECT_EQ(read_be16(&h[26]), c.bits);
        EXPECT_EQ(std::string(h.begin() + 38, h.begin() + 42), "SSND");
        EXPECT_EQ(read_be32(&h[42]), c.ssnd);
        // The offset and block size of SSND: zero means that the samples start right after them,
        // without alignment.
        EXPECT_EQ(read_be32(&h[46]), 0u);
        EXPECT_EQ(read_be32(&h[50]), 0u);
    }
}

TEST(AiffHeader, WorkedExampleBytes)
{
    TempDir dir;
    const auto h = written_header(true, 1000, 2, 2, 44100, dir);
    ASSERT_EQ(h.size(), 54u);
    // 4046 is 0x0FCE, most significant byte first.
    EXPECT_EQ((std::array<uint8, 4>{h[4], h[5], h[6], h[7]}),
              (std::array<uint8, 4>{0x00, 0x00, 0x0F, 0xCE}));
    // The rate as an 80-bit extended float: the exponent 0x400E is 16383 + 15, and the mantissa
    // starts with its leading one bit. 44100 is 0xAC44 and lies between 2^15 and 2^16, so its 16
    // bits stand there unshifted.
    const std::array<uint8, 10> rate{0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0};
    EXPECT_TRUE(std::equal(rate.begin(), rate.end(), h.begin() + 28));
}

TEST(AiffHeader, RateFieldForCommonRates)
{
    TempDir dir;
    struct Case
    {
        uint32 rate;
        std::array<uint8, 4> head;
    };
    // Lower rates are shifted left until the top bit is set, and the exponent falls by one for
    // each step. 8000 needs three steps: 8000 × 8 = 0xFA00 with the exponent 0x400B. 22050 needs
    // one and so has the mantissa of 44100.
    for (const Case& c :
         {Case{8000, {0x40, 0x0B, 0xFA, 0x00}}, Case{22050, {0x40, 0x0D, 0xAC, 0x44}},
          Case{48000, {0x40, 0x0E, 0xBB, 0x80}}}) {
        SCOPED_TRACE(c.rate);
        const auto h = written_header(true, 0, 2, 2, c.rate, dir);
        ASSERT_EQ(h.size(), 54u);
        EXPECT_TRUE(std::equal(c.head.begin(), c.head.end(), h.begin() + 28));
        // Each rate here fits in the first 16 mantissa bits, so the other six bytes must be zero.
        for (int i = 32; i < 38; ++i)
            EXPECT_EQ(h[i], 0) << "byte " << i;
    }
}

// The RIFF size is the data size plus 36, the 44 header bytes less the first 8. The align field is
// bps × channels and the bytes per second are rate × align: 48000 × 8 = 384000 in the last case.
TEST(WavHeader, FieldsForFrameCounts)
{
    TempDir dir;
    struct Case
    {
        uint32 frames;
        uint8 bps, channels;
        uint32 rate, riff, per_second, data;
        uint16 align, bits;
    };
    for (const Case& c : {Case{0, 2, 2, 44100, 36, 176400, 0, 4, 16},
                          Case{1000, 2, 2, 44100, 4036, 176400, 4000, 4, 16},
                          Case{10, 1, 1, 8000, 46, 8000, 10, 1, 8},
                          Case{10, 4, 2, 48000, 116, 384000, 80, 8, 32}}) {
        SCOPED_TRACE(testing::Message() << c.frames << " frames, " << int(c.bps) << " bps");
        const auto h = written_header(false, c.frames, c.bps, c.channels, c.rate, dir);
        ASSERT_EQ(h.size(), 44u);
        EXPECT_EQ(std::string(h.begin(), h.begin() + 4), "RIFF");
        EXPECT_EQ(read_le32(&h[4]), c.riff);
        EXPECT_EQ(std::string(h.begin() + 8, h.begin() + 16), "WAVEfmt ");
        EXPECT_EQ(read_le32(&h[16]), 16u);
        // Format tag 1 is plain PCM.
        EXPECT_EQ(read_le16(&h[20]), 1);
        EXPECT_EQ(read_le16(&h[22]), c.channels);
        EXPECT_EQ(read_le32(&h[24]), c.rate);
        EXPECT_EQ(read_le32(&h[28]), c.per_second);
        EXPECT_EQ(read_le16(&h[32]), c.align);
        EXPECT_EQ(read_le16(&h[34]), c.bits);
        EXPECT_EQ(std::string(h.begin() + 36, h.begin() + 40), "data");
        EXPECT_EQ(read_le32(&h[40]), c.data);
    }
}

TEST(SoundWriters, HeaderGoesAtTheCurrentPosition)
{
    TempDir dir;
    const std::string path = dir.Path("offset");
    BFile file(path.c_str(), B_WRITE_ONLY | B_CREATE_FILE | B_ERASE_FILE);
    ASSERT_EQ(file.Write("abc", 3), 3);
    // The header announces 5 frames but none are written, so the file ends after the 3 bytes of
    // text and the 44 of the header.
    write_wav_header(&file, 5, 2, 2, 44100);
    EXPECT_EQ(file.Position(), 3 + 44);
    file.Unset();
    const auto bytes = read_file_bytes(path);
    ASSERT_EQ(bytes.size(), 47u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 7), "abcRIFF");
}

// Files that start with our headers, read back by sox: format, length and every sample.
TEST(SoundWriters, SoxReadsWrittenFiles)
{
    TempDir dir;
    struct Case
    {
        bool aiff;
        uint8 bps, channels;
        uint32 rate, frames;
    };
    // The cases mix both sample widths, mono and stereo, and several rates; the last one is the
    // shortest file, a single mono frame of two bytes.
    for (const Case& c : {Case{true, 2, 2, 44100, 1000}, Case{true, 2, 1, 22050, 777},
                          Case{true, 1, 1, 8000, 300}, Case{false, 2, 2, 48000, 1000},
                          Case{false, 1, 2, 11025, 250}, Case{false, 2, 1, 44100, 1}}) {
        SCOPED_TRACE(testing::Message() << (c.aiff ? "aiff " : "wav ") << int(c.bps) << " bps "
                                        << int(c.channels) << " ch " << c.rate << " Hz");
        const std::string path = dir.Path(c.aiff ? "out.aiff" : "out.wav");
        // Staircase samples: sample i of the file is i (mod the sample width).
        std::vector<int32> expected;
        std::vector<uint8> data;
        for (uint32 i = 0; i < c.frames * c.channels; ++i) {
            if (c.bps == 2) {
                // The unsigned arithmetic wraps below zero and the cast brings back the sign: i =
                // 0 gives -3000. The longest case ends at 1999 × 7 - 3000 = 10993, so no 16-bit
                // sample overflows.
                const int16 v = int16(i * 7 - 3000);
                expected.push_back(v);
                // Shifting the unsigned pattern gives the two bytes: -3000 is 0xF448, stored as F4
                // 48 in AIFF and as 48 F4 in WAV.
                const uint16 u = uint16(v);
                if (c.aiff) {
                    data.push_back(uint8(u >> 8));
                    data.push_back(uint8(u));
                } else {
                    data.push_back(uint8(u));
                    data.push_back(uint8(u >> 8));
                }
            } else {
                // The 8-bit values wrap around and so cover both signs: i = 43 gives 129, which
                // becomes -127 and is stored as 0x81 in AIFF and as 1 in WAV.
                const int8 v = int8(i * 3);
                expected.push_back(v);
                // AIFF 8-bit is signed; WAV 8-bit is unsigned with 128 as zero.
                data.push_back(c.aiff ? uint8(v) : uint8(v + 128));
            }
        }
        {
            // The block closes the file before sox opens it.
            BFile file(path.c_str(), B_WRITE_ONLY | B_CREATE_FILE | B_ERASE_FILE);
            ASSERT_EQ(file.InitCheck(), B_OK);
            if (c.aiff)
                write_aiff_header(&file, c.frames, c.bps, c.channels, c.rate);
            else
                write_wav_header(&file, c.frames, c.bps, c.channels, c.rate);
            ASSERT_EQ(file.Write(data.data(), data.size()), ssize_t(data.size()));
        }
        const SoxInfo info = sox_info(path);
        ASSERT_TRUE(info.ok) << info.error;
        EXPECT_EQ(info.rate, c.rate);
        EXPECT_EQ(info.channels, c.channels);
        EXPECT_EQ(info.bits, c.bps * 8);
        EXPECT_EQ(info.frames, c.frames);
        // Asking for the file's own width keeps sox from rescaling, so the values must match
        // exactly.
        const std::vector<int32> samples = sox_samples(path, c.bps);
        EXPECT_EQ(samples, expected);
    }
}

TEST(SoundWriters, FileTypeTags)
{
    TempDir dir;
    struct Case
    {
        int32 format;
        const char* type; // null: no type set
    };
    // Formats 1, 2 and 4 set a type; 3, 0 and -1 must leave the file without the attribute.
    for (const Case& c : {Case{1, "audio/x-aiff"}, Case{2, "audio/x-wav"}, Case{4, "audio/x-raw"},
                          Case{3, nullptr}, Case{0, nullptr}, Case{-1, nullptr}}) {
        SCOPED_TRACE(c.format);
        // Each format has its own file, so a tag set by an earlier case cannot be taken for this
        // one's.
        const std::string path = dir.Path("typed" + std::to_string(c.format));
        BFile file(path.c_str(), B_WRITE_ONLY | B_CREATE_FILE | B_ERASE_FILE);
        ASSERT_EQ(file.InitCheck(), B_OK);
        SetFileType(&file, c.format);
        char value[256] = {};
        const ssize_t n = getxattr(path.c_str(), "user.mime_type", value, sizeof value - 1);
        if (c.type == nullptr) {
            // getxattr answers -1 when the attribute does not exist.
            EXPECT_LT(n, 0);
        } else {
            ASSERT_GT(n, 0);
            // The attribute may or may not carry the terminating zero.
            EXPECT_STREQ(std::string(value, size_t(n)).c_str(), c.type);
        }
    }
}
