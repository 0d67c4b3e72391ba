// Entry of every test program: the settings the tests expect by default (headless display, null
// audio, the test data folder, and whatever the test program's build adds), each only where the
// environment does not set it already, so running a test program by hand behaves as under ctest.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>

int main(int argc, char** argv)
{
    std::istringstream settings(DOLMETS_TEST_ENVIRONMENT);
    for (std::string line; std::getline(settings, line, '|');) {
        const auto equals = line.find('=');
        if (equals != std::string::npos)
            setenv(line.substr(0, equals).c_str(), line.substr(equals + 1).c_str(), 0);
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
