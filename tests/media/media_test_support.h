#pragma once
// Shared helpers of the media tests: the input file every threaded test records from, and
// small readers for the files the drivers write.

#include "platform/support/SupportDefs.h"

#include <string>
#include <vector>

// The 16-bit stereo WAV file (made with sox) that DOLMETS_AUDIO_IN=file: plays: frame i holds
// left = i and right = i + kRightOffset (both as int16), kInputFrames frames in all.
constexpr int32 kInputFrames = 20000;
constexpr int32 kRightOffset = 20000;
int16 input_left(int64 frame);
int16 input_right(int64 frame);

// A fresh directory for one test's files, removed when the process exits.
std::string test_directory();

// Runs a shell command; its exit status.
int run(const std::string& command);

// The data of a 32-bit float WAV file as its own header describes it (empty when it does not
// parse); channels and rate are stored when given.
std::vector<float> read_float_wav(const std::string& path, int32* channels = nullptr,
                                  int32* rate = nullptr);
// The raw bytes of a file.
std::vector<uint8> read_file(const std::string& path);

// The largest share of the power at frequency (Goertzel) over the one-second windows of a
// mono signal at rate, stepping a tenth of a second; the RMS of that window in *rms.
double best_tone_share(const std::vector<float>& samples, double frequency, int32 rate,
                       double* rms);
