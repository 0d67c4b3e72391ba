// The document window: construction, menus, the close protocol and the message dispatch.

#include "window/window.h"

#include "app/codes.h"
#include "app/dolmets.h"
#include "app/filterhost.h"
#include "clip/dolmet.h"
#include "platform/app/Application.h"
#include "platform/app/Message.h"
#include "platform/interface/FilePanel.h"
#include "platform/interface/FilePanelPlace.h"
#include "platform/interface/Menu.h"
#include "platform/interface/MenuBar.h"
#include "platform/interface/MenuItem.h"
#include "platform/interface/Screen.h"
#include "platform/interface/StringView.h"
#include "platform/storage/Path.h"
#include "platform/storage/SafeFile.h"
#include "platform/support/Autolock.h"
#include "playback/player.h"
#include "tracks/sampleview.h"
#include "tracks/trackview.h"
#include "window/controlview.h"
#include "window/exportchoice.h"
#include "window/mastermeter.h"
#include "window/panelfilters.h"
#include "window/recentmenu.h"
#include "window/trackscrollbar.h"

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

const char DolmetsWindow::kOutputLostText[] =
    "Sound output lost: playing on silently until it returns";
const char DolmetsWindow::kOutputBackText[] = "Sound output is back";
const char DolmetsWindow::kStatusText[] = "Dolmets V0.4.1  Copyright the Dolmets developers";
const char DolmetsWindow::kHintText[] = "Drop a file on me!";

namespace {

constexpr rgb_color kLineColor = {230, 230, 230, 255};
constexpr rgb_color kTrackAreaColor = {216, 216, 216, 255};
// Posted to itself at the first of a burst of loaded clips: the arrangement is measured and
// shown once for all the clips loaded meanwhile.
constexpr uint32 kMsgShowLoaded = DOLMETS_FOURCC('s', 'h', 'l', 'd');
constexpr std::string_view kEllipsis = "\xE2\x80\xA6"; // after a configurable filter's name

// The menu owns the item once it is added. The pointer comes back so that the caller can change
// the item at once, as BuildMenus does to disable it.
BMenuItem* add_item(BMenu* menu, const char* label, uint32 command, char shortcut = 0)
{
    auto* item = new BMenuItem(label, new BMessage(command), shortcut);
    menu->AddItem(item);
    return item;
}

// Each new window 10 pixels right of and below the last; the cascade starts again at its
// top left before a window would pass the work area's edge.
BPoint cascade_position(int32 id, BRect work, BRect bounds)
{
    constexpr float kStep = 10, kLeft = 80, kTop = 30;
    // The smaller of the two free distances sets the length of the cascade, so neither edge is
    // passed. With a work area 1023 wide and 767 high and a window 599 by 199, room is min(344,
    // 538) = 344, which gives 35 places. Window 34 then stands 340 pixels along, and window 35 is
    // back at the top left.
    const float room = std::min(work.Width() - bounds.Width() - kLeft,
                                work.Height() - bounds.Height() - kTop);
    // At least one place, even where the window is larger than the work area and room is negative.
    // Without that bound the remainder in the next line could be taken by zero.
    const int32 places = std::max(1, int32(room / kStep) + 1);
    // A negative id counts as 0, since its remainder would be negative and put the window left of
    // and above the start.
    const float k = float(std::max(id, 0) % places);
    return BPoint(work.left + kLeft + kStep * k, work.top + kTop + kStep * k);
}

BStringView* make_line(BRect frame, const char* text, float font_size)
{
    auto* line = new BStringView(frame, "", text, B_FOLLOW_LEFT_RIGHT | B_FOLLOW_BOTTOM);
    line->SetFontSize(font_size);
    // View and low colour are the same, so the background that the text is drawn against matches
    // the rest of the line.
    line->SetViewColor(kLineColor);
    line->SetLowColor(kLineColor);
    return line;
}

} // namespace

