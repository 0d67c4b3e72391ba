/*
 * Checks the text that BMessage::PrintToStream writes: the what code, then each field with its
 * name, type, index and value. The expected pieces are matched as substrings, so the tests fix the
 * format of an entry but not the order of the fields.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/app/AppDefs.h"
#include "platform/app/Message.h"
#include "platform/storage/Entry.h"

namespace {

using ::testing::HasSubstr;

// PrintToStream writes to standard output, so the text is captured there. Captures cannot nest, so
// each one is closed before returning.
std::string dump(const BMessage& message)
{
    testing::internal::CaptureStdout();
    message.PrintToStream();
    return testing::internal::GetCapturedStdout();
}

TEST(MessageDump, NamesWhatAndEveryFieldWithTypeAndValues)
{
    BMessage m(B_SIMPLE_DATA);
    const entry_ref first("/home/u", "a.aiff"), second("/home/u", "b.wav");
    m.AddRef("refs", &first);
    m.AddRef("refs", &second);
    m.AddPoint("_drop_point_", BPoint(12, 34));
    m.AddInt32("id", -7);
    m.AddFloat("time", 1.5f);
    m.AddBool("is_range", false);
    m.AddString("name", "say \"hi\"");
    const rgb_color color{255, 128, 0, 255};
    m.AddData("RGBColor", B_RGB_COLOR_TYPE, &color, sizeof(color));
    const char raw[3] = {1, 2, 3};
    m.AddData("node", B_RAW_TYPE, raw, 3);

    const std::string out = dump(m);
    EXPECT_THAT(out, HasSubstr("'DATA'"));
    EXPECT_THAT(out, HasSubstr("\"refs\" (B_REF_TYPE) [0]: entry_ref(directory = \"/home/u\", "
                               "name = \"a.aiff\")"));
    EXPECT_THAT(out, HasSubstr("\"refs\" (B_REF_TYPE) [1]: entry_ref(directory = \"/home/u\", "
                               "name = \"b.wav\")"));
    EXPECT_THAT(out, HasSubstr("\"_drop_point_\" (B_POINT_TYPE) [0]: BPoint(x = 12, y = 34)"));
    EXPECT_THAT(out, HasSubstr("\"id\" (B_INT32_TYPE) [0]: -7"));
    EXPECT_THAT(out, HasSubstr("\"time\" (B_FLOAT_TYPE) [0]: 1.5"));
    EXPECT_THAT(out, HasSubstr("\"is_range\" (B_BOOL_TYPE) [0]: false"));
    // Quotes inside a value are printed with a backslash; the C++ literal escapes both once more.
    EXPECT_THAT(out, HasSubstr("\"name\" (B_STRING_TYPE) [0]: \"say \\\"hi\\\"\""));
    EXPECT_THAT(out, HasSubstr("\"RGBColor\" (B_RGB_COLOR_TYPE) [0]: rgb_color(255, 128, 0, 255)"));
    EXPECT_THAT(out, HasSubstr("\"node\" (B_RAW_TYPE) [0]: 3 bytes: 01 02 03"));
}

TEST(MessageDump, SmallCodesAndNestedMessages)
{
    // 38 is 2 * 16 + 6, hence 0x26 in the expected line, padded to eight digits. B_SIMPLE_DATA
    // above is shown as four characters instead.
    BMessage m(38); // a system code: shown as a number
    BMessage inner(B_QUIT_REQUESTED);
    inner.AddInt8("channels", 2);
    m.AddMessage("sub", &inner);
    const std::string out = dump(m);
    EXPECT_THAT(out, HasSubstr("what = 38 (0x00000026)"));
    // The line break is part of the match, so nothing may follow the nested code on its line.
    EXPECT_THAT(out, HasSubstr("\"sub\" (B_MESSAGE_TYPE) [0]: BMessage(what = '_QRQ')\n"));
    EXPECT_THAT(out, HasSubstr("        \"channels\" (B_INT8_TYPE) [0]: 2"))
        << "nested fields are indented one level deeper";
}

} // namespace
