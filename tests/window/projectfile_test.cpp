/*
 * Pins down the text of project files and the conversion of mixed float samples to big-endian
 * 16-bit and 24-bit integers. The format tests play the line writer and the parsers against each
 * other, so that track, time and path come back as they were, and feed the parsers hand-written
 * lines to fix what is refused. An imitation of older readers checks that new lines still mean the
 * same to them. The tests share no state; most walk a table or a range of values and name the
 * failing one through SCOPED_TRACE.
 */
#include "tracks/mixconvert.h"
#include "window/projectfile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

// 15 + 127 = 142. The second part opens with the line feed that ends the "dolmets project" line
// and closes with one, so the first track line starts on a line of its own.
TEST(ProjectFormat, HeaderIsTheFixed142BytePrefix)
{
    EXPECT_EQ(kProjHeaderSize, 15u);
    EXPECT_EQ(kHeaderSize, 127u);
    EXPECT_EQ(std::string(proj_header), "dolmets project");
    EXPECT_EQ(header[0], '\n');
    EXPECT_EQ(header[kHeaderSize - 1], '\n');
}

// A start that is the float of a whole millisecond gets the clock form: 3725.25 is 1 h, 2 min, 5 s
// and 250 ms. Any other gets a short decimal that reads back as the same float, so 0.9999 is not
// rounded up to a second. Negative and nan starts become 0. 360000 becomes 99:59:59:999, because
// floats there are 1/32 s apart and 359999.999 rounds to 360000.
TEST(ProjectFormat, LineTimesAreMillisecondsOrExactSeconds)
{
    struct Case {
        int32 track;
        float start;
        const char* line;
    };
    for (const Case& c : {Case{0, 0, "0 00:00:00:000 /a\n"}, Case{0, 72.875f, "0 00:01:12:875 /a\n"},
                          Case{1, 1.5f, "1 00:00:01:500 /a\n"},
                          Case{2, 3725.25f, "2 01:02:05:250 /a\n"},
                          Case{4, 0.289f, "4 00:00:00:289 /a\n"},
                          Case{0, 0.9999f, "0 0.9999 /a\n"},
                          Case{7, 59.9996f, "7 59.9996 /a\n"},
                          Case{1, 0.438388646f, "1 0.43838865 /a\n"},
                          Case{0, -3, "0 00:00:00:000 /a\n"},
                          Case{0, std::nanf(""), "0 00:00:00:000 /a\n"},
                          Case{0, 360000, "0 99:59:59:999 /a\n"}}) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(format_project_line(c.track, c.start, "/a"), c.line);
    }
}

// What older versions wrote: every millisecond of a second, at the start, within and at the
// end of the range, reads as it always did; saved again it reads back as the same time and a
// second save writes the same bytes. Below 8192 s, where a float tells every millisecond
// apart, the line is written back byte for byte.
TEST(ProjectFormat, EveryMillisecondSurvivesSaveCycles)
{
    // The seconds sit at the edges: the last of a minute, of an hour, of a day, the last below
    // 8192 and the last one the clock form can hold.
    for (const int32 second : {0, 1, 59, 72, 3599, 3725, 8191, 86399, 359999}) {
        for (int32 ms = 0; ms < 1000; ms++) {
            char line[64];
            std::snprintf(line, sizeof line, "0 %02d:%02d:%02d:%03d /a\n", int(second / 3600),
                          int(second % 3600 / 60), int(second % 60), int(ms));
            SCOPED_TRACE(line);
            ProjectLine first;
            ASSERT_TRUE(parse_project_line(std::string(line, std::strlen(line) - 1).c_str(), &first));
            EXPECT_EQ(first.start, float(second) + float(ms) / 1000.0f);
            const std::string written = format_project_line(0, first.start, "/a");
            // Just below 8192 s floats are 1/2048 s apart, finer than a millisecond. At 86399 s
            // they are 1/128 s apart, so several milliseconds share one float and only the time,
            // not the text, can be required to survive.
            if (second < 8192) {
                EXPECT_EQ(written, line);
            }
            ProjectLine second_read;
            ASSERT_TRUE(parse_project_line(written.substr(0, written.size() - 1).c_str(),
                                           &second_read));
            EXPECT_EQ(second_read.start, first.start);
            EXPECT_EQ(format_project_line(0, second_read.start, "/a"), written);
        }
    }
}

