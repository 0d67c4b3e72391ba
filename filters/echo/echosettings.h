#pragma once
// The echo's settings, written by its configuration window and read by the processing threads.

#include <atomic>
#include <cstdint>

struct EchoSettings {
    static constexpr int32_t kMinDelayMs = 1;
    static constexpr int32_t kMaxDelayMs = 1000;
    static constexpr int32_t kMaxFeedbackPercent = 95;

    std::atomic<int32_t> delay_ms{250};
    std::atomic<int32_t> feedback_percent{40};
};

extern EchoSettings echo_settings;
