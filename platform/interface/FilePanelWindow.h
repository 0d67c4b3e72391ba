#pragma once
// The window of a BFilePanel: path line, listing, name field (a name, or a path absolute, from
// the listed folder or from "~/"), the type menu (save mode, when types are set), the "Show
// all files" check box (open mode, when a filter is set) and the two buttons, and everything
// the panel does in answer to the user. Its views are named "path", "list", "name", "type",
// "show_all", "cancel" and "default". Use it only with its lock held.

#include "platform/app/Messenger.h"
#include "platform/interface/FilePanel.h"
#include "platform/interface/Window.h"

#include <memory>
#include <string>
#include <vector>

class BButton;
class BCheckBox;
class BMenuBar;
class BStringView;
class BTextControl;
class FileListView;

class FilePanelWindow : public BWindow
{
public:
    FilePanelWindow(file_panel_mode mode, BMessenger target, const char* directory,
                    uint32 node_flavors, BMessage* message, BRefFilter* filter,
                    bool hide_when_done);
    ~FilePanelWindow() override;

    // Lists the directory; B_NOT_A_DIRECTORY (and nothing changes) for anything else.
    status_t SetDirectory(const char* path);
    const char* Directory() const { return directory_.c_str(); }
    void Reload();

    void SetTarget(BMessenger target) { target_ = target; }
    BMessenger Target() const { return target_; }
    void SetMessage(BMessage* message);
    void SetFilter(BRefFilter* filter);
    void SetHideWhenDone(bool flag) { hide_when_done_ = flag; }
    bool HidesWhenDone() const { return hide_when_done_; }
    void SetSaveText(const char* text);
    void SetButtonLabel(file_panel_button button, const char* label);
    void SetSaveTypes(const std::vector<file_panel_type>& types, int32 chosen);
    int32 SaveType() const { return types_.empty() ? -1 : type_; }

    // The close box cancels and hides the panel: the window lives as long as the panel (or
    // until the application quits).
    void DispatchMessage(BMessage* message, BHandler* target) override;
    void MessageReceived(BMessage* message) override;

private:
    static constexpr uint32 kMsgDefault = DOLMETS_FOURCC('_', 'f', 'p', 'd');
    static constexpr uint32 kMsgCancel = DOLMETS_FOURCC('_', 'f', 'p', 'c');
    static constexpr uint32 kMsgReplaceAnswer = DOLMETS_FOURCC('_', 'f', 'p', 'r');
    static constexpr uint32 kMsgTypeChosen = DOLMETS_FOURCC('_', 'f', 'p', 't');
    static constexpr uint32 kMsgNameEdited = DOLMETS_FOURCC('_', 'f', 'p', 'e');
    static constexpr uint32 kMsgShowAll = DOLMETS_FOURCC('_', 'f', 'p', 'a');

    // The default button or Enter: opens the selected folder, else confirms.
    void DefaultAction();
    void OpenEntry(int32 index);
    // The typed name or path as an absolute, normalised path.
    std::string TypedPath(const std::string& typed) const;
    // A typed path: a folder is listed; a file in a folder that exists is confirmed (an open
    // panel's only when it exists); anything else is told in an alert.
    void OpenTyped(const std::string& typed);
    void Tell(const std::string& text);
    void Confirm(const std::string& name);
    // A save panel's name that exists already: asked about first, answered only on "Replace".
    void AskReplace(const std::string& name);
    void SendAnswer(const std::string& name);
    void Cancel();
    void Done();
    // Shows type_ as the menu's title and its mark.
    void ShowType();

    const file_panel_mode mode_;
    BMessenger target_;
    std::unique_ptr<BMessage> message_;
    uint32 node_flavors_;
    BRefFilter* filter_;
    bool hide_when_done_;
    std::string directory_;
    BStringView* path_view_;
    FileListView* list_;
    BTextControl* name_ = nullptr;
    bool name_edited_ = false; // the user typed in the name since the panel set it
    BCheckBox* show_all_box_ = nullptr;
    bool show_all_ = false; // the filter is set aside
    BStringView* type_label_ = nullptr;
    BMenuBar* type_bar_ = nullptr;
    std::vector<file_panel_type> types_;
    int32 type_ = -1;
    BButton* cancel_button_;
    BButton* default_button_;
    std::string replace_name_; // the name asked about while the replace question is open
    bool asking_ = false;
    int32 question_ = 0; // counts the questions, so that a stale alert's answer is ignored
};
