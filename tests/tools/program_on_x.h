#pragma once
// The built program on the test X display (Xvfb, from scripts/with-test-services.sh): started in
// an environment of its own, its windows found by title, keys typed into them, its end awaited.

#include "tests/interface/x_tools.h"

#include <sys/types.h>

#include <string>
#include <vector>

// The program on the display; killed at the end if still there.
class Program {
public:
    // settings: NAME=value lines that replace the test's own; args follow the program's path.
    Program(const std::string& display, const std::vector<std::string>& settings,
            std::vector<std::string> args);
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // The X window whose title matches the pattern (an extended regular expression), the
    // first made of several, or "".
    std::string Window(const std::string& pattern) const;
    // Waits for the start-up alert. It comes up with the first window, under the same title,
    // and would take the keyboard from that window were keys typed there before it is shown.
    // It is left open: answering it closed a window while the test's commands still used it.
    bool AwaitStartupAlert() const;
    // Keys (xdotool's names) typed into the window with that title.
    bool Keys(const std::string& pattern, const std::string& keys) const;
    // A click of the primary button at a point of the screen.
    bool Click(int x, int y) const;
    // The exit status once the program has ended, -1 when it did not.
    int Ended();

    pid_t pid = -1;
    const std::string x; // "DISPLAY=… " for the commands run on the display

private:
    bool TypeInto(const std::string& id, const std::string& keys) const;
    // Every visible window whose title matches.
    std::vector<unsigned long> Windows(const std::string& pattern) const;
};

// The test display, held for this test alone: tests on a display share its keyboard.
class DisplayLock {
public:
    DisplayLock();
    ~DisplayLock();
    DisplayLock(const DisplayLock&) = delete;
    DisplayLock& operator=(const DisplayLock&) = delete;

    std::string display; // empty: none to run on

private:
    int fd = -1;
};

#define NEED_DISPLAY(lock)                                                                    \
    if (lock.display.empty())                                                                 \
    GTEST_SKIP() << "DOLMETS_TEST_DISPLAY is not set: no X display to run the application "  \
                    "on (run under scripts/with-test-services.sh)"
