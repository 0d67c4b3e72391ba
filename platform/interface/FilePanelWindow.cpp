/*
 * Builds the panel's window and turns keys, buttons and list events into an answer or a cancel
 * message. Enter and the default button meet in DefaultAction(), an opened list entry goes to
 * OpenEntry(), and a typed path passes through OpenTyped(). A chosen file reaches Confirm(), which
 * may ask about replacing before SendAnswer() sends. The listing, relative paths and the answer
 * all build on directory_, so it has to be set before a name is confirmed. Once the window is in
 * use, calls from outside need it locked, as BFilePanel does.
 */
#include "platform/interface/FilePanelWindow.h"

#include "platform/app/AppDefs.h"
#include "platform/app/Application.h"
#include "platform/interface/Alert.h"
#include "platform/interface/Button.h"
#include "platform/interface/CheckBox.h"
#include "platform/interface/ControlLook.h"
#include "platform/interface/FileListScrollBar.h"
#include "platform/interface/FileListView.h"
#include "platform/interface/FilePanelTypes.h"
#include "platform/interface/Invoker.h"
#include "platform/interface/Menu.h"
#include "platform/interface/MenuBar.h"
#include "platform/interface/MenuItem.h"
#include "platform/interface/StringView.h"
#include "platform/interface/TextControl.h"
#include "platform/storage/Directory.h"
#include "platform/storage/Path.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace {

constexpr float kWidth = 440;
constexpr float kHeight = 340;
constexpr float kMargin = 10;
constexpr float kButtonWidth = 80;
constexpr float kButtonHeight = 26;
constexpr float kTypeLabelWidth = 50;
constexpr float kTypeMenuWidth = 130;

// The type menu's bar, drawn as a field that opens: framed, with a mark pointing down.
class TypeMenuField : public BMenuBar
{
public:
    using BMenuBar::BMenuBar;
    void Draw(BRect update) override
    {
        BMenuBar::Draw(update);
        const BRect bounds = Bounds();
        SetHighColor(control_look::kOutline);
        StrokeRect(bounds);
        SetHighColor(control_look::kText);
        const float x = bounds.right - 10, y = std::floor((bounds.top + bounds.bottom) / 2) - 1;
        // Four rows, 7, 5, 3 and 1 pixels wide, make the triangle.
        for (float row = 0; row < 4; row++)
            StrokeLine(BPoint(x - 3 + row, y + row), BPoint(x + 3 - row, y + row));
    }
};

BMessage* default_message(file_panel_mode mode)
{
    return new BMessage(mode == B_OPEN_PANEL ? B_REFS_RECEIVED : B_SAVE_REQUESTED);
}

} // namespace

