#pragma once
// Sound files for clip tests: a private temporary folder, byte-exact AIFF/WAV/8SVX builders,
// and sox as an independent writer and converter.

#include "platform/support/SupportDefs.h"

#include <string>
#include <vector>

using Bytes = std::vector<uint8>;

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& Path() const { return path; }
    std::string File(const std::string& name) const { return path + "/" + name; }

private:
    std::string path;
};

// Chunk building blocks: id, then the size as stored (big- or little-endian), then the body.
Bytes be_chunk(const char* id, const Bytes& body);
Bytes be_chunk_sized(const char* id, uint32 stated_size, const Bytes& body);
Bytes le_chunk(const char* id, const Bytes& body);
Bytes le_chunk_sized(const char* id, uint32 stated_size, const Bytes& body);
Bytes form(const char* type, const std::vector<Bytes>& chunks); // "FORM" size type chunks
Bytes riff(const char* type, const std::vector<Bytes>& chunks); // "RIFF" size type chunks
Bytes cat(const std::vector<Bytes>& parts);

Bytes comm_body(uint16 channels, uint32 frames, uint16 bits, double rate);
Bytes ssnd_body(const Bytes& data); // offset and block size 0, then data
Bytes fmt_body(uint16 tag, uint16 channels, uint32 rate, uint16 bits);
Bytes vhdr_body(uint16 rate, uint8 compression);
Bytes chan_body(uint32 value);

// Samples i = first + i × stride of a 16-bit staircase, little-endian; or big-endian.
Bytes staircase16_le(int32 count, int32 first = 0, int32 stride = 1);
Bytes staircase16_be(int32 count, int32 first = 0, int32 stride = 1);

void write_file(const std::string& path, const Bytes& bytes);
Bytes read_file(const std::string& path);

// Runs a shell command; true when it exited with status 0.
bool run(const std::string& command);
bool have_sox();
// The frame count soxi reports for a file; -1 when it cannot tell.
int32 sox_frames(const std::string& path);
// The samples of a sound file as sox itself decodes them: signed 16-bit little-endian
// interleaved (for 8-bit files: signed 8-bit), from "sox FILE -t raw ...".
Bytes sox_raw(const std::string& path, int bits);