// Any start a clip can have within the range, from a sample position of any rate or from a
// drag, reads back as the same float, and the second save writes the same bytes as the first.
TEST(ProjectFormat, RandomPositionsReadBackToTheSample)
{
    // A new seed for each run widens the coverage; the trace prints it so that a failure can be
    // repeated.
    const uint32 seed = std::random_device{}();
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 random(seed);
    const int32 rates[] = {8000, 22050, 44100, 48000, 96000};
    for (int i = 0; i < 20000; i++) {
        float start = 0;
        const int32 rate = rates[i % 5];
        if (i % 2 == 0) {
            // 96000 * 359999 is about 34.6 billion frames, beyond int32.
            const int64 frame =
                std::uniform_int_distribution<int64>(0, int64(rate) * 359999)(random);
            // Divided as double, so that the position is rounded to float only once.
            start = float(double(frame) / rate);
        } else {
            start = std::uniform_real_distribution<float>(0, 360000)(random);
        }
        const std::string written = format_project_line(i % 3, start, "/a");
        ProjectLine read;
        ASSERT_TRUE(parse_project_line(written.substr(0, written.size() - 1).c_str(), &read))
            << written;
        ASSERT_EQ(read.start, start) << written;
        ASSERT_EQ(int64(double(read.start) * rate), int64(double(start) * rate));
        ASSERT_EQ(format_project_line(read.track, read.start, "/a"), written);
    }
}