// The order matters here: the player and the menu bar come first because later steps use the
// player's peaks and the bar's height, and the edit history comes last because it takes the
// arrangement as it then stands. Views are made first and added to the window together under its
// lock.
DolmetsWindow::DolmetsWindow(int32 width, int32 height, int32 id, BEntry* entry,
                             DolmetsWindowLinks links)
    : DocumentWindow(BRect(0, 0, width - 1, height - 1), "Dolmets", B_TITLED_WINDOW,
                     B_ASYNCHRONOUS_CONTROLS),
      window_id(id), filters(links.filters), application(links.application),
      pictures(links.pictures),
      frame_width(float(width)), frame_height(float(height))
{
    player = std::make_unique<DolmetsPlayer>(this);
    BMessenger self(this);
    open_panel = std::make_unique<BFilePanel>(B_OPEN_PANEL, &self, nullptr, 0, false,
                                              new BMessage(MSG_OPEN_PANEL_DONE));

    BuildMenus(filters);
    const float y0 = menu_bar->Frame().bottom + 1;
    const float right = float(width) - 1;
    control_view = new ControlView(BRect(0, y0, right, y0 + ControlView::kHeight - 1));
    hint_line = make_line(BRect(0, y0 + 46, right, y0 + 63), kHintText, 12);
    scroll_bar = new SampleScrollBar(BRect(0, y0 + 64, right, y0 + 77), B_HORIZONTAL);
    scroll_bar->SetResizingMode(B_FOLLOW_LEFT_RIGHT | B_FOLLOW_BOTTOM);
    status_line = make_line(BRect(0, y0 + 78, right, y0 + 93), kStatusText, 10);
    tracks_top = y0 + 46;
    // Shown once there are tracks; LayoutTracks gives it its size.
    track_area = new BView(BRect(0, tracks_top, right, tracks_top), "tracks", B_FOLLOW_NONE, 0);
    track_area->SetViewColor(kTrackAreaColor);
    track_area->Hide();
    // The bar starts with a range of 0 to 0 and hidden. The function captures this window, so the
    // bar must not report changes after the window is gone; as a child of track_area it belongs to
    // the window.
    track_bar = new TrackScrollBar(BRect(0, 0, B_V_SCROLL_BAR_WIDTH - 1, 0),
                                   [this](float value) { ScrollTracksTo(value); });
    track_bar->Hide();
    track_area->AddChild(track_bar);

    {
        BAutolock lock(this);
        ResizeTo(Bounds().Width(), y0 + 94);
        // The least and greatest height are equal, so at this point the user can change the width
        // but not the height.
        SetSizeLimits(kMinWidth, kMaxSize, y0 + 94, y0 + 94);
        // Comes after ResizeTo, because the cascade is worked out from the window's final bounds.
        MoveTo(cascade_position(id, BScreen().WorkArea(), Bounds()));
        AddChild(control_view);
        control_view->MasterLevel()->SetSource(&player->Peaks());
        AddChild(hint_line);
        AddChild(scroll_bar);
        AddChild(status_line);
        AddChild(track_area); // over the hint line's first row, as the last track's edge
    }
    if (links.show)
        Show();

    save_panel = std::make_unique<BFilePanel>(B_SAVE_PANEL, &self, nullptr, 0, false,
                                              new BMessage(MSG_SAVE_PANEL_DONE));
    // A panel of its own for ranges, with its own answer message, so that its title and file types
    // don't mix with those of the save panel that the project, the grandmix and the clips share.
    range_panel = std::make_unique<BFilePanel>(B_SAVE_PANEL, &self, nullptr, 0, false,
                                               new BMessage(MSG_SAVE_RANGE_PANEL_DONE));
    // The panel is a window of its own and needs its own lock while its title is set; holding this
    // window's lock would not do.
    if (BWindow* panel = range_panel->Window(); panel != nullptr && panel->Lock()) {
        panel->SetTitle("Save range");
        panel->Unlock();
    }

    if (entry != nullptr)
        DolmetsWindow::AddTrack(entry);
    BAutolock lock(this);
    // Taken after AddTrack, so the state the history starts from already holds the track of the
    // file the window was opened with.
    history = std::make_unique<EditHistory>(TakeArrangement(), change_count);
    UpdateEditMenu();
}

DolmetsWindow::~DolmetsWindow()
{
    // The player goes first: its sound thread must be done with the tracks before they go.
    player.reset();
}

