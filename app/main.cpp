// The dolmets program: one application object, one instance per user and display.

#include "app/dolmets.h"
#include "app/instancelink.h"
#include "platform/storage/Path.h"
#include "recording/recwindow.h"
#include "window/projectfile.h"
#include "window/window.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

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
    int i = 1;
    while (i < argc && argv[i][0] == '-')
        i++;
    std::vector<std::string> paths;
    for (; i < argc; i++) {
        BPath path(argv[i]);
        if (path.InitCheck() == B_OK)
            paths.emplace_back(path.Path());
    }
    return paths;
}

} // namespace

int main(int argc, char** argv)
{
    if (!has_display()) {
        std::fprintf(stderr, "dolmets: no display (neither DISPLAY nor WAYLAND_DISPLAY is set, "
                             "nor DOLMETS_VIDEO); dolmets-render mixes a project down without "
                             "one\n");
        return 1;
    }

    InstanceLink link;
    if (link.Claim(file_arguments(argc, argv)) == InstanceLink::Role::kHandedOver)
        return 0;

    BApplication::SetArgs(argc, argv);
    auto* app = new Dolmets(DolmetsWindowFactory{make_dolmets_window, make_rec_window, is_project});
    link.Listen(BMessenger(app));
    app->Run();
    delete app;
    return 0;
}
