// The document window's unsaved changes: counting them, the title that shows them, and the
// question whether to save them before the window closes or the program quits.

#include "window/window.h"

#include "app/codes.h"
#include "platform/app/Message.h"
#include "platform/interface/Alert.h"
#include "platform/interface/Invoker.h"
#include "platform/support/Autolock.h"

#include <algorithm>

void DolmetsWindow::ChangesSaved()
{
    saved_count = change_count;
    RemoveRecovery();
    UpdateTitle();
    // A save asked for by the question closes the window, unless the question is still open:
    // then its answer decides.
    if (after_save != AfterSave::kNothing && !asking) {
        const AfterSave then = after_save;
        after_save = AfterSave::kNothing;
        ReportClosing(then);
    }
}

// "Dolmets" until the project has a name, then "NAME — Dolmets"; "*" in front while there are
// unsaved changes.
void DolmetsWindow::UpdateTitle()
{
    std::string title = HasChanges() ? "*" : "";
    if (!project_name.empty())
        title += project_name + " \u2014 ";
    title += "Dolmets";
    if (title != Title())
        SetTitle(title.c_str());
}

bool DolmetsWindow::QuitRequested()
{
    if (quit_confirmed)
        return true;
    if (CloseAfterTake())
        return false;
    if (HasChanges()) {
        AskToSave(AfterSave::kClose);
        return false;
    }
    ReportClosing();
    return false;
}

bool DolmetsWindow::AskBeforeQuit()
{
    if (quit_confirmed || !HasChanges())
        return false;
    AskToSave(AfterSave::kQuit);
    return true;
}

void DolmetsWindow::ReportClosing(AfterSave then)
{
    quit_confirmed = true;
    BMessage closed(MSG_WINDOW_CLOSED);
    closed.AddInt32(kFieldId, window_id);
    PostToApplication(&closed);
    if (then == AfterSave::kQuit) {
        BMessage quit(MSG_QUIT_ALL);
        PostToApplication(&quit);
    }
}

void DolmetsWindow::AskToSave(AfterSave then)
{
    // One question at a time: a quit asked for while the question (or its save) is under way
    // only widens what follows it.
    const bool busy = asking || after_save != AfterSave::kNothing;
    after_save = std::max(after_save, then);
    if (busy)
        return;
    const std::string name = project_name.empty() ? "Untitled" : project_name;
    const std::string text = "Save changes to \u201c" + name + "\u201d before closing?";
    auto* alert = new BAlert("", text.c_str(), "Don't save", "Cancel", "Save", B_WIDTH_AS_USUAL,
                             B_WARNING_ALERT);
    alert->SetShortcut(1, B_ESCAPE);
    asking = true;
    alert->Go(new BInvoker(new BMessage(MSG_SAVE_QUESTION_ANSWERED), this));
}

void DolmetsWindow::HandleSaveQuestion(BMessage* message)
{
    asking = false;
    int32 which = -1;
    message->FindInt32(kFieldWhich, &which);
    const AfterSave then = after_save;
    switch (which) {
    case 0: // "Don't save": the changes go, and so does what was kept of them
        after_save = AfterSave::kNothing;
        RemoveRecovery();
        ReportClosing(then);
        break;
    case 2: // "Save": closes once the project is saved; a cancelled panel or a failure ends it
        if (!HasChanges())
            ChangesSaved();
        else
            PostMessage(MSG_SAVE_PROJECT);
        break;
    default: // "Cancel": the window stays open, and a quit ends here
        after_save = AfterSave::kNothing;
    }
}
