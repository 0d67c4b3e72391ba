// Reading sound file headers: every kind of file, odd and hostile chunks, and files by sox.

#include "clip/dolmet.h"
#include "clip/soundheader.h"
#include "tests/clip/soundfiles.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <tuple>

namespace {

// The header fields a file must produce. data_offset is the byte position of the first sample in
// the file, and frames counts whole frames across all channels.
struct Expect {
    bool ok;
    uint8 file_type, bps, channels;
    int32 rate, frames, data_offset;
};

// Reads one header and keeps the clip, so that a test can also look at the fields left behind by a
// failed read.
struct Read {
    bool ok;
    Dolmet clip;
    explicit Read(const std::string& path) : ok(false), clip(0, nullptr, nullptr)
    {
        BEntry entry(path.c_str());
        // ReadFileHeader works on the clip's own entry, so the entry has to be in place before the
        // call.
        clip.entry = entry;
        ok = clip.ReadFileHeader();
    }
};

// For a file that must be refused only the result is compared, not the fields. A failed ASSERT
// leaves just this function, so the caller's loop goes on to its next case.
void check(const std::string& path, const Expect& e)
{
    Read r(path);
    ASSERT_EQ(r.ok, e.ok);
    if (!e.ok)
        return;
    EXPECT_EQ(r.clip.file_type, e.file_type);
    EXPECT_EQ(r.clip.bps, e.bps);
    EXPECT_EQ(r.clip.channels, e.channels);
    EXPECT_EQ(r.clip.rate, e.rate);
    EXPECT_EQ(r.clip.frames, e.frames);
    EXPECT_EQ(r.clip.data_offset, e.data_offset);
}

constexpr Expect kRejected{false, 0, 0, 0, 0, 0, 0};

// The COMM frame count is written as 0, so every frame count expected from these files has to be
// derived from the size of the sound data.
Bytes comm(uint16 channels, uint16 bits, double rate) { return be_chunk("COMM", comm_body(channels, 0, bits, rate)); }
// ssnd_body puts the 8 bytes of offset and block size before the samples. A reader that took them
// for sound would be off by 8 bytes in both position and length.
Bytes ssnd(const Bytes& data) { return be_chunk("SSND", ssnd_body(data)); }
// Tag 1 is integer PCM, 3 is float and 0xfffe is the extensible form, whose real encoding stands
// in its extension.
Bytes fmt(uint16 tag, uint16 channels, uint32 rate, uint16 bits) { return le_chunk("fmt ", fmt_body(tag, channels, rate, bits)); }
// An AIFC COMM: the AIFF fields, then the compression type and an empty name.
Bytes aifc_comm(uint16 channels, uint16 bits, double rate, const char* type)
{
    // The body is 18 + 4 + 2 = 24 bytes, which puts the samples of a file with just this chunk and
    // SSND at 12 + 8 + 24 + 16 = 60.
    return be_chunk("COMM", cat({comm_body(channels, 0, bits, rate), Bytes(type, type + 4), Bytes{0, 0}}));
}
// A WAVE_FORMAT_EXTENSIBLE "fmt " chunk of 40 bytes, its subtype GUID naming the given tag.
Bytes extensible(uint16 channels, uint32 rate, uint16 bits, uint16 valid_bits, uint32 mask, uint16 subtype)
{
    Bytes body = fmt_body(0xfffe, channels, rate, bits);
    // Adds 24 bytes to the plain 16, low byte first: the extension's size of 22, the valid bits,
    // the speaker mask and the GUID, whose first two bytes carry the format tag. With a 40-byte
    // body the samples start at 12 + 8 + 40 + 8 = 68.
    const Bytes extension = {22, 0, uint8(valid_bits), uint8(valid_bits >> 8), uint8(mask), uint8(mask >> 8),
                             uint8(mask >> 16), uint8(mask >> 24), uint8(subtype), uint8(subtype >> 8),
                             0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71};
    return le_chunk("fmt ", cat({body, extension}));
}

// Each row is written to disk and read back, so the expected offsets follow from the chunk sizes
// in the row. Frames are the data bytes divided by bytes per sample times channels: 180 bytes of
// 24-bit 5.1 are 180 / (3 * 6) = 10 frames.
TEST(ReadFileHeader, BuiltFilesOfEveryKind)
{
    struct Case { const char* name; Bytes bytes; Expect expect; };
    // A COMM body far longer than its fields. The first 18 bytes stay valid and resize fills just
    // the added ones with 0x5a, so a reader must take the fields and still skip all 1500 bytes to
    // find SSND.
    const Bytes big_comm_body = [] {
        Bytes b = comm_body(2, 0, 16, 44100);
        b.resize(1500, 0x5a);
        return b;
    }();
    // Chunks may come in either order, and an odd chunk may or may not have its pad byte: ANNO
    // with 3 bytes moves the samples from 54 to 65 without it and to 66 with it. A sound chunk
    // that claims too much is cut to what the file holds, so 30 bytes under a claim of 0xffffffff
    // are 15 frames of 16 bits. Any other chunk that runs past the end makes the file unreadable.
    const Case cases[] = {
        // AIFF. 12 + COMM (8 + 18) + SSND header 8 + offset/block 8 = 54.
        {"aiff 16 stereo", form("AIFF", {comm(2, 16, 44100), ssnd(Bytes(1764000))}),
         {true, kFileAiff, 2, 2, 44100, 441000, 54}},
        {"aiff 8 mono", form("AIFF", {comm(1, 8, 8000), ssnd(Bytes(100))}), {true, kFileAiff, 1, 1, 8000, 100, 54}},
        {"aiff 12 bit", form("AIFF", {comm(1, 12, 44100), ssnd(Bytes(40))}), {true, kFileAiff, 2, 1, 44100, 20, 54}},
        {"aiff 24 bit", form("AIFF", {comm(2, 24, 48000), ssnd(Bytes(60))}), {true, kFileAiff, 3, 2, 48000, 10, 54}},
        {"aiff fractional rate", form("AIFF", {comm(2, 16, 22050.5), ssnd(Bytes(8))}), {true, kFileAiff, 2, 2, 22050, 2, 54}},
        {"aiff odd chunk, no pad", form("AIFF", {be_chunk("ANNO", Bytes(3, 'x')), comm(1, 16, 44100), ssnd(Bytes(10))}),
         {true, kFileAiff, 2, 1, 44100, 5, 65}},
        {"aiff COMM body over 1000 bytes", form("AIFF", {be_chunk("COMM", big_comm_body), ssnd(Bytes(8))}),
         {true, kFileAiff, 2, 2, 44100, 2, 12 + 8 + 1500 + 16}},
        {"aiff SSND before COMM", form("AIFF", {ssnd(Bytes(8)), comm(2, 16, 44100)}), {true, kFileAiff, 2, 2, 44100, 2, 28}},
        {"aiff odd chunk padded", form("AIFF", {be_chunk_sized("ANNO", 3, Bytes{'x', 'y', 'z', 0}), comm(1, 16, 44100), ssnd(Bytes(10))}),
         {true, kFileAiff, 2, 1, 44100, 5, 66}},
        {"aiff odd SSND padded before COMM", form("AIFF", {be_chunk_sized("SSND", 11, cat({ssnd_body(Bytes(3)), Bytes(1)})), comm(1, 8, 8000)}),
         {true, kFileAiff, 1, 1, 8000, 3, 28}},
        {"aiff SSND size below 8", form("AIFF", {comm(1, 8, 8000), be_chunk_sized("SSND", 4, Bytes(8))}),
         {true, kFileAiff, 1, 1, 8000, 0, 54}},
        {"aiff huge SSND claim: what the file holds", form("AIFF", {comm(1, 8, 8000), be_chunk_sized("SSND", 0xffffffff, ssnd_body(Bytes(300)))}),
         {true, kFileAiff, 1, 1, 8000, 300, 54}},
        {"aifc without a compression type", form("AIFC", {comm(2, 16, 44100), ssnd(Bytes(8))}), {true, kFileAifc, 2, 2, 44100, 2, 54}},
        {"aifc NONE 24 bit", form("AIFC", {aifc_comm(2, 24, 96000, "NONE"), ssnd(Bytes(60))}), {true, kFileAifc, 3, 2, 96000, 10, 12 + 8 + 24 + 16}},
        {"aifc sowt", form("AIFC", {aifc_comm(1, 16, 44100, "sowt"), ssnd(Bytes(8))}), {true, kFileAifc, 2, 1, 44100, 4, 60}},
        {"aifc fl32", form("AIFC", {aifc_comm(2, 32, 48000, "fl32"), ssnd(Bytes(16))}), {true, kFileAifc, 4, 2, 48000, 2, 60}},
        {"aifc fl64", form("AIFC", {aifc_comm(1, 64, 48000, "fl64"), ssnd(Bytes(16))}), {true, kFileAifc, 8, 1, 48000, 2, 60}},
        {"aifc compressed: decoded by libsndfile", form("AIFC", {aifc_comm(1, 16, 8000, "ima4"), ssnd(Bytes(34))}),
         {true, kFileSndfile, 4, 1, 8000, 64, 0}},
        {"aiff without SSND", form("AIFF", {comm(2, 16, 44100)}), kRejected},
        {"aiff chunk past the end", form("AIFF", {be_chunk_sized("JUNK", 0x80000000, Bytes(4)), ssnd(Bytes(8))}), kRejected},
        {"aiff truncated COMM", cat({Bytes{'F', 'O', 'R', 'M', 0, 0, 0, 0, 'A', 'I', 'F', 'F', 'C', 'O', 'M', 'M', 0, 0, 0, 18, 0}}),
         kRejected},
        // WAV. 12 + fmt (8 + 16) + data header 8 = 44.
        {"wav 16 stereo", riff("WAVE", {fmt(1, 2, 44100, 16), le_chunk("data", Bytes(400))}), {true, kFileWav, 2, 2, 44100, 100, 44}},
        {"wav 8 mono", riff("WAVE", {fmt(1, 1, 11025, 8), le_chunk("data", Bytes(33))}), {true, kFileWav, 1, 1, 11025, 33, 44}},
        {"wav odd chunk, no pad", riff("WAVE", {fmt(1, 2, 44100, 16), le_chunk("LIST", Bytes(5)), le_chunk("data", Bytes(8))}),
         {true, kFileWav, 2, 2, 44100, 2, 57}},
        {"wav odd chunk padded", riff("WAVE", {fmt(1, 2, 44100, 16), le_chunk_sized("LIST", 5, Bytes(6)), le_chunk("data", Bytes(8))}),
         {true, kFileWav, 2, 2, 44100, 2, 58}},
        {"wav float", riff("WAVE", {fmt(3, 2, 44100, 32), le_chunk("data", Bytes(8))}), {true, kFileWav, 4, 2, 44100, 1, 44}},
        {"wav double", riff("WAVE", {fmt(3, 1, 44100, 64), le_chunk("data", Bytes(16))}), {true, kFileWav, 8, 1, 44100, 2, 44}},
        {"wav float of 16 bits", riff("WAVE", {fmt(3, 1, 44100, 16), le_chunk("data", Bytes(16))}), kRejected},
        {"wav extensible without its extension", riff("WAVE", {fmt(0xfffe, 2, 44100, 16), le_chunk("data", Bytes(8))}), kRejected},
        {"wav extensible 24 bit 5.1", riff("WAVE", {extensible(6, 96000, 24, 24, 0x3f, 1), le_chunk("data", Bytes(180))}),
         {true, kFileWav, 3, 6, 96000, 10, 68}},
        {"wav extensible float", riff("WAVE", {extensible(2, 48000, 32, 32, 0x3, 3), le_chunk("data", Bytes(16))}),
         {true, kFileWav, 4, 2, 48000, 2, 68}},
        {"wav extensible of another subtype", riff("WAVE", {extensible(2, 48000, 16, 16, 0x3, 2), le_chunk("data", Bytes(16))}), kRejected},
        {"wav data before fmt", riff("WAVE", {le_chunk("data", Bytes(8)), fmt(1, 2, 44100, 16)}), {true, kFileWav, 2, 2, 44100, 2, 20}},
        {"wav data size of a streaming writer", riff("WAVE", {fmt(1, 1, 8000, 16), le_chunk_sized("data", 0xffffffff, Bytes(30))}),
         {true, kFileWav, 2, 1, 8000, 15, 44}},
        {"wav zero channels", riff("WAVE", {fmt(1, 0, 44100, 16), le_chunk("data", Bytes(8))}), {true, kFileWav, 2, 0, 44100, 0, 44}},
        // A rate of 0 cannot be played (RatesThatAreNotPositiveNumbersAreUnreadable).
        {"wav zero rate", riff("WAVE", {fmt(1, 2, 0, 16), le_chunk("data", Bytes(8))}), kRejected},
        {"wav 3 channels", riff("WAVE", {fmt(1, 3, 44100, 16), le_chunk("data", Bytes(12))}), {true, kFileWav, 2, 3, 44100, 2, 44}},
        {"wav truncated fmt", cat({Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16}}), kRejected},
        // 8SVX. 12 + VHDR (8 + 20) + BODY header 8 = 48.
        {"8svx mono", form("8SVX", {be_chunk("VHDR", vhdr_body(8363, 0)), be_chunk("BODY", Bytes(100))}),
         {true, kFile8svx, 1, 1, 8363, 100, 48}},
        {"8svx stereo", form("8SVX", {be_chunk("VHDR", vhdr_body(22050, 0)), be_chunk("CHAN", chan_body(6)), be_chunk("BODY", Bytes(100))}),
         {true, kFile8svx, 1, 2, 22050, 50, 60}},
        {"8svx right only", form("8SVX", {be_chunk("VHDR", vhdr_body(8000, 0)), be_chunk("CHAN", chan_body(4)), be_chunk("BODY", Bytes(10))}),
         {true, kFile8svx, 1, 1, 8000, 10, 60}},
        {"8svx CHAN of 5 bytes", form("8SVX", {be_chunk("VHDR", vhdr_body(8000, 0)), be_chunk_sized("CHAN", 5, Bytes(6)), be_chunk("BODY", Bytes(10))}),
         {true, kFile8svx, 1, 0, 8000, 0, 62}},
        {"8svx odd chunk padded", cat({Bytes{'F', 'O', 'R', 'M', 0, 0, 0, 0, '8', 'S', 'V', 'X'}, be_chunk("VHDR", vhdr_body(8000, 0)),
                                       be_chunk_sized("NAME", 5, Bytes(6)), be_chunk_sized("BODY", 7, Bytes(8))}),
         {true, kFile8svx, 1, 1, 8000, 8, 62}},
        {"8svx compressed", form("8SVX", {be_chunk("VHDR", vhdr_body(8000, 1)), be_chunk("BODY", Bytes(10))}), kRejected},
        {"8svx four channels", form("8SVX", {be_chunk("VHDR", vhdr_body(8000, 0)), be_chunk("CHAN", chan_body(15)), be_chunk("BODY", Bytes(10))}),
         kRejected},
        {"8svx without BODY", form("8SVX", {be_chunk("VHDR", vhdr_body(8000, 0))}), kRejected},
        {"other FORM", form("ILBM", {be_chunk("BMHD", Bytes(20))}), kRejected},
        // Raw data.
        {"raw", Bytes(1000003, 7), {true, kFileRaw, 2, 2, 44100, 250000, 0}},
        {"riff of another type", riff("AVI ", {le_chunk("data", Bytes(8))}), {true, kFileRaw, 2, 2, 44100, 7, 0}},
        {"12 bytes", Bytes(12, 1), {true, kFileRaw, 2, 2, 44100, 3, 0}},
        {"11 bytes", Bytes(11, 1), kRejected},
        {"empty", Bytes(), kRejected},
    };
    // Files of no known container are taken as 16-bit stereo at 44100 from byte 0, so even the 28
    // bytes of the "AVI " file count as 7 frames. Below 12 bytes, the size of a container's
    // opening header, a file is refused.
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case overwrites the same path, so nothing in the name or extension can tell the
        // reader what kind of file it is.
        const std::string path = dir.File("case.snd");
        write_file(path, c.bytes);
        check(path, c.expect);
    }
}

