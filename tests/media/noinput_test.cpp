// A roster on a machine with no audio input device (DOLMETS_AUDIO_IN=null).

#include "platform/media/MediaRoster.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(MediaRosterWithoutInput, GetAudioInputAnswersAnErrorAndTheRestWorks)
{
    setenv("DOLMETS_AUDIO_IN", "null", 1); // before the roster lists the input devices
    BMediaRoster* roster = BMediaRoster::Roster();
    ASSERT_NE(roster, nullptr);
    media_node input;
    EXPECT_EQ(roster->GetAudioInput(&input), B_NAME_NOT_FOUND);

    media_format raw;
    raw.type = B_MEDIA_RAW_AUDIO;
    live_node_info nodes[8];
    int32 count = 8;
    ASSERT_EQ(roster->GetLiveNodes(nodes, &count, nullptr, &raw, nullptr, 0x10001), B_OK);
    EXPECT_EQ(count, 0);

    media_node output;
    ASSERT_EQ(roster->GetAudioOutput(&output), B_OK);
    EXPECT_EQ(output.kind & B_SYSTEM_MIXER, uint32(B_SYSTEM_MIXER));
    // The mixer offers nothing to record from.
    media_output outputs[1];
    EXPECT_EQ(roster->GetFreeOutputsFor(output, outputs, 1, &count, B_MEDIA_RAW_AUDIO),
              B_MEDIA_BAD_NODE);
    EXPECT_EQ(roster->ReleaseNode(output), B_OK);
}

} // namespace
