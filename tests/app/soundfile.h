#pragma once
// Sound files for the filter tests, written and read back by sox.

#include <cstdint>
#include <string>
#include <vector>

// A staircase of interleaved 16-bit stereo samples: sample i = (i * 7) - 20000.
std::vector<int16_t> staircase(int frames);
// Writes samples (16-bit stereo, 44100 Hz) as a file of sox type `type` ("aiff", "wav").
// With bits 8 the samples' high bytes are written, as unsigned 8-bit where the type wants it.
bool sox_write(const std::string& path, const char* type, const std::vector<int16_t>& samples,
               int bits = 16);
// Reads a sound file back as 16-bit signed samples; empty when sox fails.
std::vector<int16_t> sox_read(const std::string& path);
std::vector<uint8_t> file_bytes(const std::string& path);
// Every sample bit-inverted, as the test filter leaves it.
std::vector<int16_t> inverted(std::vector<int16_t> samples);
