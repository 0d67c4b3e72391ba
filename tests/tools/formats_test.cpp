// Sound files as today's tools write them, mixed down by dolmets-render and compared with the
// decode of sox or ffmpeg: every sample width and encoding of AIFF, AIFC and WAV, more channels
// folded down to stereo, odd chunks and chunk orders, the formats read through libsndfile, and
// what --info says of them.

#include "tests/tracks/tempdir.h"
#include "tests/tracks/tools.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::string quoted(const std::string& s) { return "'" + s + "'"; }

bool sh(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// What a command prints on standard output.
std::string output_of(const std::string& command)
{
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    pclose(pipe);
    return out;
}

std::string render() { return quoted(std::getenv("DOLMETS_RENDER")); }

std::vector<float> floats_of(const std::string& path)
{
    const std::vector<uint8> bytes = read_file_bytes(path);
    std::vector<float> values(bytes.size() / sizeof(float));
    std::memcpy(values.data(), bytes.data(), values.size() * sizeof(float));
    return values;
}

// How the channels of a file become the stereo pair that is heard.
enum class Fold { kMono, kStereo, kUnnamed, kFivePointOne };

// The stereo frames the fold-down makes of decoded frames: mono to both sides; unnamed
// channels alternately left and right at 2/n; 5.1 (front left/right, centre, LFE, two
// surrounds) by the standard downmix with centre and surrounds at -3 dB and no LFE.
std::vector<float> folded(const std::vector<float>& frames, int channels, Fold fold)
{
    constexpr float g = 0.70710678f;
    const size_t count = frames.size() / size_t(channels);
    std::vector<float> out(2 * count);
    for (size_t f = 0; f < count; f++) {
        const float* c = &frames[f * size_t(channels)];
        float l = 0, r = 0;
        switch (fold) {
        case Fold::kMono:
            l = r = c[0];
            break;
        case Fold::kStereo:
            l = c[0];
            r = c[1];
            break;
        case Fold::kUnnamed:
            for (int k = 0; k < channels; k++)
                (k % 2 == 0 ? l : r) += c[k] * 2.0f / float(channels);
            break;
        case Fold::kFivePointOne:
            l = c[0] + g * c[2] + g * c[4];
            r = c[1] + g * c[2] + g * c[5];
            break;
        }
        out[2 * f] = l;
        out[2 * f + 1] = r;
    }
    return out;
}

// A tone per channel (different frequencies, well below full scale so that no fold clips).
std::string sox_tones(int channels)
{
    std::string tones;
    for (int c = 0; c < channels; c++)
        tones += " sine " + std::to_string(220 + 110 * c);
    return tones;
}

std::string ffmpeg_tones(int channels, int rate, const char* layout)
{
    std::string expr;
    for (int c = 0; c < channels; c++)
        expr += (c > 0 ? "|" : "") + std::string("0.25*sin(2*PI*") + std::to_string(220 + 110 * c) + "*t)";
    return "-f lavfi -i \"aevalsrc='" + expr + "':s=" + std::to_string(rate) + ":d=0.6" +
           (layout != nullptr ? std::string(":c=") + layout : std::string()) + "\"";
}

enum class Writer { kSox, kFfmpeg };

struct Case {
    const char* file;
    Writer writer;
    const char* options; // sox: output options; ffmpeg: codec options
    int rate, channels;
    const char* layout; // ffmpeg's channel layout, or null
    // What --info says and how the channels fold.
    const char* type;
    int bps;
    Fold fold;
    bool lossy;
};

// Writes the case's file; false when the tool refused.
bool write_case(const TempDir& dir, const Case& c)
{
    const std::string path = quoted(dir.Path(c.file));
    if (c.writer == Writer::kSox)
        return sh("sox -r " + std::to_string(c.rate) + " -c " + std::to_string(c.channels) + " -n " +
                  c.options + " " + path + " synth 0.6" + sox_tones(c.channels) + " vol 0.25");
    return sh("ffmpeg -nostdin -loglevel error -y " + ffmpeg_tones(c.channels, c.rate, c.layout) + " " +
              c.options + " " + path);
}

// The file's frames as the tool that wrote it decodes them: floats, all channels.
std::vector<float> reference(const TempDir& dir, const Case& c)
{
    const std::string out = dir.Path("reference.f32");
    const std::string in = quoted(dir.Path(c.file));
    if (c.writer == Writer::kSox)
        sh("sox " + in + " -t f32 " + quoted(out));
    else
        sh("ffmpeg -nostdin -loglevel error -y -i " + in + " -f f32le " + quoted(out));
    return floats_of(out);
}

// The mix-down, read back by sox as floats (16-bit stereo at 44100 Hz).
std::vector<float> mixed(const TempDir& dir, const std::string& file)
{
    const std::string mix = dir.Path("mix.aiff");
    std::remove(mix.c_str());
    if (!sh(render() + " -o " + quoted(mix) + " " + quoted(file)))
        return {};
    const std::string out = dir.Path("mix.f32");
    sh("sox " + quoted(mix) + " -t f32 " + quoted(out));
    return floats_of(out);
}

// One step of the 16-bit mix-down, and the most a lossless file's mix-down may differ from the
// exact value: the output conversion's rounding to the nearest step (8- and 16-bit files come
// out sample for sample), and the float sums of a fold-down done in another order.
constexpr float kStep = 1.0f / 32768;
constexpr float kLosslessTolerance = kStep / 2 + 1e-6f;
// Lossy files: two decoders of the same stream agree to this much of full scale, once the
// start is aligned (decoders differ in what they drop of the encoder's delay).
constexpr float kLossyTolerance = 0.02f;
constexpr int kLossyLag = 3000;

float max_difference(const std::vector<float>& got, const std::vector<float>& want, int lag, size_t from, size_t to)
{
    float worst = 0;
    for (size_t i = from; i < to; i++) {
        const int64 j = int64(i) + 2 * int64(lag);
        if (j < 0 || size_t(j) >= want.size() || i >= got.size())
            return 1e9f;
        worst = std::max(worst, std::fabs(got[i] - want[size_t(j)]));
    }
    return worst;
}

const Case kCases[] = {
    // AIFF, AIFC and WAV by sox: every width and encoding.
    {"s8.aiff", Writer::kSox, "-b 8", 44100, 1, nullptr, "aiff", 1, Fold::kMono, false},
    {"u8.wav", Writer::kSox, "-b 8 -e unsigned-integer", 44100, 2, nullptr, "wav", 1, Fold::kStereo, false},
    {"s16.aiff", Writer::kSox, "-b 16", 44100, 2, nullptr, "aiff", 2, Fold::kStereo, false},
    {"s24.aiff", Writer::kSox, "-b 24", 44100, 2, nullptr, "aiff", 3, Fold::kStereo, false},
    {"s32.aiff", Writer::kSox, "-b 32", 44100, 1, nullptr, "aiff", 4, Fold::kMono, false},
    {"s16.aifc", Writer::kSox, "-b 16", 44100, 2, nullptr, "aifc", 2, Fold::kStereo, false},
    {"f32.aifc", Writer::kSox, "-b 32 -e floating-point", 44100, 2, nullptr, "aifc", 4, Fold::kStereo, false},
    {"f64.aifc", Writer::kSox, "-b 64 -e floating-point", 44100, 1, nullptr, "aifc", 8, Fold::kMono, false},
    {"s16.wav", Writer::kSox, "-b 16", 44100, 1, nullptr, "wav", 2, Fold::kMono, false},
    {"s24.wav", Writer::kSox, "-b 24", 44100, 2, nullptr, "wav", 3, Fold::kStereo, false},
    {"s32.wav", Writer::kSox, "-b 32", 44100, 2, nullptr, "wav", 4, Fold::kStereo, false},
    {"f32.wav", Writer::kSox, "-b 32 -e floating-point", 44100, 2, nullptr, "wav", 4, Fold::kStereo, false},
    {"f64.wav", Writer::kSox, "-b 64 -e floating-point", 44100, 1, nullptr, "wav", 8, Fold::kMono, false},
    // More channels: sox names no positions for 3 and 4, and 5.1 for 6 (WAVE_FORMAT_EXTENSIBLE).
    {"s16-3ch.wav", Writer::kSox, "-b 16", 44100, 3, nullptr, "wav", 2, Fold::kUnnamed, false},
    {"s24-4ch.aiff", Writer::kSox, "-b 24", 44100, 4, nullptr, "aiff", 3, Fold::kUnnamed, false},
    {"s24-6ch.wav", Writer::kSox, "-b 24", 44100, 6, nullptr, "wav", 3, Fold::kFivePointOne, false},
    // ffmpeg: little-endian AIFC, extensible 5.1 with back and with side surrounds.
    {"sowt.aifc", Writer::kFfmpeg, "-c:a pcm_s16le -f aiff", 44100, 2, nullptr, "aifc", 2, Fold::kStereo, false},
    {"s24.wav", Writer::kFfmpeg, "-c:a pcm_s24le", 44100, 2, nullptr, "wav", 3, Fold::kStereo, false},
    {"51.wav", Writer::kFfmpeg, "-c:a pcm_s16le", 44100, 6, "5.1", "wav", 2, Fold::kFivePointOne, false},
    {"51side.wav", Writer::kFfmpeg, "-c:a pcm_f32le", 44100, 6, "5.1(side)", "wav", 4, Fold::kFivePointOne, false},
    // Through libsndfile: decoded to 32-bit floats.
    {"s16.flac", Writer::kSox, "-b 16", 44100, 2, nullptr, "flac", 4, Fold::kStereo, false},
    {"s24.flac", Writer::kSox, "-b 24", 44100, 1, nullptr, "flac", 4, Fold::kMono, false},
    {"s16-6ch.flac", Writer::kFfmpeg, "-c:a flac", 44100, 6, "5.1", "flac", 4, Fold::kFivePointOne, false},
    {"s16.w64", Writer::kSox, "-b 16", 44100, 2, nullptr, "w64", 4, Fold::kStereo, false},
    {"s24.caf", Writer::kSox, "-b 24", 44100, 2, nullptr, "caf", 4, Fold::kStereo, false},
    {"s16.au", Writer::kSox, "-b 16", 44100, 1, nullptr, "au", 4, Fold::kMono, false},
    {"rf64.wav", Writer::kFfmpeg, "-c:a pcm_s16le -rf64 always", 44100, 2, nullptr, "rf64", 4, Fold::kStereo, false},
    {"vorbis.ogg", Writer::kFfmpeg, "-c:a libvorbis -q:a 6", 44100, 2, nullptr, "ogg", 4, Fold::kStereo, true},
    {"opus.opus", Writer::kFfmpeg, "-c:a libopus -b:a 160k", 48000, 2, nullptr, "opus", 4, Fold::kStereo, true},
    {"mp3.mp3", Writer::kFfmpeg, "-c:a libmp3lame -b:a 256k", 44100, 2, nullptr, "mp3", 4, Fold::kStereo, true},
};

} // namespace

