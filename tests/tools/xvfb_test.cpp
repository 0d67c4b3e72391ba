// The built program on a real X display (Xvfb): started with two sound files, photographed
// (artifacts/two-tracks.png under the working directory), its first track's play-all button
// clicked with xdotool, what it played read back from the file audio driver, and ended with
// its Quit shortcut. Needs DOLMETS_TEST_DISPLAY (scripts/with-test-services.sh provides it).

#include "tests/interface/x_tools.h"
#include "tests/tracks/tempdir.h"
#include "tests/tracks/tools.h"
#include "tests/window/support.h"

#include "platform/interface/PictureButton.h"
#include "platform/kernel/OS.h"
#include "platform/support/Autolock.h"
#include "tracks/trackview.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

int field(const std::string& info, const char* name)
{
    const char* at = std::strstr(info.c_str(), name);
    return at != nullptr ? std::atoi(at + std::strlen(name)) : -1;
}

// Where the first track's play-all button lies in the window: the same layout code as the
// application's, run here on the headless display.
BPoint play_all_button_centre()
{
    WindowRun run;
    BPoint centre;
    run.Locked([&] {
        TrackView* track = run.window->AddTrackView();
        BPictureButton* button = track->PlayAllButton();
        const BRect bounds = button->Bounds();
        centre = button->ConvertToScreen(BPoint(bounds.Width() / 2, bounds.Height() / 2));
        centre -= run.window->Frame().LeftTop();
    });
    return centre;
}

} // namespace

TEST(ApplicationOnX, PlaysTheTrackWhoseButtonIsClicked)
{
    const char* display = std::getenv("DOLMETS_TEST_DISPLAY");
    if (display == nullptr || *display == '\0')
        GTEST_SKIP() << "DOLMETS_TEST_DISPLAY is not set: no X display to run the application "
                        "on (run under scripts/with-test-services.sh)";
    // One test at a time on a display: they share its pointer.
    const std::string lock_path = std::string("/tmp/dolmets-test-display") + display + ".lock";
    const int display_lock = open(lock_path.c_str(), O_CREAT | O_RDWR, 0600);
    ASSERT_GE(display_lock, 0);
    ASSERT_EQ(flock(display_lock, LOCK_EX), 0);

    TempDir dir;
    const std::vector<int16> first =
        make_samples(20000, 2, [](int32 f, int32 c) { return int16(c == 0 ? f % 5000 + 1 : -(f % 7000) - 1); });
    ASSERT_TRUE(write_sound_file(dir.Path("first.wav"), first, 2));
    ASSERT_TRUE(write_sound_file(dir.Path("second.aiff"),
                                 make_samples(10000, 2, [](int32, int32) { return int16(3000); }), 2));
    const BPoint button = play_all_button_centre();
    const std::string card = dir.Path("card.wav");
    // A runtime directory of its own: no other instance on this display takes the files over.
    const std::string runtime = dir.Path("runtime");
    ASSERT_TRUE(std::filesystem::create_directory(runtime));
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    std::filesystem::create_directories("artifacts");
    const std::string shot = std::filesystem::absolute("artifacts/two-tracks.png");

    // Everything the child needs is made before the fork: a forked copy of this threaded
    // process may only exec.
    std::vector<std::string> env_strings = {std::string("DISPLAY=") + display,
                                            "DOLMETS_VIDEO=sdl", "DOLMETS_AUDIO_OUT=file:" + card,
                                            "XDG_RUNTIME_DIR=" + runtime};
    for (char** e = environ; *e != nullptr; e++) {
        const std::string entry = *e;
        bool replaced = false;
        for (const char* name : {"DISPLAY=", "WAYLAND_DISPLAY=", "DOLMETS_VIDEO=",
                                 "DOLMETS_AUDIO_OUT=", "XDG_RUNTIME_DIR="})
            replaced = replaced || entry.rfind(name, 0) == 0;
        if (!replaced)
            env_strings.push_back(entry);
    }
    std::vector<char*> envp;
    for (std::string& e : env_strings)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = DOLMETS_PROGRAM;
    std::string first_path = dir.Path("first.wav");
    std::string second_path = dir.Path("second.aiff");
    char* argv[] = {program.data(), first_path.data(), second_path.data(), nullptr};

    const pid_t app = fork();
    ASSERT_GE(app, 0);
    if (app == 0) {
        const int null_fd = open("/dev/null", O_WRONLY);
        dup2(null_fd, STDOUT_FILENO); // the test's output pipe stays the test's
        execve(program.c_str(), argv, envp.data());
        _exit(127);
    }
    // The program ends through its Quit shortcut; should that fail it is killed (it does not
    // end on SIGTERM yet).
    struct Reaper {
        pid_t pid;
        ~Reaper()
        {
            if (pid > 0) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
        }
    } reaper{app};
    const std::string x = std::string("DISPLAY=") + display + " ";
    // The window is looked up afresh each time: the display may replace it while it settles.
    // Both tracks are there once it has grown to hold them, and it goes to its place (80, 30).
    std::string id;
    std::string info;
    ASSERT_TRUE(wait_until([&] {
        id = run_command(x + "xdotool search --onlyvisible --name '^Dolmets$' 2>/dev/null");
        id = id.substr(0, id.find('\n'));
        if (id.empty())
            return false;
        info = run_command(x + "xwininfo -id " + id + " 2>/dev/null");
        return field(info, "Height:") >= int(button.y) + 120 &&
               field(info, "Absolute upper-left X:") == 80;
    })) << info;
    snooze(300000);
    const int left = field(info, "Absolute upper-left X:");
    const int top = field(info, "Absolute upper-left Y:");
    EXPECT_EQ(std::system((x + "import -window root '" + shot + "'").c_str()), 0);
    EXPECT_FALSE(read_file_bytes(shot).empty());
    std::system((x + "xdotool mousemove " + std::to_string(left + int(button.x)) + " " +
                 std::to_string(top + int(button.y)) + " click 1")
                    .c_str());

    // The sound card receives the first track's clip, sample for sample, and nothing of the
    // second.
    std::vector<float> heard;
    size_t start = 0;
    const bool complete = wait_until([&] {
        heard = read_float_wav(card);
        start = 0;
        while (start < heard.size() && heard[start] == 0)
            start++;
        return heard.size() >= start + first.size();
    });
    EXPECT_TRUE(complete) << "heard " << heard.size() << " samples";
    for (size_t i = 0; complete && i < first.size(); i++)
        ASSERT_FLOAT_EQ(heard[start + i], float(first[i]) / 32768) << i;
    for (size_t i = start + first.size(); complete && i < heard.size(); i++)
        ASSERT_EQ(heard[i], 0.0f) << i;

    // Ctrl+Q in the document window (given the keyboard first: the start-up alert may hold
    // it) quits the application.
    std::system((x + "xdotool windowfocus --sync " + id + " key ctrl+q").c_str());
    int status = -1;
    const bool ended = wait_until([&] { return waitpid(app, &status, WNOHANG) == app; });
    close(display_lock);
    ASSERT_TRUE(ended) << "the Quit shortcut did not end the program";
    reaper.pid = -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}
