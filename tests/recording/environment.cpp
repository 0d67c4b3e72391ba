// Before any test: the input file that the roster's file driver plays as the microphone.

#include "tests/recording/support.h"

#include <gtest/gtest.h>

namespace {

class InputFileEnvironment : public ::testing::Environment {
public:
    void SetUp() override { use_input_file(); }
};

[[maybe_unused]] const auto* environment =
    ::testing::AddGlobalTestEnvironment(new InputFileEnvironment);

} // namespace
