#pragma once
// Decoding UTF-8 text for drawing and measuring.

#include "platform/support/SupportDefs.h"

// The code point at p (advancing p past it); a malformed byte reads as U+FFFD and is skipped.
inline uint32 utf8_next(const char*& p, const char* end)
{
    const auto byte = [&](int i) { return uint8(p[i]); };
    const uint8 b0 = byte(0);
    int length = 1;
    uint32 cp = 0xfffd;
    if (b0 < 0x80) {
        cp = b0;
    } else if ((b0 & 0xe0) == 0xc0 && end - p >= 2 && (byte(1) & 0xc0) == 0x80) {
        cp = (uint32(b0 & 0x1f) << 6) | (byte(1) & 0x3f);
        length = 2;
    } else if ((b0 & 0xf0) == 0xe0 && end - p >= 3 && (byte(1) & 0xc0) == 0x80 &&
               (byte(2) & 0xc0) == 0x80) {
        cp = (uint32(b0 & 0x0f) << 12) | (uint32(byte(1) & 0x3f) << 6) | (byte(2) & 0x3f);
        length = 3;
    } else if ((b0 & 0xf8) == 0xf0 && end - p >= 4 && (byte(1) & 0xc0) == 0x80 &&
               (byte(2) & 0xc0) == 0x80 && (byte(3) & 0xc0) == 0x80) {
        cp = (uint32(b0 & 0x07) << 18) | (uint32(byte(1) & 0x3f) << 12) |
             (uint32(byte(2) & 0x3f) << 6) | (byte(3) & 0x3f);
        length = 4;
    }
    p += length;
    return cp;
}