// A time the reader cannot hold makes its line unreadable, never another time; older readers
// took 100 hours for 100 seconds and silently kept the clip at nan.
TEST(ProjectFormat, TimesOutsideTheRangeAreUnreadable)
{
    struct Case {
        const char* time;
        bool accepted;
        float start;
    };
    // The limit applies to the written number, before it is rounded to float: 359999.999 is
    // accepted and 359999.9991 refused, though both round to 360000. Clock fields may be short, so
    // 1:2:3:4 is 3600 + 120 + 3 s and 4 ms, but 60 minutes, a fourth millisecond digit and a
    // missing or extra field are refused.
    const Case cases[] = {
        {"inf", false, 0},           {"-inf", false, 0},          {"nan", false, 0},
        {"1e30", false, 0},          {"-1e30", false, 0},         {"-1", false, 0},
        {"-0.001", false, 0},        {"360000", false, 0},        {"359999.9991", false, 0},
        {"100:00:00:000", false, 0}, {"99:60:00:000", false, 0},  {"00:00:00:1000", false, 0},
        {"00:00:00:", false, 0},     {"00:00:00", false, 0},      {"1:2:3:4:5", false, 0},
        {"12:34", false, 0},         {"72.875/x", false, 0},      {"00:-1:30:000", false, 0},
        {"99:59:59:999", true, 360000}, {"359999.999", true, 360000}, {"1:2:3:4", true, 3723.0f + 0.004f},
        {"-0", true, 0},             {"1e2", true, 100},          {"0x10", true, 16},
        {"0.5", true, 0.5f},         {"00:01:12:875", true, 72.875f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        const std::string line = std::string("0 ") + c.time + " /a";
        ProjectLine parsed;
        ASSERT_EQ(parse_project_line(line.c_str(), &parsed), c.accepted);
        if (c.accepted) {
            EXPECT_EQ(parsed.start, c.start);
            // -0.0 == 0.0 holds, so the comparison above cannot tell that "-0" came back as plain
            // zero.
            EXPECT_FALSE(std::signbit(parsed.start));
        }
    }
    // Whatever a clip holds, the line written for it is read as that time or not at all.
    for (const float start : {1e30f, 360000.03f, std::numeric_limits<float>::infinity(),
                              std::numeric_limits<float>::max()}) {
        SCOPED_TRACE(start);
        const std::string written = format_project_line(0, start, "/a");
        ProjectLine parsed;
        EXPECT_FALSE(parse_project_line(written.substr(0, written.size() - 1).c_str(), &parsed))
            << written;
    }
}

TEST(ProjectFormat, TrackNumbersAreRangeChecked)
{
    struct Case {
        const char* track;
        bool accepted;
        int32 value;
    };
    for (const Case& c : {Case{"0", true, 0}, Case{"2147483647", true, INT32_MAX},
                          Case{"+3", true, 3}, Case{"-0", true, 0}, Case{"2147483648", false, 0},
                          Case{"99999999999999999999", false, 0}, Case{"-1", false, 0},
                          Case{"-2147483649", false, 0}, Case{"1x", false, 0},
                          Case{"+", false, 0}}) {
        SCOPED_TRACE(c.track);
        // Time and path are valid, so only the track number can make the line fail.
        const std::string line = std::string(c.track) + " 1.5 /a";
        ProjectLine parsed;
        ASSERT_EQ(parse_project_line(line.c_str(), &parsed), c.accepted);
        if (c.accepted) {
            EXPECT_EQ(parsed.track, c.value);
        }
    }
}

// Every byte a path can hold comes back; a path with a line end goes on an escaped line that
// older readers take for a comment, any other path is written as it is.
TEST(ProjectFormat, PathsSurviveWithEveryByte)
{
    struct Case {
        std::string path;
        bool escaped;
    };
    std::string every_byte = "/";
    // Starts at 1 because a zero byte would end the C string; the slash is replaced so that the
    // path keeps a single one.
    for (int b = 1; b < 256; b++)
        every_byte += b == '/' ? 'x' : char(b);
    const Case cases[] = {
        {"/tmp/two\nlines.wav", true},  {"/a\rb", true},          {"/a\\b\nc", true},
        {"/\n", true},                 {"/ends with\r\n", true}, {every_byte, true},
        {"/x\\n", false},             {"/trailing blank ", false}, {"/tab\there", false},
        {"/\xff\xfe bytes", false},   {"/#\\ not escaped", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string written = format_project_line(2, 1.5f, c.path.c_str());
        EXPECT_EQ(written[0] == '#', c.escaped);
        // The one line feed is the line's own end: those in the path, and carriage returns, must
        // be escaped, since parse_project_text splits at both.
        EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 1);
        EXPECT_EQ(std::count(written.begin(), written.end(), '\r'), 0);
        // The text begins as it does after proj_header, with the rest of the first line, which the
        // parser passes over. Starting unreadable at -1 shows that the parser sets it even when
        // nothing is wrong.
        const std::string text = std::string(header) + written;
        int32 unreadable = -1;
        const auto lines = parse_project_text(text.data(), text.size(), &unreadable);
        EXPECT_EQ(unreadable, 0);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], (ProjectLine{2, 1.5f, c.path}));
    }
    for (const char* line : {"#\\ 0 1 /a\\qb", "#\\ 0 1 /a\\", "#\\ 0 1"}) {
        SCOPED_TRACE(line);
        ProjectLine parsed;
        EXPECT_FALSE(parse_project_line(line, &parsed));
    }
}

TEST(ProjectFormat, CountsUnreadableLinesButNotCommentsOrTheFirstLine)
{
    // The rest of the first line, the comment and the two blank lines are not counted. The four
    // that are: "nonsense", the time inf, the unknown escape \e and the track -1. The last line
    // counts as a track line without a line end.
    const std::string text = " and more 0 1 /first\n# comment\n\n\r\nnonsense\n0 1 /a\n"
                             "0 inf /b\n#\\ 0 1 /bad\\escape\n-1 0 /c\n1 00:00:02:000 /d";
    int32 unreadable = -1;
    const auto lines = parse_project_text(text.data(), text.size(), &unreadable);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].path, "/a");
    EXPECT_EQ(lines[1].path, "/d");
    EXPECT_EQ(unreadable, 4);
}

