/*
 * Picks the folder and the place for a file panel before showing it, and stores the folder used
 * for next time. show_file_panel() takes its folder from panel_folder(), which reads back the
 * setting that remember_panel_folder() writes under the same key.
 */
#include "platform/interface/FilePanelPlace.h"

#include "platform/interface/FilePanel.h"
#include "platform/interface/Screen.h"
#include "platform/interface/Window.h"
#include "platform/storage/Entry.h"
#include "platform/storage/SafeFile.h"
#include "platform/storage/SettingsFile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

std::string setting_key(const char* kind)
{
    return std::string("folder.") + kind;
}

bool is_folder(const std::string& path)
{
    // Only absolute paths count, so the result does not depend on the current directory. A link to
    // a folder is accepted.
    return !path.empty() && path[0] == '/' && BEntry(path.c_str(), true).IsDirectory();
}

} // namespace

std::string panel_folder(const char* kind, const std::string& fallback)
{
    // A stored folder may have been removed since, so it is checked again at each use.
    if (const std::optional<std::string> last = read_user_setting(setting_key(kind));
        last && is_folder(*last))
        return *last;
    if (is_folder(fallback))
        return fallback;
    const char* home = std::getenv("HOME");
    return home != nullptr ? home : "/";
}

void show_file_panel(BFilePanel* panel, const BWindow* owner, const char* kind,
                     const std::string& fallback)
{
    panel->SetPanelDirectory(panel_folder(kind, fallback).c_str());
    if (BWindow* window = panel->Window();
        owner != nullptr && window != nullptr && window->Lock()) {
        const BRect over = owner->Frame();
        const BRect frame = window->Frame();
        // An owner spanning 100 to 900 and a panel of width 439 give (1000 - 439) / 2 = 280.5,
        // rounded to 281.
        BPoint place(std::round((over.left + over.right - frame.Width()) / 2),
                     std::round((over.top + over.bottom - frame.Height()) / 2));
        const BRect area = BScreen().WorkArea();
        if (area.IsValid()) {
            // The upper limit is applied first, so a panel larger than the work area keeps its
            // left and top edges visible.
            place.x = std::max(area.left, std::min(place.x, area.right - frame.Width()));
            place.y = std::max(area.top, std::min(place.y, area.bottom - frame.Height()));
        }
        window->MoveTo(place);
        window->Unlock();
    }
    panel->Show();
}

void remember_panel_folder(const char* kind, const std::string& folder)
{
    // A path with a line break is not stored, and an unchanged one causes no write.
    if (!is_folder(folder) || folder.find('\n') != std::string::npos ||
        read_user_setting(setting_key(kind)) == folder)
        return;
    if (const status_t status = write_user_settings({{setting_key(kind), folder}}); status != B_OK)
        std::fprintf(stderr, "dolmets: the last folder could not be kept: %s\n",
                     safe_file_error(status));
}
