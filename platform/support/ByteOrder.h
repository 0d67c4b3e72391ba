/*
 * Swaps the bytes of integers and floating-point values, and converts them to and from a fixed
 * order. The host_ functions test a compile-time constant and either return the value untouched or
 * swap it; a swap undoes itself, so the macros for both directions share one function. The read_
 * and write_ functions shift single bytes instead, which gives the same result on every host
 * without asking for its order.
 */
#pragma once
// Byte-order conversion and reading/writing fixed-order integers at a byte pointer.

#include "platform/support/SupportDefs.h"

#include <bit>

// On a little- or big-endian host exactly one of these two is true, so of host_bendian and
// host_lendian just one swaps.
constexpr bool B_HOST_IS_LENDIAN = std::endian::native == std::endian::little;
constexpr bool B_HOST_IS_BENDIAN = std::endian::native == std::endian::big;

constexpr uint16 swap_uint16(uint16 v)
{
    return __builtin_bswap16(v);
}
constexpr uint32 swap_uint32(uint32 v)
{
    return __builtin_bswap32(v);
}
constexpr uint64 swap_uint64(uint64 v)
{
    return __builtin_bswap64(v);
}
// The swap works on the bits as an integer. The result may be a NaN or a meaningless number, so it
// is fit for storing or swapping back, not for arithmetic.
constexpr float swap_float(float v)
{
    return std::bit_cast<float>(swap_uint32(std::bit_cast<uint32>(v)));
}
constexpr double swap_double(double v)
{
    return std::bit_cast<double>(swap_uint64(std::bit_cast<uint64>(v)));
}

// Converts between host order and big-endian order (the same operation both ways).
constexpr uint16 host_bendian16(uint16 v)
{
    return B_HOST_IS_BENDIAN ? v : swap_uint16(v);
}
// On a little-endian host 0x11223344 becomes 0x44332211, which lies in memory as the bytes 11 22
// 33 44.
constexpr uint32 host_bendian32(uint32 v)
{
    return B_HOST_IS_BENDIAN ? v : swap_uint32(v);
}
constexpr uint64 host_bendian64(uint64 v)
{
    return B_HOST_IS_BENDIAN ? v : swap_uint64(v);
}
constexpr uint16 host_lendian16(uint16 v)
{
    return B_HOST_IS_LENDIAN ? v : swap_uint16(v);
}
constexpr uint32 host_lendian32(uint32 v)
{
    return B_HOST_IS_LENDIAN ? v : swap_uint32(v);
}
constexpr uint64 host_lendian64(uint64 v)
{
    return B_HOST_IS_LENDIAN ? v : swap_uint64(v);
}
constexpr float host_bendian_float(float v)
{
    return B_HOST_IS_BENDIAN ? v : swap_float(v);
}
constexpr float host_lendian_float(float v)
{
    return B_HOST_IS_LENDIAN ? v : swap_float(v);
}
constexpr double host_bendian_double(double v)
{
    return B_HOST_IS_BENDIAN ? v : swap_double(v);
}
constexpr double host_lendian_double(double v)
{
    return B_HOST_IS_LENDIAN ? v : swap_double(v);
}

// The platform's macro names. The value keeps the width of the macro (16/32/64 bits).
#define B_SWAP_INT16(x) swap_uint16(uint16(x))
// The cast makes the result unsigned, so a caller with a signed value has to convert it back:
// B_SWAP_INT32(-2) is 0xFEFFFFFF.
#define B_SWAP_INT32(x) swap_uint32(uint32(x))
#define B_SWAP_INT64(x) swap_uint64(uint64(x))
// The floating-point macros have no cast: the argument converts to the parameter's type, so a
// double given to a FLOAT macro is rounded before the swap.
#define B_SWAP_FLOAT(x) swap_float(x)
#define B_SWAP_DOUBLE(x) swap_double(x)
#define B_HOST_TO_BENDIAN_INT16(x) host_bendian16(uint16(x))
#define B_HOST_TO_BENDIAN_INT32(x) host_bendian32(uint32(x))
#define B_HOST_TO_BENDIAN_INT64(x) host_bendian64(uint64(x))
#define B_BENDIAN_TO_HOST_INT16(x) host_bendian16(uint16(x))
#define B_BENDIAN_TO_HOST_INT32(x) host_bendian32(uint32(x))
#define B_BENDIAN_TO_HOST_INT64(x) host_bendian64(uint64(x))
#define B_HOST_TO_LENDIAN_INT16(x) host_lendian16(uint16(x))
#define B_HOST_TO_LENDIAN_INT32(x) host_lendian32(uint32(x))
#define B_HOST_TO_LENDIAN_INT64(x) host_lendian64(uint64(x))
#define B_LENDIAN_TO_HOST_INT16(x) host_lendian16(uint16(x))
#define B_LENDIAN_TO_HOST_INT32(x) host_lendian32(uint32(x))
#define B_LENDIAN_TO_HOST_INT64(x) host_lendian64(uint64(x))
#define B_HOST_TO_BENDIAN_FLOAT(x) host_bendian_float(x)
#define B_BENDIAN_TO_HOST_FLOAT(x) host_bendian_float(x)
#define B_HOST_TO_LENDIAN_FLOAT(x) host_lendian_float(x)
#define B_LENDIAN_TO_HOST_FLOAT(x) host_lendian_float(x)
#define B_HOST_TO_BENDIAN_DOUBLE(x) host_bendian_double(x)
#define B_BENDIAN_TO_HOST_DOUBLE(x) host_bendian_double(x)
#define B_HOST_TO_LENDIAN_DOUBLE(x) host_lendian_double(x)
#define B_LENDIAN_TO_HOST_DOUBLE(x) host_lendian_double(x)

// Fixed-order values at a byte pointer; no alignment needed.
constexpr uint16 read_be16(const uint8* p)
{
    // The bytes 0x12 0x34 give 0x1234. The shift is done in int and reaches 0xFF00 at most, so it
    // cannot overflow.
    return uint16((p[0] << 8) | p[1]);
}
constexpr uint32 read_be32(const uint8* p)
{
    // Each byte is widened to uint32 before its shift; as a plain int, a first byte of 0x80 or
    // more would run into the sign bit.
    return (uint32(p[0]) << 24) | (uint32(p[1]) << 16) | (uint32(p[2]) << 8) | uint32(p[3]);
}
constexpr uint16 read_le16(const uint8* p)
{
    return uint16(p[0] | (p[1] << 8));
}
constexpr uint32 read_le32(const uint8* p)
{
    return uint32(p[0]) | (uint32(p[1]) << 8) | (uint32(p[2]) << 16) | (uint32(p[3]) << 24);
}
constexpr void write_be16(uint8* p, uint16 v)
{
    // The conversion to uint8 keeps the low eight bits, so each shift picks out one byte; p needs
    // room for two.
    p[0] = uint8(v >> 8);
    p[1] = uint8(v);
}
constexpr void write_be32(uint8* p, uint32 v)
{
    p[0] = uint8(v >> 24);
    p[1] = uint8(v >> 16);
    p[2] = uint8(v >> 8);
    p[3] = uint8(v);
}
constexpr void write_le16(uint8* p, uint16 v)
{
    p[0] = uint8(v);
    p[1] = uint8(v >> 8);
}
constexpr void write_le32(uint8* p, uint32 v)
{
    // 0x11223344 is stored as 44 33 22 11, the order read_le32 takes apart again.
    p[0] = uint8(v);
    p[1] = uint8(v >> 8);
    p[2] = uint8(v >> 16);
    p[3] = uint8(v >> 24);
}