// Commands that need a range, an active clip or a filled copy buffer start disabled.
// HandleRangeChanged and HandleDolmetActivated switch many of them later, finding each item by its
// command, so a command should stand once in its menu.
void DolmetsWindow::BuildMenus(FilterHost* filter_host)
{
    menu_bar = new BMenuBar(BRect(0, 0, frame_width - 1, 0), "");

    project_menu = new BMenu("Project");
    add_item(project_menu, "New…", MSG_NEW_WINDOW, 'N');
    add_item(project_menu, "Open…", MSG_OPEN_PROJECT, 'O');
    project_menu->AddItem(new RecentMenu());
    project_menu->AddSeparatorItem();
    add_item(project_menu, "Save", MSG_SAVE_PROJECT, 'S');
    add_item(project_menu, "Save as…", MSG_SAVE_PROJECT_AS);
    add_item(project_menu, "Close", B_QUIT_REQUESTED, 'W');
    project_menu->AddSeparatorItem();
    add_item(project_menu, "Save grandmix…", MSG_SAVE_GRANDMIX);
    project_menu->AddSeparatorItem();
    add_item(project_menu, "Record…", MSG_OPEN_RECORDER, 'R');
    project_menu->AddSeparatorItem();
    add_item(project_menu, "About…", B_ABOUT_REQUESTED);
    add_item(project_menu, "Quit", MSG_QUIT_ALL, 'Q');
    // These four commands concern the whole program, so their items are aimed at the application:
    // the linked one if there is one, otherwise the running one. FindItem's result is used
    // unchecked, so each command in this list must have its item in the menu above.
    const BMessenger app = application.IsValid() ? application : be_app_messenger;
    for (uint32 command : {uint32(MSG_NEW_WINDOW), uint32(MSG_OPEN_RECORDER),
                           uint32(B_ABOUT_REQUESTED), uint32(MSG_QUIT_ALL)})
        project_menu->FindItem(command)->SetTarget(app);

    dolmet_menu = new BMenu("Dolmet");
    add_item(dolmet_menu, "Open…", MSG_OPEN_DOLMET);
    add_item(dolmet_menu, "Save", MSG_SAVE_DOLMET)->SetEnabled(false);
    add_item(dolmet_menu, "Save as…", MSG_SAVE_DOLMET_AS)->SetEnabled(false);
    add_item(dolmet_menu, "Save as AIFF…", MSG_SAVE_DOLMET_AIFF)->SetEnabled(false);
    add_item(dolmet_menu, "Save as WAV…", MSG_SAVE_DOLMET_WAV)->SetEnabled(false);
    add_item(dolmet_menu, "Save as raw…", MSG_SAVE_DOLMET_RAW)->SetEnabled(false);

    edit_menu = new BMenu("Edit");
    edit_menu->AddItem(new BMenuItem("Undo", new BMessage(MSG_UNDO), 'Z'));
    // Made directly, because add_item has no parameter for modifiers: Redo shares its key with
    // Undo and differs by Shift.
    edit_menu->AddItem(new BMenuItem("Redo", new BMessage(MSG_REDO), 'Z', B_SHIFT_KEY));
    edit_menu->AddSeparatorItem();
    add_item(edit_menu, "Cut", MSG_CUT, 'X')->SetEnabled(false);
    add_item(edit_menu, "Copy", MSG_COPY, 'C')->SetEnabled(false);
    add_item(edit_menu, "Paste", MSG_PASTE, 'V')->SetEnabled(false);
    add_item(edit_menu, "Delete", MSG_DELETE)->SetEnabled(false);
    add_item(edit_menu, "Split", MSG_SPLIT, 'E')->SetEnabled(false);
    add_item(edit_menu, "Select all", MSG_SELECT_ALL, 'A');

    play_menu = new BMenu("Play");
    add_item(play_menu, "Range", MSG_PLAY_RANGE)->SetEnabled(false);
    add_item(play_menu, "Visible", MSG_PLAY_VISIBLE);
    add_item(play_menu, "All", MSG_PLAY_ALL, 'P');
    add_item(play_menu, "Copybuffer", MSG_PLAY_COPYBUFFER)->SetEnabled(false);
    add_item(play_menu, "Loop range", MSG_LOOP_RANGE, 'L')->SetEnabled(false);
    play_menu->AddItem(new BMenuItem("Record here", new BMessage(MSG_RECORD_HERE), 'R', B_SHIFT_KEY));
    add_item(play_menu, "Count-in", MSG_COUNT_IN);
    add_item(play_menu, "Measure latency…", MSG_MEASURE_LATENCY);
    play_menu->AddSeparatorItem();
    add_item(play_menu, "Stop", MSG_STOP, '.');

    range_menu = new BMenu("Range");
    add_item(range_menu, "Save…", MSG_SAVE_RANGE)->SetEnabled(false);
    range_menu->SetEnabled(false);

    view_menu = new BMenu("View");
    add_item(view_menu, "All", MSG_SHOW_ALL);
    add_item(view_menu, "Range", MSG_SHOW_RANGE)->SetEnabled(false);
    add_item(view_menu, "Zoom in", MSG_ZOOM_IN, '+');
    add_item(view_menu, "Zoom out", MSG_ZOOM_OUT, '-');
    view_menu->AddSeparatorItem();
    add_item(view_menu, "Taller tracks", MSG_TALLER_TRACKS);
    add_item(view_menu, "Shorter tracks", MSG_SHORTER_TRACKS);

    // Without a filter host an empty menu stands in, so filter_menu is never null and the handlers
    // can use it without a check.
    filter_menu = filter_host != nullptr ? filter_host->CreateFilterMenu() : new BMenu("Filters");
    filter_menu->SetEnabled(false);

    for (BMenu* menu :
         {project_menu, dolmet_menu, edit_menu, play_menu, range_menu, view_menu, filter_menu})
        menu_bar->AddItem(menu);
    BAutolock lock(this);
    AddChild(menu_bar);
    SetKeyMenuBar(menu_bar);
    // "+" is shifted "=" on many keyboards, and Ctrl takes the key without its shift.
    BMessage zoom_in(MSG_ZOOM_IN);
    for (uint32 modifiers : {uint32(0), uint32(B_SHIFT_KEY)})
        AddShortcut('=', modifiers, &zoom_in);
}

// Compares the names that the menus were made with, not item labels: "Range" finds the Range menu
// and not the Play item of that label. An unknown name gives null.
BMenu* DolmetsWindow::MenuNamed(const char* name) const
{
    for (BMenu* menu :
         {project_menu, dolmet_menu, edit_menu, play_menu, range_menu, view_menu, filter_menu}) {
        if (std::string_view(menu->Name()) == name)
            return menu;
    }
    return nullptr;
}

// Tries the linked application first, then the global one; with neither, the message is dropped.
// The message stays the caller's, which may pass one from its stack as the MSG_WINDOW_CLOSED case
// does.
void DolmetsWindow::PostToApplication(BMessage* message)
{
    if (application.IsValid())
        application.SendMessage(message);
    else if (be_app != nullptr)
        be_app->PostMessage(message);
}

void DolmetsWindow::SetMessage(const char* text)
{
    // The lock may be taken again by the thread that holds it, so this works from a message
    // handler as well as from other threads.
    BAutolock lock(this);
    status_line->SetText(text);
}

const char* DolmetsWindow::StatusText() const { return status_line->Text(); }

void DolmetsWindow::SetEnabled(BMenu* menu, uint32 command, bool enabled)
{
    if (menu == nullptr)
        return;
    // Stops at the first item with the command and doesn't look into submenus. Items without a
    // message, such as separators, are passed over.
    for (int32 i = 0; i < menu->CountItems(); i++) {
        BMenuItem* item = menu->ItemAt(i);
        if (item->Message() != nullptr && item->Message()->what == command) {
            item->SetEnabled(enabled);
            return;
        }
    }
}

