/*
 * Drives BFilePanel from outside with synthetic clicks, keys and wheel turns, then checks what it
 * lists, shows and answers. PanelFixture joins a temporary folder tree, a target window that
 * records messages and a panel aimed at that target. Input goes to the panel's window, Sync() lets
 * the panel and then the target work off their messages, and the checks read the views under the
 * window's lock or the messages recorded so far. The save type functions are also tested directly,
 * without a window. Tests that expect alerts create a BApplication first and poll its window list,
 * because an alert runs in a thread of its own.
 */
#include "platform/app/Application.h"
#include "platform/interface/Alert.h"
#include "platform/interface/Button.h"
#include "platform/interface/FileListView.h"
#include "platform/interface/FilePanel.h"
#include "platform/interface/FilePanelTypes.h"
#include "platform/interface/MenuBar.h"
#include "platform/interface/MenuItem.h"
#include "platform/interface/ScrollBar.h"
#include "platform/interface/StringView.h"
#include "platform/kernel/OS.h"
#include "platform/interface/TextControl.h"
#include "platform/storage/Directory.h"
#include "platform/storage/Entry.h"
#include "platform/support/Autolock.h"
#include "tests/interface_controls/harness.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

constexpr uint32 MSG_OPEN_DONE = 4;
constexpr uint32 MSG_SAVE_DONE = 14;

// A temporary directory with folders, files and a hidden file.
struct TempTree
{
    std::string root;
    TempTree()
    {
        // mkdtemp() writes the final name over the X's, so the pattern has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/dolmets_panel_XXXXXX";
        root = BDirectory(mkdtemp(pattern)).DirPath();
        for (const char* dir : {"zeta", "Alpha"})
            std::filesystem::create_directory(root + "/" + dir);
        // The names mix upper and lower case so that a plain byte order would show: it would put
        // "C.txt" before "a.wav". The folders are made first because "zeta/inner.wav" needs its
        // own.
        for (const char* file : {"b.aiff", "a.wav", "C.txt", ".hidden", "zeta/inner.wav"})
            std::ofstream(root + "/" + file) << "x";
    }
    ~TempTree() { std::filesystem::remove_all(root); }
    // An empty path gives the ref of the root itself. The joined string is a temporary that lives
    // until the whole statement ends, so its c_str() stays valid through GetRef().
    entry_ref Ref(const std::string& relative = "") const
    {
        entry_ref ref;
        BEntry(relative.empty() ? root.c_str() : (root + "/" + relative).c_str()).GetRef(&ref);
        return ref;
    }
};

struct PanelFixture
{
    // Declared first and so destroyed last: the destructor's body ends the panel and the target
    // before the folder is removed from under them.
    TempTree tree;
    // Not deleted here: Close() quits the window, and a window that quits deletes itself.
    TestWindow* target = new TestWindow();
    BFilePanel* panel;
    BWindow* window;

    PanelFixture(file_panel_mode mode, uint32 what)
    {
        // The target runs before the panel gets a messenger to it, so an answer finds a thread
        // that handles it.
        target->Start();
        BMessenger messenger(target);
        const entry_ref start = tree.Ref();
        panel = new BFilePanel(mode, &messenger, &start, 0, false, new BMessage(what));
        // Borrowed from the panel, so it is not to be used once the panel is deleted.
        window = panel->Window();
    }
    ~PanelFixture()
    {
        // The panel goes first, so that it never outlives the window it reports to.
        delete panel;
        target->Close();
    }

    // The panel, then the target, so that whatever the panel sent has arrived.
    void Sync()
    {
        // A failed ASSERT leaves only this function, not the test that called it; the test goes on
        // with its next line.
        ASSERT_EQ(headless_sync(window), B_OK);
        target->Sync();
    }
    // Takes no lock itself: the caller holds the window's lock for as long as it uses the list.
    FileListView* List() { return static_cast<FileListView*>(window->FindView("list")); }
    std::vector<std::string> Listing()
    {
        // The listing belongs to the window's thread, so the names are copied out under the lock
        // and compared after it is released.
        window->Lock();
        std::vector<std::string> names;
        for (int32 i = 0; i < List()->CountEntries(); i++)
            names.push_back(List()->EntryAt(i)->name);
        window->Unlock();
        return names;
    }
    std::string Path()
    {
        window->Lock();
        const std::string path = static_cast<BStringView*>(window->FindView("path"))->Text();
        window->Unlock();
        return path;
    }
    // Finds the point to click for an entry, in the window's coordinates: the row's frame goes
    // from the list to the screen, then the window's left top corner is taken off. The point lies
    // 30 in from the row's left edge and halfway down. The name has to be listed, and its row in
    // view, for a click to land on it.
    BPoint Row(const char* name)
    {
        window->Lock();
        FileListView* list = List();
        const BRect row = list->ConvertToScreen(list->RowFrame(list->IndexOf(name)));
        const BPoint where =
            BPoint(row.left + 30, (row.top + row.bottom) / 2) - window->Frame().LeftTop();
        window->Unlock();
        return where;
    }
    void Click(const char* name)
    {
        headless_click(window, Row(name));
        Sync();
    }
    void DoubleClick(const char* name)
    {
        // Measured once, before the first click, so that both presses hit the same point even if
        // the first one changes the list.
        const BPoint where = Row(name);
        headless_click(window, where);
        headless_mouse_down(window, where, 1, 0, 2);
        headless_mouse_up(window, where);
        Sync();
    }
};

