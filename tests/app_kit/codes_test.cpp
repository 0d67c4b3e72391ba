/*
 * Pins the numeric message codes and the field name strings from app/codes.h to literal values, so
 * changing a constant there fails a test here. Codes are checked for a chosen set, a few names are
 * checked by their exact text, and a longer list of names is checked only for being distinct.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "app/codes.h"

namespace {

TEST(Codes, ValuesMatchTheTable)
{
    struct Case
    {
        uint32 code;
        uint32 value;
    };
    for (const Case& c :
         {Case{MSG_OPEN_PROJECT, 2}, Case{MSG_SAVE_PANEL_DONE, 14},
          Case{MSG_SAVE_RANGE_PANEL_DONE, 16}, Case{MSG_WINDOW_CLOSED, 20}, Case{MSG_SET_RANGE, 30},
          Case{MSG_PLAY_ALL, 38}, Case{MSG_STOP, 42}, Case{MSG_RECORDING_DONE, 51},
          Case{MSG_DOLMET_ACTIVATED, 61}, Case{MSG_PLAY_POSITION, 73}, Case{MSG_DELAY_0, 80},
          Case{MSG_DELAY_3, 83}, Case{MSG_QUIT_ALL, 90}, Case{MSG_FILTER_CHOSEN, 91},
          Case{MSG_FILTER_APPLY, 0x6170706c}, Case{MSG_FILTER_PREVIEW, 0x70727677},
          Case{MSG_FILTER_CANCEL, 0x636e636c}}) {
        // A failure prints both numbers but not the constant, so the trace gives the expected
        // value to find the row by.
        SCOPED_TRACE(c.value);
        EXPECT_EQ(c.code, c.value);
    }
}

TEST(Codes, FieldNamesAreTheWireNames)
{
    EXPECT_STREQ(kFieldId, "id");
    EXPECT_STREQ(kFieldStart, "s");
    EXPECT_STREQ(kFieldEnd, "e");
    EXPECT_STREQ(kFieldFromFile, "from_file");
    EXPECT_STREQ(kFieldDropPoint, "_drop_point_");
    EXPECT_STREQ(kFieldRgbColor, "RGBColor");
    const char* const names[] = {
        kFieldId,        kFieldRec,      kFieldTime,      kFieldStart,   kFieldEnd,
        kFieldDelta,     kFieldLeft,     kFieldRight,     kFieldActive,  kFieldFromFile,
        kFieldIsRange,   kFieldIsInsert, kFieldChannels,  kFieldBps,     kFieldIndex,
        kFieldNum,       kFieldFill,     kFieldFull,      kFieldFree,    kFieldSize,
        kFieldDrop,      kFieldRate,     kFieldPerc,      kFieldNode,    kFieldRefs,
        kFieldDirectory, kFieldName,     kFieldDropPoint, kFieldRgbColor, kFieldSound,     kFieldError};
    // The set compares text, not pointers. With 31 names listed, one shared text leaves 30 entries
    // and the sizes differ. A new constant is covered only once it is added to the array.
    std::set<std::string> distinct(std::begin(names), std::end(names));
    EXPECT_EQ(distinct.size(), std::size(names)) << "two constants share a wire name";
}

} // namespace
