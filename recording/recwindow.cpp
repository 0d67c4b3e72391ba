/*
 * Builds the window around a recorder and turns messages into calls on it. User commands, the
 * recorder's reports and take requests all meet in MessageReceived(), which starts or stops
 * recordings and passes levels and states on to the monitor and the control strip. Three shared
 * fields describe the current recording: record_active says that one runs, an empty recording_file
 * means it goes to memory, and a valid take_reply means it is a take. Stopping has a fixed order,
 * FinishRecord() and then EndTake(), because the take's answer reports the finished file.
 */
#include "recording/recwindow.h"

#include "app/codes.h"
#include "platform/app/Application.h"
#include "platform/app/Message.h"
#include "platform/interface/Alert.h"
#include "platform/interface/FilePanel.h"
#include "platform/interface/FilePanelPlace.h"
#include "platform/interface/Menu.h"
#include "platform/interface/MenuBar.h"
#include "platform/interface/MenuItem.h"
#include "platform/storage/Directory.h"
#include "platform/storage/Path.h"
#include "platform/storage/SafeFile.h"
#include "platform/support/Autolock.h"
#include "recording/adcview.h"
#include "recording/recorder.h"
#include "recording/recview.h"

#include <string>

namespace {

constexpr size_t kMaxPath = 255;

BMenuItem* item(const char* label, uint32 code)
{
    return new BMenuItem(label, new BMessage(code));
}

void show_warning(const std::string& text)
{
    auto* alert = new BAlert("", text.c_str(), "OK", nullptr, nullptr, B_WIDTH_AS_USUAL,
                             B_WARNING_ALERT);
    // With a null invoker Go() returns at once, so the window goes on handling messages while the
    // warning is up.
    alert->Go(nullptr);
}

} // namespace

void InputSourceMenu::WillOpen()
{
    recorder->RefreshInputs();
    Rebuild();
}

// RemoveItem() hands the item back to the caller, so each must be deleted, and its submenu goes
// with it. The int32 cast picks the overload that takes an index, not a pointer. The mixer item is
// added even when no input was found, so the menu does not end up empty.
void InputSourceMenu::Rebuild()
{
    while (BMenuItem* old = RemoveItem(int32(0)))
        delete old;
    recorder->BuildInputMenu(this);
    BMenuItem* mixer = item("mixer output", MSG_SELECT_MIXER_OUTPUT);
    mixer->SetEnabled(false);
    AddItem(mixer);
    SetRadioMode(true);
}

RecordWindow* make_rec_window(int32 width, int32 height)
{
    return new RecWindow(width, height, be_app_messenger);
}

// The recorder comes first because the source menu keeps a plain pointer to it. Streaming starts
// last, when the monitor and the strip that its messages draw into exist. A failed Init() is only
// reported; the window still opens.
RecWindow::RecWindow(int32 width, int32 height, BMessenger application_messenger)
    : RecordWindow(BRect(0, 0, width - 1, height - 1), "Record", B_TITLED_WINDOW,
                   B_NOT_ZOOMABLE | B_ASYNCHRONOUS_CONTROLS),
      application(application_messenger)
{
    MoveTo(80, 260);
    SetSizeLimits(230, 522, 140, 1000);

    recorder = std::make_unique<DolmetsRecorder>(BMessenger(this), application);
    if (recorder->Init() != B_OK) {
        auto* alert = new BAlert("", kNoMediaText, "OK", nullptr, nullptr, B_WIDTH_AS_USUAL,
                                 B_INFO_ALERT);
        alert->Go();
    }

    source_menu = new InputSourceMenu(recorder.get());
    source_menu->Rebuild();

    draw_menu = new BMenu("Draw");
    draw_menu->SetRadioMode(true);
    draw_menu->AddItem(item("real-time", MSG_DRAW_REALTIME));
    BMenuItem* timeline = item("timeline", MSG_DRAW_TIMELINE);
    timeline->SetMarked(true);
    draw_menu->AddItem(timeline);
    draw_menu->AddItem(item("VU meters", MSG_DRAW_VU));

    delay_menu = new BMenu("Delay");
    delay_menu->SetRadioMode(true);
    const char* delays[] = {"0", "1", "2", "3"};
    for (int32 d = 0; d < 4; ++d) {
        // Needs the four delay codes to be consecutive: d = 2 must give MSG_DELAY_2, which
        // MessageReceived() handles by name.
        BMenuItem* delay = item(delays[d], MSG_DELAY_0 + uint32(d));
        delay->SetMarked(d == 0);
        delay_menu->AddItem(delay);
    }

    menu_bar = new BMenuBar(BRect(0, 0, width - 1, 10), "", B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP,
                            B_ITEMS_IN_ROW, true);
    menu_bar->AddItem(source_menu);
    menu_bar->AddItem(draw_menu);
    menu_bar->AddItem(delay_menu);
    AddChild(menu_bar);

    // The top is read from the menu bar after it was added, as the 10 given above is only a
    // starting height. With height 300 the monitor ends at 210 and the strip takes 211 to 299.
    monitor = new adcView(BRect(0, menu_bar->Frame().bottom + 1, width - 1, height - 90));
    AddChild(monitor);
    rec_view = new RecView(BRect(0, height - 89, width - 1, height - 1));
    AddChild(rec_view);

    BMessenger self(this);
    save_panel = std::make_unique<BFilePanel>(B_SAVE_PANEL, &self, nullptr, 0, false,
                                              new BMessage(MSG_RECORD_FILE_CHOSEN), nullptr,
                                              false, true);
    // The panel only picks a path; the file is opened when recording starts.
    save_panel->SetButtonLabel(B_DEFAULT_BUTTON, "Set");

    Show();
    recorder->StartStreaming();
}