// Gives null when the message has no id. Senders that mean the active track leave the id out, so
// the play commands ask HasInt32 first to tell that case from an id that finds no track.
TrackView* DolmetsWindow::TrackWithId(BMessage* message) const
{
    int32 id = 0;
    if (message->FindInt32(kFieldId, &id) != B_OK)
        return nullptr;
    return GetTrackView(id);
}

// Each field is optional, and a missing one leaves its menu items as they are, so a sender can
// report just the part that changed. UpdateEditItems comes last, after the single fields have been
// applied.
void DolmetsWindow::HandleRangeChanged(BMessage* message)
{
    float time = 0;
    if (message->FindFloat(kFieldTime, &time) == B_OK)
        filter_menu->SetEnabled(time > 0);
    bool is_range = false;
    if (message->FindBool(kFieldIsRange, &is_range) == B_OK) {
        range_menu->SetEnabled(is_range);
        for (uint32 command : {uint32(MSG_CUT), uint32(MSG_COPY), uint32(MSG_PASTE)})
            SetEnabled(edit_menu, command, is_range);
        SetEnabled(play_menu, MSG_PLAY_RANGE, is_range);
        SetEnabled(view_menu, MSG_SHOW_RANGE, is_range);
        SetEnabled(range_menu, MSG_SAVE_RANGE, is_range);
        control_view->EnableShowRange(is_range);
        UpdateLoopItem();
    }
    bool is_insert = false;
    // Must follow the block for the range, which sets Paste too: an insertion point without a
    // range disables Cut and Copy but leaves Paste enabled, since this later value wins.
    if (message->FindBool(kFieldIsInsert, &is_insert) == B_OK)
        SetEnabled(edit_menu, MSG_PASTE, is_insert);
    UpdateEditItems();
}

void DolmetsWindow::HandleDolmetActivated(BMessage* message)
{
    bool active = false;
    if (message->FindBool(kFieldActive, &active) == B_OK) {
        for (uint32 command : {uint32(MSG_SAVE_DOLMET), uint32(MSG_SAVE_DOLMET_AS),
                               uint32(MSG_SAVE_DOLMET_AIFF), uint32(MSG_SAVE_DOLMET_WAV),
                               uint32(MSG_SAVE_DOLMET_RAW)})
            SetEnabled(dolmet_menu, command, active);
    }
    bool from_file = false;
    // Comes after the loop, which has just given Save the same state as the other save items. For
    // an active clip that was not read from a file, the loop enables all five and this line turns
    // Save off again.
    if (message->FindBool(kFieldFromFile, &from_file) == B_OK)
        SetEnabled(dolmet_menu, MSG_SAVE_DOLMET, from_file);
    UpdateEditItems();
    float time = 0;
    if (message->FindFloat(kFieldTime, &time) == B_OK) {
        edit_menu->SetEnabled(time > 0);
        filter_menu->SetEnabled(time > 0);
    }
}

// Needs an active clip in the active track. The choice ends in one of two ways: the filter host
// opens a settings window, or a filter without one is applied at once by posting MSG_FILTER_APPLY
// with its id.
void DolmetsWindow::HandleFilterChosen(BMessage* message)
{
    TrackView* track = ActiveTrackView();
    Dolmet* clip = track != nullptr ? track->ActiveDolmet() : nullptr;
    int32 index = 0;
    if (filters == nullptr || clip == nullptr)
        return;
    // Looked for before the index: a message with a plugin key is a plugin's, even if it has an
    // index as well.
    if (const char* plugin = nullptr; message->FindString(kFieldPlugin, &plugin) == B_OK) {
        HandlePluginChosen(plugin);
        return;
    }
    if (message->FindInt32(kFieldIndex, &index) != B_OK)
        return;
    BMenuItem* item = filter_menu->ItemAt(index);
    if (item == nullptr)
        return;
    const std::string name = item->Label();
    // The label is the key by which the host knows the filter, so it has to stay as the host made
    // it, with its ellipsis if there is one. An answer other than kNoConfigWindow ends the choice
    // here.
    if (filters->OpenFilterWindow(name.c_str(), this, clip) != FilterHost::kNoConfigWindow)
        return;
    image_id image = -1;
    if (filters->FindFilterId(name.c_str(), &image) == 0) {
        BMessage apply(MSG_FILTER_APPLY);
        apply.AddInt32(kFieldId, image);
        PostMessage(&apply);
    }
}

// Uses filters without a check, so the caller must have made sure there is a host, as
// HandleFilterChosen does. The key is first turned into a filter id; from there the path is that
// of a built-in filter: settings window, or MSG_FILTER_APPLY at once.
void DolmetsWindow::HandlePluginChosen(const char* key)
{
    const image_id id = filters->PluginFilterId(key);
    if (id < 0) {
        SetMessage((std::string(key) + " cannot be used: it is no longer installed, or too many "
                                       "plugins are in use")
                       .c_str());
        return;
    }
    if (filters->OpenPluginWindow(id, this) != FilterHost::kNoConfigWindow)
        return;
    BMessage apply(MSG_FILTER_APPLY);
    apply.AddInt32(kFieldId, id);
    PostMessage(&apply);
}