// Takes ownership of message, or makes the mode's default, so message_ is set from the start. The
// frame's right and bottom subtract 1 because a BRect includes both of its edges.
FilePanelWindow::FilePanelWindow(file_panel_mode mode, BMessenger target, const char* directory,
                                 uint32 node_flavors, BMessage* message, BRefFilter* filter,
                                 bool hide_when_done)
    : BWindow(BRect(100, 100, 100 + kWidth - 1, 100 + kHeight - 1),
              mode == B_OPEN_PANEL ? "Open" : "Save", B_TITLED_WINDOW, B_NOT_ZOOMABLE),
      mode_(mode), target_(target), message_(message != nullptr ? message : default_message(mode)),
      node_flavors_(node_flavors != 0 ? node_flavors : B_FILE_NODE), filter_(filter),
      hide_when_done_(hide_when_done)
{
    BView* back = new BView(Bounds(), "_panel_", B_FOLLOW_ALL, B_WILL_DRAW);
    back->SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
    AddChild(back);

    path_view_ = new BStringView(BRect(kMargin, 6, kWidth - kMargin - 1, 24), "path", "",
                                 B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP);
    back->AddChild(path_view_);

    const float buttons_top = kHeight - kMargin - kButtonHeight;
    const float list_bottom = buttons_top - 40;
    const float bar_left = kWidth - kMargin - B_V_SCROLL_BAR_WIDTH;
    list_ = new FileListView(BRect(kMargin, 30, bar_left - 1, list_bottom));
    back->AddChild(list_);
    FileListScrollBar* bar =
        new FileListScrollBar(BRect(bar_left, 30, kWidth - kMargin - 1, list_bottom), list_);
    back->AddChild(bar);
    list_->SetScrollBar(bar);

    // The name, or a path: absolute, from the listed folder, or from the home folder ("~/").
    name_ =
        new BTextControl(BRect(kMargin, list_bottom + 8, kWidth - kMargin - 1, list_bottom + 30),
                         "name", "Name:", "", nullptr, B_FOLLOW_LEFT_RIGHT | B_FOLLOW_BOTTOM);
    name_->SetModificationMessage(new BMessage(kMsgNameEdited));
    back->AddChild(name_);
    // Each mode builds only its own extra controls: the check box for opening, the type menu for
    // saving. Code that both modes reach must test these pointers for null.
    if (mode == B_OPEN_PANEL) {
        // Shown once a filter is set.
        show_all_box_ = new BCheckBox(
            BRect(kMargin, buttons_top + 4, kMargin + 150, buttons_top + kButtonHeight - 5),
            "show_all", "Show all files", new BMessage(kMsgShowAll),
            B_FOLLOW_LEFT | B_FOLLOW_BOTTOM);
        show_all_box_->Hide();
        back->AddChild(show_all_box_);
    } else {
        // Shown once types are set.
        type_label_ = new BStringView(BRect(kMargin, buttons_top + 4, kMargin + kTypeLabelWidth - 1,
                                            buttons_top + kButtonHeight - 5),
                                      "type_label", "Format:", B_FOLLOW_LEFT | B_FOLLOW_BOTTOM);
        type_bar_ = new TypeMenuField(
            BRect(kMargin + kTypeLabelWidth, buttons_top + 3,
                  kMargin + kTypeLabelWidth + kTypeMenuWidth - 1, buttons_top + kButtonHeight - 4),
            "type", B_FOLLOW_LEFT | B_FOLLOW_BOTTOM, B_ITEMS_IN_ROW, false);
        type_label_->Hide();
        type_bar_->Hide();
        back->AddChild(type_label_);
        back->AddChild(type_bar_);
    }

    default_button_ = new BButton(BRect(kWidth - kMargin - kButtonWidth, buttons_top,
                                        kWidth - kMargin - 1, buttons_top + kButtonHeight - 1),
                                  "default", mode == B_OPEN_PANEL ? "Open" : "Save",
                                  new BMessage(kMsgDefault), B_FOLLOW_RIGHT | B_FOLLOW_BOTTOM);
    cancel_button_ =
        new BButton(BRect(kWidth - 2 * kMargin - 2 * kButtonWidth, buttons_top + 2,
                          kWidth - 2 * kMargin - kButtonWidth - 1, buttons_top + kButtonHeight - 3),
                    "cancel", "Cancel", new BMessage(kMsgCancel), B_FOLLOW_RIGHT | B_FOLLOW_BOTTOM);
    back->AddChild(cancel_button_);
    back->AddChild(default_button_);
    default_button_->MakeDefault(true);

    SetSizeLimits(300, 32768, 200, 32768);
    // filter_ is already set by the initialiser; this call brings up the check box when there is a
    // filter. SetDirectory() fills the list and the path line, so both views must exist by now.
    SetFilter(filter);
    SetDirectory(directory);
    // The focus matters beyond typing: in an open panel DefaultAction() reads the name field only
    // while it has the focus.
    if (mode == B_SAVE_PANEL)
        name_->MakeFocus(true);
    else
        list_->MakeFocus(true);
}

FilePanelWindow::~FilePanelWindow() = default;

status_t FilePanelWindow::SetDirectory(const char* path)
{
    if (path == nullptr)
        return B_BAD_VALUE;
    BDirectory directory(path);
    // On failure directory_ and the list stay as they were.
    if (directory.InitCheck() != B_OK || directory.DirPath() == nullptr)
        return B_NOT_A_DIRECTORY;
    directory_ = directory.DirPath();
    Reload();
    return B_OK;
}

