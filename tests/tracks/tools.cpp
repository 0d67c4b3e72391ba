/*
 * Reads files back either as plain bytes or through the sox and soxi commands. The sox readers
 * build a command line with the path in quotes, run it through shell_output and parse the captured
 * text or raw samples. A failed command shows as ok = false or as an empty result.
 */
#include "tests/tracks/tools.h"

#include <cstdio>
#include <fstream>
#include <iterator>

std::string shell_output(const std::string& command, bool* ok)
{
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        *ok = false;
        return out;
    }
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    *ok = pclose(pipe) == 0;
    return out;
}

namespace {

// Keeps spaces and shell characters literal; the path itself must hold no single quote.
std::string quoted(const std::string& path)
{
    return "'" + path + "'";
}

} // namespace

std::vector<uint8> read_file_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

SoxInfo sox_info(const std::string& path)
{
    SoxInfo info;
    bool ok = true;
    // Runs soxi for one field. A failure clears the shared ok and adds soxi's message, which 2>&1
    // brings into the output, to the error text; the other fields are still asked for.
    const auto number = [&](const char* option) -> uint32 {
        bool step_ok = false;
        const std::string out =
            shell_output(std::string("soxi ") + option + " " + quoted(path) + " 2>&1", &step_ok);
        if (!step_ok) {
            ok = false;
            info.error += out;
            return 0;
        }
        return uint32(std::stoul(out));
    };
    info.rate = number("-r");
    info.channels = number("-c");
    info.bits = number("-b");
    info.frames = number("-s");
    info.ok = ok;
    return info;
}

std::vector<int32> sox_samples(const std::string& path, int bytes_per_sample)
{
    bool ok = false;
    // -D turns dithering off, which would otherwise change samples by chance; -L fixes the byte
    // order that the loop below puts together.
    const std::string out = shell_output("sox -D " + quoted(path) + " -t raw -e signed-integer -b " +
                                    std::to_string(bytes_per_sample * 8) + " -L - 2>/dev/null",
                                &ok);
    std::vector<int32> samples;
    if (!ok)
        return samples;
    const auto* p = reinterpret_cast<const uint8*>(out.data());
    if (bytes_per_sample == 2) {
        // The cast to int16 restores the sign: bytes 48 F4 give 0xF448, which is -3000.
        for (size_t i = 0; i + 1 < out.size(); i += 2)
            samples.push_back(int16(uint16(p[i] | (p[i + 1] << 8))));
    } else {
        for (size_t i = 0; i < out.size(); ++i)
            samples.push_back(int8(p[i]));
    }
    return samples;
}
