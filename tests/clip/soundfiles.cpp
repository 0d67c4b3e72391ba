/*
 * Builds sound files in memory byte by byte, writes them to disk and reads back what sox makes of
 * them. The body functions lay out the inside of one chunk, the chunk functions put an id and a
 * size before it through sized, and form and riff gather finished chunks into a whole file through
 * outer. Chunk sizes can be stated apart from the bytes that follow, so a test can make a cut-off
 * or contradictory file. The sox functions start shell commands and need a file that is already
 * written.
 */
#include "tests/clip/soundfiles.h"

#include "clip/misc.h"
#include "platform/support/ByteOrder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

TempDir::TempDir()
{
    // mkdtemp replaces the six X characters in place, so the pattern must be a writable array and
    // not a string literal.
    char pattern[] = "/tmp/dolmets-clip-XXXXXX";
    const char* made = mkdtemp(pattern);
    path = made != nullptr ? made : "/tmp";
}

TempDir::~TempDir()
{
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

namespace {

// The size is stored as given and never compared with the body: a data chunk may state 900000
// bytes and carry 300000. No pad byte is added after an odd body, so a caller who wants one puts
// it in the body and states the size without it.
Bytes sized(const char* id, uint32 size, bool big_endian, const Bytes& body)
{
    Bytes out(8 + body.size());
    // Exactly four bytes are copied, without a terminator, so a short id needs its trailing space,
    // as in "fmt ".
    memcpy(out.data(), id, 4);
    if (big_endian)
        write_be32(&out[4], size);
    else
        write_le32(&out[4], size);
    std::copy(body.begin(), body.end(), out.begin() + 8);
    return out;
}

// The stored size counts the type and the chunks but not the eight header bytes. With a 16-byte
// fmt body and a 4-byte data body it is 4 + 24 + 12 = 40, in a file of 48 bytes.
Bytes outer(const char* id, const char* type, bool big_endian, const std::vector<Bytes>& chunks)
{
    Bytes body(4);
    memcpy(body.data(), type, 4);
    for (const Bytes& c : chunks)
        body.insert(body.end(), c.begin(), c.end());
    return sized(id, uint32(body.size()), big_endian, body);
}

} // namespace

Bytes be_chunk(const char* id, const Bytes& body) { return sized(id, uint32(body.size()), true, body); }
Bytes be_chunk_sized(const char* id, uint32 stated, const Bytes& body) { return sized(id, stated, true, body); }
Bytes le_chunk(const char* id, const Bytes& body) { return sized(id, uint32(body.size()), false, body); }
Bytes le_chunk_sized(const char* id, uint32 stated, const Bytes& body) { return sized(id, stated, false, body); }
Bytes form(const char* type, const std::vector<Bytes>& chunks) { return outer("FORM", type, true, chunks); }
Bytes riff(const char* type, const std::vector<Bytes>& chunks) { return outer("RIFF", type, false, chunks); }

Bytes cat(const std::vector<Bytes>& parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The frame count is taken on trust from the caller and is not checked against any sound data. The
// fields take 2 + 4 + 2 bytes, which leaves the last ten for the rate as an 80-bit extended
// number.
Bytes comm_body(uint16 channels, uint32 frames, uint16 bits, double rate)
{
    Bytes b(18);
    write_be16(&b[0], channels);
    write_be32(&b[2], frames);
    write_be16(&b[6], bits);
    iff_double_to_ext(&rate, &b[8]);
    return b;
}

Bytes ssnd_body(const Bytes& data)
{
    Bytes b(8, 0);
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

Bytes fmt_body(uint16 tag, uint16 channels, uint32 rate, uint16 bits)
{
    Bytes b(16);
    write_le16(&b[0], tag);
    write_le16(&b[2], channels);
    write_le32(&b[4], rate);
    // Bytes per second, then bytes per frame: 44100 Hz, 2 channels and 16 bits give 176400 and 4.
    // With 0 channels both become 0.
    write_le32(&b[8], rate * channels * (bits / 8));
    write_le16(&b[12], uint16(channels * (bits / 8)));
    write_le16(&b[14], bits);
    return b;
}

Bytes vhdr_body(uint16 rate, uint8 compression)
{
    Bytes b(20, 0);
    write_be16(&b[12], rate);
    // One octave. The three counts before the rate and the volume after the compression byte stay
    // 0.
    b[14] = 1;
    b[15] = compression;
    return b;
}

Bytes chan_body(uint32 value)
{
    Bytes b(4);
    write_be32(&b[0], value);
    return b;
}

// The count is in samples, not frames, so 20000 samples make 10000 stereo frames. Values past
// 32767 wrap through the casts: 32768 is stored as -32768, so a long staircase becomes a sawtooth.
Bytes staircase16_le(int32 count, int32 first, int32 stride)
{
    Bytes b(size_t(count) * 2);
    for (int32 i = 0; i < count; i++)
        write_le16(&b[2 * size_t(i)], uint16(int16(first + i * stride)));
    return b;
}

Bytes staircase16_be(int32 count, int32 first, int32 stride)
{
    Bytes b(size_t(count) * 2);
    for (int32 i = 0; i < count; i++)
        write_be16(&b[2 * size_t(i)], uint16(int16(first + i * stride)));
    return b;
}

void write_file(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    // The stream is flushed and closed on return, so another program can open the file straight
    // afterwards.
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

Bytes read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty result, just as an empty file does.
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The redirection is appended to the text, so in a list of commands it silences only the last one.
bool run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

bool have_sox() { return run("sox --version"); }

Bytes sox_raw(const std::string& path, int bits)
{
    // The raw file stays beside the input and the next call for the same path overwrites it; a
    // path inside a TempDir gets it removed with the folder.
    const std::string out = path + ".raw";
    const std::string encoding = " -e signed-integer -b " + std::to_string(bits) + " -L";
    if (!run("sox '" + path + "' -t raw" + encoding + " '" + out + "'"))
        return {};
    return read_file(out);
}

int32 sox_frames(const std::string& path)
{
    FILE* pipe = popen(("soxi -s '" + path + "' 2>/dev/null").c_str(), "r");
    if (pipe == nullptr)
        return -1;
    long frames = -1;
    // The shell starts even when soxi is missing or fails, so popen succeeds and the lack of a
    // number is what gives -1.
    if (fscanf(pipe, "%ld", &frames) != 1)
        frames = -1;
    pclose(pipe);
    return int32(frames);
}
