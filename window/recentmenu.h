#pragma once
// "Project" › "Open recent": the projects opened or saved last, read afresh each time the
// menu opens (another window may have added one). An item sends MSG_OPEN_RECENT with the
// project's path ("path") to the window.

#include "platform/interface/Menu.h"

class RecentMenu : public BMenu
{
public:
    RecentMenu();
    void WillOpen() override;
    // Makes the items from the list.
    void Rebuild();
};