TEST(FilePanel, ListsFoldersFirstSortedByName)
{
    PanelFixture f(B_OPEN_PANEL, MSG_OPEN_DONE);
    f.panel->Show();
    f.Sync();
    EXPECT_TRUE(f.panel->IsShowing());
    // ".." comes before the folders, folders before files, and case does not count: "a.wav"
    // precedes "C.txt". ".hidden" is left out.
    EXPECT_EQ(f.Listing(),
              (std::vector<std::string>{"..", "Alpha", "zeta", "a.wav", "b.aiff", "C.txt"}));
    EXPECT_EQ(f.Path(), f.tree.root);
}

TEST(FilePanel, OpenPanelGoesIntoFoldersAndAnswersRefs)
{
    PanelFixture f(B_OPEN_PANEL, MSG_OPEN_DONE);
    f.window->Lock();
    // A title set by the panel's owner has to survive entering folders and hiding; the last line
    // of the test checks it.
    f.window->SetTitle("Open dolmet");
    f.window->Unlock();
    f.panel->Show();
    f.Sync();
    f.DoubleClick("zeta");
    EXPECT_EQ(f.Path(), f.tree.root + "/zeta");
    EXPECT_EQ(f.Listing(), (std::vector<std::string>{"..", "inner.wav"}));
    f.DoubleClick("..");
    EXPECT_EQ(f.Path(), f.tree.root);
    // Keyboard: select the folder, Enter goes in; then the file, Enter confirms.
    f.Click("zeta");
    headless_key(f.window, "\n");
    f.Sync();
    EXPECT_EQ(f.Path(), f.tree.root + "/zeta");
    // Enter on a folder only lists it, so nothing may have reached the target yet.
    EXPECT_TRUE(f.target->Received(MSG_OPEN_DONE).empty());
    f.Click("inner.wav");
    headless_key(f.window, "\n");
    f.Sync();
    ASSERT_TRUE(f.target->WaitFor(MSG_OPEN_DONE));
    entry_ref ref;
    ASSERT_EQ(f.target->Received(MSG_OPEN_DONE)[0].FindRef("refs", &ref), B_OK);
    EXPECT_EQ(ref, f.tree.Ref("zeta/inner.wav"));
    EXPECT_FALSE(f.panel->IsShowing()) << "the panel hides itself when done";
    EXPECT_STREQ(f.window->Title(), "Open dolmet");
}

TEST(FilePanel, SavePanelAnswersDirectoryAndName)
{
    PanelFixture f(B_SAVE_PANEL, MSG_SAVE_DONE);
    // Also shows that clicking a folder leaves the name alone: "take1" has to come back in the
    // answer after "Alpha" is clicked and entered.
    f.panel->SetSaveText("take1");
    f.panel->SetButtonLabel(B_DEFAULT_BUTTON, "Set");
    f.panel->Show();
    f.Sync();
    f.window->Lock();
    EXPECT_STREQ(static_cast<BButton*>(f.window->FindView("default"))->Label(), "Set");
    f.window->Unlock();

    // A selected folder is entered first; the next Enter saves there.
    f.Click("Alpha");
    headless_key(f.window, "\n");
    f.Sync();
    EXPECT_EQ(f.Path(), f.tree.root + "/Alpha");
    EXPECT_TRUE(f.target->Received(MSG_SAVE_DONE).empty());
    headless_key(f.window, "\n");
    ASSERT_TRUE(f.target->WaitFor(MSG_SAVE_DONE));
    // Kept as a copy because FindString() hands out a pointer into the message; a temporary
    // message would take the name with it.
    const BMessage answer = f.target->Received(MSG_SAVE_DONE)[0];
    entry_ref directory;
    const char* name = nullptr;
    ASSERT_EQ(answer.FindRef("directory", &directory), B_OK);
    ASSERT_EQ(answer.FindString("name", &name), B_OK);
    EXPECT_EQ(directory, f.tree.Ref("Alpha"));
    EXPECT_STREQ(name, "take1");
    EXPECT_FALSE(f.panel->IsShowing());
}

