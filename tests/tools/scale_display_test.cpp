// The built program on X displays of other resolutions (an Xvfb of the test's own each, with
// -dpi or the desktop's Xft.dpi resource): it takes its scale from the display or from
// DOLMETS_SCALE, its document window is that many times as large and as far from the screen's
// corner, a click on the control panel's play-all button where it shows plays the track, and
// a screenshot of the window is written to artifacts/.

#include "tests/tools/program_on_x.h"
#include "tests/tracks/tempdir.h"
#include "tests/window/support.h"

#include "platform/kernel/OS.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

int field(const std::string& info, const char* name)
{
    const char* at = std::strstr(info.c_str(), name);
    return at != nullptr ? std::atoi(at + std::strlen(name)) : -1;
}

// An Xvfb of this test's own at a resolution, on a display number it chooses itself. It keeps
// its root window's properties (the resources) when its last client leaves, as a desktop does.
class PrivateDisplay
{
public:
    PrivateDisplay(const TempDir& dir, int dpi)
    {
        const std::string number_file = dir.Path("display-" + std::to_string(dpi));
        const std::string started = run_command(
            "Xvfb -displayfd 3 -screen 0 1600x1000x24 -dpi " + std::to_string(dpi) +
            " -nolisten tcp -noreset 3>'" + number_file + "' >/dev/null 2>&1 & echo $!");
        pid = std::atoi(started.c_str());
        wait_until([&] {
            std::ifstream in(number_file);
            std::string number;
            if (!std::getline(in, number) || in.eof() || number.empty())
                return false;
            name = ":" + number;
            return true;
        });
    }
    ~PrivateDisplay()
    {
        if (pid <= 0)
            return;
        kill(pid, SIGTERM);
        wait_until([&] { return kill(pid, 0) != 0; });
    }
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;

    pid_t pid = -1;
    std::string name; // empty when it did not start
};

// The document window holding one track, as the program lays it out at scale 1: its size and
// where the control panel's play-all button lies in it.
struct Layout
{
    int width = 0, height = 0;
    BPoint play_all;
};

Layout layout_at_scale_1()
{
    WindowRun run;
    Layout layout;
    run.Locked([&] {
        run.window->AddTrackView();
        layout.width = int(run.window->Bounds().Width()) + 1;
        layout.height = int(run.window->Bounds().Height()) + 1;
    });
    layout.play_all = run.Button(4);
    return layout;
}

} // namespace

TEST(ScaleOnX, TheProgramTakesItsScaleFromTheDisplayOrItsSetting)
{
    if (std::system("command -v Xvfb >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "Xvfb is not installed";
    TempDir dir;
    const std::vector<int16> clip = make_samples(
        11025, 2, [](int32 f, int32 c) { return int16(c == 0 ? f % 3000 + 1 : -(f % 5000) - 1); });
    ASSERT_TRUE(write_sound_file(dir.Path("clip.wav"), clip, 2));
    const Layout layout = layout_at_scale_1();
    std::filesystem::create_directories("artifacts");

    struct Case
    {
        const char* name;
        int dpi;
        const char* xft_dpi; // the desktop's resource, or none
        const char* setting; // DOLMETS_SCALE
        double scale;
    };
    const Case cases[] = {
        {"dpi192", 192, nullptr, "", 2},           {"xft192", 100, "192", "", 2},
        {"dpi144", 144, nullptr, "", 1.5},         {"dpi192-setting1", 192, nullptr, "1", 1},
        {"dpi100-setting2", 100, nullptr, "2", 2},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        PrivateDisplay display(dir, k.dpi);
        ASSERT_FALSE(display.name.empty()) << "Xvfb did not start";
        if (k.xft_dpi != nullptr) {
            const std::string set_resource = "xprop -display " + display.name +
                                             " -root -f RESOURCE_MANAGER 8s -set "
                                             "RESOURCE_MANAGER 'Xft.dpi: " +
                                             k.xft_dpi + "'";
            ASSERT_EQ(std::system(set_resource.c_str()), 0);
        }
        const std::string card = dir.Path(std::string("card-") + k.name + ".wav");
        const std::string runtime = dir.Path(std::string("runtime-") + k.name);
        ASSERT_TRUE(std::filesystem::create_directory(runtime));
        std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
        const std::string state = dir.Path(std::string("state-") + k.name);
        const std::vector<std::string> settings = {"DOLMETS_VIDEO=sdl",
                                                   "DOLMETS_AUDIO_OUT=file:" + card,
                                                   std::string("DOLMETS_SCALE=") + k.setting,
                                                   "XDG_RUNTIME_DIR=" + runtime,
                                                   "XDG_STATE_HOME=" + state + "/state",
                                                   "XDG_CONFIG_HOME=" + state + "/config",
                                                   "XDG_CACHE_HOME=" + state + "/cache"};
        Program program(display.name, settings, {dir.Path("clip.wav")});
        ASSERT_TRUE(program.AwaitStartupAlert());

        // The window settles at its size and its place (80, 30), both scaled. Its height
        // follows its text's, which at a scale of halves may round to a pixel more.
        const auto scaled = [&](double v) { return int(std::lround(v * k.scale)); };
        const int slack = k.scale == std::floor(k.scale) ? 0 : int(std::ceil(k.scale));
        std::string id, info;
        const bool settled = wait_until([&] {
            id = program.Window("^Dolmets$");
            info =
                id.empty() ? "" : run_command(program.x + "xwininfo -id " + id + " 2>/dev/null");
            return std::abs(field(info, "Width:") - scaled(layout.width)) <= slack &&
                   std::abs(field(info, "Height:") - scaled(layout.height)) <= slack &&
                   field(info, "Absolute upper-left X:") == scaled(80) &&
                   field(info, "Absolute upper-left Y:") == scaled(30);
        });
        EXPECT_TRUE(settled) << "expected " << scaled(layout.width) << " x "
                             << scaled(layout.height) << " at " << scaled(80) << ", " << scaled(30)
                             << ":\n"
                             << info;
        const std::string shot =
            std::filesystem::absolute(std::string("artifacts/scale-") + k.name + ".png");
        EXPECT_EQ(std::system((program.x + "import -window " + id + " '" + shot + "'").c_str()), 0);

        // The play-all button is where it shows: pressed (again until the clip is loaded, which
        // a busy machine may take a while over) it plays the track, sample for sample.
        std::vector<float> heard;
        const auto whole = [&] {
            heard = read_float_wav(card);
            size_t start = 0;
            while (start < heard.size() && heard[start] == 0)
                start++;
            return heard.size() >= start + clip.size();
        };
        const bigtime_t deadline = system_time() + 30000000;
        while (heard.empty() && system_time() < deadline) {
            program.Click(scaled(80 + layout.play_all.x), scaled(30 + layout.play_all.y));
            for (int look = 0; look < 30 && heard.empty(); look++) {
                snooze(100000);
                heard = read_float_wav(card);
            }
        }
        ASSERT_TRUE(wait_until(whole)) << "heard " << heard.size() << " samples";
        size_t start = 0;
        while (start < heard.size() && heard[start] == 0)
            start++;
        for (size_t i = 0; i < clip.size(); i++)
            ASSERT_FLOAT_EQ(heard[start + i], float(clip[i]) / 32768) << i;

        ASSERT_TRUE(program.Keys("^Dolmets$", "key ctrl+q"));
        EXPECT_EQ(program.Ended(), 0);
    }
}