void FilePanelWindow::Reload()
{
    std::vector<FileListView::Entry> entries;
    // The root has no parent to go to. Elsewhere ".." is added ahead of the loop, so the filter
    // cannot remove it.
    if (directory_ != "/")
        entries.push_back({"..", true});
    BDirectory directory(directory_.c_str());
    BEntry entry;
    while (directory.GetNextEntry(&entry, false) == B_OK) {
        const char* name = entry.Name();
        if (name == nullptr || name[0] == '.')
            continue; // hidden files stay hidden
        // A link to a folder lists as a folder.
        const bool is_directory = BEntry(&directory, name, true).IsDirectory();
        entry_ref ref;
        // The ref names the entry itself, even for a link, while is_directory describes what the
        // link leads to.
        entry.GetRef(&ref);
        // Folders go through the filter too: one that rejects them leaves the user no way down
        // into them until "Show all files" is on.
        if (filter_ != nullptr && !show_all_ && !filter_->Filter(&ref, is_directory))
            continue;
        entries.push_back({name, is_directory});
    }
    list_->SetEntries(std::move(entries));
    path_view_->SetText(directory_.c_str());
}

void FilePanelWindow::SetMessage(BMessage* message)
{
    // Deletes the former message. Null becomes the mode's default, so SendAnswer() and Cancel()
    // can use message_ without a test.
    message_.reset(message != nullptr ? message : default_message(mode_));
}

void FilePanelWindow::SetFilter(BRefFilter* filter)
{
    // Only stored here; the filter takes effect at the next Reload(). A save panel has no check
    // box and stops at the test below.
    filter_ = filter;
    if (show_all_box_ == nullptr || (filter != nullptr) == !show_all_box_->IsHidden())
        return;
    if (filter != nullptr)
        show_all_box_->Show();
    else
        show_all_box_->Hide();
}

void FilePanelWindow::SetSaveText(const char* text)
{
    if (mode_ == B_SAVE_PANEL) {
        name_->SetText(text);
        // With the whole text selected, the first key typed replaces the proposed name.
        name_->SelectAll();
        name_edited_ = false;
    }
}

void FilePanelWindow::SetSaveTypes(const std::vector<file_panel_type>& types, int32 chosen)
{
    if (type_bar_ == nullptr)
        return;
    // Remembered before types_ changes, so that the label and the bar are shown or hidden only
    // when types appear or vanish. Show and Hide calls nest, and a repeated Hide() would need as
    // many Show() calls to undo.
    const bool was_shown = !types_.empty();
    types_ = types;
    // With three types, a chosen of 7 becomes 2 and -1 becomes 0. Without types it is -1, which
    // SaveType() reports.
    type_ = types_.empty() ? -1 : std::clamp<int32>(chosen, 0, int32(types_.size()) - 1);
    // RemoveItem() hands the item back to the caller, who must delete it; its submenu goes with
    // it.
    while (type_bar_->CountItems() > 0)
        delete type_bar_->RemoveItem(int32(0));
    if (!types_.empty()) {
        auto* menu = new BMenu("");
        menu->SetRadioMode(true);
        // Items are added in the order of types_, so an item's position, its "type" field and the
        // index in types_ agree. ShowType() relies on this to find the item to mark.
        for (size_t i = 0; i < types_.size(); i++) {
            auto* pick = new BMessage(kMsgTypeChosen);
            pick->AddInt32("type", int32(i));
            menu->AddItem(new BMenuItem(types_[i].label.c_str(), pick));
        }
        type_bar_->AddItem(menu);
        ShowType();
    }
    if (was_shown != !types_.empty()) {
        if (types_.empty()) {
            type_label_->Hide();
            type_bar_->Hide();
        } else {
            type_label_->Show();
            type_bar_->Show();
        }
    }
}

void FilePanelWindow::ShowType()
{
    // The bar holds one item, whose submenu lists the types. Its label is set by hand to the
    // chosen type; the submenu is in radio mode, so marking one item unmarks the others.
    BMenuItem* title = type_bar_->ItemAt(0);
    if (title == nullptr || type_ < 0)
        return;
    title->SetLabel(types_[size_t(type_)].label.c_str());
    if (BMenuItem* item = title->Submenu()->ItemAt(type_))
        item->SetMarked(true);
    type_bar_->Invalidate();
}

