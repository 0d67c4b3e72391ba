#pragma once
// A clip's sample bytes as the loader and the stream read them: the file itself, or the float
// frames libsndfile decodes from it.

#include "clip/filebytesource.h"
#include "clip/sndfilesource.h"
#include "clip/soundheader.h"

#include <optional>

class SampleSource {
public:
    // The file stays the caller's; it must outlive this source.
    SampleSource(BFile& file, uint8 file_type) : raw(file)
    {
        if (file_type == kFileSndfile)
            decoded.emplace(raw);
    }
    // Null when libsndfile no longer reads the file.
    ByteSource* Get()
    {
        if (!decoded)
            return &raw;
        return decoded->IsOpen() ? &*decoded : nullptr;
    }

private:
    FileByteSource raw;
    std::optional<SndfileSource> decoded;
};