// Runs on the window's thread. Short commands are done in place and longer ones go to a handler.
// Each case returns, so the base class sees just the commands that have no case here.
void DolmetsWindow::MessageReceived(BMessage* message)
{
    switch (message->what) {
    case MSG_OPEN_PROJECT:
    case MSG_OPEN_DOLMET:
    {
        const bool project = message->what == MSG_OPEN_PROJECT;
        // Both commands share one panel, and its title is what tells them apart later:
        // MSG_OPEN_PANEL_DONE compares it with "Open project". The two texts must be changed
        // together.
        if (BWindow* panel = open_panel->Window(); panel != nullptr && panel->Lock()) {
            panel->SetTitle(project ? "Open project" : "Open dolmet");
            panel->Unlock();
        }
        // The filters are of different types, and the conditional needs one common type, hence the
        // cast to the base.
        open_panel->SetRefFilter(project ? static_cast<BRefFilter*>(&project_filter())
                                         : &sound_file_filter());
        show_file_panel(open_panel.get(), this, project ? kPanelProject : kPanelDolmet,
                        ProjectFolder());
        return;
    }
    case MSG_OPEN_RECENT: {
        const char* path = nullptr;
        if (message->FindString(kFieldPath, &path) != B_OK)
            return;
        BEntry entry(path);
        // The check follows symbolic links, so a link that leads to a project file is accepted. A
        // listed project may have been moved or deleted since, which ends in a message instead of
        // an open.
        if (!BEntry(path, true).IsFile() || IsProject(&entry) != B_OK) {
            SetMessage((std::string("Project not found: ") + path).c_str());
            return;
        }
        OpenProject(&entry);
        return;
    }
    case MSG_OPEN_PANEL_DONE: {
        entry_ref ref;
        if (message->FindRef(kFieldRefs, &ref) != B_OK)
            return;
        BEntry entry(&ref);
        if (entry.InitCheck() != B_OK || RefuseNonRegular(entry))
            return;
        std::string title;
        // The title is copied under the panel's lock, because the text belongs to the panel's
        // window and is used after the unlock.
        if (BWindow* panel = open_panel->Window(); panel != nullptr && panel->Lock()) {
            title = panel->Title();
            panel->Unlock();
        }
        BEntry folder;
        BPath folder_path;
        // Projects and clips keep separate folders, so opening a clip doesn't move the place where
        // the project panel opens next.
        if (entry.GetParent(&folder) == B_OK && folder.GetPath(&folder_path) == B_OK)
            remember_panel_folder(title == "Open project" ? kPanelProject : kPanelDolmet,
                                  folder_path.Path());
        if (title == "Open project") {
            OpenProject(&entry);
        } else {
            AddTrackView()->AddDolmet(0, &entry);
            CalcTotalTime();
            NoteChange("open dolmet");
        }
        return;
    }
    case MSG_SAVE_PROJECT:
        // Without a name there is no file to write to, so Save turns into Save as.
        if (!project_name.empty())
            SaveProject(nullptr, nullptr);
        else
            PostMessage(MSG_SAVE_PROJECT_AS);
        return;
    case MSG_SAVE_PROJECT_AS:
        ShowSavePanel("Save project", project_name.c_str());
        return;
    case MSG_SAVE_GRANDMIX:
        if (!tracks.empty())
            ShowSavePanel("Save Grandmix", "");
        return;
    case MSG_SAVE_DOLMET:
        if (TrackView* track = ActiveTrackView()) {
            save_clip = track->ActiveDolmet();
            if (save_clip != nullptr && save_clip->GetFileName()[0] == '\0')
                PostMessage(MSG_SAVE_DOLMET_AS);
        }
        return;
    case MSG_SAVE_DOLMET_AS:
        PrepareClipSave("Save dolmet");
        return;
    case MSG_SAVE_DOLMET_AIFF:
        PrepareClipSave("Save AIFF");
        return;
    case MSG_SAVE_DOLMET_WAV:
        PrepareClipSave("Save WAV");
        return;
    case MSG_SAVE_DOLMET_RAW:
        PrepareClipSave("Save raw");
        return;
    case MSG_SAVE_RANGE: {
        TrackView* track = ActiveTrackView();
        // A negative start stands for no range, here and in the filter handlers; 0 is a range at
        // the very beginning.
        if (track != nullptr && track->RangeStart() >= 0) {
            range_panel->SetSaveTypes(export_panel_types(), export_panel_type(range_format));
            show_file_panel(range_panel.get(), this, kPanelRange, ProjectFolder());
        }
        return;
    }
    case MSG_SAVE_PANEL_DONE:
        HandleSavePanel(message);
        return;
    case MSG_SAVE_RANGE_PANEL_DONE: {
        range_panel->Hide();
        entry_ref directory;
        const char* name = nullptr;
        TrackView* track = ActiveTrackView();
        if (message->FindRef(kFieldDirectory, &directory) == B_OK && track != nullptr &&
            message->FindString(kFieldName, &name) == B_OK) {
            const std::optional<ExportFormat> chosen = answered_export_format(message);
            // Without a format in the answer, range_format keeps the last choice for the next
            // panel, and the empty value is passed on to the track as it is.
            if (chosen)
                range_format = *chosen;
            remember_panel_folder(kPanelRange, directory.FullPath());
            track->SaveRangeRequested(&directory, name, gain_from_db(master_db), chosen);
        }
        return;
    }
    case MSG_WINDOW_CLOSED: {
        // A new message is built because the application needs to know which window has closed,
        // and the one received need not carry this window's id.
        BMessage closed(MSG_WINDOW_CLOSED);
        closed.AddInt32(kFieldId, window_id);
        PostToApplication(&closed);
        return;
    }
    case MSG_SELECT_ALL:
        if (TrackView* track = ActiveTrackView())
            track->RangeAll();
        return;
    case MSG_ARRANGEMENT_CHANGED: {
        const char* action = "change";
        message->FindString(kFieldAction, &action);
        CalcTotalTime();
        NoteChange(action);
        return;
    }
    case MSG_UNDO:
        Undo();
        return;
    case MSG_REDO:
        Redo();
        return;
    case MSG_CUT:
    case MSG_COPY:
    case MSG_PASTE:
    case MSG_DELETE:
    case MSG_SPLIT:
        HandleEditCommand(message->what);
        return;
    case MSG_MOVE_TO_TRACK:
        HandleMoveToTrack(message);
        return;
    case MSG_PLAY_COPYBUFFER:
        PlayCopyBuffer();
        return;
    case MSG_DOLMET_LOADED:
        // Three clips loaded in a row cause one update: the first sets the flag and posts, the
        // next two find it set. The flag is cleared when the posted message arrives, so a later
        // clip starts a new round.
        if (!show_loaded_posted) {
            show_loaded_posted = true;
            PostMessage(kMsgShowLoaded);
        }
        return;
    case kMsgShowLoaded:
        show_loaded_posted = false;
        CalcTotalTime();
        SetVisibleTime(total_time);
        return;
    case MSG_PLAY_RANGE:
        // The same command comes from a track, with its id, and from the menu, without one; the
        // menu's means the active track.
        PlayRange(message->HasInt32(kFieldId) ? TrackWithId(message) : ActiveTrackView());
        return;
    case MSG_PLAY_ALL:
        // Here a missing id means the whole mix, not the active track as with the range and the
        // visible part.
        if (message->HasInt32(kFieldId))
            PlayAll(TrackWithId(message));
        else
            PlayGrandMix();
        return;
    case MSG_PLAY_VISIBLE:
        PlayDisplay(message->HasInt32(kFieldId) ? TrackWithId(message) : ActiveTrackView());
        return;
    case MSG_STOP:
        StopPlayingAll();
        return;
    case MSG_MIX_CHANGED:
        UpdateMixGains();
        NoteChange("mixer change");
        return;
    case MSG_MASTER_GAIN: {
        float db = 0;
        // A value that is out of bounds or equal to the present one is ignored, so a control that
        // reports the same level twice doesn't note a change.
        if (message->FindFloat(kFieldGain, &db) == B_OK && valid_gain_db(db) && db != master_db) {
            SetMasterGainDb(db);
            NoteChange("master gain change");
        }
        return;
    }
    case MSG_RECORD_HERE:
        RecordHere();
        return;
    case MSG_MEASURE_LATENCY:
        MeasureLatency();
        return;
    case MSG_LOOP_RANGE:
        loop_range = !loop_range;
        if (BMenuItem* item = play_menu->FindItem(MSG_LOOP_RANGE))
            item->SetMarked(loop_range);
        return;
    case MSG_COUNT_IN:
        take.count_in = !take.count_in;
        if (BMenuItem* item = play_menu->FindItem(MSG_COUNT_IN))
            item->SetMarked(take.count_in);
        return;
    case MSG_TAKE_STARTED:
        HandleTakeStarted(message);
        return;
    case MSG_TAKE_DONE:
        HandleTakeDone(message);
        return;
    case MSG_TAKE_FAILED:
        HandleTakeFailed(message);
        return;
    case MSG_OUTPUT_CHANGED: {
        bool connected = false;
        message->FindBool(kFieldConnected, &connected);
        SetMessage(connected ? kOutputBackText : kOutputLostText);
        return;
    }
    case MSG_SHOW_ALL:
        ShowAll();
        return;
    case MSG_SHOW_RANGE:
        ShowRange();
        return;
    case MSG_ZOOM_IN:
        ZoomIn();
        return;
    case MSG_ZOOM_OUT:
        ZoomOut();
        return;
    case MSG_TALLER_TRACKS:
        ChangeTrackHeights(kTrackHeightStep);
        return;
    case MSG_SHORTER_TRACKS:
        ChangeTrackHeights(-kTrackHeightStep);
        return;
    case MSG_TRACK_HEIGHT: {
        float height = 0;
        if (TrackView* track = TrackWithId(message);
            track != nullptr && message->FindFloat(kFieldHeight, &height) == B_OK)
            SetTrackHeight(track, height);
        return;
    }
    case MSG_TRACK_ACTIVATED:
        if (message->HasInt32(kFieldId))
            ActivateTrackView(TrackWithId(message));
        return;
    case MSG_REMOVE_TRACK:
        if (TrackView* track = TrackWithId(message)) {
            // The track is removed first and the change noted afterwards, the order the other
            // edits in this function keep too.
            RemoveTrackView(track);
            NoteChange("remove track");
        }
        return;
    case MSG_RANGE_CHANGED:
        HandleRangeChanged(message);
        return;
    case MSG_DOLMET_ACTIVATED:
        HandleDolmetActivated(message);
        return;
    case MSG_FILTER_CHOSEN:
        HandleFilterChosen(message);
        return;
    case MSG_FILTER_APPLY:
        HandleFilterApply(message);
        return;
    case MSG_FILTER_PREVIEW:
        HandleFilterPreview(message);
        return;
    case MSG_FILTER_DONE:
        HandleFilterDone(message);
        return;
    case MSG_PLUGINS_LISTED:
        if (filters != nullptr)
            filters->UpdatePluginMenus(filter_menu);
        return;
    case MSG_FILTER_CANCEL: {
        int32 id = 0;
        if (filters != nullptr && message->FindInt32(kFieldId, &id) == B_OK)
            filters->CancelFilter(id);
        return;
    }
    case B_SIMPLE_DATA:
        HandleDrop(message);
        return;
    case B_MOUSE_WHEEL_CHANGED:
        HandleWheel(message);
        return;
    case MSG_SAVE_QUESTION_ANSWERED:
        HandleSaveQuestion(message);
        return;
    case MSG_WRITE_RECOVERY:
        WriteRecovery();
        return;
    case B_CANCEL: {
        // The project's save panel closed without a save: a close waiting for it stays open.
        int32 old_what = 0;
        // old_what names the message the closed panel would have sent. Closing the open panel or
        // the range panel therefore leaves a waiting close alone.
        if (message->FindInt32("old_what", &old_what) == B_OK &&
            uint32(old_what) == MSG_SAVE_PANEL_DONE)
            after_save = AfterSave::kNothing;
        return;
    }
    default:
        DocumentWindow::MessageReceived(message);
    }
}

