#include "window/grandmix.h"
#include "window/projectfile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

TEST(ProjectFormat, HeaderIsTheFixed142BytePrefix)
{
    EXPECT_EQ(kProjHeaderSize, 15u);
    EXPECT_EQ(kHeaderSize, 127u);
    EXPECT_EQ(std::string(proj_header), "dolmets project");
    EXPECT_EQ(header[0], '\n');
    EXPECT_EQ(header[kHeaderSize - 1], '\n');
}

TEST(ProjectFormat, LineTimesAreTruncatedToMilliseconds)
{
    struct Case {
        int32 track;
        float start;
        const char* line;
    };
    for (const Case& c : {Case{0, 0, "0 00:00:00:000 /a\n"}, Case{0, 72.875f, "0 00:01:12:875 /a\n"},
                          Case{1, 1.5f, "1 00:00:01:500 /a\n"},
                          Case{2, 3725.25f, "2 01:02:05:250 /a\n"},
                          Case{0, 0.9999f, "0 00:00:00:999 /a\n"},
                          Case{7, 59.9996f, "7 00:00:59:999 /a\n"}}) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(format_project_line(c.track, c.start, "/a"), c.line);
    }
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
    const std::string text = "\n# format\r\n0 1.0 /a\r\r\n\n1 00:00:02:000 /b c\r2 3 /d";
    const auto lines = parse_project_text(text.data(), text.size());
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].path, "/a");
    EXPECT_EQ(lines[1].path, "/b c");
    EXPECT_FLOAT_EQ(lines[1].start, 2);
    EXPECT_EQ(lines[2].track, 2);
    EXPECT_EQ(lines[2].path, "/d");
}

TEST(GrandmixConvert, ClampsScalesAndTruncatesToBigEndian)
{
    struct Case {
        float in;
        int16 out;
    };
    for (const Case& c : {Case{0.5f, 16383}, Case{-0.5f, -16383}, Case{1.5f, 32767},
                          Case{-1.5f, -32767}, Case{1.0f, 32767}, Case{-1.0f, -32767},
                          Case{0, 0}, Case{0.75f, 24575}, Case{1.0f / 32768, 0}}) {
        SCOPED_TRACE(c.in);
        uint8 bytes[2];
        grandmix_convert(&c.in, 1, bytes);
        EXPECT_EQ(int16(uint16(bytes[0] << 8 | bytes[1])), c.out);
    }
    const float half = 0.5f;
    uint8 bytes[2];
    grandmix_convert(&half, 1, bytes);
    EXPECT_EQ(bytes[0], 0x3F);
    EXPECT_EQ(bytes[1], 0xFF);
}
