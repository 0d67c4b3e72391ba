// PNG snapshots of a track for the CI run's artefacts: a short clip drawn from its samples, a
// long one from its peak picture, a range and both cursor lines. Written to artifacts/ in the
// test's working directory; not compared with stored images.

#include "app/codes.h"
#include "clip/dolmet.h"
#include "platform/support/Autolock.h"
#include "tests/tracks/clips.h"
#include "tests/tracks/tempdir.h"
#include "tests/tracks/trackwindow.h"
#include "tracks/rangeview.h"
#include "tracks/sampleview.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <string>

TEST(Snapshot, TrackWithShortAndLongClips)
{
    TempDir dir;
    // 20 s of a stereo sweep made by sox: far above 128 KiB, so it is reduced to peaks.
    const std::string long_path = dir.Path("sweep.wav");
    const std::string command = "sox -n -r 44100 -c 2 -b 16 '" + long_path +
                                "' synth 20 sine 100-2000 sine 300 vol 0.8 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);

    TrackWindow tw(797, 131, 0, 30);
    const entry_ref sweep(dir.Dir(), "sweep.wav");
    tw.Run([&] {
        add_memory_clip(tw.track, 20,
                        make_samples(44100, 2,
                                     [](int32 f, int32 c) {
                                         const double v =
                                             std::sin(f * (c ? 0.01 : 0.003)) * (f % 11025) * 2.5;
                                         return int16(v);
                                     }),
                        2);
        BEntry entry(&sweep);
        tw.track->AddDolmet(4, &entry);
    });
    ASSERT_TRUE(tw.window->log.WaitFor(MSG_DOLMET_LOADED, [&](const BMessage&) {
        return tw.window->log.Count(MSG_DOLMET_LOADED) >= 2;
    }));
    tw.Run([&] {
        SampleView* lane = tw.track->Lane();
        tw.track->Ruler()->SetFileName("sweep.wav");
        tw.track->SetRange(6, 12);
        lane->Invalidate();
        tw.track->SetActive(true);
    });
    tw.Sync();
    tw.Run([&] {
        SampleView* lane = tw.track->Lane();
        lane->ShowPlayTime(14);
        lane->ShowCursorPos(600);
        tw.track->PrintCursorPos(lane->CoordToTime(600));
    });
    tw.Sync();

    int32 peak_count = 0;
    {
        BAutolock lock(tw.window);
        peak_count = tw.track->Lane()->DolmetAt(1)->peak_count.load();
    }
    EXPECT_GT(peak_count, 1000);
    // The long clip's waveform shows in its upper and lower halves.
    const rgb_color left = {0, 0, 150, 255};
    int32 left_pixels = 0;
    for (int32 y = 0; y < 50; ++y)
        left_pixels += same_color(tw.LanePixel(500, y), left);
    EXPECT_GT(left_pixels, 20);

    mkdir("artifacts", 0755);
    const std::string png = "artifacts/track.png";
    ASSERT_EQ(headless_save_png(tw.window, png.c_str()), B_OK);
    struct stat st;
    ASSERT_EQ(stat(png.c_str(), &st), 0);
    EXPECT_GT(st.st_size, 1000);
}
