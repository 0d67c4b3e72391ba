#pragma once
// Sound files in the formats libsndfile reads (FLAC, Ogg Vorbis, Opus, MP3, W64, RF64, CAF, AU
// and more): their format, and their samples decoded into 32-bit float frames of all their
// channels, presented as a ByteSource whose byte p is byte p of those frames.

#include "clip/bytesource.h"
#include "platform/support/SupportDefs.h"

#include <vector>

struct SoundFormat;
struct sf_private_tag;

class SndfileSource : public ByteSource {
public:
    // Decodes what `file` holds; the file stays the caller's and must outlive this source.
    explicit SndfileSource(ByteSource& file);
    ~SndfileSource() override;
    SndfileSource(const SndfileSource&) = delete;
    SndfileSource& operator=(const SndfileSource&) = delete;

    // False when libsndfile does not know the file, or it has no channels or no rate.
    bool IsOpen() const { return sndfile != nullptr; }

    ssize_t Read(void* buffer, size_t size) override;
    off_t Seek(off_t position, uint32 seek_mode) override;
    off_t Position() const override { return position; }
    // The decoded size the file states: frames × channels × 4.
    status_t GetSize(off_t* size) const override;

    ByteSource& File() const { return file; }
    sf_private_tag* Handle() const { return sndfile; }

private:
    bool DecodeFrame(int64 frame);

    ByteSource& file;
    sf_private_tag* sndfile = nullptr;
    int32 channels = 0;
    int64 frames = 0;
    off_t position = 0;       // in decoded bytes
    int64 decoder_frame = 0;  // the frame libsndfile decodes next
    std::vector<float> one_frame;
    int64 one_frame_index = -1; // the frame held in one_frame, for reads that end inside one
};

// True, with the format filled in (kFileSndfile, 32-bit float frames from offset 0), when
// libsndfile reads the source. Fields stay as they were otherwise.
bool read_sndfile_header(ByteSource& source, SoundFormat& format);

// True when libsndfile's format stores IEEE floats (the decoded frames always are).
bool sndfile_float_encoding(int32 codec);

// The short name of libsndfile's major format: flac, ogg, opus, mp3, w64, rf64, caf, au, …
const char* sndfile_type_name(int32 codec);
