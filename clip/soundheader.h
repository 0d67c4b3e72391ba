#pragma once
// Recognises AIFF, AIFC, 8SVX, WAV and raw sound files and locates their sample data; every
// other format libsndfile reads is recognised through it (clip/sndfilesource.h).

#include "clip/bytesource.h"
#include "clip/frames.h"
#include "platform/support/SupportDefs.h"

enum : uint8 {
    kFileRaw = 0,
    kFileAiff = 1,
    kFileWav = 2,
    kFile8svx = 3,
    kFileAifc = 4,
    kFileSndfile = 5, // decoded by libsndfile into 32-bit float frames
};

// The format fields a header sets. Fields the reader does not reach keep their values.
struct SoundFormat {
    uint8 file_type = kFileRaw;
    int32 rate = 44100;
    uint8 bps = 0;      // bytes per sample of one channel
    uint8 channels = 0; // channels per frame
    int64 frames = 0;
    int64 data_offset = 0; // file offset of the first sample byte
    uint8 sample_type = kSampleInt;
    bool big_endian = false;  // samples are stored big-endian (swapped on reading)
    uint32 channel_mask = 0;  // speaker positions (WAVE_FORMAT_EXTENSIBLE); 0 when none named
    uint8 bits = 0;           // bits per sample the file states; 0 when it states none
    int32 codec = 0;          // kFileSndfile: libsndfile's format number

    bool operator==(const SoundFormat&) const = default;
};

// Reads from the source's start. True when a format was recognised and its sample data found.
// AIFF, AIFC (uncompressed, little-endian "sowt", 32/64-bit float), 8SVX and WAV (PCM, IEEE
// float, WAVE_FORMAT_EXTENSIBLE with either) are read here: chunks in any order, pad bytes
// after odd-sized chunks, sample data counted no further than the source holds. What these
// refuse, and what is none of them, is offered to libsndfile; anything it does not know
// either is raw 16-bit stereo data, except a FORM file, which is refused.
bool read_sound_header(ByteSource& source, SoundFormat& format);

// True when a clip of this format can be heard: frames, a rate, and a playable frame format.
bool sound_playable(const SoundFormat& format);

// Frames that `bytes` of sample data hold; 0 while the frame size is 0.
int64 frames_for_bytes(uint64 bytes, uint32 frame_size);

// The format's short name: raw, aiff, aifc, wav, 8svx, or libsndfile's (flac, ogg, mp3, …).
const char* sound_type_name(const SoundFormat& format);
