// The file panels of the built program on a real X display (Xvfb) with the sdl driver: "Open
// project" opens centred over its window, a path typed into its field (after Ctrl+A replaced
// what was there) opens the project, and the program keeps the folder and the recent project.
// Needs DOLMETS_TEST_DISPLAY (scripts/with-test-services.sh provides it).

#include "tests/tools/program_on_x.h"
#include "tests/tracks/tempdir.h"
#include "tests/tracks/tools.h"
#include "tests/window/support.h"

#include "window/projectfile.h"

#include <gtest/gtest.h>

#include <algorithm>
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

struct Geometry
{
    int left = -1, top = -1, width = -1, height = -1;
};

Geometry geometry(const Program& program, const std::string& id)
{
    const std::string info = run_command(program.x + "xwininfo -id " + id + " 2>/dev/null");
    return {field(info, "Absolute upper-left X:"), field(info, "Absolute upper-left Y:"),
            field(info, "Width:"), field(info, "Height:")};
}

std::string text_of(const std::string& path)
{
    const std::vector<uint8> bytes = read_file_bytes(path);
    return std::string(bytes.begin(), bytes.end());
}

} // namespace

TEST(PanelsOnX, OpenProjectComesUpOverItsWindowAndTakesATypedPath)
{
    DisplayLock lock;
    NEED_DISPLAY(lock);
    TempDir dir;
    const std::string runtime = dir.Path("runtime");
    ASSERT_TRUE(std::filesystem::create_directory(runtime));
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    std::filesystem::create_directory(dir.Path("songs"));
    const std::string clip = dir.Path("songs/a.wav");
    ASSERT_TRUE(
        write_sound_file(clip, make_samples(4410, 2, [](int32 f, int32) { return int16(f); }), 2));
    const std::string project = dir.Path("songs/song.dmp");
    std::ofstream(project, std::ios::binary)
        << proj_header << header << "0 00:00:00:000 " << clip << "\n";
    const std::vector<std::string> settings = {"DOLMETS_VIDEO=sdl",
                                               "DOLMETS_AUDIO_OUT=file:" + dir.Path("card.wav"),
                                               "DOLMETS_SCALE=1",
                                               "HOME=" + dir.Dir(),
                                               "XDG_RUNTIME_DIR=" + runtime,
                                               "XDG_STATE_HOME=" + dir.Path("state"),
                                               "XDG_CONFIG_HOME=" + dir.Path("config"),
                                               "XDG_CACHE_HOME=" + dir.Path("cache")};
    Program program(lock.display, settings, {});
    ASSERT_TRUE(program.AwaitStartupAlert());
    const std::string main_id = program.Window("^Dolmets$");
    ASSERT_FALSE(main_id.empty());
    const Geometry before = geometry(program, main_id);

    ASSERT_TRUE(program.Keys("^Dolmets$", "key ctrl+o"));
    const std::string panel_id = program.Window("^Open project$");
    ASSERT_FALSE(panel_id.empty());
    Geometry panel;
    // The panel is moved into place as it is shown: looked at until it settles. It is taller
    // than the window near the screen's top, so it stays on the screen there.
    ASSERT_TRUE(wait_until([&] {
        panel = geometry(program, panel_id);
        const int top = std::max(0, before.top + before.height / 2 - panel.height / 2);
        return std::abs(panel.left + panel.width / 2 - (before.left + before.width / 2)) <= 1 &&
               std::abs(panel.top - top) <= 1;
    })) << "panel at "
        << panel.left << "," << panel.top << " " << panel.width << "x" << panel.height
        << "; window at " << before.left << "," << before.top << " " << before.width << "x"
        << before.height;
    std::filesystem::create_directories("artifacts");
    std::system((program.x + "import -window root '" +
                 std::filesystem::absolute("artifacts/open-project-panel.png").string() + "'")
                    .c_str());

    // Into the name field; something typed there first is replaced after Ctrl+A.
    ASSERT_TRUE(program.Click(panel.left + 200, panel.top + 283));
    ASSERT_TRUE(program.Keys("^Open project$", "type --delay 20 'junk'"));
    ASSERT_TRUE(program.Keys("^Open project$", "key ctrl+a"));
    ASSERT_TRUE(program.Keys("^Open project$", "type --delay 20 '~/songs/song.dmp'"));
    ASSERT_TRUE(program.Keys("^Open project$", "key Return"));

    // The project's track makes the window taller.
    EXPECT_TRUE(wait_until([&] { return geometry(program, main_id).height > before.height; }));
    EXPECT_TRUE(wait_until([&] {
        return text_of(dir.Path("state/dolmets/recent-projects")) == project + "\n";
    })) << text_of(dir.Path("state/dolmets/recent-projects"));
    EXPECT_NE(
        text_of(dir.Path("config/dolmets/settings")).find("folder.project " + dir.Path("songs")),
        std::string::npos)
        << text_of(dir.Path("config/dolmets/settings"));

    ASSERT_TRUE(program.Keys("^Dolmets$", "key ctrl+q"));
    EXPECT_EQ(program.Ended(), 0);
}
