#pragma once
// Reads the samples of a 16-bit PCM WAV file, frame by frame and in a loop. The data length
// the header claims is clamped to what the file holds.

#include "platform/support/SupportDefs.h"

class WavReader
{
public:
    WavReader() = default;
    WavReader(const WavReader&) = delete;
    WavReader& operator=(const WavReader&) = delete;
    ~WavReader();

    // B_OK; B_ENTRY_NOT_FOUND / B_PERMISSION_DENIED when the file cannot be opened;
    // B_BAD_DATA when it is not a 16-bit PCM WAV file with at least one frame.
    status_t Open(const char* path);
    void Close();

    int32 FrameRate() const { return frame_rate; }
    int32 Channels() const { return channels; }
    uint64 Frames() const { return frames; }

    // True once the open file has been removed from its folder (no name links to it any more).
    bool Removed() const;

    // Fills out with the next `count` frames in host order, starting over at the end of the
    // data; a read error fills the rest with silence and answers B_IO_ERROR.
    status_t ReadLooped(int16* out, size_t count);

private:
    int fd = -1;
    int32 frame_rate = 0, channels = 0;
    uint64 data_offset = 0, frames = 0;
    uint64 position = 0; // next frame to read
};
