// Arbitrary bytes as a sound file: the header reader over memory (libsndfile's formats decoded
// there too, in reads of odd sizes), then the whole clip path
// over a real file (header, loading, and playing the clip to its end from memory or through
// the stream ring). An input whose last byte is odd is padded with silence to a size that
// streams, so that headers claiming more than a small file holds are streamed as well.
//
// The file lives in $TMPDIR (the fuzz script points it at its own scratch folder) and is
// removed after every input.

#include "clip/dolmet.h"
#include "clip/memorybytesource.h"
#include "clip/sndfilesource.h"
#include "clip/soundheader.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr off_t kStreamedSize = Dolmet::kSmallFileBytes + 32768;
constexpr uint32 kRequestFrames = 8192;
// Clips that would resample to more output than this play at their own rate instead, so that
// one input never takes long.
constexpr double kMaxOutputFrames = 1 << 19;

const std::string& scratch_path()
{
    static const std::string path = [] {
        const char* dir = std::getenv("TMPDIR");
        return std::string(dir != nullptr && dir[0] == '/' ? dir : "/tmp") + "/dolmets-fuzz-" +
               std::to_string(getpid()) + ".snd";
    }();
    return path;
}

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

bool write_scratch(const uint8_t* data, size_t size, bool streamed)
{
    const int fd = open(scratch_path().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0)
        return false;
    bool written = write(fd, data, size) == ssize_t(size);
    if (written && streamed && off_t(size) < kStreamedSize)
        written = ftruncate(fd, kStreamedSize) == 0;
    close(fd);
    return written;
}

// Plays the clip from its start to its end in the mix-down's way; it must end within the
// requests its length takes.
void play_to_end(Dolmet& clip, uint32 out_rate)
{
    clip.InitPlayAll();
    if (clip.InitPlayBuffers() != 0) {
        clip.StopPlaying();
        return;
    }
    const double frames = double(clip.frames.load());
    if (clip.rate > 0 && frames * out_rate / clip.rate > kMaxOutputFrames)
        out_rate = uint32(clip.rate);
    const double output = clip.rate > 0 ? frames * out_rate / clip.rate : 0;
    const int64 most_requests = int64(output / kRequestFrames) + 4;
    std::vector<float> out(2 * kRequestFrames);
    int64 requests = 0;
    for (;; requests++) {
        check(requests <= most_requests); // a clip that never ends
        const int32 result = clip.FillDACBuffer(out.data(), kRequestFrames, out_rate, false);
        check(result == -1 || result == int32(kRequestFrames));
        if (result == -1)
            break;
    }
    clip.StopPlaying();
}

// Decodes the first frames in reads that start and end inside frames; a read never brings
// more than asked, and reading on after the end brings nothing.
void decode_some(ByteSource& file)
{
    SndfileSource decoded(file);
    if (!decoded.IsOpen())
        return;
    uint8 buffer[4099];
    size_t total = 0;
    for (size_t want : {size_t(1), size_t(4099), size_t(7), size_t(2048), size_t(4099), size_t(13)}) {
        const ssize_t got = decoded.Read(buffer, want);
        check(got >= 0 && size_t(got) <= want);
        total += size_t(got);
        check(decoded.Position() == off_t(total));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MemoryByteSource source(data, size);
    SoundFormat format;
    if (read_sound_header(source, format)) {
        check(format.frames >= 0 && format.data_offset >= 0 && size_t(format.data_offset) <= size);
        // The sample data the reader counts lies within the bytes there are.
        const int64 frame_size = int64(format.bps) * format.channels;
        if (format.file_type != kFileSndfile && frame_size > 0)
            check(format.frames <= (int64(size) - format.data_offset) / frame_size);
        if (format.file_type == kFileSndfile)
            decode_some(source);
    }

    const bool streamed = size > 0 && (data[size - 1] & 1) != 0;
    if (!write_scratch(data, size, streamed)) {
        unlink(scratch_path().c_str());
        return 0;
    }
    {
        BEntry entry(scratch_path().c_str());
        Dolmet clip(0, &entry, nullptr);
        clip.SetStartAndVisible(0, 10, 100);
        clip.ReadFileHeader();
        clip.LoadFile();
        check(clip.peak_count <= Dolmet::kPeakPoints);
        play_to_end(clip, size % 2 ? 22050 : 44100);
    }
    unlink(scratch_path().c_str());
    return 0;
}