void FilePanelWindow::SetButtonLabel(file_panel_button button, const char* label)
{
    (button == B_DEFAULT_BUTTON ? default_button_ : cancel_button_)->SetLabel(label);
}

void FilePanelWindow::DispatchMessage(BMessage* message, BHandler* target)
{
    // Closing the window counts as Cancel and only hides it, so the panel can be shown again. The
    // base class is not called, as it would go on to quit the window.
    if (message->what == B_QUIT_REQUESTED && (target == nullptr || target == this)) {
        Cancel();
        return;
    }
    // Enter and Escape are caught before the focused view sees them, so they work the same from
    // the list and from the name field. Only a key that produces exactly that one byte matches.
    if (message->what == B_KEY_DOWN) {
        const char* bytes = nullptr;
        if (message->FindString("bytes", &bytes) == B_OK) {
            if (bytes[0] == B_ENTER && bytes[1] == '\0') {
                DefaultAction();
                return;
            }
            if (bytes[0] == B_ESCAPE && bytes[1] == '\0') {
                Cancel();
                return;
            }
        }
    }
    BWindow::DispatchMessage(message, target);
}

void FilePanelWindow::MessageReceived(BMessage* message)
{
    int32 index = -1;
    switch (message->what) {
    case kMsgDefault:
        DefaultAction();
        break;
    case kMsgCancel:
        Cancel();
        break;
    case kMsgReplaceAnswer: {
        int32 which = -1, question = -1;
        // Each question has its own number. If question 1 is still open when question 2 is asked,
        // the late answer to 1 does not match question_ and is dropped, so it cannot approve the
        // name in replace_name_ that belongs to 2.
        if (message->FindInt32("question", &question) != B_OK || question != question_)
            break;
        // "which" is the index of the button pressed: 0 is "Cancel", 1 is "Replace". asking_ is
        // false if the panel was cancelled in the meantime, and then even "Replace" sends nothing.
        const bool replace = asking_ && message->FindInt32("which", &which) == B_OK && which == 1;
        asking_ = false;
        if (replace)
            SendAnswer(replace_name_);
        else if (name_ != nullptr)
            name_->MakeFocus(true); // back to the panel, to choose another name
        break;
    }
    case kMsgTypeChosen: {
        int32 type = -1;
        // The index is checked against the present types, because the message may have been queued
        // before SetSaveTypes() put in a shorter list.
        if (message->FindInt32("type", &type) != B_OK || type < 0 || size_t(type) >= types_.size())
            break;
        type_ = type;
        ShowType();
        if (name_ != nullptr) {
            const std::string named = name_for_save_type(name_->Text(), types_, type_);
            // The text is set only when it differs, so a name that already fits is left alone.
            if (named != name_->Text())
                name_->SetText(named.c_str());
        }
        break;
    }
    case kMsgShowAll:
        show_all_ = show_all_box_ != nullptr && show_all_box_->Value() == B_CONTROL_ON;
        Reload();
        break;
    case kMsgNameEdited:
        name_edited_ = true;
        if (!types_.empty()) {
            // Here the type follows the name and the text is not touched, so the user's typing is
            // not disturbed. kMsgTypeChosen goes the other way.
            if (const int32 type = save_type_for_name(name_->Text(), types_, type_);
                type != type_) {
                type_ = type;
                ShowType();
            }
        }
        break;
    case FileListView::kMsgEntryOpened:
        if (message->FindInt32("index", &index) == B_OK)
            OpenEntry(index);
        break;
    case FileListView::kMsgSelectionChanged: {
        // In a save panel a chosen file proposes its name, until the user types one.
        const FileListView::Entry* entry =
            message->FindInt32("index", &index) == B_OK ? list_->EntryAt(index) : nullptr;
        if (mode_ == B_SAVE_PANEL && !name_edited_ && entry != nullptr && !entry->is_directory)
            name_->SetText(entry->name.c_str());
        break;
    }
    default:
        BWindow::MessageReceived(message);
    }
}