// Defaulted here, where the recorder and the file panel are complete types, as their unique_ptr
// members need in order to delete them.
RecWindow::~RecWindow() = default;

bool RecWindow::QuitRequested()
{
    // Exit waits for the save thread, so nothing of the recorder is in use once it returns.
    recorder->FinishRecord();
    // Must come before the recorder is shut down, since the answer asks it for channels, rate and
    // counts.
    EndTake();
    recorder->StopStreaming();
    recorder->Exit();
    BMessage closed(MSG_WINDOW_CLOSED);
    closed.AddInt32(kFieldRec, 1);
    application.SendMessage(&closed);
    return true;
}

const char* RecWindow::GetFileName() const { return rec_view->GetFileName(); }

int32 RecWindow::GetRamSize() const { return rec_view->GetRamSize(); }

bool RecWindow::GetTrigger() const { return rec_view->GetTrigger(); }

// The looper lock can be taken again by the thread that holds it, so this works from the window's
// own handlers as well as from another thread.
void RecWindow::ReleaseRecordButton()
{
    BAutolock lock(this);
    rec_view->ReleaseRecordButton();
}

void RecWindow::ShowDroppedBuffers(int32 count)
{
    BAutolock lock(this);
    rec_view->ShowDroppedBuffers(count);
}

// The common end for a user's stop, full memory, a take's stop and a failure. Setting the buttons
// back sends no message, so it cannot start a new recording.
void RecWindow::StopRecording()
{
    recorder->FinishRecord();
    EndTake();
    ReleaseRecordButton();
    record_active = false;
}

void RecWindow::StartFileRecording()
{
    const std::string name = GetFileName();
    // An empty path or a single character, such as a bare slash, names no file.
    if (name.size() <= 1) {
        ReleaseRecordButton();
        return;
    }
    recorder->ResetBuffer();
    recorder->StartAtTrigger(GetTrigger());
    if (const status_t status = recorder->OpenFile(name.c_str()); status != B_OK) {
        // Nothing records: say so instead of leaving the button pressed.
        ReleaseRecordButton();
        show_warning("Could not open the record file\n" + name + "\n" + safe_file_error(status) +
                     "\n");
        return;
    }
    // Set only after the open succeeded, so that after a failure the next press tries again
    // instead of stopping.
    record_active = true;
    recording_file = name;
}

void RecWindow::RecordingFailed(BMessage* message)
{
    int32 error = B_ERROR;
    const char* name = "";
    message->FindInt32(kFieldError, &error);
    message->FindString(kFieldName, &name);
    // The report may arrive after the recording was already stopped; then only the warning is left
    // to show.
    if (record_active)
        StopRecording();
    show_warning("Could not write the record file\n" + std::string(name) + "\n" +
                 safe_file_error(error) +
                 "\n\nThe recording was stopped. The file holds what was recorded until then.\n");
}

void RecWindow::InputLost()
{
    if (!record_active)
        return; // reported once more by a later time-out, or after the user's stop
    // Recording to memory clears recording_file, so an empty path tells it from a file or a take.
    const std::string kept = recording_file.empty()
                                 ? std::string("It becomes a new track.\n")
                                 : "It is in the file\n" + recording_file + "\n";
    StopRecording();
    show_warning("The input was lost during the recording.\nThe recording was stopped; the "
                 "sound recorded until then is kept. " + kept);
}

// data is used only between acquire and release, and a successful acquire must be paired with the
// release; a refused one needs none.
void RecWindow::DrawMonitorBuffer(int32 num)
{
    const uint8* data = nullptr;
    int32 size = 0;
    if (!recorder->AcquireMonitorBuffer(num, &data, &size))
        return; // the hook took it back: a newer one is on its way
    monitor->DrawBuffer(data, size);
    recorder->ReleaseMonitorBuffer(num);
}

