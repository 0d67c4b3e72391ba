#pragma once
// BFilePanel: a window of its own for choosing a file to open or a name to save under. It
// lists one directory afresh each time it is shown (folders first, sorted by name, ".." to go
// up; typing selects by name), shows the directory's path, and has a field for a name or a
// path (absolute, from the listed folder, or from "~/"; a folder's path lists the folder).
// Double click or Enter opens a folder; the default button (Enter) confirms, Cancel (Escape)
// closes. A filter's panel offers "Show all files". On confirmation the panel sends a copy of
// its message to its target: an open panel with "refs" (entry_ref of the chosen file), a save
// panel with "directory" (entry_ref of the folder) and "name" (string). Cancel sends B_CANCEL
// with "old_what". The panel hides itself when done unless told otherwise.
//
// Call the panel from any thread; it locks its window itself.

#include "platform/app/Messenger.h"
#include "platform/storage/Entry.h"

#include <string>
#include <vector>

class BDirectory;
class BEntry;
class BMessage;
class BWindow;
class FilePanelWindow;

enum file_panel_mode : uint32
{
    B_OPEN_PANEL,
    B_SAVE_PANEL,
};

enum file_panel_button : uint32
{
    B_CANCEL_BUTTON,
    B_DEFAULT_BUTTON,
};

// Kinds of entries an open panel may choose (node_flavors); 0 means files.
enum : uint32
{
    B_FILE_NODE = 0x01,
    B_SYMLINK_NODE = 0x02,
    B_DIRECTORY_NODE = 0x04,
    B_ANY_NODE = 0x07,
};

// A type a save panel offers in its type menu: the item's label, and the extension (without
// the dot) that the name takes when the user picks the type.
struct file_panel_type
{
    std::string label;
    std::string extension;
};

// Decides which entries a panel lists.
class BRefFilter
{
public:
    virtual ~BRefFilter();
    virtual bool Filter(const entry_ref* ref, bool is_directory) = 0;
};

class BFilePanel
{
public:
    // target: where answers go (the application when null); directory: where to start (the
    // home directory when null); message: the answer's template (owned; B_REFS_RECEIVED for
    // open and B_SAVE_REQUESTED for save when null). Panels choose one entry at a time:
    // allow_multiple_selection and modal are accepted as they are given and not acted on.
    BFilePanel(file_panel_mode mode = B_OPEN_PANEL, BMessenger* target = nullptr,
               const entry_ref* directory = nullptr, uint32 node_flavors = 0,
               bool allow_multiple_selection = true, BMessage* message = nullptr,
               BRefFilter* filter = nullptr, bool modal = false, bool hide_when_done = true);
    virtual ~BFilePanel();
    BFilePanel(const BFilePanel&) = delete;
    BFilePanel& operator=(const BFilePanel&) = delete;

    void Show();
    void Hide();
    bool IsShowing() const;
    // The panel's window, e.g. to set its title. It belongs to the panel.
    BWindow* Window() const;
    file_panel_mode PanelMode() const { return mode_; }

    void SetTarget(BMessenger target);
    BMessenger Messenger() const;
    void SetMessage(BMessage* message);    // owned; null restores the default
    void SetRefFilter(BRefFilter* filter); // not owned
    void SetHideWhenDone(bool flag);
    bool HidesWhenDone() const;

    // The directory listed; a path or entry that is not a directory is ignored.
    void SetPanelDirectory(const char* path);
    void SetPanelDirectory(const entry_ref* directory);
    void SetPanelDirectory(const BEntry* directory);
    void SetPanelDirectory(const BDirectory* directory);
    void GetPanelDirectory(entry_ref* directory) const;
    void Refresh(); // reads the directory again

    void SetSaveText(const char* text); // the name field of a save panel
    // The types a save panel offers in a menu left of its buttons (none: no menu), and the one
    // chosen. Picking a type gives the name its extension (replacing one of the types'
    // extensions, else added). Typing a name with the extension of other types picks among
    // those the one at the same place in their run of types sharing that extension (so
    // "AIFF, 24 bits" becomes "WAV, 24 bits" when the name is given ".wav"). The answer then
    // carries the chosen type's index as "type" (int32).
    void SetSaveTypes(const std::vector<file_panel_type>& types, int32 chosen = 0);
    int32 SaveType() const; // -1 without types
    void SetButtonLabel(file_panel_button button, const char* label);

private:
    // Locks the panel's window; false once the window is gone (the application quit it).
    bool LockWindow() const;

    const file_panel_mode mode_;
    FilePanelWindow* window_;
    BMessenger window_messenger_;
};
