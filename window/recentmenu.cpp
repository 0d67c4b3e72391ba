/*
 * Fills a submenu with the recent project paths. Construction and each opening of the menu both
 * empty it and build it again, so nothing is kept between openings but the items last made.
 */
#include "window/recentmenu.h"

#include "app/codes.h"
#include "app/recentprojects.h"
#include "platform/app/Message.h"
#include "platform/interface/MenuItem.h"

#include <cstdlib>
#include <string>

namespace {

// The path as the menu shows it: the home folder as "~".
std::string shown_path(const std::string& path)
{
    const char* home = std::getenv("HOME");
    // Ending the prefix in "/" keeps the home folder /home/al from matching /home/alice/x. An
    // unset or relative HOME leaves the path unchanged.
    const std::string prefix = home != nullptr && home[0] == '/' ? std::string(home) + "/" : "";
    return !prefix.empty() && path.starts_with(prefix) ? "~/" + path.substr(prefix.size()) : path;
}

} // namespace

RecentMenu::RecentMenu() : BMenu("Open recent")
{
    Rebuild();
}

void RecentMenu::WillOpen()
{
    Rebuild();
}

void RecentMenu::Rebuild()
{
    // RemoveItem hands the item back to its caller, so it is deleted here.
    while (CountItems() > 0)
        delete RemoveItem(int32(0));
    for (const std::string& path : recent_projects()) {
        auto* open = new BMessage(MSG_OPEN_RECENT);
        open->AddString(kFieldPath, path.c_str());
        AddItem(new BMenuItem(shown_path(path).c_str(), open));
    }
    if (CountItems() == 0) {
        auto* none = new BMenuItem("No recent projects", nullptr);
        none->SetEnabled(false);
        AddItem(none);
    }
}
