#pragma once
// Runs a Dolmets application on a thread of its own, with BasicDocumentWindow as its document
// window and TestRecordWindow as its record window, and lets a test look at its registry.

#include "tests/app/basicdocumentwindow.h"
#include "app/dolmets.h"

#include <functional>
#include <string>
#include <thread>
#include <vector>

class AppRun {
public:
    // args: the command line after the program name.
    explicit AppRun(std::vector<std::string> args = {});
    ~AppRun(); // quits the application if it still runs

    // Waits (up to 10 s) until the condition holds, evaluated with the application locked.
    bool WaitUntil(const std::function<bool(Dolmets&)>& condition);
    // Waits until the application's loop has ended.
    bool WaitEnded();
    bool Ended() const { return ended_; }
    status_t Post(uint32 what);
    status_t Post(BMessage* message);

    Dolmets* app = nullptr;

private:
    std::vector<std::string> args_;
    std::vector<char*> argv_;
    std::thread thread_;
    std::atomic<bool> ended_{false};
};

// One registry node as seen by a test.
struct NodeView {
    int32 id;
    bool open;
    int32 tracks;                     // -1 when closed
    std::vector<std::string> files;   // the tracks' files
};
// The registry in order, read with the application locked (each open window locked in turn).
std::vector<NodeView> registry(Dolmets& app);
// The open window of the node with that id, or null.
BasicDocumentWindow* window_with_id(Dolmets& app, int32 id);
// Labels of the first button of every alert the application shows now.
std::vector<std::string> alert_buttons(Dolmets& app);
