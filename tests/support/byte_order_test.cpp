/*
 * Checks the byte-order macros and the fixed-order read and write helpers against values written
 * out by hand. Conversions to and from host order are judged by the bytes they leave in memory, so
 * the same expectations hold on little- and big-endian machines.
 */
#include "platform/support/ByteOrder.h"

#include <gtest/gtest.h>

#include <cstring>

constexpr uint8 kBytes[] = {0x12, 0x34, 0x56, 0x78};
// Evaluated by the compiler, so this also proves that the readers work in constant expressions.
// The little-endian read takes 0x12 as the low byte and 0x34 as the high one, giving 0x3412.
static_assert(read_be32(kBytes) == 0x12345678 && read_le16(kBytes) == 0x3412);
static_assert(B_SWAP_INT16(0x1234) == 0x3412);

TEST(ByteOrder, SwapsReverseTheBytes)
{
    EXPECT_EQ(B_SWAP_INT16(0xA1B2), 0xB2A1);
    EXPECT_EQ(B_SWAP_INT32(0xA1B2C3D4u), 0xD4C3B2A1u);
    EXPECT_EQ(B_SWAP_INT64(0x0102030405060708ull), 0x0807060504030201ull);
    // Negative values keep their bits.
    EXPECT_EQ(int16(B_SWAP_INT16(int16(-2))), int16(0xFEFF));
    // A swapped float is seldom a useful number, so only the round trip is compared.
    EXPECT_EQ(B_SWAP_FLOAT(B_SWAP_FLOAT(1.5f)), 1.5f);
    EXPECT_EQ(B_SWAP_DOUBLE(B_SWAP_DOUBLE(-44100.25)), -44100.25);
}

TEST(ByteOrder, HostConversionsMatchTheBytesInMemory)
{
    // Exactly one of the two must be true.
    ASSERT_TRUE(B_HOST_IS_LENDIAN != B_HOST_IS_BENDIAN);
    const uint32 big = B_HOST_TO_BENDIAN_INT32(0x11223344u);
    const uint32 little = B_HOST_TO_LENDIAN_INT32(0x11223344u);
    uint8 bytes[4];
    std::memcpy(bytes, &big, 4);
    EXPECT_EQ(bytes[0], 0x11);
    EXPECT_EQ(bytes[3], 0x44);
    std::memcpy(bytes, &little, 4);
    EXPECT_EQ(bytes[0], 0x44);
    EXPECT_EQ(bytes[3], 0x11);

    const uint16 big16 = B_HOST_TO_BENDIAN_INT16(0xAC44);
    std::memcpy(bytes, &big16, 2);
    EXPECT_EQ(bytes[0], 0xAC);
    EXPECT_EQ(B_BENDIAN_TO_HOST_INT16(big16), 0xAC44);
    EXPECT_EQ(B_BENDIAN_TO_HOST_INT32(big), 0x11223344u);
    EXPECT_EQ(B_LENDIAN_TO_HOST_INT32(little), 0x11223344u);
    EXPECT_EQ(B_LENDIAN_TO_HOST_INT16(B_HOST_TO_LENDIAN_INT16(0x1234)), 0x1234);

    // 1.0f is 3F 80 00 00 in big-endian order.
    const float one = B_HOST_TO_BENDIAN_FLOAT(1.0f);
    std::memcpy(bytes, &one, 4);
    EXPECT_EQ(bytes[0], 0x3F);
    EXPECT_EQ(bytes[1], 0x80);
    EXPECT_EQ(B_BENDIAN_TO_HOST_FLOAT(one), 1.0f);
}

TEST(ByteOrder, ReadsAndWritesFixedOrderValuesAtAnyOffset)
{
    // Odd offsets: the helpers need no alignment.
    uint8 buffer[9] = {};
    // The two values fill bytes 1 to 4 and 5 to 8. Byte 0 must stay zero, which would show a write
    // that starts too early.
    write_be32(buffer + 1, 0x0000AC44);
    write_le32(buffer + 5, 0x0000AC44);
    const uint8 expected[9] = {0, 0x00, 0x00, 0xAC, 0x44, 0x44, 0xAC, 0x00, 0x00};
    EXPECT_EQ(0, std::memcmp(buffer, expected, 9));
    EXPECT_EQ(read_be32(buffer + 1), 0xAC44u);
    EXPECT_EQ(read_le32(buffer + 5), 0xAC44u);

    // These overwrite the first four bytes, so the 32-bit values above have to be checked first.
    write_be16(buffer, 0x0102);
    write_le16(buffer + 2, 0x0102);
    EXPECT_EQ(buffer[0], 0x01);
    EXPECT_EQ(buffer[2], 0x02);
    EXPECT_EQ(read_be16(buffer), 0x0102);
    EXPECT_EQ(read_le16(buffer + 2), 0x0102);
    // High bytes do not sign-extend.
    const uint8 high[4] = {0xFF, 0xFE, 0xFD, 0xFC};
    EXPECT_EQ(read_be32(high), 0xFFFEFDFCu);
    EXPECT_EQ(read_le32(high), 0xFCFDFEFFu);
    // 0xFF shifted up by 8 and joined with 0xFE gives 0xFFFE; a sign-extended byte would set
    // higher bits too.
    EXPECT_EQ(read_be16(high), 0xFFFE);
    EXPECT_EQ(read_le16(high), 0xFEFF);
}