TEST(FilePanel, SavePanelTakesTypedAndClickedNames)
{
    PanelFixture f(B_SAVE_PANEL, MSG_SAVE_DONE);
    f.panel->Show();
    f.Sync();
    headless_key(f.window, "\n"); // an empty name saves nothing
    f.Click("b.aiff");            // a file proposes its name
    f.window->Lock();
    EXPECT_STREQ(static_cast<BTextControl*>(f.window->FindView("name"))->Text(), "b.aiff");
    f.window->Unlock();
    headless_click(f.window, BPoint(200, 275)); // into the name field
    headless_key(f.window, "\x04");             // End
    headless_type(f.window, "2");
    f.Sync();
    // The folder changes after the name is typed, and the answer must pair the new folder with the
    // unchanged name.
    f.panel->SetPanelDirectory(f.tree.Ref("zeta").FullPath().c_str());
    headless_key(f.window, "\n");
    ASSERT_TRUE(f.target->WaitFor(MSG_SAVE_DONE));
    const BMessage answer = f.target->Received(MSG_SAVE_DONE)[0];
    entry_ref directory;
    const char* name = nullptr;
    answer.FindRef("directory", &directory);
    answer.FindString("name", &name);
    EXPECT_EQ(directory, f.tree.Ref("zeta"));
    EXPECT_STREQ(name, "b.aiff2");
    // One answer in all, which also proves that the first Enter, on the empty name, sent nothing.
    EXPECT_EQ(f.target->Received(MSG_SAVE_DONE).size(), 1u);
}

// The alert a window shows, once it runs (the application's window list holds it).
BAlert* wait_for_alert()
{
    // 5000 rounds with a pause of 2 ms come to ten seconds or more before giving up with null.
    for (int i = 0; i < 5000; i++) {
        for (int32 w = 0; w < count_windows(); w++) {
            auto* alert = dynamic_cast<BAlert*>(window_at(w));
            // The order matters: an alert can be in the list before its thread runs, so the thread
            // is checked first, and the sync then proves that the alert handles messages and can
            // take input.
            if (alert != nullptr && alert->Thread() >= 0 && headless_sync(alert) == B_OK)
                return alert;
        }
        snooze(2000);
    }
    return nullptr;
}

// The counterpart of wait_for_alert(): polls until the window list holds no alert, with the same
// limit, and returns false if one is still there at the end. After it succeeds, a pointer to the
// dismissed alert must not be used.
bool no_alert_left()
{
    for (int i = 0; i < 5000; i++) {
        bool any = false;
        for (int32 w = 0; w < count_windows(); w++)
            any = any || dynamic_cast<BAlert*>(window_at(w)) != nullptr;
        if (!any)
            return true;
        snooze(2000);
    }
    return false;
}

// The middle of a button in the alert's own coordinates, as headless_click() takes them. Buttons
// are found by view name, "button0" being the first. The alert is locked while its views are read.
BPoint button_centre(BAlert* alert, int32 index)
{
    BAutolock lock(alert);
    BView* button = alert->FindView(("button" + std::to_string(index)).c_str());
    const BRect bounds = button->Bounds();
    return button->ConvertToScreen(BPoint(bounds.Width() / 2, bounds.Height() / 2)) -
           alert->Frame().LeftTop();
}

// AIFF and WAV each appear twice, so an extension alone does not settle the type. What does is the
// place among the types that share it: 24 bits is the second place for both, index 1 for "aiff"
// and index 3 for "wav".
const std::vector<file_panel_type> kSoundTypes = {{"AIFF, 16 bits", "aiff"},
                                                  {"AIFF, 24 bits", "aiff"},
                                                  {"WAV, 16 bits", "wav"},
                                                  {"WAV, 24 bits", "wav"},
                                                  {"FLAC", "flac"}};

TEST(SaveTypes, TheNameTakesTheChosenTypesExtension)
{
    struct Case {
        const char* name;
        int32 chosen;
        const char* expected;
    };
    // An extension that belongs to one of the types is replaced, in any case: "song.AIFF" with
    // type 4 becomes "song.flac". An unknown one counts as part of the name, so "song.v2" with
    // type 2 becomes "song.v2.wav". A leading dot starts no extension, hence ".wav.aiff", and an
    // empty name stays empty.
    for (const Case& c : {Case{"song.aiff", 2, "song.wav"}, Case{"song.AIFF", 4, "song.flac"},
                          Case{"song", 0, "song.aiff"}, Case{"song.v2", 2, "song.v2.wav"},
                          Case{"", 2, ""}, Case{".wav", 0, ".wav.aiff"},
                          Case{"a.b.wav", 1, "a.b.aiff"}, Case{"song.wav", 3, "song.wav"}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(name_for_save_type(c.name, kSoundTypes, c.chosen), c.expected);
    }
}

TEST(SaveTypes, ATypedExtensionPicksTheTypeAtTheSamePlace)
{
    struct Case {
        const char* name;
        int32 chosen;
        int32 expected;
    };
    // "song.wav" with 1 chosen: 1 is the second "aiff" type, so the second "wav" type, 3, is
    // picked. "flac" has just one place, so "song.flac" gives 4 from there, and going back from 4
    // gives the first "aiff", 0. An unknown or absent extension keeps the choice, and one in a
    // folder's name does not count.
    for (const Case& c : {Case{"song.wav", 0, 2}, Case{"song.wav", 1, 3}, Case{"song.WAV", 3, 3},
                          Case{"song.aiff", 3, 1}, Case{"song.flac", 1, 4},
                          Case{"song.aiff", 4, 0}, Case{"song.mp3", 2, 2}, Case{"song", 3, 3},
                          Case{"dir.wav/song", 0, 0}}) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.chosen));
        EXPECT_EQ(save_type_for_name(c.name, kSoundTypes, c.chosen), c.expected);
    }
}

