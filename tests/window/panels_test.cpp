// The document window's file panels: what each lists, where it opens (over its window, in
// the folder last used for its kind), and "Project" › "Open recent".
#include "app/codes.h"
#include "app/recentprojects.h"
#include "platform/interface/FileListView.h"
#include "platform/interface/FilePanel.h"
#include "platform/interface/HeadlessTesting.h"
#include "platform/interface/MenuBar.h"
#include "platform/interface/MenuItem.h"
#include "platform/interface/Screen.h"
#include "platform/storage/Entry.h"
#include "platform/storage/Node.h"
#include "platform/storage/NodeInfo.h"
#include "platform/support/Autolock.h"
#include "tests/tracks/tempdir.h"
#include "tests/window/support.h"
#include "tracks/trackview.h"
#include "window/projectfile.h"
#include "window/recentmenu.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

// Sets an environment variable for the scope of a test and puts the old value back.
class ScopedEnv
{
public:
    ScopedEnv(const char* name, const std::string& value) : name(name)
    {
        const char* old = std::getenv(name);
        had = old != nullptr;
        before = had ? old : "";
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv()
    {
        if (had)
            setenv(name, before.c_str(), 1);
        else
            unsetenv(name);
    }

private:
    const char* name;
    bool had = false;
    std::string before;
};

// The user's folders of a test: settings, state and home in a folder of their own.
struct UserFolders
{
    TempDir root;
    ScopedEnv config{"XDG_CONFIG_HOME", root.Path("config")};
    ScopedEnv state{"XDG_STATE_HOME", root.Path("state")};
    ScopedEnv home{"HOME", root.Dir()};
};

std::string write_project(const std::string& path, const std::string& clip_path = "")
{
    std::ofstream out(path, std::ios::binary);
    out << proj_header << header;
    if (!clip_path.empty())
        out << "0 00:00:00:000 " << clip_path << "\n";
    return path;
}

std::vector<std::string> listing(BFilePanel* panel)
{
    BAutolock lock(panel->Window());
    auto* list = static_cast<FileListView*>(panel->Window()->FindView("list"));
    std::vector<std::string> names;
    for (int32 i = 0; i < list->CountEntries(); i++)
        names.push_back(list->EntryAt(i)->name);
    return names;
}

std::string panel_directory(BFilePanel* panel)
{
    entry_ref ref;
    panel->GetPanelDirectory(&ref);
    return ref.FullPath();
}

void show(const WindowRun& run, uint32 command, BFilePanel* panel)
{
    run.Post(command);
    run.Sync();
    ASSERT_TRUE(wait_until([&] { return panel->IsShowing(); }));
    ASSERT_EQ(headless_sync(panel->Window()), B_OK);
}

// "Open project" lists folders and projects; "Open dolmet" folders and sound files (by
// extension or file type); "Show all files" everything. A FIFO is never opened to find out.
TEST(WindowPanels, EachOpenPanelListsItsKindOfFile)
{
    UserFolders user;
    TempDir dir;
    std::filesystem::create_directory(dir.Path("sub"));
    write_project(dir.Path("song.dmp"));
    write_project(dir.Path("named oddly"));
    std::ofstream(dir.Path("notes.txt")) << "dolmets"; // shorter than the mark
    std::ofstream(dir.Path("take.WAV")) << "x";
    std::ofstream(dir.Path("mix.flac")) << "x";
    std::ofstream(dir.Path("typed")) << "x";
    ASSERT_EQ(mkfifo(dir.Path("pipe").c_str(), 0600), 0);
    BNode typed(dir.Path("typed").c_str());
    const bool has_types = BNodeInfo(&typed).SetType("audio/x-aiff") == B_OK;

    WindowRun run;
    BFilePanel* panel = run.window->OpenPanel();
    show(run, MSG_OPEN_PROJECT, panel);
    panel->SetPanelDirectory(dir.Dir().c_str());
    EXPECT_EQ(listing(panel), (std::vector<std::string>{"..", "sub", "named oddly", "song.dmp"}));
    panel->Hide();
    show(run, MSG_OPEN_DOLMET, panel);
    panel->SetPanelDirectory(dir.Dir().c_str());
    std::vector<std::string> sounds = {"..", "sub", "mix.flac", "take.WAV"};
    if (has_types)
        sounds.push_back("typed");
    EXPECT_EQ(listing(panel), sounds);

    BPoint box;
    {
        BAutolock lock(panel->Window());
        BView* view = panel->Window()->FindView("show_all");
        ASSERT_FALSE(view->IsHidden());
        box = view->ConvertToScreen(BPoint(8, view->Bounds().Height() / 2)) -
              panel->Window()->Frame().LeftTop();
    }
    headless_click(panel->Window(), box);
    ASSERT_EQ(headless_sync(panel->Window()), B_OK);
    ASSERT_EQ(headless_sync(panel->Window()), B_OK);
    EXPECT_EQ(listing(panel),
              (std::vector<std::string>{"..", "sub", "mix.flac", "named oddly", "notes.txt", "pipe",
                                        "song.dmp", "take.WAV", "typed"}));
    panel->Hide();
}

// A panel opens centred over its window, in the folder last used for its kind of file, else
// the project's folder, else the home folder; each kind keeps its own.
TEST(WindowPanels, PanelsOpenOverTheirWindowInTheLastFolderOfTheirKind)
{
    UserFolders user;
    TempDir projects, sounds, mixes;
    const std::string project = write_project(projects.Path("song.dmp"));
    WindowRun run;
    run.Locked([&] { run.window->MoveTo(300, 200); });
    BFilePanel* open = run.window->OpenPanel();
    BFilePanel* save = run.window->SavePanel();

    show(run, MSG_OPEN_DOLMET, open);
    EXPECT_EQ(panel_directory(open), user.root.Dir()) << "nothing used yet: the home folder";
    BRect window_frame, panel_frame;
    run.Locked([&] { window_frame = run.window->Frame(); });
    {
        BAutolock lock(open->Window());
        panel_frame = open->Window()->Frame();
    }
    EXPECT_NEAR((panel_frame.left + panel_frame.right) / 2,
                (window_frame.left + window_frame.right) / 2, 1);
    EXPECT_NEAR((panel_frame.top + panel_frame.bottom) / 2,
                (window_frame.top + window_frame.bottom) / 2, 1);
    open->Hide();

    // A project opened through the panel: its folder is the projects' from then on.
    show(run, MSG_OPEN_PROJECT, open);
    open->Hide();
    BMessage opened(MSG_OPEN_PANEL_DONE);
    entry_ref ref;
    BEntry(project.c_str()).GetRef(&ref);
    opened.AddRef(kFieldRefs, &ref);
    run.Post(&opened);
    run.Sync();
    show(run, MSG_OPEN_PROJECT, open);
    EXPECT_EQ(panel_directory(open), projects.Dir());
    open->Hide();

    // A clip opened from another folder: the clips' folder; the projects' stays.
    const std::string clip = sounds.Path("a.wav");
    ASSERT_TRUE(
        write_sound_file(clip, make_samples(100, 2, [](int32 f, int32) { return int16(f); }), 2));
    show(run, MSG_OPEN_DOLMET, open);
    open->Hide();
    BMessage clip_opened(MSG_OPEN_PANEL_DONE);
    BEntry(clip.c_str()).GetRef(&ref);
    clip_opened.AddRef(kFieldRefs, &ref);
    run.Post(&clip_opened);
    run.Sync();
    show(run, MSG_OPEN_DOLMET, open);
    EXPECT_EQ(panel_directory(open), sounds.Dir());
    open->Hide();
    show(run, MSG_OPEN_PROJECT, open);
    EXPECT_EQ(panel_directory(open), projects.Dir());
    open->Hide();

    // The grandmix has used no folder yet: the home folder, or once the window's project is
    // saved, its folder.
    show(run, MSG_SAVE_GRANDMIX, save);
    EXPECT_EQ(panel_directory(save), user.root.Dir());
    save->Hide();
    BEntry(projects.Dir().c_str()).GetRef(&ref);
    run.Locked([&] { run.window->SaveProject(&ref, "saved.dmp"); });
    show(run, MSG_SAVE_GRANDMIX, save);
    EXPECT_EQ(panel_directory(save), projects.Dir());
    save->Hide();
    BMessage mixed(MSG_SAVE_PANEL_DONE);
    BEntry(mixes.Dir().c_str()).GetRef(&ref);
    mixed.AddRef(kFieldDirectory, &ref);
    mixed.AddString(kFieldName, "mix.aiff");
    run.Post(&mixed);
    run.Sync();
    show(run, MSG_SAVE_GRANDMIX, save);
    EXPECT_EQ(panel_directory(save), mixes.Dir());
    save->Hide();

    // Another window (or the next start) finds the same folders.
    WindowRun other;
    show(other, MSG_OPEN_DOLMET, other.window->OpenPanel());
    EXPECT_EQ(panel_directory(other.window->OpenPanel()), sounds.Dir());
    other.window->OpenPanel()->Hide();

    // A remembered folder that is gone gives way to the home folder.
    std::filesystem::remove_all(sounds.Dir());
    show(other, MSG_OPEN_DOLMET, other.window->OpenPanel());
    EXPECT_EQ(panel_directory(other.window->OpenPanel()), user.root.Dir());
    other.window->OpenPanel()->Hide();
}

// Near the screen's edge a panel stays inside the work area.
TEST(WindowPanels, APanelStaysOnTheScreen)
{
    UserFolders user;
    WindowRun run;
    run.Locked([&] { run.window->MoveTo(0, 0); });
    BFilePanel* open = run.window->OpenPanel();
    show(run, MSG_OPEN_DOLMET, open);
    const BRect area = BScreen().WorkArea();
    BRect frame;
    {
        BAutolock lock(open->Window());
        frame = open->Window()->Frame();
    }
    EXPECT_GE(frame.left, area.left);
    EXPECT_GE(frame.top, area.top);
    open->Hide();
}

std::vector<std::string> recent_labels(const WindowRun& run)
{
    std::vector<std::string> labels;
    run.Locked([&] {
        BMenuItem* item = static_cast<BMenuBar*>(run.window->KeyMenuBar())->FindItem("Open recent");
        ASSERT_NE(item, nullptr);
        auto* menu = static_cast<RecentMenu*>(item->Submenu());
        menu->WillOpen();
        for (int32 i = 0; i < menu->CountItems(); i++)
            labels.push_back(menu->ItemAt(i)->Label());
    });
    return labels;
}

// Projects saved and opened become the first of "Open recent" (ten at most, each once); an
// item opens its project; a project that has gone is told in the status line.
TEST(WindowPanels, OpenRecentListsTheLastProjects)
{
    UserFolders user;
    TempDir dir;
    const std::string clip = dir.Path("a.wav");
    ASSERT_TRUE(
        write_sound_file(clip, make_samples(100, 2, [](int32 f, int32) { return int16(f); }), 2));
    WindowRun run;
    EXPECT_EQ(recent_labels(run), std::vector<std::string>{"No recent projects"});
    entry_ref folder;
    BEntry(dir.Dir().c_str()).GetRef(&folder);
    for (int i = 0; i < 12; i++)
        run.Locked(
            [&] { run.window->SaveProject(&folder, ("p" + std::to_string(i) + ".dmp").c_str()); });
    const std::string opened = write_project(user.root.Path("mine.dmp"), clip);
    BMessage answer(MSG_OPEN_PANEL_DONE);
    entry_ref ref;
    BEntry(opened.c_str()).GetRef(&ref);
    answer.AddRef(kFieldRefs, &ref);
    show(run, MSG_OPEN_PROJECT, run.window->OpenPanel()); // titles the panel
    run.window->OpenPanel()->Hide();
    run.Post(&answer);
    run.Sync();
    std::vector<std::string> expected = {"~/mine.dmp"};
    for (int i = 11; i >= 3; i--)
        expected.push_back(dir.Path("p" + std::to_string(i) + ".dmp"));
    EXPECT_EQ(recent_labels(run), expected);
    EXPECT_EQ(recent_projects().size(), kRecentProjects);
    EXPECT_EQ(recent_projects()[0], opened);

    // Saved again, an old one comes first, once.
    run.Locked([&] { run.window->SaveProject(&folder, "p5.dmp"); });
    const std::vector<std::string> again = recent_projects();
    EXPECT_EQ(again[0], dir.Path("p5.dmp"));
    EXPECT_EQ(std::count(again.begin(), again.end(), dir.Path("p5.dmp")), 1);
    EXPECT_EQ(again.size(), kRecentProjects);

    // An item opens its project in its window.
    WindowRun other;
    BMessage recent(MSG_OPEN_RECENT);
    recent.AddString(kFieldPath, opened.c_str());
    other.Post(&recent);
    other.Sync();
    other.Locked([&] { EXPECT_EQ(other.window->CountTrackViews(), 1); });
    EXPECT_EQ(recent_projects()[0], opened);

    std::filesystem::remove(dir.Path("p9.dmp"));
    BMessage gone(MSG_OPEN_RECENT);
    gone.AddString(kFieldPath, dir.Path("p9.dmp").c_str());
    other.Post(&gone);
    other.Sync();
    other.Locked([&] {
        EXPECT_EQ(std::string(other.window->StatusText()),
                  "Project not found: " + dir.Path("p9.dmp"));
    });
}

} // namespace
