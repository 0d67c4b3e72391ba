#pragma once
// Recognises AIFF, 8SVX, WAV and raw sound files and locates their sample data.

#include "clip/bytesource.h"
#include "platform/support/SupportDefs.h"

enum : uint8 {
    kFileRaw = 0,
    kFileAiff = 1,
    kFileWav = 2,
    kFile8svx = 3,
};

// The format fields a header sets. Fields the reader does not reach keep their values.
struct SoundFormat {
    uint8 file_type = kFileRaw;
    int32 rate = 44100;
    uint8 bps = 0;      // bytes per sample of one channel
    uint8 channels = 0; // channels per frame
    int32 frames = 0;
    int32 data_offset = 0; // file offset of the first sample byte
};

// Reads from the source's start. True when a format was recognised and its sample data found;
// anything that is neither FORM (AIFF, 8SVX) nor RIFF/WAVE is raw 16-bit stereo data.
// `frames` is never so large that frames × bps × channels leaves the int32 range.
bool read_sound_header(ByteSource& source, SoundFormat& format);

// Frames that `bytes` of sample data hold, kept within the int32 range of their byte count;
// 0 while the frame size is 0.
int32 frames_for_bytes(uint64 bytes, uint32 frame_size);
