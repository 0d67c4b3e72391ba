/*
 * Pins status codes, type codes and the test environment to fixed values, so that a changed
 * constant or a lost variable fails here by name.
 */
#include "platform/support/SupportDefs.h"
#include "platform/support/TypeConstants.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

TEST(StatusValues, MatchTheValuesCallersCompareWith)
{
    struct Case { status_t status; uint32 value; const char* name; };
    for (const Case& c : {Case{B_OK, 0, "B_OK"}, Case{B_ERROR, 0xFFFFFFFF, "B_ERROR"},
                          Case{B_BAD_INDEX, 0x80000003, "B_BAD_INDEX"},
                          Case{B_BUSY, 0x8000000E, "B_BUSY"},
                          Case{B_MEDIA_BAD_NODE, 0x80004101, "B_MEDIA_BAD_NODE"},
                          Case{B_MEDIA_BAD_FORMAT, 0x80004103, "B_MEDIA_BAD_FORMAT"},
                          Case{B_MEDIA_BAD_DESTINATION, 0x80004112, "B_MEDIA_BAD_DESTINATION"}}) {
        SCOPED_TRACE(c.name);
        // Comparing as uint32 lets the table give bit patterns in hex; B_ERROR, for one, has all
        // bits set.
        EXPECT_EQ(uint32(c.status), c.value);
        EXPECT_STREQ(strerror_status(c.status), c.name);
    }
    // A code without a name comes back as its hex digits.
    EXPECT_EQ(std::string(strerror_status(status_t(0x80009999))), "0x80009999");
}

TEST(TypeCodes, AreTheFourCharacterCodesOnTheWire)
{
    EXPECT_EQ(B_REF_TYPE, 0x52524546u);  // 'RREF'
    EXPECT_EQ(B_RAW_TYPE, 0x52415754u);  // 'RAWT'
}

TEST(TestEnvironment, EveryDefaultSettingReachesTheTests)
{
    // The build passes several variables to every test; losing any of them changes which
    // drivers the tests run against.
    for (const char* name : {"DOLMETS_VIDEO", "DOLMETS_AUDIO_OUT", "DOLMETS_AUDIO_IN", "DOLMETS_TEST_DATA"}) {
        SCOPED_TRACE(name);
        EXPECT_NE(std::getenv(name), nullptr);
    }
    // The test main keeps a value that is already set, so running this by hand with another audio
    // output fails here.
    EXPECT_STREQ(std::getenv("DOLMETS_AUDIO_OUT"), "null");
}
