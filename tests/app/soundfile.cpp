/*
 * Makes test samples, has the sox command line turn them into sound files, and reads such files
 * back as plain samples. Both directions pass through a headerless raw file beside the target,
 * which is removed again whether sox succeeds or not. Paths are put in single quotes for the
 * shell, so they must not contain one themselves.
 */
#include "tests/app/soundfile.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

std::vector<int16_t> staircase(int frames)
{
    std::vector<int16_t> samples(size_t(frames) * 2);
    // The value wraps every 5000 samples, which keeps it between -20000 and 4999 * 7 - 20000 =
    // 14993, inside 16 bits at any length.
    for (size_t i = 0; i < samples.size(); i++)
        samples[i] = int16_t(int(i % 5000) * 7 - 20000);
    return samples;
}

bool sox_write(const std::string& path, const char* type, const std::vector<int16_t>& samples,
               int bits)
{
    const std::string raw = path + ".raw";
    {
        std::ofstream out(raw, std::ios::binary);
        for (int16_t s : samples) {
            // Low byte first, whatever the host's order, to match -L below.
            const char bytes[2] = {char(s & 0xff), char((s >> 8) & 0xff)};
            out.write(bytes, 2);
        }
    }
    // -D turns dithering off, so that the written samples are the same on each run.
    const std::string command = "sox -D -t raw -r 44100 -e signed -b 16 -c 2 -L '" + raw + "' -t " +
                                type + " -b " + std::to_string(bits) + " '" + path + "' 2>/dev/null";
    const bool ok = std::system(command.c_str()) == 0;
    std::remove(raw.c_str());
    return ok;
}

std::vector<int16_t> sox_read(const std::string& path)
{
    const std::string raw = path + ".back.raw";
    const std::string command =
        "sox '" + path + "' -t raw -e signed -b 16 -L '" + raw + "' 2>/dev/null";
    std::vector<int16_t> samples;
    if (std::system(command.c_str()) == 0) {
        const std::vector<uint8_t> bytes = file_bytes(raw);
        for (size_t i = 0; i + 1 < bytes.size(); i += 2)
            samples.push_back(int16_t(bytes[i] | (bytes[i + 1] << 8)));
    }
    std::remove(raw.c_str());
    return samples;
}

std::vector<uint8_t> file_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::vector<int16_t> inverted(std::vector<int16_t> samples)
{
    for (int16_t& s : samples)
        s = int16_t(~s);
    return samples;
}
