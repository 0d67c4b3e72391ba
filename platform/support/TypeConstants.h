/*
 * Defines the numbers that tag typed data, each made from four characters.
 */
#pragma once
// Type codes of message fields and other typed data.

#include "platform/support/SupportDefs.h"

// No two rows have the same letters, and a new one must keep it so, or two types could not be told
// apart. Changing letters changes the number, and data tagged with the old one no longer matches.
enum : type_code {
    B_ANY_TYPE = DOLMETS_FOURCC('A', 'N', 'Y', 'T'),
    B_BOOL_TYPE = DOLMETS_FOURCC('B', 'O', 'O', 'L'),
    B_CHAR_TYPE = DOLMETS_FOURCC('C', 'H', 'A', 'R'),
    B_DOUBLE_TYPE = DOLMETS_FOURCC('D', 'B', 'L', 'E'),
    B_FLOAT_TYPE = DOLMETS_FOURCC('F', 'L', 'O', 'T'),
    B_INT8_TYPE = DOLMETS_FOURCC('B', 'Y', 'T', 'E'),
    B_INT16_TYPE = DOLMETS_FOURCC('S', 'H', 'R', 'T'),
    // The letters do not follow the constant's name: LONG stands for 32 bits here, whatever size
    // the compiler's long has.
    B_INT32_TYPE = DOLMETS_FOURCC('L', 'O', 'N', 'G'),
    B_INT64_TYPE = DOLMETS_FOURCC('L', 'L', 'N', 'G'),
    B_UINT8_TYPE = DOLMETS_FOURCC('U', 'B', 'Y', 'T'),
    B_UINT16_TYPE = DOLMETS_FOURCC('U', 'S', 'H', 'T'),
    B_UINT32_TYPE = DOLMETS_FOURCC('U', 'L', 'N', 'G'),
    B_UINT64_TYPE = DOLMETS_FOURCC('U', 'L', 'L', 'G'),
    B_MESSAGE_TYPE = DOLMETS_FOURCC('M', 'S', 'G', 'G'),
    B_POINTER_TYPE = DOLMETS_FOURCC('P', 'N', 'T', 'R'),
    B_POINT_TYPE = DOLMETS_FOURCC('B', 'P', 'N', 'T'),
    B_RECT_TYPE = DOLMETS_FOURCC('R', 'E', 'C', 'T'),
    B_REF_TYPE = DOLMETS_FOURCC('R', 'R', 'E', 'F'),
    B_RAW_TYPE = DOLMETS_FOURCC('R', 'A', 'W', 'T'),
    B_RGB_COLOR_TYPE = DOLMETS_FOURCC('R', 'G', 'B', 'C'),
    B_STRING_TYPE = DOLMETS_FOURCC('C', 'S', 'T', 'R'),
    B_MIME_TYPE = DOLMETS_FOURCC('M', 'I', 'M', 'E'),
};
