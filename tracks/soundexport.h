#pragma once
// Writing a mix of stereo float frames out as a sound file: AIFF (the default), WAV or FLAC,
// with 16- or 24-bit samples converted as mixconvert.h says. AIFF and WAV headers are written
// first with zero sizes and completed by Finish; FLAC goes through libsndfile.

#include "platform/support/SupportDefs.h"

#include <memory>
#include <string>
#include <vector>

class BFile;
struct sf_private_tag;

enum class ExportType : uint8 { kAiff, kWav, kFlac };

struct ExportFormat {
    ExportType type = ExportType::kAiff;
    uint8 bits = 16; // 16 or 24
    bool operator==(const ExportFormat&) const = default;
};

// The type a file name's extension names (.aiff, .aif, .wav, .flac, in any case); false for
// any other name, which leaves type as it was.
bool export_type_for_name(const std::string& name, ExportType* type);
// The file type tag of SetFileType for the type (FLAC has none of its own there: 0).
int32 export_file_type(ExportType type);

class ExportWriter {
public:
    // Writes at the file's current position; the file stays the caller's. Write takes stereo;
    // WriteSamples takes frames of `channels`.
    ExportWriter(BFile* file, ExportFormat format, uint32 rate, uint8 channels = 2);
    ~ExportWriter();
    ExportWriter(const ExportWriter&) = delete;
    ExportWriter& operator=(const ExportWriter&) = delete;

    // The header (AIFF, WAV) or the encoder (FLAC).
    status_t Begin();
    // frames stereo float frames, converted and written.
    status_t Write(const float* mix, size_t frames);
    // frames of interleaved integer samples already in the format's bits (±2^(bits−1)).
    status_t WriteSamples(const int32* samples, size_t frames);
    // Completes the header's sizes, or ends the FLAC stream.
    status_t Finish();
    uint64 Frames() const { return frames; }

private:
    BFile* const file;
    const ExportFormat format;
    const uint32 rate;
    const uint8 channels;
    off_t header_at = 0;
    uint64 frames = 0;
    status_t status = B_OK;
    std::vector<uint8> bytes;
    std::vector<int32> ints;
    sf_private_tag* flac = nullptr; // libsndfile's SNDFILE
};
