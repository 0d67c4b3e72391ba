#pragma once
// The application: the filter host, the registry of document windows, the one record window,
// files from the command line and the desktop, and the decision when to end.
//
// Window ids start at 0 and grow with every window made; a closed window leaves its node with
// window null and id -1, so an id is never given twice. Closing a window is a two-step
// exchange: the window refuses the first request and reports MSG_WINDOW_CLOSED with its "id";
// CloseWindow then asks it again, and it agrees.
//
// Quitting asks every window with unsaved changes, one at a time, whether to save them; each
// one goes on with the quit when it is done, and Cancel ends it. A quit by signal asks nobody:
// the unsaved arrangements are kept in the recovery folder, and the next start offers them.

#include "app/filterhost.h"
#include "plugins/plugincatalog.h"
#include "app/periodicmessage.h"
#include "platform/app/Application.h"
#include "platform/app/Messenger.h"

#include <memory>
#include <string>
#include <vector>

class BEntry;
class DocumentWindow;
class RecordWindow;

struct window_node {
    window_node* next = nullptr;
    window_node* prev = nullptr;
    DocumentWindow* window = nullptr; // null once the window has been closed
    BMessenger messenger;             // the window's safe address, to lock and post to it
    int32 id = -1;                    // -1 once the window has been closed
};

// How the application makes its windows.
struct DolmetsWindowFactory {
    DocumentWindow* (*document_window)(int32 width, int32 height, int32 id, BEntry* entry);
    RecordWindow* (*record_window)(int32 width, int32 height);
    // B_OK when the file is a project file (opened as a project, not as a sound); none: no
    // file is one.
    status_t (*is_project)(const BEntry* entry) = nullptr;
};

class Dolmets : public BApplication {
public:
    static constexpr const char* kSignature = "application/x-vnd.Hulq.Dolmets";
    static constexpr int32 kWindowWidth = 520;
    static constexpr int32 kWindowHeight = 350;
    static constexpr int32 kRecordWidth = 300;
    static constexpr int32 kRecordHeight = 250;
    // How often windows with unsaved changes keep them in their recovery folders.
    static constexpr bigtime_t kRecoveryPeriod = 30000000;
    static const char kStartupText[];
    static const char kAboutText[];

    // Loads the filters of "SoundFilters" next to the executable, then of the common add-ons
    // directory's "SoundFilters".
    explicit Dolmets(DolmetsWindowFactory factory);
    ~Dolmets() override;

    DocumentWindow* AddWindow(int32 width, int32 height, BEntry* entry);
    void CloseWindow(int32 id);
    void CloseWindows();

    void ArgvReceived(int32 argc, char** argv) override;
    void RefsReceived(BMessage* message) override;
    void ReadyToRun() override;
    void AboutRequested() override;
    bool QuitRequested() override;
    void MessageReceived(BMessage* message) override;

    // The loaded filters; document windows use them from their own threads.
    FilterHost& Filters() { return filters; }

    // Inspection of the registry, on the application thread (or with the application locked).
    const window_node* FirstWindowNode() const { return windows; }
    RecordWindow* RecordWindowShown() const { return rec_window; }
    bool Quitting() const { return quitting; }

private:
    // The first registry node's window when it is still open and has no tracks.
    DocumentWindow* EmptyFirstWindow() const;
    // Opens a file that reached the application: a project in target when that is empty,
    // else in a new window; a sound file as a new track of target, or as the first track of a
    // new window when there is no target. The window that takes the files after it.
    DocumentWindow* OpenEntry(BEntry* entry, DocumentWindow* target);
    void OpenRecorder();
    // A finished memory recording (message 51: its samples, rate and channels) as a new track.
    void TakeRecording(const BMessage* message);
    // Asks an open record window to close and posts then once it has: its recording (which
    // ends with the window) arrives before, so that it is not lost. False with no record
    // window.
    bool CloseRecorderFirst(uint32 then);
    void ShowAlert(const char* text, const char* button);
    // Asks the next window with unsaved changes, or closes them all and quits.
    void QuitAll();
    void QuitBySignal();
    void OfferRecovered();
    void HandleRecoveryAnswer(BMessage* message);

    const DolmetsWindowFactory factory;
    window_node* windows = nullptr;
    window_node* last_window = nullptr;
    int32 next_window_id = 0;
    PluginCatalog plugins; // before the host, which lists and runs them
    FilterHost filters;
    RecordWindow* rec_window = nullptr;
    BMessenger rec_messenger;
    uint32 after_recorder = 0; // posted once the record window has closed; 0 none
    bool quitting = false;
    std::vector<BMessenger> alerts; // closed when the application ends
    std::vector<std::string> recovered; // the recovery folders offered at the start
    std::unique_ptr<PeriodicMessage> recovery_timer;
};

// The running application (be_app) as a Dolmets.
Dolmets* dolmets_app();
