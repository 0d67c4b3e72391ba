// The dolmets program: one application object, one instance per user and display.

#include "app/dolmets.h"
#include "app/instancelink.h"
#include "platform/interface/InterfaceDefs.h"
#include "platform/storage/Path.h"
#include "recording/recwindow.h"
#include "window/projectfile.h"
#include "window/window.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A variable counts only when it is set and not empty, so DISPLAY="" is the same as no DISPLAY at
// all. This looks at the environment alone; main() still has to open the display to learn whether
// it answers.
bool has_display()
{
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "DOLMETS_VIDEO"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0')
            return true;
    }
    return false;
}

// The files named on the command line, as absolute paths; dashed options before them are
// skipped as the application does.
std::vector<std::string> file_arguments(int argc, char** argv)
{
    // Starts past the program's name and stops at the first argument without a dash, so "-x a.wav
    // -b" yields both a.wav and -b as files.
    int i = 1;
    while (i < argc && argv[i][0] == '-')
        i++;
    std::vector<std::string> paths;
    for (; i < argc; i++) {
        // The paths may go to a process with another working directory, so relative names have to
        // be resolved here. An argument that BPath cannot take is dropped, and the others still
        // count.
        BPath path(argv[i]);
        if (path.InitCheck() == B_OK)
            paths.emplace_back(path.Path());
    }
    return paths;
}

const char kUsage[] =
    "Usage: dolmets [OPTIONS] [FILE...]\n"
    "A multitrack audio arranger, player and recorder. Each sound file becomes a track of one\n"
    "window; a project file opens as a project. When dolmets already runs on this display, the\n"
    "files go to its windows.\n"
    "\n"
    "  -h, --help     show this help and exit\n"
    "  --version      show the version and exit\n"
    "\n"
    "Environment:\n"
    "  DOLMETS_VIDEO       display driver: sdl (native windows) or headless (no windows);\n"
    "                      default sdl where a display exists\n"
    "  DOLMETS_AUDIO_OUT   sound output: sdl, null (no device, paced in real time) or\n"
    "                      file:PATH (a WAV file of everything played); default sdl,\n"
    "                      falling back to null\n"
    "  DOLMETS_AUDIO_IN    sound input: sdl, null (no input) or file:PATH (a sound file\n"
    "                      played in a loop as the input); default sdl\n"
    "                      Both: loopback:N, the input hears the output N frames late\n"
    "  DOLMETS_FONT        the font file to draw text with; default fontconfig's sans-serif\n"
    "  DOLMETS_SCALE       the size of the whole interface: 1, 1.5, 2 ... 4; default the\n"
    "                      display's resolution over 96 dpi, rounded to 0.5\n"
    "  DOLMETS_ADDONS_DIR  the common add-ons directory, an absolute path (its SoundFilters\n"
    "                      folder holds filters); default the install prefix's lib/dolmets\n"
    "  XDG_STATE_HOME      where unsaved work is kept for the next start (its dolmets\n"
    "                      folder); default ~/.local/state\n"
    "  LADSPA_PATH         the folders of LADSPA plugins, :-separated; default\n"
    "                      /usr/lib/ladspa:/usr/local/lib/ladspa:~/.ladspa\n"
    "  LV2_PATH            the folders of LV2 plugins, as lilv reads it\n"
    "  XDG_CACHE_HOME      where the plugin list is kept between runs (its dolmets\n"
    "                      folder); default ~/.cache\n"
    "  XDG_DATA_HOME       takes of windows without a project go into its dolmets/takes;\n"
    "                      default ~/.local/share\n"
    "\n"
    "Without a display, dolmets-render mixes a project down.\n";

// Answers --help and --version among the leading options; -1 when neither was asked for.
int answer_options(int argc, char** argv)
{
    // The search ends at the first argument without a dash: in "dolmets a.wav --help" the help is
    // not printed. The first known option wins, and unknown ones are passed over.
    for (int i = 1; i < argc && argv[i][0] == '-'; i++) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("dolmets %s\n", DOLMETS_VERSION);
            return 0;
        }
    }
    return -1;
}

} // namespace

int main(int argc, char** argv)
{
    // Comes before anything touches the display, so that help and version work on a machine
    // without one. Zero or more is the exit status; -1 lets the start go on.
    if (const int answered = answer_options(argc, argv); answered >= 0)
        return answered;
    // A display that is named but does not answer is as good as none.
    if (!has_display() || open_display() != B_OK) {
        // Reached without calling open_display() when no variable is set, since the test stops at
        // its first half. Either failure ends the program here, before a running instance is
        // contacted.
        std::fprintf(stderr, "dolmets: no display (neither DISPLAY nor WAYLAND_DISPLAY names one "
                             "that opens, nor is DOLMETS_VIDEO set); dolmets-render mixes a "
                             "project down without one\n");
        return 1;
    }

    // Declared in main()'s own scope so that its destructor runs on each return below, after the
    // application object is deleted.
    InstanceLink link;
    // Only a completed hand-over ends the program. kPrimary and kFailed both go on, so files that
    // could not be handed over are still opened by this process.
    if (link.Claim(file_arguments(argc, argv)) == InstanceLink::Role::kHandedOver)
        return 0;

    BApplication::SetArgs(argc, argv);
    auto* app = new Dolmets(DolmetsWindowFactory{make_dolmets_window, make_rec_window, is_project});
    // The messenger needs the application object, and Run() does not return until the application
    // ends, so listening has to start between the two.
    link.Listen(BMessenger(app));
    app->Run();
    delete app;
    return 0;
}