// A clip is played at its rate, so a rate that is not a positive number makes the file
// unreadable: 0, negative, NaN and infinite in AIFF (80-bit extended), 0 and above the int32
// range in WAV, 0 in 8SVX.
TEST(ReadFileHeader, RatesThatAreNotPositiveNumbersAreUnreadable)
{
    // Puts ten raw bytes in place of the rate, which follows 2 bytes of channels, 4 of frame count
    // and 2 of bits, hence offset 8. This reaches infinities and NaN directly. ext must be exactly
    // ten bytes long to fit the 18-byte body.
    const auto comm_with_rate = [](const Bytes& ext) {
        Bytes body = comm_body(2, 0, 16, 44100);
        std::copy(ext.begin(), ext.end(), body.begin() + 8);
        return form("AIFF", {be_chunk("COMM", body), ssnd(Bytes(8))});
    };
    struct Case { const char* name; Bytes bytes; };
    // 0.5 is positive but becomes 0 as a whole number, so it is refused as well. 2^31 is the first
    // WAV rate that no longer fits an int32 and would turn negative if it were merely cast.
    const Case cases[] = {
        {"aiff 0", form("AIFF", {comm(2, 16, 0), ssnd(Bytes(8))})},
        {"aiff 0.5", form("AIFF", {comm(2, 16, 0.5), ssnd(Bytes(8))})},
        {"aiff negative", form("AIFF", {comm(2, 16, -44100), ssnd(Bytes(8))})},
        {"aiff infinite", comm_with_rate({0x7f, 0xff, 0x80, 0, 0, 0, 0, 0, 0, 0})},
        {"aiff minus infinite", comm_with_rate({0xff, 0xff, 0x80, 0, 0, 0, 0, 0, 0, 0})},
        {"aiff NaN", comm_with_rate({0x7f, 0xff, 0xc0, 0, 0, 0, 0, 0, 0, 0})},
        {"wav 0", riff("WAVE", {fmt(1, 2, 0, 16), le_chunk("data", Bytes(8))})},
        {"wav 2^31", riff("WAVE", {fmt(1, 2, 0x80000000u, 16), le_chunk("data", Bytes(8))})},
        {"wav 2^32 - 1", riff("WAVE", {fmt(1, 2, 0xffffffffu, 16), le_chunk("data", Bytes(8))})},
        {"8svx 0", form("8SVX", {be_chunk("VHDR", vhdr_body(0, 0)), be_chunk("BODY", Bytes(10))})},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.File("rate");
        write_file(path, c.bytes);
        check(path, kRejected);
    }
    // 1 is the smallest rate accepted, which pins the limit from the other side.
    write_file(dir.File("one"), form("AIFF", {comm(2, 16, 1), ssnd(Bytes(8))}));
    check(dir.File("one"), {true, kFileAiff, 2, 2, 1, 2, 54});
}

