/*
 * Forwards calls on a panel to its FilePanelWindow, which holds the state apart from the mode.
 * Methods that read or change that state first take the lock through LockWindow() and release it
 * before they return. Once the window is gone, setters do nothing and getters give a default
 * value. The SetPanelDirectory() overloads turn their argument into a path and end in the one that
 * takes a string, where the locking is done.
 */
#include "platform/interface/FilePanel.h"

#include "platform/interface/FilePanelWindow.h"
#include "platform/storage/Directory.h"
#include "platform/storage/Path.h"

#include <cstdlib>
#include <unistd.h>

namespace {

// The home directory, else the current one.
std::string start_directory()
{
    // A HOME that is unset or cannot be opened as a directory falls through to the current
    // directory, and "/" is the last resort.
    const char* home = std::getenv("HOME");
    if (home != nullptr && BDirectory(home).InitCheck() == B_OK)
        return home;
    char buffer[B_PATH_NAME_LENGTH];
    return getcwd(buffer, sizeof(buffer)) != nullptr ? buffer : "/";
}

} // namespace

BRefFilter::~BRefFilter() = default;

BFilePanel::BFilePanel(file_panel_mode mode, BMessenger* target, const entry_ref* directory,
                       uint32 node_flavors, bool allow_multiple_selection, BMessage* message,
                       BRefFilter* filter, bool modal, bool hide_when_done)
    : mode_(mode)
{
    std::string start = directory != nullptr ? directory->FullPath() : start_directory();
    // A directory that cannot be opened is replaced here, because the window's SetDirectory()
    // refuses such a path and would start with nothing listed.
    if (BDirectory(start.c_str()).InitCheck() != B_OK)
        start = start_directory();
    window_ = new FilePanelWindow(mode, target != nullptr ? *target : BMessenger(), start.c_str(),
                                  node_flavors, message, filter, hide_when_done);
    // LockWindow() asks this messenger rather than window_: the pointer says nothing about whether
    // the window still exists, while locking through the messenger fails once it is gone.
    window_messenger_ = BMessenger(window_);
}

bool BFilePanel::LockWindow() const
{
    return window_messenger_.LockTarget();
}

BFilePanel::~BFilePanel()
{
    // Quit() must be called with the window locked. It destroys the window and its lock, so no
    // Unlock() follows.
    if (LockWindow())
        window_->Quit();
}

void BFilePanel::Show()
{
    if (!LockWindow())
        return;
    window_->Reload();
    // Show and Hide calls nest in a BWindow, so each is made only when it changes the state. A
    // panel already visible is just reloaded and brought to the front.
    if (window_->IsHidden())
        window_->Show();
    window_->Activate();
    window_->Unlock();
}

void BFilePanel::Hide()
{
    if (!LockWindow())
        return;
    if (!window_->IsHidden())
        window_->Hide();
    window_->Unlock();
}

bool BFilePanel::IsShowing() const
{
    if (!LockWindow())
        return false;
    const bool showing = !window_->IsHidden();
    window_->Unlock();
    return showing;
}

BWindow* BFilePanel::Window() const
{
    // Handed out unlocked: the caller locks the window before using it, as show_file_panel() does.
    return window_;
}

void BFilePanel::SetTarget(BMessenger target)
{
    if (LockWindow()) {
        window_->SetTarget(target);
        window_->Unlock();
    }
}

BMessenger BFilePanel::Messenger() const
{
    BMessenger target;
    if (LockWindow()) {
        target = window_->Target();
        window_->Unlock();
    }
    return target;
}

void BFilePanel::SetMessage(BMessage* message)
{
    if (LockWindow()) {
        window_->SetMessage(message);
        window_->Unlock();
    } else {
        // Ownership passed to the panel with the call, so the message is freed here when no window
        // can take it.
        delete message;
    }
}

void BFilePanel::SetRefFilter(BRefFilter* filter)
{
    if (LockWindow()) {
        window_->SetFilter(filter);
        // SetFilter() does not read the directory again; without this the list would still show
        // what the former filter let through.
        window_->Reload();
        window_->Unlock();
    }
}

void BFilePanel::SetHideWhenDone(bool flag)
{
    if (LockWindow()) {
        window_->SetHideWhenDone(flag);
        window_->Unlock();
    }
}

bool BFilePanel::HidesWhenDone() const
{
    bool hides = true;
    if (LockWindow()) {
        hides = window_->HidesWhenDone();
        window_->Unlock();
    }
    return hides;
}

void BFilePanel::SetPanelDirectory(const char* path)
{
    if (path != nullptr && LockWindow()) {
        window_->SetDirectory(path);
        window_->Unlock();
    }
}

void BFilePanel::SetPanelDirectory(const entry_ref* directory)
{
    if (directory != nullptr)
        SetPanelDirectory(directory->FullPath().c_str());
}

void BFilePanel::SetPanelDirectory(const BEntry* directory)
{
    BPath path;
    if (directory != nullptr && directory->GetPath(&path) == B_OK)
        SetPanelDirectory(path.Path());
}

void BFilePanel::SetPanelDirectory(const BDirectory* directory)
{
    if (directory != nullptr && directory->DirPath() != nullptr)
        SetPanelDirectory(directory->DirPath());
}

void BFilePanel::GetPanelDirectory(entry_ref* directory) const
{
    // When there is no window, the caller's entry_ref is left as it was.
    if (directory == nullptr || !LockWindow())
        return;
    BEntry(window_->Directory()).GetRef(directory);
    window_->Unlock();
}

void BFilePanel::Refresh()
{
    if (LockWindow()) {
        window_->Reload();
        window_->Unlock();
    }
}

void BFilePanel::SetSaveText(const char* text)
{
    if (LockWindow()) {
        window_->SetSaveText(text);
        window_->Unlock();
    }
}

void BFilePanel::SetSaveTypes(const std::vector<file_panel_type>& types, int32 chosen)
{
    if (LockWindow()) {
        window_->SetSaveTypes(types, chosen);
        window_->Unlock();
    }
}

int32 BFilePanel::SaveType() const
{
    int32 type = -1;
    if (LockWindow()) {
        type = window_->SaveType();
        window_->Unlock();
    }
    return type;
}

void BFilePanel::SetButtonLabel(file_panel_button button, const char* label)
{
    if (LockWindow()) {
        window_->SetButtonLabel(button, label);
        window_->Unlock();
    }
}