TEST(ProjectFormat, PathsKeepTheirBlanks)
{
    EXPECT_EQ(format_project_line(3, 2, "/tmp/my song.wav"), "3 00:00:02:000 /tmp/my song.wav\n");
}

TEST(ProjectFormat, ReadsBothTimeFormsAndRejectsOthers)
{
    struct Case {
        const char* line;
        bool accepted;
        int32 track;
        float start;
        const char* path;
    };
    // Runs of blanks between the fields are skipped, but the path is everything after them, so "/p
    // q" keeps both of its blanks. A line with no path after the time is refused.
    const Case cases[] = {
        {"0 00:01:12:875 /a/b.wav", true, 0, 72.875f, "/a/b.wav"},
        {"3 72.875 /tmp/with blank.wav", true, 3, 72.875f, "/tmp/with blank.wav"},
        {"1 01:02:05:250 x", true, 1, 3725.25f, "x"},
        {"5   10   /p  q", true, 5, 10, "/p  q"},
        {"2 0.5 relative/path.aiff", true, 2, 0.5f, "relative/path.aiff"},
        {"# 0 00:00:00:000 /commented", false, 0, 0, ""},
        {"-1 00:00:01:000 /negative", false, 0, 0, ""},
        {"0 00:00:01:000", false, 0, 0, ""},
        {"zero 1.0 /a", false, 0, 0, ""},
        {"0 abc /a", false, 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ProjectLine parsed;
        ASSERT_EQ(parse_project_line(c.line, &parsed), c.accepted);
        if (!c.accepted)
            continue;
        EXPECT_EQ(parsed.track, c.track);
        EXPECT_FLOAT_EQ(parsed.start, c.start);
        EXPECT_EQ(parsed.path, c.path);
    }
}

TEST(ProjectFormat, SplitsLinesAtLineFeedsAndCarriageReturns)
{
    // The extra carriage return after /a must not become part of the path, and the single one
    // after "/b c" ends that line by itself.
    const std::string text = "\n# format\r\n0 1.0 /a\r\r\n\n1 00:00:02:000 /b c\r2 3 /d";
    const auto lines = parse_project_text(text.data(), text.size());
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].path, "/a");
    EXPECT_EQ(lines[1].path, "/b c");
    EXPECT_FLOAT_EQ(lines[1].start, 2);
    EXPECT_EQ(lines[2].track, 2);
    EXPECT_EQ(lines[2].path, "/d");
}

// A mixed float becomes round(x × 32768) limited to ±32767: a 16-bit sample s mixed alone
// (s / 32768) comes back as s, and −32768 (−1.0) as −32767, the most negative value never
// being written. Halves round away from zero.
TEST(GrandmixConvert, RoundsFullScaleAndLimitsToBigEndian)
{
    struct Case {
        float in;
        int16 out;
    };
    for (const Case& c : {Case{0.5f, 16384}, Case{-0.5f, -16384}, Case{1.5f, 32767},
                          Case{-1.5f, -32767}, Case{1.0f, 32767}, Case{-1.0f, -32767},
                          Case{0, 0}, Case{0.75f, 24576}, Case{1.0f / 32768, 1},
                          Case{32767.0f / 32768, 32767}, Case{-32767.0f / 32768, -32767},
                          Case{0.5f / 32768, 1}, Case{-0.5f / 32768, -1},
                          Case{0.49f / 32768, 0}, Case{1.5f / 32768, 2},
                          Case{std::nanf(""), 0}}) {
        SCOPED_TRACE(c.in);
        // Alone (the scalar tail) and as the fifth of nine samples (inside the vector loop).
        float nine[9] = {};
        // Sample 4 of the nine comes out in bytes 8 and 9.
        nine[4] = c.in;
        uint8 bytes[18];
        mix_to_int16_be(&c.in, 1, bytes);
        EXPECT_EQ(int16(uint16(bytes[0] << 8 | bytes[1])), c.out);
        mix_to_int16_be(nine, 9, bytes);
        EXPECT_EQ(int16(uint16(bytes[8] << 8 | bytes[9])), c.out);
        EXPECT_EQ(mix_sample16(c.in), c.out);
    }
    // 0.5 is 16384, or 0x4000: the high byte must come first.
    const float half = 0.5f;
    uint8 bytes[2];
    mix_to_int16_be(&half, 1, bytes);
    EXPECT_EQ(bytes[0], 0x40);
    EXPECT_EQ(bytes[1], 0x00);
}