TEST(ReadFileHeader, FormatFieldsBeforeAFailureStay)
{
    TempDir dir;
    const std::string path = dir.File("float.wav");
    // 0x1234 is not a tag the reader accepts. By the time it is met the file is already known as
    // WAV, and that stays, while the frame count remains 0 and the file name empty.
    write_file(path, riff("WAVE", {fmt(0x1234, 2, 48000, 32), le_chunk("data", Bytes(8))}));
    Read r(path);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.clip.file_type, kFileWav);
    EXPECT_EQ(r.clip.frames, 0);
    EXPECT_STREQ(r.clip.GetFileName(), "");
}

TEST(ReadFileHeader, NamesTheFileAndItsDirectoryAndComputesTheGeometry)
{
    TempDir dir;
    // Longer than the clip's name field, which keeps the first 99 characters, while the file
    // itself is still found under its full name.
    const std::string name(140, 'n');
    const std::string path = dir.File(name);
    // 44100 frames of 4 bytes make exactly one second.
    write_file(path, riff("WAVE", {fmt(1, 2, 44100, 16), le_chunk("data", Bytes(44100 * 4))}));
    BEntry entry(path.c_str());
    Dolmet clip(2, &entry, nullptr);
    // The view is set before the header is read, when the clip has no length yet. Reading must
    // therefore recompute the geometry by itself: start 2 plus 1 second ends at 3, and 2 seconds
    // at 100 pixels are x 200.
    clip.SetStartAndVisible(0, 10, 100);
    ASSERT_TRUE(clip.ReadFileHeader());
    EXPECT_EQ(std::string(clip.GetFileName()), name.substr(0, 99));
    EXPECT_EQ(clip.dir_ref.FullPath(), dir.Path());
    EXPECT_FLOAT_EQ(clip.duration, 1);
    EXPECT_FLOAT_EQ(clip.end, 3);
    EXPECT_EQ(clip.x, 200);
}

