#pragma once
// Media formats and the identifiers of nodes and their connection points, all copied by value.

#include "platform/kernel/OS.h"
#include "platform/support/ByteOrder.h"
#include "platform/support/SupportDefs.h"

using media_node_id = int32;
using media_buffer_id = int32;

constexpr int32 B_MEDIA_NAME_LENGTH = 64;

enum media_type : int32
{
    B_MEDIA_NO_TYPE = -1,
    B_MEDIA_UNKNOWN_TYPE = 0, // also the wildcard
    B_MEDIA_RAW_AUDIO = 1,
};

// Node kinds; a node's kind is the or of the bases it derives from and what it stands for.
enum node_kind : uint64
{
    B_BUFFER_PRODUCER = 0x1,
    B_BUFFER_CONSUMER = 0x2,
    B_TIME_SOURCE = 0x4,
    B_CONTROLLABLE = 0x8,
    B_FILE_INTERFACE = 0x10,
    B_ENTITY_INTERFACE = 0x20,
    B_PHYSICAL_INPUT = 0x10000,
    B_PHYSICAL_OUTPUT = 0x20000,
    B_SYSTEM_MIXER = 0x40000,
};

enum : uint32
{
    B_MEDIA_BIG_ENDIAN = 1,
    B_MEDIA_LITTLE_ENDIAN = 2,
    B_MEDIA_HOST_ENDIAN = B_HOST_IS_LENDIAN ? B_MEDIA_LITTLE_ENDIAN : B_MEDIA_BIG_ENDIAN,
};

// Raw audio: frames of channel_count interleaved samples. Every field 0 is a wildcard.
struct media_raw_audio_format
{
    // Sample formats: the low four bits give the bytes per sample.
    enum : uint32
    {
        B_AUDIO_UCHAR = 0x11,
        B_AUDIO_CHAR = 0x1,
        B_AUDIO_SHORT = 0x2,
        B_AUDIO_INT = 0x4,
        B_AUDIO_FLOAT = 0x24,
        B_AUDIO_SIZE_MASK = 0xf,
    };

    float frame_rate;
    uint32 channel_count;
    uint32 format;
    uint32 byte_order;  // B_MEDIA_BIG_ENDIAN or B_MEDIA_LITTLE_ENDIAN
    size_t buffer_size; // bytes per buffer

    static const media_raw_audio_format wildcard;
};

inline constexpr uint32 B_AUDIO_UCHAR = media_raw_audio_format::B_AUDIO_UCHAR;
inline constexpr uint32 B_AUDIO_CHAR = media_raw_audio_format::B_AUDIO_CHAR;
inline constexpr uint32 B_AUDIO_SHORT = media_raw_audio_format::B_AUDIO_SHORT;
inline constexpr uint32 B_AUDIO_INT = media_raw_audio_format::B_AUDIO_INT;
inline constexpr uint32 B_AUDIO_FLOAT = media_raw_audio_format::B_AUDIO_FLOAT;

struct media_format
{
    media_type type = B_MEDIA_UNKNOWN_TYPE; // 0 or less: any type
    union {
        media_raw_audio_format raw_audio;
    } u = {}; // all wildcards

    // True when every field that both formats fix has the same value.
    bool Matches(const media_format* other) const;
};

// True when a and b can describe the same data: the types agree (or one is open) and so does
// every raw-audio field that both fix.
bool format_is_compatible(const media_format& a, const media_format& b);

struct media_node
{
    media_node_id node = -1;
    port_id port = -1;
    uint32 kind = 0;

    static const media_node null;
};

bool operator==(const media_node& a, const media_node& b);

// An output of a producer (port = the producer's control port).
struct media_source
{
    port_id port = -1;
    int32 id = -1;

    static const media_source null;
};

// An input of a consumer (port = the consumer's control port).
struct media_destination
{
    port_id port = -1;
    int32 id = -1;

    static const media_destination null;
};

bool operator==(const media_source& a, const media_source& b);
bool operator==(const media_destination& a, const media_destination& b);

struct media_input
{
    media_node node;
    media_source source;           // the producer's output; null while unconnected
    media_destination destination; // this input
    media_format format;
    char name[B_MEDIA_NAME_LENGTH] = {};
};

struct media_output
{
    media_node node;
    media_source source;           // this output
    media_destination destination; // the consumer's input; null while unconnected
    media_format format;
    char name[B_MEDIA_NAME_LENGTH] = {};
};

struct live_node_info
{
    media_node node;
    char name[B_MEDIA_NAME_LENGTH] = {};
};

// What a buffer carries besides its samples.
struct media_header
{
    media_type type = B_MEDIA_RAW_AUDIO;
    media_buffer_id buffer = 0;
    int32 destination = -1;         // the destination's id
    media_node_id time_source = -1; // the clock start_time is measured by
    size_t size_used = 0;           // bytes of valid data
    bigtime_t start_time = 0;       // performance time of the first frame
};
