// Arbitrary bytes as a sound file: the header reader over memory, then the whole clip path
// over a real file (header, loading, playing a few buffers from memory or the stream ring).

#include "clip/dolmet.h"
#include "clip/memorybytesource.h"
#include "clip/soundheader.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const std::string& scratch_path()
{
    static const std::string path = [] {
        std::atexit([] { unlink(scratch_path().c_str()); });
        return "/dev/shm/dolmets-fuzz-" + std::to_string(getpid()) + ".snd";
    }();
    return path;
}

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MemoryByteSource source(data, size);
    SoundFormat format;
    if (read_sound_header(source, format)) {
        check(int64(format.frames) * format.bps * format.channels <= INT32_MAX);
        check(format.frames >= 0 && format.data_offset >= 0 && size_t(format.data_offset) <= size);
    }

    const std::string& path = scratch_path();
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0)
        return 0;
    const bool written = write(fd, data, size) == ssize_t(size);
    close(fd);
    if (!written)
        return 0;

    BEntry entry(path.c_str());
    Dolmet clip(0, &entry, nullptr);
    clip.SetStartAndVisible(0, 10, 100);
    clip.ReadFileHeader();
    clip.LoadFile();
    check(clip.peak_count <= Dolmet::kPeakPoints);
    clip.InitPlayAll();
    clip.InitPlayBuffers();
    std::vector<float> out(2 * 4096);
    for (int request = 0; request < 6; request++) {
        const int32 result = clip.FillDACBuffer(out.data(), 4096, request % 2 ? 44100 : 22050, false);
        check(result >= -1 && result <= 4096);
        if (result == -1)
            break;
    }
    clip.StopPlaying();
    return 0;
}
