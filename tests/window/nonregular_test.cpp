// Only regular files are opened as sound or as a project: a FIFO (or a folder) arriving by a
// project line, a drop, the open panel or the command line is refused with a message and
// never blocks the window.

#include "tests/tracks/tempdir.h"
#include "tests/window/support.h"

#include "app/codes.h"
#include "clip/dolmet.h"
#include "platform/interface/HeadlessTesting.h"
#include "platform/interface/FilePanel.h"
#include "platform/storage/Entry.h"
#include "tracks/sampleview.h"
#include "tracks/trackview.h"
#include "window/projectfile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace {

// Offers a FIFO and a folder, both named like sound files, to a document window by each way in and
// checks that it refuses them and stays usable. Each check compares the clip names or the track
// count, and the status text, after the input has been handled. Every way in gets a new window, so
// no track or message carries over from the one before. The clip names are collected lane by lane
// under the window's lock.
std::vector<std::string> clip_names(const WindowRun& run)
{
    std::vector<std::string> names;
    run.Locked([&] {
        for (int32 t = 0; t < run.window->CountTrackViews(); t++) {
            SampleView* lane = run.window->GetTrackView(t)->Lane();
            for (int32 i = 0; i < lane->CountDolmets(); i++)
                names.push_back(lane->DolmetAt(i)->GetFileName());
        }
    });
    return names;
}

// Copies the text while the window is locked, so it can be compared after the lock is released.
std::string status_of(const WindowRun& run)
{
    std::string text;
    run.Locked([&] { text = run.window->StatusText(); });
    return text;
}

// dir is declared first because the paths are built from it, and members are initialised in the
// order of their declaration.
struct Files {
    TempDir dir;
    std::string fifo = dir.Path("pipe.wav");
    std::string folder = dir.Path("folder.wav");
    std::string sound = dir.Path("a.wav");
    Files()
    {
        // No one writes to this pipe, so a plain open for reading would wait forever: code that
        // opened it would hang the test.
        EXPECT_EQ(mkfifo(fifo.c_str(), 0644), 0);
        std::filesystem::create_directory(folder);
        EXPECT_TRUE(write_sound_file(sound, make_samples(441, 2, [](int32 f, int32) { return int16(f); }), 2));
    }
};

} // namespace

TEST(NotRegular, ProjectLinesNamingThemAreSkipped)
{
    Files files;
    const std::string project = files.dir.Path("p.dmp");
    // The good line stands between the two refused ones, so loading has to go on after a refusal.
    std::ofstream(project, std::ios::binary)
        << proj_header << header << "0 00:00:00:000 " << files.fifo << "\n"
        << "1 00:00:01:000 " << files.sound << "\n"
        << "2 00:00:02:000 " << files.folder << "\n";
    WindowRun run;
    BEntry entry(project.c_str());
    // Skipped lines do not fail the load: it still returns 0, and only the status tells of them.
    run.Locked([&] { EXPECT_EQ(run.window->LoadProject(&entry), 0); });
    run.Sync();
    EXPECT_EQ(clip_names(run), std::vector<std::string>{"a.wav"});
    EXPECT_EQ(status_of(run), "Projectfile loaded, 2 lines skipped");
}

TEST(NotRegular, DropsOpenPanelAndStartFileAreRefused)
{
    Files files;
    for (const std::string& path : {files.fifo, files.folder}) {
        SCOPED_TRACE(path);
        const std::string name = std::filesystem::path(path).filename();
        const std::string message = "Not a sound file: " + name + " is not a regular file";
        {
            WindowRun run;
            BPoint point;
            // A point just above the window's bottom edge; the window has no tracks yet.
            run.Locked([&] { point = BPoint(100, run.window->Bounds().bottom - 5); });
            // The refused file comes first, and the sound after it must still get its track.
            headless_drop_files(run.window, point, {path, files.sound});
            run.Sync();
            EXPECT_EQ(clip_names(run), std::vector<std::string>{"a.wav"});
            run.Locked([&] { EXPECT_EQ(run.window->CountTrackViews(), 1); });
        }
        {
            WindowRun run;
            BPoint point;
            run.Locked([&] { point = BPoint(100, run.window->Bounds().bottom - 5); });
            headless_drop_files(run.window, point, {path});
            run.Sync();
            EXPECT_TRUE(clip_names(run).empty());
            EXPECT_EQ(status_of(run), message);
        }
        for (const char* title : {"Open dolmet", "Open project"}) {
            SCOPED_TRACE(title);
            WindowRun run;
            // Both kinds of panel answer with the same message, so the command posted here decides
            // what the window takes the file for.
            run.Post(std::string(title) == "Open project" ? MSG_OPEN_PROJECT : MSG_OPEN_DOLMET);
            run.Sync();
            // The panel is not used to choose the file: the answer below is built by hand and
            // posted to the window.
            run.window->OpenPanel()->Hide();
            BMessage answer(MSG_OPEN_PANEL_DONE);
            entry_ref ref;
            BEntry(path.c_str()).GetRef(&ref);
            answer.AddRef(kFieldRefs, &ref);
            run.Post(&answer);
            run.Sync();
            run.Locked([&] { EXPECT_EQ(run.window->CountTrackViews(), 0); });
            // The wording is the same for both panels, "Not a sound file" even where a project was
            // asked for.
            EXPECT_EQ(status_of(run), message);
        }
        {
            // A file named on the command line reaches a new window this way.
            BEntry entry(path.c_str());
            // There is no Sync here: the refusal must already show once the window has been made.
            WindowRun run(0, &entry);
            run.Locked([&] { EXPECT_EQ(run.window->CountTrackViews(), 0); });
            EXPECT_EQ(status_of(run), message);
        }
    }
}