TEST(ReadFileHeader, NothingToReadIsAFailure)
{
    TempDir dir;
    EXPECT_FALSE(Read(dir.Path()).ok) << "a directory";
    EXPECT_FALSE(Read(dir.File("missing")).ok);
    const std::string locked = dir.File("locked.wav");
    write_file(locked, riff("WAVE", {fmt(1, 2, 44100, 16), le_chunk("data", Bytes(8))}));
    chmod(locked.c_str(), 0);
    // Root can read a file whatever its mode, so the check only means something for other users.
    if (geteuid() != 0) {
        EXPECT_FALSE(Read(locked).ok) << "unreadable";
    }
}

// The clip's format label tells the file's own bit depth and encoding, or a compressed file's
// type, and how many channels it has.
TEST(ReadFileHeader, LabelsTellTheRealFormat)
{
    struct Case { const char* name; Bytes bytes; const char* format; const char* channels; };
    // The label gives the depth the file declares, not the width its samples are stored in: 12-bit
    // AIFF takes 2 bytes a sample, and 20 valid bits sit in 24. One and two channels have names
    // and larger counts are given as a number.
    const Case cases[] = {
        {"16-bit stereo", riff("WAVE", {fmt(1, 2, 22050, 16), le_chunk("data", Bytes(8))}), "16 bit", "stereo"},
        {"8-bit mono", form("AIFF", {comm(1, 8, 8000), ssnd(Bytes(8))}), "8 bit", "mono"},
        {"12-bit AIFF", form("AIFF", {comm(1, 12, 8000), ssnd(Bytes(8))}), "12 bit", "mono"},
        {"24-bit 5.1", riff("WAVE", {extensible(6, 48000, 24, 24, 0x3f, 1), le_chunk("data", Bytes(36))}), "24 bit", "6 channels"},
        {"20 valid bits in 24", riff("WAVE", {extensible(2, 48000, 24, 20, 0x3, 1), le_chunk("data", Bytes(12))}), "20 bit", "stereo"},
        {"float", form("AIFC", {aifc_comm(2, 32, 48000, "fl32"), ssnd(Bytes(16))}), "32 bit float", "stereo"},
        {"double", riff("WAVE", {fmt(3, 1, 44100, 64), le_chunk("data", Bytes(16))}), "64 bit float", "mono"},
        {"raw", Bytes(400, 1), "16 bit", "stereo"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.File("case.snd");
        write_file(path, c.bytes);
        Read r(path);
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.clip.FormatLabel(), c.format);
        EXPECT_EQ(r.clip.ChannelsLabel(), c.channels);
    }
    // A plain return, not a skip, because the cases above have already been checked and their
    // result should stand.
    if (!have_sox())
        return;
    // These files are decoded by libsndfile, yet FLAC still shows the depth it was written with.
    // Ogg has no bit depth to show, so its type stands in.
    for (auto [file, options, label] : {std::tuple{"s24.flac", "-b 24", "24 bit"}, std::tuple{"s16.flac", "-b 16", "16 bit"},
                                        std::tuple{"v.ogg", "", "ogg"}}) {
        SCOPED_TRACE(file);
        const std::string path = dir.File(file);
        ASSERT_TRUE(run(std::string("sox -n ") + options + " '" + path + "' synth 0.1 sine 440"));
        Read r(path);
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.clip.file_type, kFileSndfile);
        EXPECT_EQ(r.clip.FormatLabel(), label);
    }
}