TEST(Formats, EveryFileMixesDownAsItsWriterDecodesIt)
{
    if (!sh("sox --version") || !sh("ffmpeg -version"))
        GTEST_SKIP() << "sox and ffmpeg are needed";
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.file);
        TempDir dir;
        ASSERT_TRUE(write_case(dir, c));
        const std::string path = dir.Path(c.file);

        const std::vector<float> frames = reference(dir, c);
        ASSERT_FALSE(frames.empty());
        const std::string info = output_of(render() + " --info " + quoted(path));
        const std::string prefix = path + ": type=" + c.type + " rate=" + std::to_string(c.rate) +
                                   " channels=" + std::to_string(c.channels) + " bps=" + std::to_string(c.bps) + " ";
        EXPECT_EQ(info.substr(0, prefix.size()), prefix) << info;

        const std::vector<float> got = mixed(dir, path);
        ASSERT_FALSE(got.empty());
        const std::vector<float> want = folded(frames, c.channels, c.fold);
        if (!c.lossy) {
            ASSERT_EQ(got.size(), want.size());
            for (size_t i = 0; i < got.size(); i++)
                ASSERT_NEAR(got[i], want[i], kLosslessTolerance) << "sample " << i;
            continue;
        }
        if (c.rate != 44100)
            continue; // resampled: compared by level below
        // The best start alignment within the decoders' delays, then every sample in between.
        const size_t from = 2 * kLossyLag, to = got.size() > 4 * kLossyLag ? got.size() - 2 * kLossyLag : from;
        ASSERT_GT(to, from);
        float best = 1e9f;
        for (int lag = -kLossyLag; lag <= kLossyLag; lag++)
            best = std::min(best, max_difference(got, want, lag, from, to));
        EXPECT_LE(best, kLossyTolerance);
    }
}

