/*
 * Defines the wildcard and null constants and the comparisons of formats and identifiers.
 * format_is_compatible first rejects two fixed types that differ, then compares raw-audio fields
 * pairwise through field_agrees; Matches adds a null check in front of it. The equality operators
 * compare plain values, with no wildcards.
 */
#include "platform/media/MediaDefs.h"

const media_raw_audio_format media_raw_audio_format::wildcard = {0.0f, 0, 0, 0, 0};
const media_node media_node::null = {};
const media_source media_source::null = {};
const media_destination media_destination::null = {};

namespace {

template <class T> bool field_agrees(T a, T b)
{
    // Zero is an open field: 44100 agrees with 0 and 44100 but not with 48000. Agreement is not
    // transitive, since 44100 and 48000 both agree with 0.
    return a == T(0) || b == T(0) || a == b;
}

} // namespace

bool format_is_compatible(const media_format& a, const media_format& b)
{
    if (a.type > B_MEDIA_UNKNOWN_TYPE && b.type > B_MEDIA_UNKNOWN_TYPE && a.type != b.type)
        return false;
    if (a.type != B_MEDIA_RAW_AUDIO || b.type != B_MEDIA_RAW_AUDIO)
        return true; // an open type leaves the fields open as well
    const media_raw_audio_format& x = a.u.raw_audio;
    const media_raw_audio_format& y = b.u.raw_audio;
    return field_agrees(x.frame_rate, y.frame_rate) &&
           field_agrees(x.channel_count, y.channel_count) && field_agrees(x.format, y.format) &&
           field_agrees(x.byte_order, y.byte_order) && field_agrees(x.buffer_size, y.buffer_size);
}

bool media_format::Matches(const media_format* other) const
{
    return other != nullptr && format_is_compatible(*this, *other);
}

bool operator==(const media_node& a, const media_node& b)
{
    return a.node == b.node && a.port == b.port && a.kind == b.kind;
}

bool operator==(const media_source& a, const media_source& b)
{
    return a.port == b.port && a.id == b.id;
}

bool operator==(const media_destination& a, const media_destination& b)
{
    return a.port == b.port && a.id == b.id;
}