// Every 16-bit value survives the round trip through the mix's float form.
TEST(GrandmixConvert, EverySixteenBitValueComesBack)
{
    std::vector<float> mix;
    for (int32 s = -32768; s <= 32767; s++)
        mix.push_back(float(s) / 32768);
    std::vector<uint8> out(2 * mix.size());
    mix_to_int16_be(mix.data(), mix.size(), out.data());
    for (int32 s = -32768; s <= 32767; s++) {
        const size_t i = size_t(s + 32768);
        ASSERT_EQ(int16(uint16(out[2 * i] << 8 | out[2 * i + 1])), s == -32768 ? -32767 : s);
    }
}

TEST(GrandmixConvert, TwentyFourBitsRoundAndLimit)
{
    struct Case {
        float in;
        int32 out;
    };
    // Full scale is 8388608 here, limited to ±8388607; a 16-bit step, 1 / 32768, is 256 of these.
    for (const Case& c : {Case{0.5f, 4194304}, Case{1.0f, 8388607}, Case{-1.0f, -8388607},
                          Case{-2.0f, -8388607}, Case{1.0f / 8388608, 1},
                          Case{-8388607.0f / 8388608, -8388607}, Case{std::nanf(""), 0},
                          Case{1.0f / 32768, 256}}) {
        SCOPED_TRACE(c.in);
        uint8 bytes[3];
        mix_to_int24_be(&c.in, 1, bytes);
        // The three bytes go to the top of the word so that the shift back by 8 extends the sign:
        // ff ff ff gives -1.
        const int32 value = int32(uint32(bytes[0]) << 24 | uint32(bytes[1]) << 16 | uint32(bytes[2]) << 8) >> 8;
        EXPECT_EQ(value, c.out);
        EXPECT_EQ(mix_sample24(c.in), c.out);
    }
}

// Readers of older versions matched a line with these two patterns (after skipping "#" lines):
// they read what is written now as the same time, and take an escaped line for a comment.
TEST(ProjectFormat, OlderReadersReadTheSameTimes)
{
    const auto older_read = [](const std::string& line, float* start) {
        if (line[0] == '#')
            return false;
        int track = 0, hours = 0, minutes = 0, seconds = 0, millis = 0;
        float plain = 0;
        char probe[2];
        // The clock pattern has to come first: in "1 00:01:12:875 /a" the plain one would read the
        // time as 0 and take the colon for the path. The probe, one character and its terminator,
        // makes the count come out right only if something follows the time.
        if (std::sscanf(line.c_str(), "%d %2d:%2d:%2d:%3d %1s", &track, &hours, &minutes,
                        &seconds, &millis, probe) == 6) {
            *start = float(hours * 3600 + minutes * 60 + seconds) + float(millis) / 1000.0f;
            return true;
        }
        if (std::sscanf(line.c_str(), "%d %f %1s", &track, &plain, probe) == 3) {
            *start = plain;
            return true;
        }
        return false;
    };
    std::mt19937 random(7);
    for (int i = 0; i < 5000; i++) {
        // The first 1000 are whole milliseconds on top of 0 to 6 hours, for the clock form: i = 8
        // gives 3600.008. The others mostly need the decimal form.
        const float start = i < 1000 ? float(i) / 1000.0f + float(i % 7 * 3600)
                                     : std::uniform_real_distribution<float>(0, 360000)(random);
        SCOPED_TRACE(start);
        const std::string line = format_project_line(1, start, "/a b");
        float read = -1;
        ASSERT_TRUE(older_read(line, &read)) << line;
        EXPECT_EQ(read, start) << line;
    }
    float ignored = 0;
    EXPECT_FALSE(older_read(format_project_line(0, 1, "/two\nlines"), &ignored));
}