// The order of the tests decides what wins: a typed name in a focused open panel, then a selected
// folder, then the save panel's name or the open panel's selected file. A selected folder is
// therefore opened even when a save name is typed.
void FilePanelWindow::DefaultAction()
{
    if (asking_)
        return; // the replace question is still open
    const std::string typed = name_->Text();
    // An open panel takes what is typed while its field has the focus, else the selection.
    if (mode_ == B_OPEN_PANEL && !typed.empty() && name_->TextView()->IsFocus()) {
        OpenTyped(typed);
        return;
    }
    const int32 selection = list_->Selection();
    const FileListView::Entry* entry = list_->EntryAt(selection);
    if (entry != nullptr && entry->is_directory) {
        OpenEntry(selection);
        return;
    }
    if (mode_ == B_SAVE_PANEL) {
        // A name such as "~draft" also comes this way, but TypedPath() expands only "~" and "~/",
        // so it ends up as a plain name in the listed folder.
        if (typed.find('/') != std::string::npos || typed.starts_with("~"))
            OpenTyped(typed);
        else if (!typed.empty())
            Confirm(typed);
    } else if (entry != nullptr) {
        Confirm(entry->name);
    }
}

// Makes a full path by text alone, without reading the disk. With "/data/music" listed, "../docs/"
// gives "/data/docs". Since ".." is resolved in the text, it drops the name before it even where
// that name is a link. Without an absolute HOME, "~/x" is taken from the listed folder.
std::string FilePanelWindow::TypedPath(const std::string& typed) const
{
    std::string path = typed;
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/' && (typed == "~" || typed.starts_with("~/")))
        path = home + typed.substr(1);
    else if (!typed.starts_with("/"))
        path = directory_ + "/" + typed;
    std::string normal = std::filesystem::path(path).lexically_normal().string();
    // The trailing slash goes so that OpenTyped() finds the last name after the last slash; "/"
    // itself is kept.
    while (normal.size() > 1 && normal.back() == '/')
        normal.pop_back();
    return normal;
}

// Ends in one of three ways: a folder is listed, a path that cannot be used is reported in an
// alert, and the rest is split into folder and name and confirmed.
void FilePanelWindow::OpenTyped(const std::string& typed)
{
    const std::string path = TypedPath(typed);
    if (BEntry(path.c_str(), true).IsDirectory()) {
        SetDirectory(path.c_str());
        name_->SetText("");
        return;
    }
    const size_t slash = path.rfind('/');
    // "/data/a.txt" splits into "/data" and "a.txt". For "/a.txt" the slash is at 0 and substr()
    // would give an empty parent, hence the special case.
    const std::string parent = slash == 0 ? "/" : path.substr(0, slash);
    const std::string leaf = path.substr(slash + 1);
    // A trailing slash asks for a folder, and existing folders were dealt with above. The slash is
    // looked for in typed because TypedPath() has removed it from path.
    if (typed.ends_with("/") || !BEntry(parent.c_str(), true).IsDirectory()) {
        const std::string folder = typed.ends_with("/") ? path : parent;
        Tell("There is no folder “" + folder + "”.");
        return;
    }
    if (mode_ == B_OPEN_PANEL && !BEntry(path.c_str()).Exists()) {
        Tell("There is no file “" + path + "”.");
        return;
    }
    // Must come before Confirm(), which joins the bare name to directory_.
    SetDirectory(parent.c_str());
    // The field now shows the bare name to match the new listing. In an open panel SendAnswer()
    // clears it instead.
    if (mode_ == B_SAVE_PANEL)
        name_->SetText(leaf.c_str());
    Confirm(leaf);
}

void FilePanelWindow::Tell(const std::string& text)
{
    auto* alert =
        new BAlert("", text.c_str(), "OK", nullptr, nullptr, B_WIDTH_AS_USUAL, B_WARNING_ALERT);
    alert->SetShortcut(0, B_ESCAPE);
    // Go() with an invoker argument, even a null one, returns at once, so the panel's window is
    // not blocked while the alert is open.
    alert->Go(nullptr);
}

