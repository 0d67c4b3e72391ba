#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/wait.h>

// The child makes semaphore, port and sleep calls from an atexit handler on the main thread,
// from a thread_local destructor of a thread it started itself and from a key destructor of a
// spawned thread; under the address sanitizer a use of the kernel's freed per-thread state
// ends it with an error report instead.
TEST(ProcessExit, KernelCallsWorkFromAtExitHandlersAndThreadDestructors)
{
    FILE* child = popen(KERNEL_EXIT_CHILD " 2>&1", "r");
    ASSERT_NE(child, nullptr);
    std::string output;
    char buffer[512];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, child)) > 0)
        output.append(buffer, n);
    const int status = pclose(child);
    ASSERT_TRUE(WIFEXITED(status)) << output;
    EXPECT_EQ(WEXITSTATUS(status), 0) << output;
    EXPECT_EQ(output, "kernel calls at exit: ok\n");
}
