// The master meter of the built program on a real X display (Xvfb) with the sdl driver: two
// tracks that together go beyond full scale are played with the control panel's play-all
// button, the clip lamp lights and stays lit, and a click on it puts it out. Looked at in
// screenshots; needs DOLMETS_TEST_DISPLAY (scripts/with-test-services.sh provides it).

#include "tests/interface/x_tools.h"
#include "tests/tools/program_on_x.h"
#include "tests/tracks/tempdir.h"
#include "tests/window/support.h"

#include "platform/kernel/OS.h"
#include "platform/support/Autolock.h"
#include "window/controlview.h"
#include "window/mastermeter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

int field(const std::string& info, const char* name)
{
    const char* at = std::strstr(info.c_str(), name);
    return at != nullptr ? std::atoi(at + std::strlen(name)) : -1;
}

bool same_color(rgb_color a, rgb_color b)
{
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

// Where things lie in a window with two tracks: the same layout code as the program's, run here
// on the headless display. Window coordinates.
struct Layout {
    BPoint play_all;
    BPoint lamp_inside; // a pixel of the lamp, above and left of where it is clicked
    BPoint lamp_click;
    int height = 0;
};

Layout window_layout()
{
    WindowRun run;
    Layout layout;
    run.Locked([&] {
        run.window->AddTrackView();
        run.window->AddTrackView();
        const MasterMeter* meter = run.window->Controls()->MasterLevel();
        const BRect lamp = meter->LampFrame();
        const BPoint origin = run.window->Frame().LeftTop();
        layout.lamp_inside = meter->ConvertToScreen(BPoint(lamp.left + 2, lamp.top + 2)) - origin;
        layout.lamp_click = meter->ConvertToScreen(BPoint(lamp.right - 2, lamp.bottom - 2)) - origin;
        layout.height = int(run.window->Bounds().Height()) + 1;
    });
    layout.play_all = run.Button(4);
    return layout;
}

} // namespace

TEST(MeterOnX, TheClipLampLightsWhenTheMixClipsAndAClickPutsItOut)
{
    DisplayLock lock;
    NEED_DISPLAY(lock);
    setenv("DISPLAY", lock.display.c_str(), 1); // for the screenshots
    TempDir dir;
    const std::string runtime = dir.Path("runtime");
    ASSERT_TRUE(std::filesystem::create_directory(runtime));
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    // Each track 0.875 of full scale: together 1.75.
    const std::vector<int16> loud = make_samples(44100, 2, [](int32, int32) { return int16(28672); });
    ASSERT_TRUE(write_sound_file(dir.Path("a.wav"), loud, 2));
    ASSERT_TRUE(write_sound_file(dir.Path("b.wav"), loud, 2));
    const Layout layout = window_layout();
    const std::string card = dir.Path("card.wav");
    const std::vector<std::string> settings = {
        "DOLMETS_VIDEO=sdl", "DOLMETS_AUDIO_OUT=file:" + card, "DOLMETS_SCALE=1",
        "XDG_RUNTIME_DIR=" + runtime, "XDG_STATE_HOME=" + dir.Path("state"),
        "XDG_CONFIG_HOME=" + dir.Path("config"), "XDG_CACHE_HOME=" + dir.Path("cache")};
    Program program(lock.display, settings, {dir.Path("a.wav"), dir.Path("b.wav")});
    ASSERT_TRUE(program.AwaitStartupAlert());

    // The window is looked up afresh each time: the display may replace it while it settles.
    std::string info;
    ASSERT_TRUE(wait_until([&] {
        const std::string id = program.Window("^Dolmets$");
        info = id.empty() ? "" : run_command(program.x + "xwininfo -id " + id + " 2>/dev/null");
        return field(info, "Height:") >= layout.height;
    })) << info;
    const int left = field(info, "Absolute upper-left X:");
    const int top = field(info, "Absolute upper-left Y:");
    const auto lamp = [&] {
        Screenshot shot;
        return take_screenshot(&shot) ? shot.At(left + int(layout.lamp_inside.x),
                                                top + int(layout.lamp_inside.y))
                                      : B_TRANSPARENT_COLOR;
    };
    EXPECT_TRUE(same_color(lamp(), MasterMeter::kLampDarkColor));

    // The play-all button is enabled once both clips are loaded: pressed until the mix plays.
    bool lit = false;
    for (int attempt = 0; attempt < 5 && !lit; attempt++) {
        program.Click(left + int(layout.play_all.x), top + int(layout.play_all.y));
        for (int look = 0; look < 20 && !lit; look++) {
            lit = same_color(lamp(), MasterMeter::kLampLitColor);
            if (!lit)
                snooze(100000);
        }
    }
    ASSERT_TRUE(lit) << "the clip lamp did not light";
    std::filesystem::create_directories("artifacts");
    std::system((program.x + "import -window root '" +
                 std::filesystem::absolute("artifacts/clip-lamp.png").string() + "'")
                    .c_str());
    // It stays lit once the mix is over, until it is clicked.
    ASSERT_TRUE(wait_until([&] { return read_float_wav(card).size() >= 2 * 44100; }));
    snooze(300000);
    EXPECT_TRUE(same_color(lamp(), MasterMeter::kLampLitColor));
    program.Click(left + int(layout.lamp_click.x), top + int(layout.lamp_click.y));
    EXPECT_TRUE(wait_until([&] { return same_color(lamp(), MasterMeter::kLampDarkColor); }))
        << "a click on the lamp did not put it out";

    // What was heard was limited to full scale.
    const std::vector<float> heard = read_float_wav(card);
    float loudest = 0;
    for (float v : heard)
        loudest = std::max(loudest, std::fabs(v));
    EXPECT_EQ(loudest, 1.0f);

    ASSERT_TRUE(program.Keys("^Dolmets$", "key ctrl+q"));
    EXPECT_EQ(program.Ended(), 0);
}