// Files at other rates: read with their own rate and played at their level (the resampling
// itself is tested with the mix-down's timing).
TEST(Formats, EveryRateIsReadAndHeard)
{
    if (!sh("sox --version"))
        GTEST_SKIP() << "sox is needed";
    std::vector<Case> cases;
    for (int rate : {8000, 11025, 22050, 32000, 48000, 88200, 96000, 176400, 192000})
        cases.push_back({"rate.wav", Writer::kSox, "-b 24", rate, 2, nullptr, "wav", 3, Fold::kStereo, false});
    // ffmpeg writes WAVE_FORMAT_EXTENSIBLE above 48 kHz.
    if (sh("ffmpeg -version"))
        cases.push_back({"rate.wav", Writer::kFfmpeg, "-c:a pcm_s16le", 96000, 2, nullptr, "wav", 2, Fold::kStereo, false});
    for (const Case& c : cases) {
        const int rate = c.rate;
        SCOPED_TRACE(rate);
        TempDir dir;
        ASSERT_TRUE(write_case(dir, c));
        const std::string path = dir.Path(c.file);
        const std::string info = output_of(render() + " --info " + quoted(path));
        EXPECT_EQ(info.substr(0, info.find(" frames=")),
                  path + ": type=wav rate=" + std::to_string(rate) + " channels=2 bps=" + std::to_string(c.bps));
        const std::vector<float> got = mixed(dir, path);
        const std::vector<float> frames = reference(dir, c);
        ASSERT_FALSE(got.empty());
        const auto rms = [](const std::vector<float>& v) {
            double sum = 0;
            for (float x : v)
                sum += double(x) * x;
            return std::sqrt(sum / double(std::max<size_t>(v.size(), 1)));
        };
        EXPECT_NEAR(rms(got) / rms(frames), 1.0, 0.05);
        EXPECT_NEAR(double(got.size()) / 2, double(frames.size()) / 2 * 44100 / rate, 44100.0 / rate + 2);
    }
}

