// PNG snapshots of a document window with three tracks and of its open panel at interface
// scales 1 and 2, for the CI run's artefacts: at 2 each keeps its coordinates, its picture is
// twice as wide and high, and shows what it shows at 1.

#include "tests/interface/scaled_snapshot.h"
#include "tests/tracks/tempdir.h"
#include "tests/window/support.h"

#include "clip/dolmet.h"
#include "platform/interface/FilePanel.h"
#include "platform/interface/HeadlessTesting.h"
#include "tracks/trackview.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <string>

namespace {

// Three tracks of different clips in a document window.
WindowPicture document_window(float scale)
{
    AtScale at(scale);
    WindowRun run;
    run.Locked([&] {
        for (int32 t = 0; t < 3; t++) {
            TrackView* track = run.window->AddTrackView();
            const int32 frames = 44100 * (t + 1);
            add_memory_clip(track,
                            make_samples(frames, 2 - t % 2,
                                         [t](int32 f, int32 c) {
                                             return int16(std::sin(f * 0.002 * (t + 1)) *
                                                          (f % 9000) * (c ? 2 : 3));
                                         }),
                            2 - t % 2);
        }
        run.window->GetTrackView(1)->SetRange(0.2f, 0.7f);
        run.window->GetTrackView(2)->SetActive(true);
    });
    run.Sync();
    save_snapshot(run.window, "document-3-tracks-scale" + std::to_string(int(scale)) + ".png");
    return picture_of(run.window);
}

WindowPicture open_panel(float scale, const std::string& folder)
{
    AtScale at(scale);
    WindowRun run;
    BFilePanel* panel = nullptr;
    run.Locked([&] { panel = run.window->OpenPanel(); });
    panel->SetPanelDirectory(folder.c_str());
    panel->Show();
    BWindow* window = panel->Window();
    EXPECT_EQ(headless_sync(window), B_OK);
    save_snapshot(window, "open-panel-scale" + std::to_string(int(scale)) + ".png");
    WindowPicture p = picture_of(window);
    panel->Hide();
    return p;
}

} // namespace

TEST(Snapshots, DocumentWindowWithThreeTracks)
{
    const WindowPicture plain = document_window(1);
    const WindowPicture scaled = document_window(2);
    expect_enlarged(scaled, plain);
}

TEST(Snapshots, OpenPanel)
{
    TempDir dir;
    for (const char* name : {"drums.wav", "bass.aiff", "vocals take 2.wav"})
        ASSERT_TRUE(write_sound_file(
            dir.Path(name), make_samples(10, 1, [](int32, int32) { return int16(0); }), 1));
    ASSERT_EQ(mkdir(dir.Path("takes").c_str(), 0755), 0);
    const WindowPicture plain = open_panel(1, dir.Dir());
    const WindowPicture scaled = open_panel(2, dir.Dir());
    expect_enlarged(scaled, plain);
}