void RecWindow::MessageReceived(BMessage* message)
{
    int32 value = 0;
    switch (message->what) {
    // Both record commands toggle on record_active and not on which button was pressed, so either
    // button stops whatever is running.
    case MSG_RECORD_TO_FILE:
        if (record_active) {
            StopRecording();
            ShowDroppedBuffers(recorder->Dropped());
        } else {
            StartFileRecording();
        }
        break;
    case MSG_RECORD_TO_RAM:
        if (record_active) {
            StopRecording();
        } else {
            recorder->ResetBuffer();
            recorder->StartAtTrigger(GetTrigger());
            record_active = recorder->OpenBuffer(GetRamSize()) == B_OK;
            recording_file.clear();
            if (!record_active)
                ReleaseRecordButton();
        }
        break;
    case MSG_RAM_FULL:
        StopRecording();
        break;
    case MSG_RECORD_TAKE:
        StartTake(message);
        break;
    case MSG_TAKE_STOP:
        // A stop that arrives after the take has ended must not cut off a recording the user has
        // started since.
        if (take_reply.IsValid())
            StopRecording();
        break;
    case MSG_RECORDING_FAILED:
        RecordingFailed(message);
        break;
    case MSG_INPUT_LOST:
        InputLost();
        break;
    case MSG_STOP_RECORDING_QUIET:
        recorder->SaveLast();
        break;
    case MSG_RECORD_STATUS:
        // One message can carry several of these fields, and each display changes only if its
        // field is present. The ring is cleared after the squares are painted, so the final
        // message leaves none behind.
        if (message->FindInt32(kFieldFill, &value) == B_OK)
            rec_view->ShowFill(value);
        if (message->FindInt32(kFieldFree, &value) == B_OK)
            rec_view->ShowFree(value);
        if (message->FindInt32(kFieldFull, &value) == B_OK)
            rec_view->ShowFull(value);
        if (bool done = false; message->FindBool(kFieldRingDone, &done) == B_OK && done)
            rec_view->ClearRing(); // the recording's last buffer is saved
        if (message->FindInt32(kFieldSize, &value) == B_OK)
            rec_view->ShowSize(value);
        if (message->FindInt32(kFieldDrop, &value) == B_OK)
            rec_view->ShowDroppedBuffers(value);
        break;
    case MSG_MONITOR_BUFFER:
        if (message->FindInt32(kFieldNum, &value) == B_OK)
            DrawMonitorBuffer(value);
        break;
    case MSG_DRAW_REALTIME:
    case MSG_DRAW_TIMELINE:
    case MSG_DRAW_VU:
        // The message code itself serves as the draw type, and likewise as the delay below.
        monitor->SetDrawType(int32(message->what));
        break;
    case MSG_DELAY_0:
    case MSG_DELAY_1:
    case MSG_DELAY_2:
    case MSG_DELAY_3:
        monitor->SetDelay(int32(message->what));
        break;
    case MSG_SELECT_INPUT:
    case MSG_SELECT_MIXER_OUTPUT:
        recorder->SetInput(message);
        break;
    case MSG_CHOOSE_RECORD_FILE:
        show_file_panel(save_panel.get(), this, "recording");
        break;
    case MSG_RECORD_FILE_CHOSEN: {
        entry_ref directory;
        const char* name = nullptr;
        if (message->FindRef(kFieldDirectory, &directory) == B_OK &&
            message->FindString(kFieldName, &name) == B_OK) {
            remember_panel_folder("recording", directory.FullPath());
            SaveRequested(&directory, name);
        }
        break;
    }
    default:
        RecordWindow::MessageReceived(message);
        break;
    }
}

// Joins folder and name into the path shown in the strip: "/music" and "a.wav" give
// "/music/a.wav". If the folder cannot be resolved or the path is longer than 255 bytes, the old
// text stays but the file record button is disabled, so no recording starts under a name the user
// did not just choose.
void RecWindow::SaveRequested(const entry_ref* directory, const char* name)
{
    BDirectory dir(directory);
    BEntry entry;
    BPath path;
    bool ok = dir.InitCheck() == B_OK && dir.GetEntry(&entry) == B_OK &&
              entry.GetPath(&path) == B_OK && name != nullptr;
    std::string full;
    if (ok) {
        full = std::string(path.Path()) + "/" + name;
        ok = full.size() <= kMaxPath;
    }
    BAutolock lock(this);
    if (ok)
        rec_view->SetFilename(full.c_str());
    rec_view->EnableHDRecordButton(ok);
}