namespace {

struct Chunk {
    std::string id;
    std::vector<uint8> body;
};

// The top-level chunks of a FORM or RIFF file (sizes big- or little-endian), pads dropped.
std::vector<Chunk> chunks_of(const std::vector<uint8>& file, bool big_endian)
{
    std::vector<Chunk> chunks;
    size_t at = 12;
    while (at + 8 <= file.size()) {
        const uint8* s = &file[at + 4];
        const uint32 size = big_endian ? uint32(s[0]) << 24 | uint32(s[1]) << 16 | uint32(s[2]) << 8 | s[3]
                                       : uint32(s[3]) << 24 | uint32(s[2]) << 16 | uint32(s[1]) << 8 | s[0];
        Chunk chunk{std::string(file.begin() + long(at), file.begin() + long(at) + 4), {}};
        chunk.body.assign(file.begin() + long(at) + 8, file.begin() + long(std::min(file.size(), at + 8 + size)));
        chunks.push_back(chunk);
        at += 8 + size + (size & 1);
    }
    return chunks;
}

// A FORM or RIFF file of these chunks in this order, each odd one followed by its pad byte.
std::vector<uint8> file_of(const char* outer, const char* type, const std::vector<Chunk>& chunks, bool big_endian)
{
    std::vector<uint8> out(outer, outer + 4);
    out.resize(8);
    for (int k = 0; k < 4; k++) // byte by byte: GCC's bounds check misreads a range insert here
        out.push_back(uint8(type[k]));
    const auto put32 = [&](uint32 v) {
        for (int k = 0; k < 4; k++)
            out.push_back(uint8(big_endian ? v >> (24 - 8 * k) : v >> (8 * k)));
    };
    for (const Chunk& c : chunks) {
        out.insert(out.end(), c.id.begin(), c.id.end());
        put32(uint32(c.body.size()));
        out.insert(out.end(), c.body.begin(), c.body.end());
        if (c.body.size() & 1)
            out.push_back(0);
    }
    const uint32 size = uint32(out.size() - 8);
    for (int k = 0; k < 4; k++)
        out[size_t(4 + k)] = uint8(big_endian ? size >> (24 - 8 * k) : size >> (8 * k));
    return out;
}

} // namespace