// Starts the filter on the active track, over its range if it has one and otherwise over all of
// it. The work goes on after this returns: each run started reports with MSG_FILTER_DONE, and
// HandleFilterDone counts them down through filter_runs.
void DolmetsWindow::HandleFilterApply(BMessage* message)
{
    TrackView* track = ActiveTrackView();
    int32 id = 0;
    if (filters == nullptr || track == nullptr || message->FindInt32(kFieldId, &id) != B_OK)
        return;
    // One batch at a time. A filter chosen during a batch is kept as a copy of its message, since
    // the original doesn't outlive this call, and is posted again when the last run has reported.
    if (filter_runs.pending > 0) {
        waiting_filters.push_back(*message);
        return;
    }
    track->StopPlaying();
    if (filters->InitPreviewFilter(id, track) != 0)
        return;
    // The runs change the clips' files themselves, so the backups must be complete before the
    // first one starts. If they can't be made, the filter is taken off the track again and no file
    // is touched.
    std::vector<FileBackup> backups;
    if (!BackUpFilterFiles(track, &backups)) {
        track->SetFilter(nullptr, nullptr);
        return;
    }
    if (track->RangeStart() >= 0)
        track->InitPlayRange();
    else
        track->InitPlayAll();
    const int32 started = track->StartApplyFilter();
    std::string name = filters->FindFilterNode(id)->name;
    // The size counted is in bytes, and the ellipsis has three: "Echo…" is 7 bytes long and is cut
    // to the 4 of "Echo". A name that is nothing but an ellipsis is kept, so the status text has
    // something to show.
    if (name.size() > kEllipsis.size() && name.ends_with(kEllipsis))
        name.resize(name.size() - kEllipsis.size());
    if (filter_runs.pending == 0) {
        filter_runs = FilterRuns{name, 0, 0, {}, -1, {}};
        filter_runs.id = id;
    } else if (filter_runs.filter != name) {
        filter_runs.filter = "Filters";
        filter_runs.id = -1;
    }
    // Must be the number of runs that will report. Were it higher, the batch would never end and
    // later filters would wait for good.
    filter_runs.pending += started;
    if (started > 0) {
        // With runs under way the backups pass to the noted change. With none started nothing
        // refers to them, so they are deleted here instead of being left on disk.
        NoteChange(("filter " + name).c_str(), std::move(backups));
    } else {
        for (const FileBackup& backup : backups)
            BEntry(backup.before.c_str()).Remove();
    }
    if (started == 0 && filter_runs.pending == 0)
        SetMessage((name + " was not applied: no clip of the track has a sound file").c_str());
}

