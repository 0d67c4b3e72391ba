#pragma once
// The windows that exist, by address, for callers that hold a window pointer which may have
// gone meanwhile (input injected by tests). A window enters when it is made and leaves first
// thing when it is destroyed, so it cannot go while With runs on it.

#include <functional>

class BWindow;

class LiveWindows
{
public:
    static void Add(BWindow* window);
    static void Remove(BWindow* window);

    // Calls use(window) when the window exists and answers true; false when it has gone. use
    // runs under the table's lock and must not wait for the window's thread or lock.
    static bool With(BWindow* window, const std::function<void(BWindow*)>& use);
};
