/*
 * Passes the bar's new value to the listing as a row, also for changes the listing makes itself,
 * which ScrollBarMoved ignores.
 */
#include "platform/interface/FileListScrollBar.h"

#include "platform/interface/FileListView.h"

FileListScrollBar::FileListScrollBar(BRect frame, FileListView* list)
    : BScrollBar(frame, "list_scroll", list, 0, 0, B_VERTICAL), list_(list)
{
    SetResizingMode(B_FOLLOW_RIGHT | B_FOLLOW_TOP_BOTTOM);
}

FileListScrollBar::~FileListScrollBar() = default;

void FileListScrollBar::ValueChanged(float new_value)
{
    list_->ScrollBarMoved(new_value);
}
