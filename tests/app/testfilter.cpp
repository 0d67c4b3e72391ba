// A filter add-on for the host's tests, built in several variants (see CMakeLists.txt). Its
// ProcessData inverts every bit, so a processed 16-bit sample s reads back as ~s.

#include "filters/SoundFilter.h"
#include "platform/interface/Window.h"

#include <atomic>
#include <time.h>

extern "C" {

#ifndef TEST_FILTER_NO_PROCESS
std::atomic<int> test_filter_active{0};  // ProcessData calls running now
std::atomic<int> test_filter_pieces{0};  // ProcessData calls so far
std::atomic<bool> test_filter_gate{true}; // while false, ProcessData waits

long ProcessData(void* data, unsigned long size, _SampleInfo*)
{
    test_filter_active++;
    test_filter_pieces++;
    while (!test_filter_gate.load()) {
        const timespec pause{0, 1000000};
        nanosleep(&pause, nullptr);
    }
    auto* bytes = static_cast<unsigned char*>(data);
    for (unsigned long i = 0; i < size; i++)
        bytes[i] = static_cast<unsigned char>(~bytes[i]);
    test_filter_active--;
#ifdef TEST_FILTER_STOP
    return 1; // ends an application after this piece
#else
    return 0;
#endif
}
#endif

long InitEffect(_SampleInfo* info)
{
#ifdef TEST_FILTER_REFUSE
    return 1;
#else
    return info->bps == 1 || info->bps == 2 ? 0 : 1;
#endif
}

int test_filter_mark() { return TEST_FILTER_MARK; }

#ifdef TEST_FILTER_CONFIG
std::atomic<int> test_filter_opens{0};

BWindow* OpenConfigWindow(filter_image_id, BLooper*, _SampleInfo*)
{
    test_filter_opens++;
    BWindow* window = new BWindow(BRect(10, 10, 109, 59), "config", B_TITLED_WINDOW, 0);
    window->Show();
    return window;
}
#endif

} // extern "C"