void FilePanelWindow::OpenEntry(int32 index)
{
    const FileListView::Entry* entry = list_->EntryAt(index);
    if (entry == nullptr)
        return;
    if (!entry->is_directory) {
        Confirm(entry->name);
        return;
    }
    BPath path(directory_.c_str());
    if (entry->name == "..") {
        BPath parent;
        // The listing stays as it is when there is no parent to go to.
        if (path.GetParent(&parent) != B_OK)
            return;
        path = parent;
    } else if (path.Append(entry->name.c_str()) != B_OK) {
        return;
    }
    SetDirectory(path.Path());
}

// An open panel goes straight to the answer. A save panel first sorts out a name already in use: a
// folder, or a link to one, is entered, and another existing entry needs the user's consent. In
// both cases nothing is sent yet.
void FilePanelWindow::Confirm(const std::string& name)
{
    if (mode_ == B_SAVE_PANEL) {
        const BPath path(directory_.c_str(), name.c_str());
        if (path.InitCheck() != B_OK)
            return;
        if (BEntry(path.Path(), true).IsDirectory()) {
            SetDirectory(path.Path()); // a folder's name goes into the folder
            return;
        }
        if (BEntry(path.Path()).Exists()) {
            AskReplace(name);
            return;
        }
    }
    SendAnswer(name);
}

void FilePanelWindow::AskReplace(const std::string& name)
{
    // The alert runs on its own and the answer arrives later as kMsgReplaceAnswer. Until then
    // asking_ makes DefaultAction() do nothing, and the name is kept apart from the field, whose
    // text may change meanwhile.
    asking_ = true;
    replace_name_ = name;
    auto* answer = new BMessage(kMsgReplaceAnswer);
    // The number is raised before it is sent, so the newest question is the one that matches
    // question_. Opening a file from the list does not pass through DefaultAction() and can ask
    // again while an alert is open.
    answer->AddInt32("question", ++question_);
    const std::string text = "“" + name + "” already exists. Do you want to replace it?";
    auto* alert = new BAlert("", text.c_str(), "Cancel", "Replace", nullptr, B_WIDTH_AS_USUAL,
                             B_WARNING_ALERT);
    alert->SetShortcut(0, B_ESCAPE);
    alert->Go(new BInvoker(answer, BMessenger(this)));
}

void FilePanelWindow::SendAnswer(const std::string& name)
{
    // The template is copied, so a panel used again does not pile up the fields of earlier
    // answers.
    BMessage answer(*message_);
    if (mode_ == B_OPEN_PANEL) {
        BPath path(directory_.c_str(), name.c_str());
        entry_ref ref;
        // If no ref can be made, nothing is sent and the panel stays open, as Done() is not
        // reached.
        if (path.InitCheck() != B_OK || BEntry(path.Path()).GetRef(&ref) != B_OK)
            return;
        answer.AddRef("refs", &ref);
        name_->SetText(""); // a path typed is not offered again next time
    } else {
        entry_ref directory;
        if (BEntry(directory_.c_str()).GetRef(&directory) != B_OK)
            return;
        answer.AddRef("directory", &directory);
        answer.AddString("name", name);
        if (!types_.empty())
            answer.AddInt32("type", type_);
    }
    (target_.IsValid() ? target_ : be_app_messenger).SendMessage(&answer);
    Done();
}

void FilePanelWindow::Cancel()
{
    asking_ = false; // a late "Replace" then answers nothing
    BMessage cancel(B_CANCEL);
    // Gives the target the what code that a confirmed answer would have carried, so it can tell
    // which request was cancelled.
    cancel.AddInt32("old_what", int32(message_->what));
    (target_.IsValid() ? target_ : be_app_messenger).SendMessage(&cancel);
    // Unlike Done(), this hides the panel whatever hide_when_done_ says.
    if (!IsHidden())
        Hide();
}

void FilePanelWindow::Done()
{
    // With hide_when_done_ off, the panel stays open for another choice after each answer.
    if (hide_when_done_ && !IsHidden())
        Hide();
}