// The type menu of a save panel: a pick gives the name its extension, a typed extension moves
// the pick, and the answer names the type chosen.
TEST(FilePanel, SavePanelTypeMenuFollowsAndIsFollowedByTheName)
{
    PanelFixture f(B_SAVE_PANEL, MSG_SAVE_DONE);
    f.panel->SetSaveTypes(kSoundTypes, 1);
    f.panel->SetSaveText("song.aiff");
    f.panel->Show();
    f.Sync();
    // Both lambdas lock for each call and return copies, so the checks compare strings the
    // window's thread can no longer change. A hidden menu reads as "(hidden)", which no type is
    // called.
    const auto title = [&] {
        BAutolock lock(f.window);
        auto* bar = static_cast<BMenuBar*>(f.window->FindView("type"));
        return bar->IsHidden() ? std::string("(hidden)") : std::string(bar->ItemAt(0)->Label());
    };
    const auto name = [&] {
        BAutolock lock(f.window);
        return std::string(static_cast<BTextControl*>(f.window->FindView("name"))->Text());
    };
    EXPECT_EQ(title(), "AIFF, 24 bits");
    EXPECT_EQ(f.panel->SaveType(), 1);

    // Pick "WAV, 24 bits" from the menu.
    BWindow* popup = nullptr;
    BPoint item_centre;
    {
        BAutolock lock(f.window);
        auto* bar = static_cast<BMenuBar*>(f.window->FindView("type"));
        const BRect frame = bar->ConvertToScreen(bar->ItemAt(0)->Frame());
        headless_click(f.window, BPoint((frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2) -
                                     f.window->Frame().LeftTop());
    }
    // Only after the lock is released: the window's thread needs it to handle the click and open
    // the menu.
    f.Sync();
    {
        BAutolock lock(f.window);
        auto* bar = static_cast<BMenuBar*>(f.window->FindView("type"));
        ASSERT_EQ(bar->CountOpenMenus(), 1);
        BMenu* menu = bar->OpenMenuAt(0);
        // The open menu lives in a window of its own, which takes the next press and release. Its
        // item's frame is used as it is, while the bar's frame had to be converted by way of the
        // screen. Item 3 is the fourth type, "WAV, 24 bits".
        popup = menu->Window();
        const BRect item = menu->ItemAt(3)->Frame();
        item_centre = BPoint((item.left + item.right) / 2, (item.top + item.bottom) / 2);
    }
    // The press is worked off by the pop-up and then by the panel before the release follows, so
    // that the two cannot run together.
    headless_mouse_down(popup, item_centre);
    ASSERT_EQ(headless_sync(popup), B_OK);
    f.Sync();
    headless_mouse_up(popup, item_centre);
    // The pick travels from the pop-up through the panel's menu bar to the panel.
    for (int i = 0; i < 5000 && f.panel->SaveType() != 3; i++)
        snooze(1000);
    // The loop above waits on the panel and not on the pop-up, whose window may be gone once the
    // pick is made. It gives up after 5000 rounds of 1 ms, and the checks below then fail.
    f.Sync();
    EXPECT_EQ(title(), "WAV, 24 bits");
    EXPECT_EQ(name(), "song.wav");
    EXPECT_EQ(f.panel->SaveType(), 3);

    // Typing another type's extension moves the pick, keeping its place (24 bits).
    headless_click(f.window, BPoint(200, 275)); // into the name field
    headless_key(f.window, "\x04");             // End
    // Three backspaces turn "song.wav" into "song.". Neither that nor "song.a" up to "song.aif"
    // ends in a known extension, so type 3 stays chosen until "song.aiff" is complete; its second
    // place among "wav" then gives the second "aiff" type, 1.
    for (int i = 0; i < 3; i++)
        headless_key(f.window, "\x08");
    headless_type(f.window, "aiff");
    // Two rounds, so that a message the window posts to itself while handling the keys is handled
    // as well before the checks.
    f.Sync();
    f.Sync();
    EXPECT_EQ(name(), "song.aiff");
    EXPECT_EQ(title(), "AIFF, 24 bits");
    headless_key(f.window, "\n");
    ASSERT_TRUE(f.target->WaitFor(MSG_SAVE_DONE));
    int32 type = -1;
    EXPECT_EQ(f.target->Received(MSG_SAVE_DONE)[0].FindInt32("type", &type), B_OK);
    EXPECT_EQ(type, 1);

    // Without types there is no menu and the answer names none.
    f.panel->SetSaveTypes({});
    f.panel->SetSaveText("plain");
    f.panel->Show();
    f.Sync();
    EXPECT_EQ(title(), "(hidden)");
    EXPECT_EQ(f.panel->SaveType(), -1);
    headless_key(f.window, "\n");
    f.Sync();
    // The target keeps every message, so the answer with a type is still at index 0 and the new
    // one is at index 1.
    ASSERT_EQ(f.target->Received(MSG_SAVE_DONE).size(), 2u);
    EXPECT_FALSE(f.target->Received(MSG_SAVE_DONE)[1].HasInt32("type"));
}

// A name or a path typed into a panel: absolute, from the listed folder, from "~/"; folders are
// listed, files in existing folders answered, anything else told in an alert.
TEST(FilePanel, TypedPathsGoWhereTheyName)
{
    BApplication app("application/x-vnd.test-file-panel-paths");
    struct Case {
        file_panel_mode mode;
        const char* typed; // "~" stands for the home folder, set to the tree's root
        const char* listed; // the folder listed afterwards, from the root
        const char* answer; // the answered file, from the root; empty: none
        const char* alert;  // the alert's text after the root; empty: none
    };
    // "ROOT" is replaced by the tree's path to make an absolute one. ".." and a trailing slash are
    // resolved: "zeta/../Alpha/" lists "/Alpha". For a file in a folder that does not exist the
    // alert names the folder, "/nope", and for a missing file in an open panel it names the file.
    const Case cases[] = {
        {B_SAVE_PANEL, "zeta/new.wav", "/zeta", "/zeta/new.wav", ""},
        {B_SAVE_PANEL, "~/Alpha/x.aiff", "/Alpha", "/Alpha/x.aiff", ""},
        {B_SAVE_PANEL, "ROOT/zeta", "/zeta", "", ""},
        {B_SAVE_PANEL, "zeta/../Alpha/", "/Alpha", "", ""},
        {B_SAVE_PANEL, "~", "", "", ""},
        {B_SAVE_PANEL, "nope/x.wav", "", "", "/nope”."},
        {B_SAVE_PANEL, "nope/", "", "", "/nope”."},
        {B_OPEN_PANEL, "zeta/inner.wav", "/zeta", "/zeta/inner.wav", ""},
        {B_OPEN_PANEL, "ROOT/a.wav", "", "/a.wav", ""},
        {B_OPEN_PANEL, "~/zeta", "/zeta", "", ""},
        {B_OPEN_PANEL, "missing.wav", "", "", "/missing.wav”."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const uint32 what = c.mode == B_SAVE_PANEL ? MSG_SAVE_DONE : MSG_OPEN_DONE;
        PanelFixture f(c.mode, what);
        const char* old_home = std::getenv("HOME");
        // Copied before setenv(), which may invalidate the pointer from getenv(). An unset HOME is
        // remembered as empty.
        const std::string saved_home = old_home != nullptr ? old_home : "";
        setenv("HOME", f.tree.root.c_str(), 1);
        std::string typed = c.typed;
        if (typed.starts_with("ROOT"))
            typed = f.tree.root + typed.substr(4);
        f.panel->Show();
        f.Sync();
        headless_click(f.window, BPoint(200, 275)); // into the name field
        headless_type(f.window, typed.c_str());
        headless_key(f.window, "\n");
        f.Sync();
        if (c.alert[0] != '\0') {
            BAlert* alert = wait_for_alert();
            ASSERT_NE(alert, nullptr);
            // Only the end of the text is compared: the full path, the closing quote and the full
            // stop. The wording before the path is left open.
            EXPECT_TRUE(std::string(alert->Text()).ends_with(f.tree.root + c.alert)) << alert->Text();
            // Escape dismisses the alert alone; the panel behind it has to stay open for another
            // try.
            headless_key(alert, "\x1b");
            ASSERT_TRUE(no_alert_left());
            EXPECT_TRUE(f.panel->IsShowing());
        }
        if (c.answer[0] != '\0') {
            ASSERT_TRUE(f.target->WaitFor(what));
            const BMessage answer = f.target->Received(what)[0];
            std::string answered;
            if (c.mode == B_SAVE_PANEL) {
                entry_ref directory;
                const char* name = nullptr;
                ASSERT_EQ(answer.FindRef("directory", &directory), B_OK);
                ASSERT_EQ(answer.FindString("name", &name), B_OK);
                answered = directory.FullPath() + "/" + name;
            } else {
                entry_ref ref;
                ASSERT_EQ(answer.FindRef("refs", &ref), B_OK);
                answered = ref.FullPath();
            }
            EXPECT_EQ(answered, f.tree.root + c.answer);
        } else {
            EXPECT_TRUE(f.target->Received(what).empty());
            EXPECT_TRUE(f.panel->IsShowing());
            // Reached by the rows that name a folder: nothing is answered, and the panel lists
            // that folder instead.
            if (c.alert[0] == '\0') {
                EXPECT_EQ(f.Path(), f.tree.root + c.listed);
            }
        }
        setenv("HOME", saved_home.c_str(), 1);
    }
}

// Typing into the listing selects by the names' beginnings.
TEST(FilePanel, TypingInTheListSelectsByName)
{
    PanelFixture f(B_OPEN_PANEL, MSG_OPEN_DONE);
    f.panel->Show();
    f.Sync();
    const auto selected = [&] {
        BAutolock lock(f.window);
        // Without a selection EntryAt() may give null, which reads as an empty name here.
        const FileListView::Entry* entry = f.List()->EntryAt(f.List()->Selection());
        return entry != nullptr ? entry->name : std::string();
    };
    headless_type(f.window, "b");
    f.Sync();
    EXPECT_EQ(selected(), "b.aiff");
    headless_type(f.window, "z"); // "bz" names nothing: the selection stays
    f.Sync();
    EXPECT_EQ(selected(), "b.aiff");
    // snooze() counts microseconds, so this waits a tenth of a second longer than the pause after
    // which typing starts a new beginning.
    snooze(FileListView::kTypeAheadPause + 100000);
    // Both letters arrive within one pause and count together as the beginning "ZE", which matches
    // "zeta".
    headless_type(f.window, "ZE");
    f.Sync();
    EXPECT_EQ(selected(), "zeta") << "a new beginning after a pause, in any case";
    snooze(FileListView::kTypeAheadPause + 100000);
    headless_type(f.window, "a");
    f.Sync();
    EXPECT_EQ(selected(), "Alpha");
    // No pause before it, so this is the repeated letter and not a new beginning. "Alpha" and
    // "a.wav" are the entries that begin with "a", so the selection goes from one to the other and
    // then round to "Alpha" again.
    headless_type(f.window, "a");
    f.Sync();
    EXPECT_EQ(selected(), "a.wav") << "the same letter again goes on to the next";
    headless_type(f.window, "a");
    f.Sync();
    EXPECT_EQ(selected(), "Alpha");
    headless_key(f.window, "\n"); // a folder selected by typing opens like any other
    f.Sync();
    EXPECT_EQ(f.Path(), f.tree.root + "/Alpha");
}

// A file clicked in a save panel proposes its name only until the user types one; an open
// panel's field never takes it.
TEST(FilePanel, AClickFillsTheNameOnlyUntilTheUserTypes)
{
    const auto name = [](PanelFixture& f) {
        BAutolock lock(f.window);
        return std::string(static_cast<BTextControl*>(f.window->FindView("name"))->Text());
    };
    {
        PanelFixture f(B_SAVE_PANEL, MSG_SAVE_DONE);
        f.panel->SetSaveText("song");
        f.panel->Show();
        f.Sync();
        f.Click("b.aiff");
        EXPECT_EQ(name(f), "b.aiff");
        headless_click(f.window, BPoint(200, 275));
        headless_key(f.window, "\x04");
        headless_type(f.window, "2");
        // No Sync() is needed before this click: the keys are already in the window's queue and
        // are handled ahead of it, so the panel knows that the user has typed.
        f.Click("a.wav");
        EXPECT_EQ(name(f), "b.aiff2");
        f.panel->SetSaveText("again"); // set anew, the name may be proposed again
        f.Click("C.txt");
        EXPECT_EQ(name(f), "C.txt");
    }
    {
        PanelFixture f(B_OPEN_PANEL, MSG_OPEN_DONE);
        f.panel->Show();
        f.Sync();
        f.Click("b.aiff");
        EXPECT_EQ(name(f), "");
    }
}

// Every showing lists the folder as it is then.
TEST(FilePanel, TheListingIsReadAfreshWhenShown)
{
    PanelFixture f(B_OPEN_PANEL, MSG_OPEN_DONE);
    f.panel->Show();
    f.Sync();
    f.panel->Hide();
    // The folder changes on disk while the panel is hidden, and nobody tells the panel; only
    // showing it again can bring "new.wav" in and take "b.aiff" out.
    std::ofstream(f.tree.root + "/new.wav") << "x";
    std::filesystem::remove(f.tree.root + "/b.aiff");
    f.panel->Show();
    f.Sync();
    EXPECT_EQ(f.Listing(),
              (std::vector<std::string>{"..", "Alpha", "zeta", "a.wav", "C.txt", "new.wav"}));
}

// Lists folders and WAV files only.
class WavFilter : public BRefFilter
{
public:
    // True lets an entry into the listing. Folders pass whatever their name, so that the user can
    // still move about; the extension is compared with its case.
    bool Filter(const entry_ref* ref, bool is_directory) override
    {
        return is_directory || std::string(ref->name).ends_with(".wav");
    }
};

// A panel with a filter lists what it lets through, and everything while "Show all files" is
// checked.
TEST(FilePanel, ShowAllFilesSetsTheFilterAside)
{
    PanelFixture f(B_OPEN_PANEL, MSG_OPEN_DONE);
    WavFilter filter;
    const auto box_shown = [&] {
        BAutolock lock(f.window);
        return !f.window->FindView("show_all")->IsHidden();
    };
    f.panel->Show();
    f.Sync();
    EXPECT_FALSE(box_shown()) << "no filter, nothing to set aside";
    f.panel->SetRefFilter(&filter);
    f.Sync();
    EXPECT_TRUE(box_shown());
    const std::vector<std::string> filtered = {"..", "Alpha", "zeta", "a.wav"};
    const std::vector<std::string> all = {"..", "Alpha", "zeta", "a.wav", "b.aiff", "C.txt"};
    EXPECT_EQ(f.Listing(), filtered);
    BPoint box;
    {
        BAutolock lock(f.window);
        BView* view = f.window->FindView("show_all");
        // Near the left edge, 8 in, and at half the height, turned into the window's coordinates
        // for the click.
        box = view->ConvertToScreen(BPoint(8, view->Bounds().Height() / 2)) - f.window->Frame().LeftTop();
    }
    headless_click(f.window, box);
    f.Sync();
    f.Sync();
    EXPECT_EQ(f.Listing(), all);
    headless_click(f.window, box);
    f.Sync();
    f.Sync();
    EXPECT_EQ(f.Listing(), filtered);
    // The filter is a local declared after the fixture and so destroyed before it. Taking it out
    // here keeps the panel from holding a pointer to a dead filter while it is torn down.
    f.panel->SetRefFilter(nullptr);
    f.Sync();
    EXPECT_FALSE(box_shown());
    EXPECT_EQ(f.Listing(), all);
}

// Forty more files in "zeta", shown in the panel: more than its list holds.
void show_long_listing(PanelFixture& f)
{
    // Numbers from 100 to 139 have the same length, so sorting by name keeps them in order. With
    // ".." and "inner.wav" the list has 42 entries. The files are written before the folder is
    // listed, so they are all in it.
    for (int i = 0; i < 40; i++)
        std::ofstream(f.tree.root + "/zeta/f" + std::to_string(100 + i)) << "x";
    f.panel->SetPanelDirectory((f.tree.root + "/zeta").c_str());
    f.panel->Show();
    f.Sync();
}

TEST(FilePanel, LongListingsScroll)
{
    PanelFixture f(B_OPEN_PANEL, MSG_OPEN_DONE);
    show_long_listing(f);
    f.window->Lock();
    BScrollBar* bar = static_cast<BScrollBar*>(f.window->FindView("list_scroll"));
    FileListView* list = f.List();
    // The rows that do not fit. The distance between two rows' tops is the row height, and 1 is
    // added because a BRect's height is one less than the pixels it covers. The cast drops a
    // partly visible row. With a list 160 pixels high and rows of 16, 10 fit and 42 - 10 = 32 are
    // hidden.
    const int32 hidden =
        list->CountEntries() -
        int32((list->Bounds().Height() + 1) / (list->RowFrame(1).top - list->RowFrame(0).top));
    float min = -1, max = -1;
    bar->GetRange(&min, &max);
    EXPECT_GT(hidden, 0);
    EXPECT_EQ(max, float(hidden)) << "the bar spans the rows out of view";
    const BRect arrow = bar->ConvertToScreen(bar->IncrementArrowFrame());
    const BPoint arrow_centre =
        BPoint((arrow.left + arrow.right) / 2, (arrow.top + arrow.bottom) / 2) -
        f.window->Frame().LeftTop();
    // Released before the click: Sync() waits for the window's thread, which could not go on while
    // the test held the lock.
    f.window->Unlock();

    headless_click(f.window, arrow_centre);
    f.Sync();
    f.window->Lock();
    // One click on the arrow moves the list by one row.
    EXPECT_EQ(list->TopRow(), 1);
    f.window->Unlock();
    // Selecting the last entry with the keyboard scrolls it into view, and the bar follows.
    headless_click(f.window, f.Row("f101"));
    headless_key(f.window, "\x04"); // End
    f.Sync();
    f.window->Lock();
    EXPECT_EQ(list->Selection(), list->CountEntries() - 1);
    EXPECT_EQ(list->TopRow(), hidden);
    EXPECT_EQ(bar->Value(), float(hidden));
    f.window->Unlock();
}

TEST(FilePanel, TheWheelScrollsTheListingAndAddsUpTouchpadFractions)
{
    PanelFixture f(B_OPEN_PANEL, MSG_OPEN_DONE);
    show_long_listing(f);
    // Measured once and used throughout: the wheel only has to turn over the list, whichever row
    // is there by then.
    const BPoint over_list = f.Row("f101");
    const auto top = [&] {
        f.window->Lock();
        const int32 row = f.List()->TopRow();
        f.window->Unlock();
        return row;
    };
    headless_wheel(f.window, over_list, 0, 1);
    f.Sync();
    EXPECT_EQ(top(), 3) << "three rows a notch";
    // Three quarter notches make 0.75 * 3 = 2.25 rows. The list goes from 3 to 5 and the remaining
    // 0.25 is kept, so the fourth quarter below brings it to a whole row and the top to 6.
    for (int i = 0; i < 3; i++)
        headless_wheel(f.window, over_list, 0, 0.25f);
    f.Sync();
    EXPECT_EQ(top(), 5) << "0.75 rows a touch: two whole rows so far";
    headless_wheel(f.window, over_list, 0, 0.25f);
    f.Sync();
    EXPECT_EQ(top(), 6);
    headless_wheel(f.window, over_list, 0, -1);
    f.Sync();
    EXPECT_EQ(top(), 3);
}

TEST(FilePanel, EscapeCancelsAndHides)
{
    PanelFixture f(B_SAVE_PANEL, MSG_SAVE_DONE);
    f.panel->Show();
    f.Sync();
    headless_key(f.window, "\x1b");
    ASSERT_TRUE(f.target->WaitFor(B_CANCEL));
    EXPECT_FALSE(f.panel->IsShowing());
    EXPECT_TRUE(f.target->Received(MSG_SAVE_DONE).empty());
    f.panel->Show(); // shows again after hiding
    f.Sync();
    EXPECT_TRUE(f.panel->IsShowing());
    headless_close(f.window); // the close box cancels too, and keeps the window
    f.Sync();
    EXPECT_FALSE(f.panel->IsShowing());
    // One from Escape and one from the close box.
    EXPECT_EQ(f.target->Received(B_CANCEL).size(), 2u);
}

// A save panel asks before it answers with a name that exists; only "Replace" answers.
TEST(FilePanel, SavePanelAsksBeforeReplacing)
{
    BApplication app("application/x-vnd.test-file-panel");
    PanelFixture f(B_SAVE_PANEL, MSG_SAVE_DONE);
    // A link to nothing still occupies its name. A check that followed the link would find no file
    // and skip the question.
    std::filesystem::create_symlink(f.tree.root + "/nowhere", f.tree.root + "/dangling");
    struct Case {
        const char* name;
        const char* answer; // "cancel", "escape" or "replace"
    };
    // "replace" comes last because it ends with the panel hidden, while the turns before it must
    // leave the panel showing.
    for (const Case& c : {Case{"a.wav", "cancel"}, Case{"a.wav", "escape"},
                          Case{"dangling", "cancel"}, Case{"a.wav", "replace"}}) {
        SCOPED_TRACE(std::string(c.name) + " " + c.answer);
        f.panel->SetSaveText(c.name);
        f.panel->Show();
        f.Sync();
        // Counted anew in each turn, since the target's record runs on through the whole test.
        const size_t answers = f.target->Received(MSG_SAVE_DONE).size();
        headless_key(f.window, "\n");
        BAlert* alert = wait_for_alert();
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(std::string(alert->Text()),
                  std::string("“") + c.name + "” already exists. Do you want to replace it?");
        {
            BAutolock lock(alert);
            ASSERT_EQ(alert->CountButtons(), 2);
            EXPECT_STREQ(alert->ButtonAt(0)->Label(), "Cancel");
            EXPECT_STREQ(alert->ButtonAt(1)->Label(), "Replace");
        }
        // Enter in the panel meanwhile answers nothing and asks nothing more.
        headless_key(f.window, "\n");
        // This returns while the alert is still open, so the panel's own thread must not be
        // blocked waiting for the user's choice.
        f.Sync();
        EXPECT_EQ(f.target->Received(MSG_SAVE_DONE).size(), answers);
        // Escape and the first button both have to cancel; button 1, "Replace", is the one that
        // answers.
        if (std::string(c.answer) == "escape")
            headless_key(alert, "\x1b");
        else
            headless_click(alert, button_centre(alert, std::string(c.answer) == "replace" ? 1 : 0));
        ASSERT_TRUE(no_alert_left());
        f.Sync();
        if (std::string(c.answer) == "replace") {
            ASSERT_EQ(f.target->Received(MSG_SAVE_DONE).size(), answers + 1);
            const BMessage answer = f.target->Received(MSG_SAVE_DONE).back();
            const char* name = nullptr;
            answer.FindString("name", &name);
            EXPECT_STREQ(name, c.name);
            EXPECT_FALSE(f.panel->IsShowing());
        } else {
            EXPECT_EQ(f.target->Received(MSG_SAVE_DONE).size(), answers);
            EXPECT_TRUE(f.panel->IsShowing()) << "Cancel goes back to the panel";
        }
    }
    // A name that does not exist is answered at once; a folder's name goes into the folder.
    f.panel->Show();
    f.panel->SetSaveText("zeta");
    headless_key(f.window, "\n");
    f.Sync();
    EXPECT_EQ(f.Path(), f.tree.root + "/zeta");
    f.panel->SetSaveText("new.wav");
    headless_key(f.window, "\n");
    ASSERT_TRUE(f.target->WaitFor(MSG_SAVE_DONE));
    // WaitFor() is already satisfied by the answer from the "replace" turn, so it is this Sync()
    // that makes sure the second one has arrived.
    f.Sync();
    EXPECT_EQ(f.target->Received(MSG_SAVE_DONE).size(), 2u);
    EXPECT_EQ(count_windows(), 2) << "no alert for a new name"; // the panel and the target
}

} // namespace