// Called once for each run. It records the result, and the last report of the batch then reloads
// shared files, releases the waiting filters and shows one summary for all.
void DolmetsWindow::HandleFilterDone(BMessage* message)
{
    int32 status = B_OK;
    const char* file = "";
    message->FindInt32(kFieldStatus, &status);
    message->FindString(kFieldName, &file);
    // A report with no batch under way is ignored, which keeps pending from falling below zero.
    if (filter_runs.pending <= 0)
        return;
    if (status == B_OK)
        filter_runs.applied++;
    else if (filter_runs.failure.empty() && status != B_NOT_ALLOWED)
        filter_runs.failure = std::string("could not write ") + file + ": " + safe_file_error(status);
    entry_ref changed;
    if (message->FindRef(kFieldRefs, &changed) == B_OK)
        filter_runs.files.push_back(changed);
    // With three runs, the first two reports return here with 2 and 1 pending; the third brings it
    // to 0 and goes on.
    if (--filter_runs.pending > 0)
        return;
    ReloadSharedFiles(filter_runs.files);
    filter_runs.files.clear();
    UpdateEditMenu();
    // The list is emptied before its messages are posted, in the order they were chosen. When they
    // arrive, the first to start runs makes those behind it wait again, so they are applied one
    // after another.
    for (BMessage& waiting : std::exchange(waiting_filters, {}))
        PostMessage(&waiting);
    // The posted messages are only queued and can't be handled before this function returns, so
    // filter_runs still describes the batch just finished. Two successes and a failure read "Echo
    // applied to 2 clips; could not write …".
    const int32 applied = filter_runs.applied;
    std::string text = filter_runs.filter + " applied to " + std::to_string(applied) +
                       (applied == 1 ? " clip" : " clips");
    if (!filter_runs.failure.empty())
        text += "; " + filter_runs.failure;
    if (filters != nullptr && filters->TakeMisbehaved(filter_runs.id))
        text += "; " + filter_runs.filter + " put out values that are no numbers: silenced";
    SetMessage(text.c_str());
}

