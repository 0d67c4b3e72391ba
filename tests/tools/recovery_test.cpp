// The built program on a real X display (Xvfb), driven by keys through xdotool: a project
// loaded beside a track is an unsaved change (the title says so), SIGTERM keeps it in the
// recovery folder, the next start offers it back, and the reopened arrangement saved through the
// save panel is the one that was there before. Needs DOLMETS_TEST_DISPLAY
// (scripts/with-test-services.sh provides it).

#include "tests/tools/program_on_x.h"
#include "tests/tracks/tempdir.h"
#include "tests/tracks/tools.h"
#include "tests/window/support.h"

#include "window/projectfile.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

std::string text_of(const std::string& path)
{
    const std::vector<uint8> bytes = read_file_bytes(path);
    return std::string(bytes.begin(), bytes.end());
}

} // namespace

TEST(RecoveryOnX, KilledWithChangesTheNextStartOffersThemBack)
{
    DisplayLock lock;
    NEED_DISPLAY(lock);
    const std::string& display = lock.display;

    TempDir dir;
    const std::string home = dir.Path("home");
    const std::string state = dir.Path("state");
    const std::string runtime = dir.Path("runtime");
    for (const std::string& folder : {home + "/sounds", state, runtime})
        ASSERT_TRUE(std::filesystem::create_directories(folder));
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    const std::string a = home + "/sounds/a.wav";
    const std::string b = home + "/sounds/b.wav";
    for (const std::string& path : {a, b})
        ASSERT_TRUE(write_sound_file(path, make_samples(4410, 2, [](int32 f, int32 c) {
                                         return int16(f + c);
                                     }), 2));
    // The open panel starts at home, where the project is the last entry after the folder.
    const std::string prefix = std::string(proj_header) + header;
    std::ofstream(home + "/p.dmp") << prefix << "0 00:00:01:000 " << b << "\n";
    const std::vector<std::string> settings = {
        "DOLMETS_VIDEO=sdl", "DOLMETS_AUDIO_OUT=null", "DOLMETS_AUDIO_IN=null", "HOME=" + home,
        "XDG_STATE_HOME=" + state, "XDG_RUNTIME_DIR=" + runtime,
        "XDG_CONFIG_HOME=" + dir.Path("config")}; // no folder a panel remembers from another run
    const std::string arrangement =
        prefix + "0 00:00:00:000 " + a + "\n1 00:00:01:000 " + b + "\n";

    {
        Program first(display, settings, {a});
        ASSERT_TRUE(first.AwaitStartupAlert());
        ASSERT_FALSE(first.Window("^Dolmets$").empty()) << "a file opened with it is no change";
        ASSERT_TRUE(first.Keys("^Dolmets$", "key ctrl+o"));
        ASSERT_TRUE(first.Keys("^Open project$", "key End Return"));
        ASSERT_FALSE(first.Window("^\\*Dolmets$").empty()) << "the loaded project is a change";
        kill(first.pid, SIGTERM);
        EXPECT_EQ(first.Ended(), 0);
    }
    const std::string kept = state + "/dolmets/window-000001/arrangement.dmp";
    EXPECT_EQ(text_of(kept), arrangement);

    Program next(display, settings, {});
    ASSERT_TRUE(next.Keys("^Dolmets: Unsaved work$", "key Return")); // "Reopen", the default button
    ASSERT_FALSE(next.Window("^\\*Dolmets$").empty());
    ASSERT_TRUE(next.Keys("^\\*Dolmets$", "key ctrl+s"));
    ASSERT_TRUE(next.Keys("^Save project$", "type back.dmp"));
    ASSERT_TRUE(next.Keys("^Save project$", "key Return"));
    ASSERT_FALSE(next.Window("^back\\.dmp ").empty()) << "the title names the saved project";
    EXPECT_EQ(text_of(home + "/back.dmp"), arrangement);
    EXPECT_FALSE(std::filesystem::exists(kept)) << "a save removes what was kept";
    ASSERT_TRUE(next.Keys("^back\\.dmp ", "key ctrl+q"));
    EXPECT_EQ(next.Ended(), 0) << "saved: quits without a question";
}