// Files the standards allow that writers rarely make: the chunks of sox's files put in another
// order, with odd-sized chunks and their pad bytes in between. Each mixes down as sox decodes
// the original.
TEST(Formats, OddChunksAndChunkOrders)
{
    if (!sh("sox --version"))
        GTEST_SKIP() << "sox is needed";
    const Chunk odd{"ANNO", {'o', 'd', 'd'}};
    const Chunk odd_riff{"junk", {1, 2, 3, 4, 5}};
    struct Reordered {
        const char* file;
        const char* options;
        bool aiff;
        std::vector<std::string> order; // chunk ids; "odd" is an odd-sized chunk
        Fold fold;
        int channels;
    };
    const Reordered cases[] = {
        {"a.aiff", "-b 16", true, {"odd", "COMM", "odd", "SSND"}, Fold::kStereo, 2},
        {"b.aiff", "-b 24", true, {"SSND", "odd", "COMM"}, Fold::kStereo, 2},
        {"c.aifc", "-b 32 -e floating-point", true, {"FVER", "SSND", "COMM", "odd"}, Fold::kMono, 1},
        {"d.wav", "-b 16", false, {"odd", "fmt ", "odd", "data"}, Fold::kStereo, 2},
        {"e.wav", "-b 24", false, {"data", "odd", "fmt "}, Fold::kUnnamed, 3},
    };
    for (const Reordered& r : cases) {
        SCOPED_TRACE(r.file);
        TempDir dir;
        const Case c{r.file, Writer::kSox, r.options, 44100, r.channels, nullptr, "", 0, r.fold, false};
        ASSERT_TRUE(write_case(dir, c));
        const std::vector<float> want = folded(reference(dir, c), r.channels, r.fold);
        const std::vector<uint8> original = read_file_bytes(dir.Path(r.file));
        std::vector<Chunk> chunks;
        for (const std::string& id : r.order) {
            if (id == "odd") {
                chunks.push_back(r.aiff ? odd : odd_riff);
                continue;
            }
            bool found = false;
            for (const Chunk& chunk : chunks_of(original, r.aiff)) {
                if (chunk.id == id) {
                    chunks.push_back(chunk);
                    found = true;
                }
            }
            ASSERT_TRUE(found) << id;
        }
        const std::string type = r.aiff ? std::string(original.begin() + 8, original.begin() + 12) : "WAVE";
        const std::vector<uint8> bytes = file_of(r.aiff ? "FORM" : "RIFF", type.c_str(), chunks, r.aiff);
        const std::string path = dir.Path(std::string("moved-") + r.file);
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));

        const std::vector<float> got = mixed(dir, path);
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < got.size(); i++)
            ASSERT_NEAR(got[i], want[i], kLosslessTolerance) << "sample " << i;
    }
}

// A data size that claims more than the file holds (what streaming writers leave behind) is
// held to the file: the mix-down is as long as the samples there are.
TEST(Formats, ClaimedSizesBeyondTheFile)
{
    if (!sh("sox --version"))
        GTEST_SKIP() << "sox is needed";
    TempDir dir;
    const Case c{"s.wav", Writer::kSox, "-b 16", 44100, 2, nullptr, "wav", 2, Fold::kStereo, false};
    ASSERT_TRUE(write_case(dir, c));
    std::vector<uint8> bytes = read_file_bytes(dir.Path(c.file));
    const std::vector<float> want = reference(dir, c);
    for (size_t at = 12; at + 8 <= bytes.size(); at++) {
        if (std::memcmp(&bytes[at], "data", 4) == 0) {
            std::memset(&bytes[at + 4], 0xff, 4);
            break;
        }
    }
    const std::string path = dir.Path("claims.wav");
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
    const std::vector<float> got = mixed(dir, path);
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); i++)
        ASSERT_NEAR(got[i], want[i], kLosslessTolerance) << "sample " << i;
}