// sox as an independent writer: the fields must agree with what soxi says of the file.
TEST(ReadFileHeader, FilesWrittenBySox)
{
    if (!have_sox())
        GTEST_SKIP() << "sox is not installed";
    struct Case { const char* name; const char* options; bool ok; uint8 type, bps, channels; int32 rate; };
    const Case cases[] = {
        {"s16.aiff", "-r 44100 -c 2 -b 16", true, kFileAiff, 2, 2, 44100},
        {"s8.aiff", "-r 22050 -c 1 -b 8", true, kFileAiff, 1, 1, 22050},
        {"s24.aiff", "-r 48000 -c 2 -b 24", true, kFileAiff, 3, 2, 48000},
        {"s16.aifc", "-r 44100 -c 2 -b 16", true, kFileAifc, 2, 2, 44100},
        {"u8.wav", "-r 11025 -c 1 -b 8 -e unsigned-integer", true, kFileWav, 1, 1, 11025},
        {"s16.wav", "-r 44100 -c 2 -b 16", true, kFileWav, 2, 2, 44100},
        {"f32.wav", "-r 44100 -c 2 -b 32 -e floating-point", true, kFileWav, 4, 2, 44100},
        {"s24.wav", "-r 96000 -c 2 -b 24", true, kFileWav, 3, 2, 96000},
        {"s16-6ch.wav", "-r 48000 -c 6 -b 16", true, kFileWav, 2, 6, 48000},
        {"mono.8svx", "-r 8363 -c 1 -b 8", true, kFile8svx, 1, 1, 8363},
        {"stereo.8svx", "-r 16000 -c 2 -b 8", true, kFile8svx, 1, 2, 16000},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.File(c.name);
        // -n stands for no input file, so the options that follow describe the file written. The
        // tone lasts 0.1 seconds, which at 44100 is 4410 frames.
        ASSERT_TRUE(run(std::string("sox -n ") + c.options + " '" + path + "' synth 0.1 sine 440"));
        Read r(path);
        ASSERT_EQ(r.ok, c.ok);
        if (!c.ok)
            continue;
        EXPECT_EQ(r.clip.file_type, c.type);
        EXPECT_EQ(r.clip.bps, c.bps);
        EXPECT_EQ(r.clip.channels, c.channels);
        EXPECT_EQ(r.clip.rate, c.rate);
        // The count comes from sox and not from the table, so a mistake shared by the reader and
        // this test's own file builders would show here.
        EXPECT_EQ(r.clip.frames, sox_frames(path));
        // The sample data runs to the end of the file (8SVX may add a pad byte).
        const int64 size = int64(read_file(path).size());
        // Widened to 64 bits before multiplying, so the end position cannot overflow an int32.
        const int64 data_end = r.clip.data_offset + int64(r.clip.frames) * c.bps * c.channels;
        EXPECT_LE(data_end, size);
        // Together with the check above this leaves one spare byte at most: a wrong offset or
        // frame count would end elsewhere.
        EXPECT_GE(data_end, size - 1);
    }
}

} // namespace
