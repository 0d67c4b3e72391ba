#pragma once
// Independent readers for what the tests write: plain file bytes, and sox for sound files.

#include "platform/support/SupportDefs.h"

#include <string>
#include <vector>

std::vector<uint8> read_file_bytes(const std::string& path);

// Runs a shell command and answers its standard output; ok is false when it fails.
std::string shell_output(const std::string& command, bool* ok);

struct SoxInfo
{
    bool ok = false;
    std::string error;
    uint32 rate = 0;
    uint32 channels = 0;
    uint32 bits = 0;
    uint32 frames = 0;
};
// The format and length of a sound file as soxi reports them.
SoxInfo sox_info(const std::string& path);
// Every sample of the file as sox decodes it, as signed values of bytes_per_sample bytes (1 or
// 2), channels interleaved; empty when sox fails.
std::vector<int32> sox_samples(const std::string& path, int bytes_per_sample);