// Clips of a file that several clips play hold samples or a picture of the file from before
// the filter (every run changes its part in the file, and only in its own clip): once all
// runs are done, they read the file again.
void DolmetsWindow::ReloadSharedFiles(const std::vector<entry_ref>& changed)
{
    std::vector<entry_ref> files = changed;
    // unique drops equal neighbours, so the list is sorted first. A file changed in two clips is
    // reported twice: a, b, a becomes a, a, b and then a, b. Without this its clips would be
    // reloaded twice.
    std::sort(files.begin(), files.end());
    files.erase(std::unique(files.begin(), files.end()), files.end());
    std::vector<std::pair<SampleView*, Dolmet*>> stale;
    for (const entry_ref& file : files) {
        std::vector<std::pair<SampleView*, Dolmet*>> sharing;
        for (TrackView* track : tracks) {
            SampleView* lane = track->Lane();
            for (int32 i = 0; lane != nullptr && i < lane->CountDolmets(); i++) {
                entry_ref ref;
                Dolmet* clip = lane->DolmetAt(i);
                // Clips are matched by the file they refer to, across all tracks, so the same file
                // in two tracks counts as shared.
                if (clip->entry.GetRef(&ref) == B_OK && ref == file)
                    sharing.emplace_back(lane, clip);
            }
        }
        // A file with a single clip is left out, as that clip's own run made the change. With two
        // or more, all of them are reloaded, including those that were filtered, since each may
        // lack the others' parts.
        if (sharing.size() > 1)
            stale.insert(stale.end(), sharing.begin(), sharing.end());
    }
    if (stale.empty())
        return;
    player->StopPlayingAll(); // nothing plays from samples about to be replaced
    for (const auto& [lane, clip] : stale)
        lane->ReloadClip(clip);
}

// Sets the filter up on the track as HandleFilterApply does, but then hands the track to the
// player instead of starting runs on the files, so it makes no backups and notes no change.
void DolmetsWindow::HandleFilterPreview(BMessage* message)
{
    TrackView* track = ActiveTrackView();
    int32 id = 0;
    if (filters == nullptr || track == nullptr || message->FindInt32(kFieldId, &id) != B_OK)
        return;
    if (filters->InitPreviewFilter(id, track) != 0)
        return;
    // What is to be played is chosen first; StartPlaying then begins the sound.
    if (track->RangeStart() >= 0)
        player->PlayRange(track);
    else
        player->PlayAll(track);
    player->StartPlaying();
}

// Takes files dropped on the window. Projects are opened, and the sound files of one drop go
// together into one new track. With a project, a.wav and b.wav, the project is opened, then one
// track gets both clips and one change is noted.
void DolmetsWindow::HandleDrop(BMessage* message)
{
    type_code type = 0;
    int32 count = 0;
    if (message->GetInfo(kFieldRefs, &type, &count) != B_OK || type != B_REF_TYPE)
        return;
    TrackView* drop_track = nullptr;
    bool first = true;
    for (int32 i = 0; i < count; i++) {
        entry_ref ref;
        // An entry that can't be read or is refused is skipped, and the rest of the drop still
        // goes on.
        if (message->FindRef(kFieldRefs, i, &ref) != B_OK)
            continue;
        BEntry entry(&ref);
        if (entry.InitCheck() != B_OK || RefuseNonRegular(entry))
            continue;
        if (IsProject(&entry) == B_OK) {
            OpenProject(&entry); // counts as a change unless the window was empty
            continue;
        }
        // The track is made at the first sound file and not before the loop, so dropping nothing
        // but projects adds no empty track.
        if (first)
            drop_track = AddTrackView();
        first = false;
        if (drop_track != nullptr)
            drop_track->AddDolmet(-1, &entry);
    }
    // first is false once a sound file has been reached; the total time and the change are then
    // dealt with once for the whole drop.
    if (!first) {
        CalcTotalTime();
        NoteChange("add clips");
    }
}

// Takes the filter host from the running application if there is one. Otherwise the links keep
// their default values. The application owns the host and the window just holds a pointer, so the
// host must outlive the window.
DocumentWindow* make_dolmets_window(int32 width, int32 height, int32 id, BEntry* entry)
{
    DolmetsWindowLinks links;
    if (Dolmets* app = dolmets_app())
        links.filters = &app->Filters();
    return new DolmetsWindow(width, height, id, entry, links);
}
