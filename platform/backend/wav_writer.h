#pragma once
// Writes a WAV file of interleaved 32-bit float frames (format 3, with a fact chunk). The
// size fields are written as 0 at first and filled in by Finish, which may be called again
// after more frames were appended. Appends and Finish may come from several threads.

#include "platform/support/SupportDefs.h"

#include <mutex>

class WavWriter
{
public:
    WavWriter() = default;
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;
    ~WavWriter(); // Finish and close

    // Creates or empties the file and writes the header; B_OK or a negative errno-based status.
    status_t Open(const char* path, int32 frame_rate, int32 channels);
    // Appends frames; B_OK or B_IO_ERROR.
    status_t Append(const float* samples, size_t frames);
    // Completes the header for the frames appended so far.
    status_t Finish();
    void Close();

    int32 FrameRate() const { return frame_rate; }
    int32 Channels() const { return channels; }

    static constexpr size_t kHeaderSize = 58;

private:
    std::mutex lock;
    int fd = -1;
    int32 frame_rate = 0, channels = 0;
    uint64 frames_written = 0; // guarded by lock
};