// "Record here" (Ctrl+Shift+R) killed with SIGKILL while it records: the take's file is a
// whole sound file holding the input up to about the last second, and the arrangement kept
// for recovery holds it as the clip of a new track, which the next start brings back.
TEST(RecoveryOnX, TakeKilledDuringRecordHereIsAWholeFileAndComesBackWithTheArrangement)
{
    DisplayLock lock;
    NEED_DISPLAY(lock);
    TempDir dir;
    const std::string home = dir.Path("home");
    const std::string state = dir.Path("state");
    const std::string runtime = dir.Path("runtime");
    const std::string data = dir.Path("data");
    for (const std::string& folder : {home + "/sounds", state, runtime, data})
        ASSERT_TRUE(std::filesystem::create_directories(folder));
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    const std::string a = home + "/sounds/a.wav";
    ASSERT_TRUE(write_sound_file(a, make_samples(88200, 2, [](int32 f, int32 c) {
                                     return int16(f % 1000 + c);
                                 }), 2));
    // The input: every frame tells its place in the loop.
    const std::string input = dir.Path("input.wav");
    ASSERT_TRUE(write_sound_file(input, make_samples(30000, 2, [](int32 f, int32 c) {
                                     return int16(c == 0 ? f : -f);
                                 }), 2));
    const std::vector<std::string> settings = {
        "DOLMETS_VIDEO=sdl", "DOLMETS_AUDIO_OUT=file:" + dir.Path("card.wav"),
        "DOLMETS_AUDIO_IN=file:" + input, "HOME=" + home, "XDG_STATE_HOME=" + state,
        "XDG_RUNTIME_DIR=" + runtime, "XDG_DATA_HOME=" + data,
        "XDG_CONFIG_HOME=" + dir.Path("config")};
    const std::string take = data + "/dolmets/takes/Take 1.aiff";
    {
        Program first(lock.display, settings, {a});
        ASSERT_TRUE(first.AwaitStartupAlert());
        ASSERT_TRUE(first.Keys("^Dolmets$", "key ctrl+shift+r"));
        // Up to 20 s on a busy machine: the program starts and opens its record window first.
        const auto second_on_disk = [&] {
            const SoxInfo info = sox_info(take);
            return info.ok && info.frames >= 44100;
        };
        ASSERT_TRUE(wait_until(second_on_disk) || wait_until(second_on_disk))
            << "a second of the take on disk";
        kill(first.pid, SIGKILL);
        EXPECT_EQ(first.Ended(), 128 + SIGKILL);
    }
    const SoxInfo info = sox_info(take);
    ASSERT_TRUE(info.ok) << info.error;
    EXPECT_EQ(info.channels, 2u);
    EXPECT_EQ(info.rate, 44100u);
    EXPECT_EQ(uint64(info.frames) * 4 + 54, std::filesystem::file_size(take))
        << "the header tells every frame the file holds";
    const std::vector<int32> samples = sox_samples(take, 2);
    ASSERT_EQ(samples.size(), size_t(info.frames) * 2);
    for (size_t i = 1; i < samples.size() / 2; i++) {
        ASSERT_EQ(samples[2 * i], (samples[2 * i - 2] + 1) % 30000) << "frame " << i;
        ASSERT_EQ(samples[2 * i + 1], -samples[2 * i]) << "frame " << i;
    }

    const std::string prefix = std::string(proj_header) + header;
    const std::string arrangement =
        prefix + "0 00:00:00:000 " + a + "\n1 00:00:00:000 " + take + "\n";
    EXPECT_EQ(text_of(state + "/dolmets/window-000001/arrangement.dmp"), arrangement);

    Program next(lock.display, settings, {});
    ASSERT_TRUE(next.Keys("^Dolmets: Unsaved work$", "key Return")); // "Reopen"
    ASSERT_FALSE(next.Window("^\\*Dolmets$").empty());
    ASSERT_TRUE(next.Keys("^\\*Dolmets$", "key ctrl+s"));
    ASSERT_TRUE(next.Keys("^Save project$", "type back.dmp"));
    ASSERT_TRUE(next.Keys("^Save project$", "key Return"));
    ASSERT_FALSE(next.Window("^back\\.dmp ").empty());
    EXPECT_EQ(text_of(home + "/back.dmp"), arrangement);
    ASSERT_TRUE(next.Keys("^back\\.dmp ", "key ctrl+q"));
    EXPECT_EQ(next.Ended(), 0);
}
