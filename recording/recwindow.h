#pragma once
// The record window: the source, draw and delay menus, the input monitor and the control
// strip, around the recorder it owns. The application opens at most one and forgets it when
// the window reports MSG_WINDOW_CLOSED with "rec".

#include "app/recordwindow.h"
#include "platform/app/Messenger.h"
#include "platform/interface/Menu.h"

#include <memory>
#include <string>

class BFilePanel;
class BMenu;
class BMenuBar;
class DolmetsRecorder;
class RecView;
class adcView;
struct entry_ref;

// The application's record window factory: a RecWindow reporting to be_app.
RecordWindow* make_rec_window(int32 width, int32 height);

// The "Source" menu: the live inputs, read afresh each time the menu opens, so that devices
// plugged in or removed while the window is open show.
class InputSourceMenu : public BMenu {
public:
    explicit InputSourceMenu(DolmetsRecorder* recorder) : BMenu("Source"), recorder(recorder) {}
    void WillOpen() override;
    void Rebuild();

private:
    DolmetsRecorder* const recorder;
};

class RecWindow : public RecordWindow {
public:
    static constexpr const char kNoMediaText[] =
        "Could not find MediaKit or initialize MediaNodes.\n"
        "Result: you won't be able to record anything.\n";

    // application: where the window's closing (20) and the end of a RAM recording (51) go.
    // Closing the window during a recording ends it as its stop button does: a RAM
    // recording still reaches the application, before the window's closing.
    RecWindow(int32 width, int32 height, BMessenger application);
    ~RecWindow() override;

    bool QuitRequested() override;
    void MessageReceived(BMessage* message) override;

    DolmetsRecorder* GetRecorder() const { return recorder.get(); }
    const char* GetFileName() const;
    int32 GetRamSize() const;
    bool GetTrigger() const;
    // Lock the window themselves.
    void ReleaseRecordButton();
    void ShowDroppedBuffers(int32 count);
    // Sets the record file to directory/name and enables the file record button, or
    // disables it when the directory cannot be resolved or the path is too long.
    void SaveRequested(const entry_ref* directory, const char* name);

    bool RecordActive() const { return record_active; }
    RecView* View() const { return rec_view; }
    adcView* Monitor() const { return monitor; }
    BMenu* SourceMenu() const { return source_menu; }
    BMenu* DrawMenu() const { return draw_menu; }
    BMenu* DelayMenu() const { return delay_menu; }
    BMenuBar* MenuBar() const { return menu_bar; }
    BFilePanel* SavePanel() const { return save_panel.get(); }

private:
    void StopRecording();
    void StartFileRecording();
    // A recording that ended on an error: released buttons and an alert with the reason.
    void RecordingFailed(BMessage* message);
    // The input went away during a recording: it ends, keeping what came, with an alert.
    void InputLost();
    void DrawMonitorBuffer(int32 num);
    // A take for a document window (MSG_RECORD_TAKE); the end of any recording that is one
    // tells that window, once the file is complete.
    void StartTake(BMessage* message);
    void EndTake();

    const BMessenger application;
    bool record_active = false;
    std::string recording_file; // of the running recording; empty for one into RAM
    BMessenger take_reply;      // valid while the running recording is a take
    int32 take_number = 0;
    std::unique_ptr<DolmetsRecorder> recorder;
    std::unique_ptr<BFilePanel> save_panel;
    BMenuBar* menu_bar = nullptr;
    InputSourceMenu* source_menu = nullptr;
    BMenu* draw_menu = nullptr;
    BMenu* delay_menu = nullptr;
    RecView* rec_view = nullptr;
    adcView* monitor = nullptr;
};
